// The stand-in's SafariServices.
#pragma once

#include "SafariServices/SFSafariApplication.h"
#include "SafariServices/SFSafariExtensionManager.h"
#include "SafariServices/SFSafariExtensionState.h"
