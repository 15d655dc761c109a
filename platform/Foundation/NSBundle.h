// A bundle: a folder laid out as Name.app/Contents/{Info.plist, MacOS/, Resources/}.
#pragma once

#include "Foundation/NSURL.h"
#include "Foundation/NSValues.h"

#include <string>

class NSBundle : public NSObject {
public:
    // The bundle that holds the running program, found from the program's own location: the
    // program at Name.app/Contents/MacOS/Name belongs to Name.app. A program outside a bundle
    // belongs to its own folder, which then also holds its resources.
    static NSBundle* mainBundle();
    // Puts `bundle` in the main bundle's place, for tests; null restores the program's own.
    static void replaceMainBundle(NSBundle* bundle);

    explicit NSBundle(std::string path);

    const std::string& bundlePath() const { return path_; }

    // The URL of the resource `name`.`extension` in the resources folder, or null when there is
    // no such file. Returned autoreleased.
    virtual NSURL* URLForResourceWithExtension(NSString* name, NSString* extension);
    // The URL of the resources folder, or null when the bundle has none. Returned autoreleased.
    virtual NSURL* resourceURL();

    // The information property list, or null with `problem` saying what is wrong with it.
    NSDictionary* infoDictionary(std::string* problem = nullptr);
    // The string value of `key` in the information property list, or empty.
    std::string infoString(const std::string& key);

    std::string infoPlistPath() const;
    std::string resourcesPath() const;

private:
    std::string path_;
    BOOL flat_;  // a program's own folder rather than a Name.app
    BOOL infoRead_ = NO;
    Strong<NSDictionary> info_;
    std::string infoProblem_;
};
