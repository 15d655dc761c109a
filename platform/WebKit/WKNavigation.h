#pragma once

#include "objc/NSObject.h"

// One navigation of a web view: what a load returns and what its delegate hears of.
class WKNavigation : public NSObject {};
