// Brindlo's window as the desktop sees it, in the built bundle driven from outside: named and
// pictured after the bundle, and at its smallest still showing the whole page.
#include "Process.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <filesystem>
#include <thread>

using namespace std::chrono_literals;

namespace {

const std::string kBundleIdentifier = [] {
    std::string extension = BRINDLO_EXTENSION_IDENTIFIER_FOR_TESTS;
    return extension.substr(0, extension.rfind(".Extension"));
}();

// A connection to the display, closed when it goes.
struct Connection {
    Display* display = XOpenDisplay(nullptr);
    ~Connection() {
        if (display) XCloseDisplay(display);
    }
};

// The 32-bit items of the window's property `name`, as Xlib hands them out (one long each).
std::vector<unsigned long> cardinals(Display* display, Window window, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1 << 22, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        auto* values = reinterpret_cast<unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data) XFree(data);
    return items;
}

// One picture of _NET_WM_ICON: its size, and how many of its pixels are not transparent.
struct Icon {
    unsigned long width, height, opaque;
};

std::vector<Icon> icons(const std::vector<unsigned long>& items) {
    std::vector<Icon> found;
    for (std::size_t at = 0; at + 2 <= items.size();) {
        Icon icon{items[at], items[at + 1], 0};
        at += 2;
        if (icon.width == 0 || icon.height == 0 || at + icon.width * icon.height > items.size()) return {};
        for (std::size_t pixel = 0; pixel < icon.width * icon.height; ++pixel)
            if ((items[at + pixel] >> 24 & 0xff) != 0) ++icon.opaque;
        at += icon.width * icon.height;
        found.push_back(icon);
    }
    return found;
}

TEST(Desktop, KnowsTheWindowByTheBundlesIdentifierAndIcon) {
    process::Child brindlo(process::bundleProgram(), {}, {{"STANDIN_EXTENSION_STATE", "silent"}});
    ASSERT_TRUE(brindlo.waitForTrace("navigation-finished ", 30s)) << brindlo.standardError();
    Window window = process::shownWindowOf(brindlo.pid(), 10s);
    ASSERT_NE(window, 0u);
    Connection connection;
    ASSERT_NE(connection.display, nullptr);

    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(connection.display, window, &hint)) << "no WM_CLASS";
    std::string name = hint.res_name ? hint.res_name : "", windowClass = hint.res_class ? hint.res_class : "";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    EXPECT_EQ(name, kBundleIdentifier);
    EXPECT_FALSE(windowClass.empty());

    auto pictures = icons(cardinals(connection.display, window, "_NET_WM_ICON"));
    ASSERT_FALSE(pictures.empty()) << "no _NET_WM_ICON, or a malformed one";
    bool has48 = false;
    for (const Icon& icon : pictures) {
        has48 = has48 || (icon.width == 48 && icon.height == 48);
        // The bundle's icon is a rounded square: most of it is drawn.
        EXPECT_GT(icon.opaque, icon.width * icon.height / 2) << icon.width << "x" << icon.height;
    }
    EXPECT_TRUE(has48) << "no picture at a size that docks use";
}

// The number of colours in a strip `size` pixels deep along each edge of the picture.
std::vector<int> edgeColours(const std::string& picture, int size) {
    std::vector<int> colours;
    for (const char* gravity : {"North", "South", "East", "West"}) {
        std::string geometry = std::string(gravity) == "North" || std::string(gravity) == "South"
                                   ? "100%x" + std::to_string(size) + "+0+0"
                                   : std::to_string(size) + "x100%+0+0";
        std::string command = "convert '" + picture + "' -gravity " + gravity + " -crop " + geometry +
                              " +repage -format %k info: 2>&1";
        FILE* output = popen(command.c_str(), "r");
        int count = -1;
        if (output) {
            if (std::fscanf(output, "%d", &count) != 1) count = -1;
            pclose(output);
        }
        colours.push_back(count);
    }
    return colours;
}

TEST(Desktop, AtItsSmallestTheWindowShowsTheWholePage) {
    // The longest wording, with the note that the request has gone.
    process::Child brindlo(process::bundleProgram(), {},
                           {{"STANDIN_EXTENSION_STATE", "enabled"},
                            {"STANDIN_OS_VERSION", "12.6"},
                            {"STANDIN_SHOW_PREFERENCES", "silent"},
                            {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}});
    ASSERT_TRUE(brindlo.waitForTrace("evaluate show(true, false)", 30s)) << brindlo.standardError();
    ASSERT_TRUE(process::typeKeys(brindlo.pid(), {"Return"}, 10s));
    ASSERT_TRUE(brindlo.waitForTrace("show-preferences ", 10s));

    Window window = process::shownWindowOf(brindlo.pid(), 10s);
    ASSERT_NE(window, 0u);
    Connection connection;
    ASSERT_NE(connection.display, nullptr);
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(connection.display, window, &hints, &supplied));
    ASSERT_TRUE(hints.flags & PMinSize) << "no minimum size";
    EXPECT_GT(hints.min_width, 200);
    EXPECT_GT(hints.min_height, 200);

    // Asked for 1x1, the window keeps its minimum size.
    XResizeWindow(connection.display, window, 1, 1);
    XFlush(connection.display);
    XWindowAttributes attributes{};
    auto deadline = std::chrono::steady_clock::now() + 10s;
    do {
        std::this_thread::sleep_for(100ms);
        XGetWindowAttributes(connection.display, window, &attributes);
    } while ((attributes.width != hints.min_width || attributes.height != hints.min_height) &&
             std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(attributes.width, hints.min_width);
    ASSERT_EQ(attributes.height, hints.min_height);

    std::this_thread::sleep_for(700ms);  // let the page lay itself out again and paint
    std::filesystem::create_directories(BRINDLO_SCREENSHOT_FOLDER);
    std::string picture = std::string(BRINDLO_SCREENSHOT_FOLDER) + "/smallest.png";
    ASSERT_TRUE(process::screenshotWindow(brindlo.pid(), picture, 10s));
    // Nothing is cut at an edge, and no scroll bar shows: each edge is the page's background alone.
    EXPECT_EQ(edgeColours(picture, 6), (std::vector<int>{1, 1, 1, 1})) << picture;
}

}  // namespace
