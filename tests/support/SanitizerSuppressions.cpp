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
//
// AddressSanitizer's hook on __tls_get_addr records the dynamic TLS block of each thread and
// module, so that the leak checker can scan it. Its size is a guess: for a block that glibc
// placed inside a heap allocation of its own (not at its start), and that happens to lie 16
// bytes past a page boundary, it takes the 16 bytes before the block for a header of glibc 2.19
// and reads a start and a size from them, garbage today. The leak checker then scans that range
// at exit and faults ("Tracer caught signal 11") in about one run in a hundred, depending on
// where the heap put the block. Without the hook the blocks are still scanned: they are heap
// blocks that each thread's TLS vector, itself on the heap and referenced from the thread's
// static TLS, points to.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libjavascriptcoregtk-6.0.so\nleak:libfontconfig.so\n";
}
extern "C" const char* __tsan_default_suppressions() {
    return "race:libjavascriptcoregtk-6.0.so\nsignal:libjavascriptcoregtk-6.0.so\n";
}
