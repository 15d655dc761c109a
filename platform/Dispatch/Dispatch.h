// The main dispatch queue: blocks run on the main thread, in the order they were submitted.
#pragma once

#include "objc/Block.h"

using dispatch_block_t = Block<void()>;

class DispatchQueue;
using dispatch_queue_t = DispatchQueue*;

dispatch_queue_t dispatch_get_main_queue();

// Submits `block` to run later on `queue`; safe from any thread. A block submitted from the main
// thread runs after the current one has returned, never inside it.
void dispatch_async(dispatch_queue_t queue, dispatch_block_t block);
