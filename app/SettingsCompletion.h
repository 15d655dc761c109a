// What happens once the browser has answered the request to show the extension's settings,
// whatever the answer: the application quits, from the main queue.
#pragma once

#include <Foundation/Foundation.h>

// The settings completion handler's work: runs on whichever thread the browser answers on.
void handleSettingsAnswer(NSError* error);
