// The stand-in system's record of what it saw, for automation: one line per event, appended to
// the file that STANDIN_TRACE names (opened when the settings are read) and flushed at once.
// Without the setting nothing is written. A line that cannot be written is lost, and said once
// on standard error.
#pragma once

#include <string_view>

namespace StandIn {

// Appends "<event> <detail>"; line ends inside `detail` are written as \n so that each event
// stays on one line.
void trace(std::string_view event, std::string_view detail = {});

}  // namespace StandIn
