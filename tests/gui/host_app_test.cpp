// Building the windowed application: every plugin is set up, in its order,
// before any window exists; the first plugin that fails ends the build.
#include "host/host_app.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "config/app_context.h"
#include "host_core/startup.h"

namespace tessaline {
namespace {

class ScriptedPlugin : public Plugin {
public:
    // The log is held by reference, so it must outlive the plugin; each case declares it before
    // the plugins and the app, so it is destroyed after them.
    ScriptedPlugin(std::string name, std::optional<std::string> failure, std::vector<std::string>& log)
        : name_(std::move(name)), failure_(std::move(failure)), log_(log) {}
    std::string_view name() const override { return name_; }
    // Records this plugin's name in the shared log, so the log shows the order of setup. Then
    // returns the scripted result: nullopt means success, and a string is the message the host
    // reports.
    std::optional<std::string> setup(AppHandle&) override {
        // No window may exist while the plugins are set up.
        GList* windows = gtk_window_list_toplevels();
        // An empty toplevel list comes back as nullptr. The suffix makes the exact log comparison
        // fail if any window already exists at setup.
        log_.push_back(name_ + (windows == nullptr ? "" : " (with a window)"));
        // Frees only the list, not the windows it names.
        g_list_free(windows);
        return failure_;
    }
    // Claims no calls; only setup is under test.
    bool handle(std::string_view, Call&) override { return false; }

private:
    std::string name_;
    std::optional<std::string> failure_;
    std::vector<std::string>& log_;
};

TEST(HostApp, PluginsAreSetUpInOrderUntilOneFails) {
    struct Case {
        std::optional<std::string> dialog_failure;
        std::optional<std::string> error;
        std::vector<std::string> set_up;
    };
    // In the second case the second plugin fails. "shell" and "fs" must then never be set up, and
    // the error prefixes the plugin's message with its name.
    const Case cases[] = {
        {std::nullopt, std::nullopt, {"opener", "dialog", "shell", "fs"}},
        {"没有对话框服务", "plugin dialog failed to initialize: 没有对话框服务", {"opener", "dialog"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        std::vector<std::unique_ptr<Plugin>> plugins;
        plugins.push_back(std::make_unique<ScriptedPlugin>("opener", std::nullopt, log));
        plugins.push_back(std::make_unique<ScriptedPlugin>("dialog", c.dialog_failure, log));
        plugins.push_back(std::make_unique<ScriptedPlugin>("shell", std::nullopt, log));
        plugins.push_back(std::make_unique<ScriptedPlugin>("fs", std::nullopt, log));

        host::HostApp app(nullptr);
        const std::optional<std::string> error =
            app.build(make_program_builder(std::move(plugins)), build_app_context(AssetTable{}));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(log, c.set_up);
    }
}

}  // namespace
}  // namespace tessaline
