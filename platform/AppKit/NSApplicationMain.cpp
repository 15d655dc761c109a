#include "AppKit/NSApplicationMain.h"

#include "AppKit/Layout.h"
#include "AppKit/NSApplication.h"
#include "Dispatch/MainQueue.h"
#include "Foundation/NSBundle.h"
#include "StandIn/Settings.h"
#include "WebKit/WebsiteDataFolders.h"
#include "objc/AutoreleasePool.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace {

int cannotStart(const std::string& problem) {
    std::fprintf(stderr, "%s: cannot start: %s\n", program_invocation_short_name, problem.c_str());
    return 1;
}

}  // namespace

int NSApplicationMain(int, const char*[]) {
    StandIn::settings();  // a bad setting stops the program here, before anything shows

    NSApplication* application = NSApplication::sharedApplication();
    {
        AutoreleasePool pool;
        NSBundle* bundle = NSBundle::mainBundle();
        std::string problem;
        if (!bundle->infoDictionary(&problem)) return cannotStart(problem + "; reinstall the application");
        std::string layoutName = bundle->infoString("NSMainNibFile");
        if (layoutName.empty())
            return cannotStart(bundle->infoPlistPath() + ": NSMainNibFile names no main window layout; reinstall the application");
        std::string layoutPath = bundle->resourcesPath() + "/" + layoutName + ".layout";
        std::string unreadable = layoutName.find('/') != std::string::npos
                                     ? layoutPath + ": the main window layout is missing"
                                     : layoutFileProblem(layoutPath);
        if (!unreadable.empty()) return cannotStart(unreadable + "; reinstall the application");

        WebsiteDataFolders::make();
        if (!gtk_init_check())
            return cannotStart("no display to show the window on; set DISPLAY (or WAYLAND_DISPLAY) to a running display");
        MainQueue::attachToMainContext();

        auto objects = loadLayout(layoutPath, &problem);
        if (!objects) return cannotStart(problem);
        application->keepTopLevelObjects(std::move(*objects));
        application->finishLaunching();
    }
    application->run();
    return 0;
}
