#include "Dispatch/Dispatch.h"
#include "Dispatch/MainQueue.h"

#include "objc/AutoreleasePool.h"

#include <glib.h>

#include <deque>
#include <mutex>

class DispatchQueue {
public:
    std::mutex mutex;
    std::deque<dispatch_block_t> blocks;
    GMainContext* context = nullptr;  // set once the queue is attached to the main loop
};

namespace {

DispatchQueue& mainQueue() {
    static DispatchQueue* queue = new DispatchQueue;  // lives as long as the process
    return *queue;
}

bool hasPending() {
    DispatchQueue& queue = mainQueue();
    std::lock_guard lock(queue.mutex);
    return !queue.blocks.empty();
}

// A GLib source that is ready whenever the queue holds blocks. A submission from another thread
// wakes the main context, which then finds the source ready.
gboolean prepare(GSource*, gint* timeout) {
    *timeout = -1;
    return hasPending();
}
gboolean check(GSource*) { return hasPending(); }
gboolean dispatch(GSource*, GSourceFunc, gpointer) {
    MainQueue::runPending();
    return G_SOURCE_CONTINUE;
}
GSourceFuncs mainQueueSourceFuncs = {prepare, check, dispatch, nullptr, nullptr, nullptr};

}  // namespace

dispatch_queue_t dispatch_get_main_queue() { return &mainQueue(); }

void dispatch_async(dispatch_queue_t queue, dispatch_block_t block) {
    GMainContext* context;
    bool wasEmpty;
    {
        std::lock_guard lock(queue->mutex);
        wasEmpty = queue->blocks.empty();
        queue->blocks.push_back(std::move(block));
        context = queue->context;
    }
    // The main loop looks at the queue, under the same lock, before it sleeps: it needs waking
    // only for the first block of a batch, the others will be drained with it.
    if (context && wasEmpty) g_main_context_wakeup(context);
}

namespace MainQueue {

void attachToMainContext() {
    DispatchQueue& queue = mainQueue();
    {
        std::lock_guard lock(queue.mutex);
        if (queue.context) return;
    }
    GSource* source = g_source_new(&mainQueueSourceFuncs, sizeof(GSource));
    g_source_set_name(source, "main dispatch queue");
    g_source_attach(source, nullptr);
    g_source_unref(source);
    std::lock_guard lock(queue.mutex);
    queue.context = g_main_context_default();
}

std::size_t runPending() {
    DispatchQueue& queue = mainQueue();
    std::deque<dispatch_block_t> batch;
    {
        std::lock_guard lock(queue.mutex);
        batch.swap(queue.blocks);
    }
    for (dispatch_block_t& block : batch) {
        AutoreleasePool pool;
        block();
        block = nullptr;  // the queue lets go of the block (and what it holds) once it has run
    }
    return batch.size();
}

}  // namespace MainQueue
