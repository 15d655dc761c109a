/*
 * Hands control to NSApplicationMain and exits with its result.
 */
#include <AppKit/AppKit.h>

#include <cstdlib>

int main(int argc, const char* argv[]) {
    std::exit(NSApplicationMain(argc, argv));
}
