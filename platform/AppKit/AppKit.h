// The stand-in's AppKit.
#pragma once

#include "AppKit/NSApplication.h"
#include "AppKit/NSApplicationDelegate.h"
#include "AppKit/NSApplicationMain.h"
#include "AppKit/NSView.h"
#include "AppKit/NSViewController.h"
#include "AppKit/NSWindow.h"
#include "Foundation/Foundation.h"
