#pragma once
// The native file dialogs on GTK: GtkFileChooserNative without a parent
// window, so the main window stays usable while one is open.
#include "commands/files/dialog.h"

namespace tessaline {

// show() is meant for a command's worker thread: the dialog is built and run
// on the GTK main loop while the caller waits. Called on the main thread
// itself, it keeps the loop running until the dialog closes. Filters match
// extensions in any letter case; a save dialog adds the default extension to
// a name typed without one and asks before a file is replaced.
class GtkDialogService final : public DialogService {
public:
    std::optional<DialogChoice> show(const DialogRequest& request) override;
};

}  // namespace tessaline
