// The stand-in system's settings, read from the environment. They say how the simulated browser
// services answer and which system version the stand-in reports; the application reads none of
// them.
#pragma once

#include "Foundation/NSProcessInfo.h"

#include <optional>
#include <string>
#include <string_view>

namespace StandIn {

enum class ExtensionStateAnswer { enabled, disabled, error, none, silent };
enum class ShowPreferencesAnswer { ok, error, silent };

struct Settings {
    ExtensionStateAnswer extensionState = ExtensionStateAnswer::disabled;
    ShowPreferencesAnswer showPreferences = ShowPreferencesAnswer::ok;
    NSOperatingSystemVersion osVersion{14, 0, 0};
    std::string tracePath;     // empty: no trace
    int traceDescriptor = -1;  // the trace, open for appending while the process runs; -1: none
};

// Reads the settings from the environment, and opens the trace file (without waiting for a
// reader, should it be a FIFO). On a value it does not know, or a trace it cannot open, it
// returns nothing and sets `problem` to a line that names the setting, its value and what it
// takes.
std::optional<Settings> readSettings(std::string* problem);

// `value` in double quotes, fit to show in a one-line message: control characters, escape
// sequences, invisible characters and bytes that are not UTF-8 written as escapes, and a long
// value cut short with its length said.
std::string quoted(std::string_view value);

// The settings of this process, read on first use. A bad value ends the process with status 2
// and its one-line explanation on standard error; the program's start calls this first, so that
// happens before anything shows.
const Settings& settings();

// Puts `replacement` in the place of the settings read from the environment (for tests that try
// several in one process); null restores them. Call it on the main thread, between uses.
void replaceSettings(const Settings* replacement);

// Parses "13", "12.6" or "13.0.0".
std::optional<NSOperatingSystemVersion> parseVersion(const std::string& text);

}  // namespace StandIn
