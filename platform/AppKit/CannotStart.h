// What the application says when it cannot go on, as a person reads it: one line on standard
// error, "<program>: cannot start: <problem>", and exit status 1.
#pragma once

#include <string>

[[noreturn]] void exitBecauseCannotStart(const std::string& problem);
