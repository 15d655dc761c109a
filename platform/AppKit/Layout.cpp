/*
 * Builds the application's objects from an XML layout file, parsed with libxml2. Loader reads the
 * file, parses it, then walks the root's children once, making objects and view controllers by
 * class name and recording each under its id in one shared map. Connections, application delegates
 * and windows are set aside and handled in later passes that look those ids up. The first error is
 * kept as one line naming the file and, when known, the line, and each step checks failed() before
 * going on. LayoutCoder hands a made object its decoded child views and the element's attributes
 * during initWithCoder:.
 */
#include "AppKit/Layout.h"

#include "AppKit/NSApplication.h"
#include "AppKit/NSView.h"
#include "AppKit/NSViewController.h"
#include "AppKit/NSWindow.h"
#include "Foundation/FileContents.h"
#include "Foundation/NSCoder.h"
#include "objc/Class.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <climits>
#include <map>
#include <memory>
#include <string_view>

namespace {

// Copies the value into a std::string and frees libxml's copy. An absent attribute gives an empty
// string, the same as an empty value, so hasAttribute is needed to tell the two apart.
std::string attribute(xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value) return {};
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

bool hasAttribute(xmlNode* node, const char* name) {
    return xmlHasProp(node, reinterpret_cast<const xmlChar*>(name)) != nullptr;
}

std::string_view elementName(xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

// The coder handed to initWithCoder: of an object made from an element: the objects decoded
// from its child elements under their keys, and the element's attributes as strings.
class LayoutCoder : public NSCoder {
public:
    LayoutCoder(xmlNode* element, std::map<std::string, Strong<NSObject>> objects)
        : element_(element), objects_(std::move(objects)) {}

    // Returns a borrowed pointer that the map keeps alive while the coder lives. A key with no
    // decoded object gives null rather than a failure.
    NSObject* decodeObjectForKey(const std::string& key) override {
        auto found = objects_.find(key);
        return found == objects_.end() ? nullptr : found->second.get();
    }
    // Reads the element's attribute named key, which gives an empty string when the attribute is
    // absent.
    std::string decodeStringForKey(const std::string& key) override { return attribute(element_, key.c_str()); }
    // Keeps only the last problem reported. make() appends it to its own failure message.
    void failWithError(const std::string& problem) override { problem_ = problem; }
    const std::string& problem() const { return problem_; }

private:
    xmlNode* element_;
    std::map<std::string, Strong<NSObject>> objects_;
    std::string problem_;
};

// The layout's text, or nothing with `problem` naming the file and why it cannot be read.
std::optional<std::string> readLayoutFile(const std::string& path, std::string* problem) {
    // When no content comes back, the failure tells a missing file apart from any other reason, so
    // the message can say the layout is absent. On success, problem is left untouched.
    FileReadFailure failure;
    std::optional<std::string> content = readRegularFile(path, &failure);
    if (!content)
        *problem = path + (failure.missing ? ": the main window layout is missing"
                                           : ": the main window layout cannot be read: " + failure.reason);
    return content;
}

class Loader {
public:
    explicit Loader(std::string path) : path_(std::move(path)) {}

    // Writes problem only on failure. On success, the made objects are moved out to the caller.
    std::optional<std::vector<Strong<NSObject>>> load(std::string* problem) {
        // The file is read here rather than by the parser, so that a file that cannot be read is
        // said once, with the system's reason, and the parser has nothing to print of its own.
        std::optional<std::string> content = readLayoutFile(path_, &problem_);
        if (content && content->size() > INT_MAX) fail(0L, "the main window layout is too large");
        if (failed()) {
            *problem = problem_;
            return std::nullopt;
        }
        // NONET keeps the parser off the network, and NOERROR and NOWARNING stop libxml printing
        // its own messages, so only the one line built here is shown. The unique_ptr frees the
        // document only after build has finished with its nodes.
        std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document(
            xmlReadMemory(content->data(), static_cast<int>(content->size()), path_.c_str(), nullptr,
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
            &xmlFreeDoc);
        if (!document) {
            // The parser's last error supplies the message and the line. A trailing newline is
            // trimmed so the problem stays on one line; the fallback text carries one for the same
            // reason. For example: Main.layout:7: not a well-formed layout: <message>.
            const xmlError* error = xmlGetLastError();
            std::string detail = error && error->message ? error->message : "cannot be parsed\n";
            if (!detail.empty() && detail.back() == '\n') detail.pop_back();
            fail(error ? error->line : 0, "not a well-formed layout: " + detail);
        } else {
            build(xmlDocGetRootElement(document.get()));
        }
        // build signals failure only through problem_, so it is checked again here.
        if (!problem_.empty()) {
            *problem = problem_;
            return std::nullopt;
        }
        return std::move(topLevel_);
    }

private:
    void fail(long line, const std::string& what) {
        if (!problem_.empty()) return;
        problem_ = path_ + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + what;
    }
    // xmlGetLineNo can give a non-positive number, which the line > 0 test drops.
    void fail(xmlNode* node, const std::string& what) { fail(xmlGetLineNo(node), what); }
    bool failed() const { return !problem_.empty(); }

    // Skips text, comment and other non-element nodes, so whitespace between tags is ignored.
    static std::vector<xmlNode*> elements(xmlNode* parent) {
        std::vector<xmlNode*> children;
        for (xmlNode* child = parent->children; child; child = child->next)
            if (child->type == XML_ELEMENT_NODE) children.push_back(child);
        return children;
    }

    // Fails when the attribute is absent or empty, yet still returns its value, empty in that
    // case. Callers can then go on and check failed() once.
    std::string required(xmlNode* node, const char* name) {
        if (!hasAttribute(node, name) || attribute(node, name).empty())
            fail(node, "<" + std::string(elementName(node)) + "> needs the attribute " + name);
        return attribute(node, name);
    }

    // Resolves the attribute's value as the id of an object already made. Because ids are only
    // known after the first pass, connections, applications and windows are handled after it. The
    // pointer returned is borrowed from objects_.
    NSObject* object(xmlNode* node, const char* attributeName) {
        std::string name = required(node, attributeName);
        if (failed()) return nullptr;
        auto found = objects_.find(name);
        if (found == objects_.end()) {
            fail(node, std::string(attributeName) + "=\"" + name + "\" names no object of the layout");
            return nullptr;
        }
        return found->second.get();
    }

    // The map's strong reference keeps the object alive for later lookups. A second object with
    // the same id fails, and the first one stays registered.
    void remember(xmlNode* node, const Strong<NSObject>& made) {
        std::string name = required(node, "id");
        if (failed()) return;
        if (!objects_.emplace(name, made).second) fail(node, "the id \"" + name + "\" is used twice");
    }

    // Looks up the class of an element, which must be `base` or one of its subclasses.
    const ClassDescription* classOf(xmlNode* node, const ClassDescription& base) {
        // The checks run in order: the name is registered, it derives from base, and it has an
        // allocator. The first check that fails names the problem.
        std::string name = required(node, "class");
        if (failed()) return nullptr;
        const ClassDescription* cls = NSClassFromString(name);
        if (!cls) {
            fail(node, "no class is named \"" + name + "\"");
        } else if (!cls->isSubclassOf(base)) {
            fail(node, "the class \"" + name + "\" is not a kind of " + base.name);
        } else if (!cls->allocate) {
            fail(node, "the class \"" + name + "\" cannot be made by name");
        } else {
            return cls;
        }
        return nullptr;
    }

    // Allocates an object of the element's class and initialises it by name: through
    // initWithCoder: when a coder is given, through init otherwise.
    Strong<NSObject> make(xmlNode* node, const ClassDescription& base, LayoutCoder* coder) {
        const ClassDescription* cls = classOf(node, base);
        if (!cls) return nullptr;
        const char* selector = coder ? "initWithCoder:" : "init";
        // If the initialiser cannot be sent at all, nothing else will release the allocated
        // object, so it is released here.
        id allocated = cls->allocate();
        id initialised = nullptr;
        SendResult sent = coder ? sendMessage<id>(allocated, selector, &initialised, static_cast<id>(coder))
                                : sendMessage<id>(allocated, selector, &initialised);
        // A result other than sent means the class has no such initialiser, or not one of this
        // form.
        if (sent != SendResult::sent) {
            allocated->release();
            fail(node, std::string("the class \"") + cls->name + "\" cannot be made through " + selector);
            return nullptr;
        }
        // A failed initialiser has released the object itself, and may have told the coder why.
        if (!initialised)
            fail(node, std::string("the class \"") + cls->name + "\" failed to initialise" +
                           (coder && !coder->problem().empty() ? ": " + coder->problem() : std::string()));
        // A null initialised gives a null object, alongside the failure recorded above.
        return Strong<NSObject>::adopt(initialised);
    }

    // Child <view> elements are built depth-first, so each exists before its parent's
    // initWithCoder: sees it. Each child gets its id in objects_ and its key in the coder's map. A
    // repeated key keeps the later view, while a repeated id fails.
    Strong<NSObject> makeDecoded(xmlNode* node, const ClassDescription& base) {
        std::map<std::string, Strong<NSObject>> decoded;
        for (xmlNode* child : elements(node)) {
            if (elementName(child) != "view") {
                fail(child, "<" + std::string(elementName(child)) + "> cannot stand inside <" +
                                std::string(elementName(node)) + ">");
                return nullptr;
            }
            std::string key = required(child, "key");
            // A nested view is decoded the same way, with NSView as its required base.
            Strong<NSObject> view = makeDecoded(child, NSView::description);
            if (failed()) return nullptr;
            // Registering the child under its own id as well lets connections name it.
            remember(child, view);
            decoded[key] = view;
        }
        auto coder = makeObject<LayoutCoder>(node, std::move(decoded));
        return make(node, base, coder.get());
    }

    void connect(xmlNode* node) {
        NSObject* source = object(node, "source");
        NSObject* destination = object(node, "destination");
        std::string property = required(node, "property");
        if (failed()) return;
        // For example, property="delegate" gives "setdelegate:", and the next line upper-cases
        // index 3 to make "setDelegate:". Index 3 exists, because an empty property has already
        // failed in required().
        std::string setter = "set" + property + ":";
        setter[3] = static_cast<char>(std::toupper(static_cast<unsigned char>(setter[3])));
        // Each way the send can miss gets its own message: no such setter, a setter that does not
        // take one object, or an object of the wrong class.
        switch (sendMessage<void>(source, setter, nullptr, destination)) {
        case SendResult::sent:
            return;
        case SendResult::unknownSelector:
            fail(node, std::string("the class \"") + source->objectClass().name + "\" has no outlet \"" + property + "\"");
            return;
        case SendResult::wrongSignature:
            fail(node, "the outlet \"" + property + "\" does not take an object");
            return;
        case SendResult::wrongArgument:
            fail(node, "the outlet \"" + property + "\" does not take a " + destination->objectClass().name);
            return;
        }
    }

    // Accepts only a whole decimal number from 1 to 10000 that fills the whole attribute. "800"
    // passes; "800px" stops early and fails; "0" and "20000" are out of range; a number too large
    // for int makes from_chars report an error. The !failed() test keeps an earlier message, such
    // as a missing attribute, in place.
    int dimension(xmlNode* node, const char* name) {
        std::string text = required(node, name);
        int value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (!failed() && (error != std::errc() || end != text.data() + text.size() || value <= 0 || value > 10000))
            fail(node, std::string(name) + "=\"" + text + "\" is not a size in pixels");
        return value;
    }

    void build(xmlNode* root) {
        // A document with no root element, or with another root, fails. With no root there is no
        // node to take a line from.
        if (!root || elementName(root) != "layout") {
            fail(root ? xmlGetLineNo(root) : 0, "the root element must be <layout>");
            return;
        }
        // Objects first, then connections, then the application's delegate, then the windows:
        // so outlets are in place before a view controller loads its view.
        std::vector<xmlNode*> connections, applications, windows;
        // Objects and view controllers are made at once, in document order. Each is kept both by
        // id and in topLevel_, so it outlives the Loader.
        for (xmlNode* node : elements(root)) {
            std::string_view name = elementName(node);
            if (name == "object") {
                // A plain object may be of any class, and is made through init with no coder.
                Strong<NSObject> made = make(node, NSObject::description, nullptr);
                if (failed()) return;
                remember(node, made);
                topLevel_.push_back(made);
            } else if (name == "viewController") {
                Strong<NSObject> made = makeDecoded(node, NSViewController::description);
                if (failed()) return;
                remember(node, made);
                topLevel_.push_back(made);
            } else if (name == "connection") {
                connections.push_back(node);
            } else if (name == "application") {
                applications.push_back(node);
            } else if (name == "window") {
                windows.push_back(node);
            } else {
                fail(node, "unknown element <" + std::string(name) + ">");
            }
            // This also catches failures from remember(), such as a duplicate id.
            if (failed()) return;
        }
        if (windows.empty()) {
            // A layout that shows nothing would leave the program running with no way to end it.
            fail(root, "the layout has no <window>; the application would run with nothing on screen");
            return;
        }
        // Connections are sent in document order, after every object named by id exists.
        for (xmlNode* node : connections) {
            connect(node);
            if (failed()) return;
        }
        // Each <application> sets the delegate in turn, so with several the last one wins. The
        // application keeps only a raw pointer to it.
        for (xmlNode* node : applications) {
            NSObject* delegate = object(node, "delegate");
            if (failed()) return;
            NSApplication::sharedApplication()->setDelegate(delegate);
        }
        // setContentViewController asks the controller for its view, which loads it and sends
        // viewDidLoad. That happens only now, after every connection has been made.
        for (xmlNode* node : windows) {
            auto* controller = dynamic_cast<NSViewController*>(object(node, "contentViewController"));
            // A name that resolves to something other than a view controller fails here. A missing
            // name has already failed in object().
            if (!failed() && !controller) fail(node, "contentViewController must name a view controller");
            // The title is optional; an absent attribute gives an empty title.
            std::string title = attribute(node, "title");
            int width = dimension(node, "width"), height = dimension(node, "height");
            if (failed()) return;
            auto window = makeObject<NSWindow>(title, width, height);
            window->setContentViewController(controller);
            window->makeKeyAndOrderFront(nullptr);
            // makeKeyAndOrderFront has already registered the window with the application, and
            // topLevel_ keeps a reference of its own.
            topLevel_.push_back(window);
        }
    }

    std::string path_;
    // The first failure message, which stays empty while all is well.
    std::string problem_;
    // Every made object by id, nested views included, for the later passes to look up.
    std::map<std::string, Strong<NSObject>> objects_;
    // Handed to the caller: objects and view controllers in document order, followed by the
    // windows.
    std::vector<Strong<NSObject>> topLevel_;
};

}  // namespace

// Reads the file only to learn whether it can be read. The content is thrown away, and the problem
// is returned, empty on success.
std::string layoutFileProblem(const std::string& path) {
    std::string problem;
    readLayoutFile(path, &problem);
    return problem;
}

// A fresh Loader is made for each call, so no ids or failures carry over from one load to the
// next.
std::optional<std::vector<Strong<NSObject>>> loadLayout(const std::string& path, std::string* problem) {
    return Loader(path).load(problem);
}
