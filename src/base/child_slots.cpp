/*
 * A process-wide count of running children under one mutex. A thread-local count lets a thread
 * that already holds a slot take more without waiting.
 */
#include "base/child_slots.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tessaline {

namespace {

std::mutex slots_mutex;
std::condition_variable slot_freed;
std::size_t slots_taken = 0;

// The slots this thread holds.
thread_local std::size_t held_here = 0;

}  // namespace

std::size_t child_slot_count() {
    static const std::size_t count = 2 * std::max(1U, std::thread::hardware_concurrency());
    return count;
}

ChildSlot::ChildSlot() {
    std::unique_lock lock(slots_mutex);
    // Only a thread holding no slot waits. A nested take may push slots_taken past
    // child_slot_count().
    if (held_here == 0) slot_freed.wait(lock, [] { return slots_taken < child_slot_count(); });
    ++slots_taken;
    ++held_here;
    held_ = true;
}

ChildSlot::~ChildSlot() { release(); }

void ChildSlot::release() {
    if (!held_) return;
    held_ = false;
    {
        std::lock_guard lock(slots_mutex);
        --slots_taken;
        --held_here;
    }
    // One release frees one slot, so waking one waiter is enough.
    slot_freed.notify_one();
}

}  // namespace tessaline
