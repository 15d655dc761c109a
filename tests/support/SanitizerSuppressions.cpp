// What the sanitizers are told to leave alone, for every test program. Nothing of Brindlo's own.
//
// The script engine (libjavascriptcoregtk-6.0, from Debian) is built without the sanitizers'
// instrumentation: the leak checker sees the little memory it keeps for as long as a virtual
// machine lives (the tests share one that lives to the end); the thread sanitizer cannot see how
// its own threads (its collector's helpers, its allocator) synchronise, and sees the signal by
// which its collector pauses a thread.
//
// Fontconfig (libfontconfig, from Debian), which GTK asks for the fonts of a window, keeps the
// patterns of its font lists for the life of the process, and frees them only at a cleanup that
// GTK never calls: the leak checker reports them at exit.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libjavascriptcoregtk-6.0.so\nleak:libfontconfig.so\n";
}
extern "C" const char* __tsan_default_suppressions() {
    return "race:libjavascriptcoregtk-6.0.so\nsignal:libjavascriptcoregtk-6.0.so\n";
}
