// The stand-in system's settings, read from the environment. They say how the simulated browser
// services answer and which system version the stand-in reports; the application reads none of
// them.
#pragma once

#include "Foundation/NSProcessInfo.h"

#include <optional>
#include <string>

namespace StandIn {

enum class ExtensionStateAnswer { enabled, disabled, error, none, silent };
enum class ShowPreferencesAnswer { ok, error, silent };

struct Settings {
    ExtensionStateAnswer extensionState = ExtensionStateAnswer::disabled;
    ShowPreferencesAnswer showPreferences = ShowPreferencesAnswer::ok;
    NSOperatingSystemVersion osVersion{14, 0, 0};
    std::string tracePath;  // empty: no trace
};

// Reads the settings from the environment. On a value it does not know it returns nothing and
// sets `problem` to a line that names the setting and the values it takes.
std::optional<Settings> readSettings(std::string* problem);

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
