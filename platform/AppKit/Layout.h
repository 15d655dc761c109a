// The main window layout: an XML file in the bundle's resources that says which objects to make
// by class name, how to connect them, and which windows to show.
//
//   <layout>
//     <object id="…" class="…"/>                      made through init
//     <viewController id="…" class="…">              made through initWithCoder:
//       <view key="view" id="…" class="…"/>          made through initWithCoder:, decoded under key
//     </viewController>
//     <connection source="…" property="…" destination="…"/>   sent as setProperty: by name
//     <application delegate="…"/>
//     <window title="…" width="…" height="…" contentViewController="…"/>
//   </layout>
#pragma once

#include "objc/Strong.h"

#include <optional>
#include <string>
#include <vector>

// Why the layout file at `path` cannot be read (missing, not a file, or the system's reason),
// naming the file; empty when it can be read.
std::string layoutFileProblem(const std::string& path);

// Loads the layout at `path`: makes its objects, connects them, sets the application's delegate
// and shows its windows. Returns the top-level objects, or nothing with `problem` set to one line
// that names the file and what is wrong.
std::optional<std::vector<Strong<NSObject>>> loadLayout(const std::string& path, std::string* problem);
