"""A control hosted in a kvx.Window (Qt, offscreen in the tests): active in
place as a child of the window, driven and heard while hosted, and given
back when the window closes."""
import gc
import unittest

import sample_instance  # noqa: F401
import kvx

PROGID = sample_instance.PROGID


class Recorder:
    def __init__(self):
        self.seen = []

    def OnMeasured(self, text, length):
        self.seen.append((text, length))


class WindowTest(unittest.TestCase):
    def test_a_hosted_control_is_active_in_the_window_and_fires_events(self):
        window = kvx.Window("sample", 300, 100)
        self.assertTrue(window.is_open)
        self.assertEqual(window.handle, 0, "no window of the layer before a control needs one")
        control = window.host(PROGID, 10, 10, 280, 40)
        self.assertNotEqual(window.handle, 0)
        self.assertEqual(kvx.window_parent(window.handle), 0, "the host window is top-level")
        # The sample control is windowless: it draws into its host.
        self.assertEqual(window.control_handles, [0])
        recorder = Recorder()
        with kvx.WithEvents(control, recorder):
            control.Caption = "hosted"
            self.assertEqual(control.Measure("in window"), ("hosted: in window", 9))
            self.assertTrue(kvx.pump(0.05))
        self.assertEqual(recorder.seen, [("in window", 9)])
        window.close()
        self.assertFalse(window.is_open)
        self.assertEqual(window.control_handles, [])
        self.assertEqual(control.Caption, "hosted", "the script's object outlives the window")
        del control
        gc.collect()
        self.assertEqual(kvx.Dispatch(PROGID).Instances, 1)

    def test_host_control_makes_a_window_that_lives_with_the_control(self):
        control = kvx.host_control(PROGID)
        self.assertEqual(control.Measure("abc"), ("Sample: abc", 3))
        del control
        gc.collect()
        self.assertEqual(kvx.Dispatch(PROGID).Instances, 1, "window and control went together")

    def test_quit_ends_the_qt_loop_with_its_code(self):
        with kvx.Window("loop") as window:
            window.host(PROGID)
            kvx.quit(5)
            self.assertEqual(kvx.run(), 5)

    def test_a_window_refuses_what_is_not_a_control(self):
        with kvx.Window() as window:
            with self.assertRaises(kvx.ComError):
                window.host("KvxTest.NotRegistered")
            with self.assertRaises(TypeError):
                window.host(42)


if __name__ == "__main__":
    unittest.main()
