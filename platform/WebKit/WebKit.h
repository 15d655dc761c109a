// The stand-in's WebKit.
#pragma once

#include "WebKit/WKNavigation.h"
#include "WebKit/WKScriptMessage.h"
#include "WebKit/WKUserContentController.h"
#include "WebKit/WKWebView.h"
#include "WebKit/WKWebViewConfiguration.h"
