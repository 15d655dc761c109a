#include "AppKit/NSApplicationMain.h"

#include "AppKit/CannotStart.h"
#include "AppKit/Layout.h"
#include "AppKit/NSApplication.h"
#include "Dispatch/MainQueue.h"
#include "Foundation/NSBundle.h"
#include "StandIn/Settings.h"
#include "WebKit/WebsiteDataFolders.h"
#include "objc/AutoreleasePool.h"

#include <gtk/gtk.h>

#include <string>

namespace {

// Names the program after its bundle, as the desktop knows it (the window's class, what a dock or
// window switcher shows): its identifier, and its name. Before GTK starts, which reads them.
void takeIdentityFromBundle(NSBundle* bundle) {
    std::string identifier = bundle->infoString("CFBundleIdentifier");
    if (!identifier.empty()) g_set_prgname(identifier.c_str());
    std::string name = bundle->infoString("CFBundleName");
    if (!name.empty()) g_set_application_name(name.c_str());
}

// Gives every window the bundle's icon (CFBundleIconFile, a file among the resources).
void takeIconFromBundle(NSBundle* bundle) {
    std::string file = bundle->infoString("CFBundleIconFile");
    if (file.empty() || file.find('/') != std::string::npos) return;
    NSWindow::setDefaultIconFile(bundle->resourcesPath() + "/" + file);
}

}  // namespace

int NSApplicationMain(int, const char*[]) {
    StandIn::settings();  // a bad setting stops the program here, before anything shows

    NSApplication* application = NSApplication::sharedApplication();
    {
        AutoreleasePool pool;
        NSBundle* bundle = NSBundle::mainBundle();
        std::string problem;
        if (!bundle->infoDictionary(&problem)) exitBecauseCannotStart(problem + "; reinstall the application");
        std::string layoutName = bundle->infoString("NSMainNibFile");
        if (layoutName.empty())
            exitBecauseCannotStart(bundle->infoPlistPath() + ": NSMainNibFile names no main window layout; reinstall the application");
        std::string layoutPath = bundle->resourcesPath() + "/" + layoutName + ".layout";
        std::string unreadable = layoutName.find('/') != std::string::npos
                                     ? layoutPath + ": the main window layout is missing"
                                     : layoutFileProblem(layoutPath);
        if (!unreadable.empty()) exitBecauseCannotStart(unreadable + "; reinstall the application");

        WebsiteDataFolders::make();
        takeIdentityFromBundle(bundle);
        if (!gtk_init_check())
            exitBecauseCannotStart("no display to show the window on; set DISPLAY (or WAYLAND_DISPLAY) to a running display");
        MainQueue::attachToMainContext();
        takeIconFromBundle(bundle);

        auto objects = loadLayout(layoutPath, &problem);
        if (!objects) exitBecauseCannotStart(problem);
        application->keepTopLevelObjects(std::move(*objects));
        application->finishLaunching();
    }
    application->run();
    return 0;
}
