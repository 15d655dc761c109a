/*
 * The main thread is the one whose thread id is the process id.
 */
#include "objc/MainThread.h"

#include <unistd.h>

bool isMainThread() { return gettid() == getpid(); }
