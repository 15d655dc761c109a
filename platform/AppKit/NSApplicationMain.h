#pragma once

// Creates the application, loads the main window layout that the bundle's property list names
// (NSMainNibFile, a file with the extension "layout" among the resources) and runs the event
// loop. The command line is handed over but not interpreted. Returns only when the application
// cannot start, with a non-zero status, having said why in one line on standard error.
int NSApplicationMain(int argc, const char* argv[]);
