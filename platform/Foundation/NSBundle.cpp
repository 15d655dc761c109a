/*
 * Finds the running program's bundle and answers its paths, its resource URLs and its information
 * property list. mainBundle works out the bundle folder from /proc/self/exe once and caches it,
 * unless a test has put a replacement in its place. Every path depends on whether the folder has a
 * Contents subfolder, the Name.app layout, or is flat. The property list is read and parsed with
 * libplist on the first request and turned into NSString, NSNumber, NSArray and NSDictionary
 * objects. The result, or the problem, is then kept for every later call.
 */
#include "Foundation/NSBundle.h"

#include "Foundation/FileContents.h"

#include <plist/plist.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

Strong<NSBundle>& mainBundleSlot() {
    static Strong<NSBundle>* slot = new Strong<NSBundle>;  // never released
    return *slot;
}

Strong<NSBundle>& replacementSlot() {
    static Strong<NSBundle>* slot = new Strong<NSBundle>;
    return *slot;
}

BOOL isDirectory(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

BOOL isRegularFile(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

Strong<NSObject> objectFromPlist(plist_t node, int depth) {
    // Nesting deeper than 64 gives null, and a null child is dropped from its array or dictionary
    // rather than failing the whole list.
    if (depth > 64) return nullptr;
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        char* value = nullptr;
        plist_get_string_val(node, &value);
        // A string that is not valid UTF-8 gets null from withUTF8, so its parent drops it too.
        Strong<NSObject> string = NSString::withUTF8(value ? value : "");
        free(value);
        return string;
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return NSNumber::numberWithBool(value != 0);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // Every integer becomes a double, so values above 2^53 lose their lowest digits.
        return NSNumber::numberWithDouble(static_cast<double>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return NSNumber::numberWithDouble(value);
    }
    case PLIST_ARRAY: {
        std::vector<Strong<NSObject>> items;
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
            if (auto item = objectFromPlist(plist_array_get_item(node, i), depth + 1)) items.push_back(item);
        return makeObject<NSArray>(std::move(items));
    }
    case PLIST_DICT: {
        NSDictionary::Entries entries;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iterator, &key, &value);
            if (!key) break;
            Strong<NSString> keyString = NSString::withUTF8(key);
            free(key);
            auto object = objectFromPlist(value, depth + 1);
            if (keyString && object) entries.emplace_back(keyString, object);
        }
        free(iterator);
        return makeObject<NSDictionary>(std::move(entries));
    }
    default:
        return nullptr;  // dates and data: nothing here reads them
    }
}

}  // namespace

NSBundle::NSBundle(std::string path) : path_(std::move(path)) {
    flat_ = !isDirectory(path_ + "/Contents");
}

NSBundle* NSBundle::mainBundle() {
    // A test's replacement wins; the program's own bundle is still made on demand once the
    // replacement is cleared.
    if (replacementSlot()) return replacementSlot().get();
    Strong<NSBundle>& slot = mainBundleSlot();
    if (!slot) {
        std::error_code error;
        fs::path program = fs::read_symlink("/proc/self/exe", error);
        fs::path folder = program.parent_path();
        fs::path bundle = folder;
        // /opt/Name.app/Contents/MacOS/Name gives /opt/Name.app, while /opt/tool/tool gives
        // /opt/tool.
        if (folder.filename() == "MacOS" && folder.parent_path().filename() == "Contents")
            bundle = folder.parent_path().parent_path();
        slot = makeObject<NSBundle>(bundle.string());
        // Without its program's path (one longer than the system allows, for instance) the
        // bundle cannot be found, and says so rather than look in the wrong place.
        if (error) {
            // Marking the list as already read makes infoDictionary report this problem instead of
            // reading any file.
            slot->infoRead_ = YES;
            slot->infoProblem_ = "/proc/self/exe: the program cannot find its own bundle: " + error.message();
        }
    }
    return slot.get();
}

void NSBundle::replaceMainBundle(NSBundle* bundle) { replacementSlot() = bundle; }

std::string NSBundle::infoPlistPath() const { return path_ + (flat_ ? "/Info.plist" : "/Contents/Info.plist"); }

std::string NSBundle::resourcesPath() const { return flat_ ? path_ : path_ + "/Contents/Resources"; }

NSURL* NSBundle::URLForResourceWithExtension(NSString* name, NSString* extension) {
    if (!name) return nullptr;
    std::string file = name->UTF8String();
    // A null or empty extension adds no dot: "icon" with "png" becomes icon.png, and with "" it is
    // just icon.
    if (extension && extension->length() > 0) file += "." + extension->UTF8String();
    // A resource name is a file name, never a path into or out of the folder.
    if (file.find('/') != std::string::npos || file == "." || file == "..") return nullptr;
    std::string path = resourcesPath() + "/" + file;
    if (!isRegularFile(path)) return nullptr;
    // retainAutorelease keeps the URL alive past this return, after the Strong temporary is gone.
    return retainAutorelease(NSURL::fileURLWithPath(path, NO).get());
}

NSURL* NSBundle::resourceURL() {
    std::string path = resourcesPath();
    if (!isDirectory(path)) return nullptr;
    return retainAutorelease(NSURL::fileURLWithPath(path, YES).get());
}

NSDictionary* NSBundle::infoDictionary(std::string* problem) {
    // Success and failure are both cached, so the file is read at most once per bundle.
    if (!infoRead_) {
        infoRead_ = YES;
        std::string path = infoPlistPath();
        FileReadFailure failure;
        std::optional<std::string> content = readRegularFile(path, &failure);
        if (!content) {
            infoProblem_ = path + (failure.missing ? ": the bundle has no property list"
                                                   : ": the property list cannot be read: " + failure.reason);
        } else {
            const std::string& data = *content;
            plist_t root = nullptr;
            // An empty file leaves `root` null, which is then reported as not a valid property
            // list.
            if (!data.empty()) plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &root);
            if (!root || plist_get_node_type(root) != PLIST_DICT) {
                infoProblem_ = path + ": not a valid property list with a dictionary at its root";
            } else {
                // The root was checked to be a dictionary, and objectFromPlist always returns an
                // NSDictionary for one, so this cast holds.
                info_ = Strong<NSDictionary>(static_cast<NSDictionary*>(objectFromPlist(root, 0).get()));
            }
            if (root) plist_free(root);
        }
    }
    if (problem) *problem = infoProblem_;
    return info_.get();
}

std::string NSBundle::infoString(const std::string& key) {
    NSDictionary* info = infoDictionary();
    if (!info) return {};
    // A missing key, or a value of any other type, gives the same empty string as an empty value.
    auto* value = dynamic_cast<NSString*>(info->objectForKey(NSString::withUTF8(key).get()));
    return value ? value->UTF8String() : std::string();
}
