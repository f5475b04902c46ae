#pragma once
// What an ending program must not leave behind: the temporary files it is
// writing in the user's folders, and the children writing them. A window
// close or a signal ends the program at once; before it does, it ends the
// children and removes the files listed here.
#include <sys/types.h>

#include <string>

namespace tessaline {

// Lists a child until forget_child. False when the program is already
// ending: the child has then been killed and the caller only reaps it.
bool track_child(pid_t pid);
void forget_child(pid_t pid);

// Lists the file `name` in the folder open at `folder_fd` until
// forget_temporary; the descriptor must stay open as long. False when the
// program is already ending: the file has then been removed.
bool track_temporary(int folder_fd, const std::string& name);
void forget_temporary(int folder_fd, const std::string& name);

// Kills every listed child and removes every listed file; from then on
// nothing new is listed. For the main thread just before the program ends.
void end_children_and_remove_temporaries();

}  // namespace tessaline
