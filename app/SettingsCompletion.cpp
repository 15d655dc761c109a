#include "SettingsCompletion.h"

#include <AppKit/AppKit.h>
#include <Dispatch/Dispatch.h>

void handleSettingsAnswer(NSError*) {
    // Success or error, the application's work is done.
    dispatch_async(dispatch_get_main_queue(), [] {
        Strong<NSApplication> application(NSApplication::sharedApplication());
        application->terminate(nullptr);
    });
}
