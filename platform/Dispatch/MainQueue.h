// The main queue's machinery, for the event loop and for tests that drain the queue by hand.
#pragma once

#include <cstddef>

namespace MainQueue {

// Hooks the queue into the default GLib main context, once: it then drains on the main loop.
void attachToMainContext();

// Runs the blocks submitted so far, each inside its own autorelease pool, and returns how many
// ran. Blocks they submit wait for the next call.
std::size_t runPending();

}  // namespace MainQueue
