// The stand-in's Foundation.
#pragma once

#include "Foundation/NSBundle.h"
#include "Foundation/NSCoder.h"
#include "Foundation/NSError.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSProcessInfo.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSValues.h"
#include "objc/Block.h"
#include "objc/Class.h"
#include "objc/Strong.h"
