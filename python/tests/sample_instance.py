"""A device instance of the tests' own with the sample control registered.

Importing this module makes a temporary instance, points KVX_HOME at it
(before kvx is imported, since the instance is chosen once per process)
and registers the sample control server there with kvx-regsvr.
"""
import atexit
import os
import shutil
import subprocess
import tempfile

HOME = tempfile.mkdtemp(prefix="kvx-python-test-")
os.environ["KVX_HOME"] = HOME
atexit.register(shutil.rmtree, HOME, ignore_errors=True)

subprocess.run([os.environ["KVX_REGSVR"], os.environ["KVX_SAMPLE_SERVER"]], check=True,
               env=dict(os.environ, LD_PRELOAD=""))

PROGID = "KvxTest.SampleControl"
CLSID = "{2F7A1C01-5D3E-4B8A-910C-6E2B447190A1}"
