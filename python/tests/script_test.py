"""kvx script: runs a script with the module importable in the device
instance, passing its arguments, output and exit status through."""
import os
import subprocess
import tempfile
import textwrap
import unittest

import sample_instance

KVX = os.environ["KVX_PROGRAM"]


def run_script(body, *arguments):
    with tempfile.NamedTemporaryFile("w", suffix=".py", delete=False) as script:
        script.write(textwrap.dedent(body))
    try:
        env = dict(os.environ, KVX_HOME=sample_instance.HOME)
        env.pop("PYTHONPATH", None)
        return subprocess.run([KVX, "script", script.name, *arguments], capture_output=True, text=True, env=env,
                              timeout=120)
    finally:
        os.unlink(script.name)


class ScriptTest(unittest.TestCase):
    def test_exit_codes_pass_through(self):
        cases = [
            ("import sys; sys.exit(0)", 0),
            ("import sys; sys.exit(3)", 3),
            ("raise SystemExit(42)", 42),
            ("raise RuntimeError('broken')", 1),
        ]
        for body, code in cases:
            with self.subTest(body=body):
                self.assertEqual(run_script(body).returncode, code)

    def test_the_script_drives_the_instances_objects_with_its_arguments(self):
        result = run_script("""
            import sys, kvx
            control = kvx.Dispatch("KvxTest.SampleControl")
            control.Caption = sys.argv[1]
            print(control.Measure(sys.argv[2])[0])
            print(kvx.home())
            """, "Dock", "--not-an-option-of-kvx")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines(), ["Dock: --not-an-option-of-kvx", sample_instance.HOME])

    def test_errors_of_the_script_go_to_stderr(self):
        result = run_script("""
            import kvx
            kvx.Dispatch("KvxTest.SampleControl").Count = -1
            """)
        self.assertEqual(result.returncode, 1)
        self.assertIn("Count must not be negative", result.stderr)
        self.assertIn("ComError", result.stderr)

    def test_a_missing_script_is_the_commands_failure(self):
        result = subprocess.run([KVX, "script", "/nonexistent/script.py"], capture_output=True, text=True)
        self.assertEqual(result.returncode, 1)
        self.assertIn("kvx: script: /nonexistent/script.py: no such file", result.stderr)


if __name__ == "__main__":
    unittest.main()
