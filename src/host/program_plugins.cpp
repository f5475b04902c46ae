/*
 * Builds the program's plugin list in a fixed order. Three entries are InertPlugin objects that
 * carry only a name, and the dialog plugin installs a GTK dialog service into the application
 * handle during set-up. None of the plugins claims any command.
 */
#include "host/program_plugins.h"

#include "host/gtk_dialog_service.h"

namespace tessaline::host {

namespace {

// A plugin with nothing to set up and no command of its own.
class InertPlugin : public Plugin {
public:
    // name_ is a view, not a copy: the text passed in must outlive the plugin. The string literals
    // used below do.
    explicit InertPlugin(std::string_view name) : name_(name) {}
    std::string_view name() const override { return name_; }
    std::optional<std::string> setup(AppHandle&) override { return std::nullopt; }
    // Returns false for every command, so this plugin never claims a call.
    bool handle(std::string_view, Call&) override { return false; }

private:
    std::string_view name_;
};

class DialogPlugin : public Plugin {
public:
    std::string_view name() const override { return "dialog"; }
    std::optional<std::string> setup(AppHandle& app) override {
        // Fills the handle's dialog service only when it is empty, so a service already placed
        // there is kept.
        if (!app.dialogs) app.dialogs = std::make_shared<GtkDialogService>();
        return std::nullopt;
    }
    bool handle(std::string_view, Call&) override { return false; }
};

}  // namespace

std::vector<std::unique_ptr<Plugin>> program_plugins() {
    std::vector<std::unique_ptr<Plugin>> plugins;
    plugins.push_back(std::make_unique<InertPlugin>("opener"));
    plugins.push_back(std::make_unique<DialogPlugin>());
    plugins.push_back(std::make_unique<InertPlugin>("shell"));
    plugins.push_back(std::make_unique<InertPlugin>("fs"));
    return plugins;
}

}  // namespace tessaline::host
