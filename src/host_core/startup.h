#pragma once
// The start-up sequence of the program, free of any windowing code: the
// application builder with the program's plugins and command handler, the
// context built on its own thread, the build check and the event loop. The
// windowing layer (src/host) supplies the steps that need it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/startup_context_thread.h"
#include "commands/call.h"

namespace tessaline {

// A unit of the windowing layer known by its name: it may add services to
// the application handle when it is set up, and it answers the built-in
// commands "plugin:{name}|{command}" that the permission gate let through.
class Plugin {
public:
    virtual ~Plugin() = default;
    virtual std::string_view name() const = 0;
    // Runs once, on the main thread, before any window exists. Nothing, or
    // the text of the failure.
    virtual std::optional<std::string> setup(AppHandle& app) = 0;
    // Answers the call and returns true, or returns false when the plugin has
    // no command of that name.
    virtual bool handle(std::string_view command, Call& call) = 0;
};

// Takes a call whose name is not a plugin's and answers whether it took it.
using CommandHandler = bool (*)(Call call);

class AppBuilder {
public:
    AppBuilder();
    // Removes every plugin of the same name, then appends this one; true
    // when one was removed.
    bool add_plugin(std::unique_ptr<Plugin> plugin);
    void set_command_handler(CommandHandler handler) { handler_ = handler; }

    CommandHandler command_handler() const { return handler_; }
    const std::vector<std::unique_ptr<Plugin>>& plugins() const { return plugins_; }
    std::vector<std::unique_ptr<Plugin>> take_plugins() { return std::move(plugins_); }

private:
    std::vector<std::unique_ptr<Plugin>> plugins_;
    CommandHandler handler_;
};

// The builder of the program: the given plugins in their order (link
// opener, dialog, shell, file system) and dispatch_command as the handler.
AppBuilder make_program_builder(std::vector<std::unique_ptr<Plugin>> plugins);

// "plugin {name} failed to initialize: {text}", the build error of a plugin
// whose set-up failed.
std::string plugin_setup_error(std::string_view plugin, std::string_view text);

struct StartupSteps {
    std::function<AppBuilder()> make_builder;
    // Builds the application context; runs on the context thread.
    std::function<void()> build_context;
    // Builds the application on the main thread from the builder and the
    // context; nothing, or the debug text of the framework's error.
    std::function<std::optional<std::string>(AppBuilder builder)> build_application;
    // Runs the event loop; in the program it ends the process itself.
    std::function<void()> run_event_loop;
    ThreadOps thread_ops = system_thread_ops();
};

// Runs the steps in order. A failure ends in StartupAbort after its report
// (or ends the process, for a failed context build); see startup_report.h.
void run_startup(const StartupSteps& steps);

}  // namespace tessaline
