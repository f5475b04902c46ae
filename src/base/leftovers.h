#pragma once
// What an ending program must not leave behind: the temporary files and
// folders it made in the user's folders, and the children writing them. A
// window close or a signal ends the program at once; before it does, it ends
// the children and removes what is listed here. Each is listed under the same
// lock as it is made, so that an end never falls between the two.
#include <sys/types.h>

#include <functional>
#include <string>

namespace tessaline {

// Calls `start` and lists the child it answers until forget_child. Answers
// -1 with errno ECANCELED, without calling `start`, once the program is
// ending; whatever `start` throws passes on, nothing listed.
pid_t start_listed_child(const std::function<pid_t()>& start);
void forget_child(pid_t pid);

// Calls `make`, which answers 0 once it made the file `name` in the folder
// open at `folder_fd` (or an OS error, nothing made), and lists the file
// until forget_temporary; the descriptor must stay open as long. ECANCELED,
// without calling `make`, once the program is ending.
int make_listed_temporary(int folder_fd, const std::string& name, const std::function<int()>& make);
void forget_temporary(int folder_fd, const std::string& name);

// The same for a folder `make` created: removed at the end with everything
// in it, as long as it is still the folder made. Listed until a removal of
// the folder (its device and inode) is reported.
int make_listed_folder(int folder_fd, const std::string& name, const std::function<int()>& make);
void forget_folder(dev_t device, ino_t inode);

// Kills every listed child and removes every listed file and folder; from
// then on nothing new is made through these calls. For the thread that ends
// the program, just before it does.
void end_children_and_remove_temporaries();

// Tests only: `hold` runs after each making above and before its listing,
// inside the lock.
void hold_each_listing_for_tests(void (*hold)());

}  // namespace tessaline
