#pragma once
// A bound on the children of ours that run at once: beyond it, a child
// waits for another to end before it is started.
#include <cstddef>

namespace tessaline {

// Children that may run at once: a few per core.
std::size_t child_slot_count();

// One running child's place. Taking one waits while every slot is held,
// except on a thread that holds one already: a task that starts a child
// while its own runs never waits on itself. Given back by release() or at
// the latest when it goes, on the thread that took it.
class ChildSlot {
public:
    ChildSlot();
    ~ChildSlot();
    ChildSlot(const ChildSlot&) = delete;
    ChildSlot& operator=(const ChildSlot&) = delete;

    void release();

private:
    bool held_ = false;
};

}  // namespace tessaline
