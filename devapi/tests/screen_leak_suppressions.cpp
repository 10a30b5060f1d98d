// The screen's UI thread keeps its QApplication to the end of the process,
// and the font library's caches behind it are reported as leaks at exit
// although they are not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
