/*
 * Reports a startup problem on one line of standard error under the program's short name, then
 * exits with status 1.
 */
#include "AppKit/CannotStart.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

void exitBecauseCannotStart(const std::string& problem) {
    std::fprintf(stderr, "%s: cannot start: %s\n", program_invocation_short_name, problem.c_str());
    std::exit(1);
}
