/*
 * Builds the program's application builder and drives start-up in a fixed order. The builder is
 * made first, then the context is built on its own thread, then the application is built from
 * both, and only then does the event loop run.
 */
#include "host_core/startup.h"

#include <algorithm>

#include "base/startup_report.h"
#include "commands/command_table.h"

namespace tessaline {

namespace {

// The builder's handler until the program installs its own: takes nothing.
bool take_no_call(Call) { return false; }

}  // namespace

AppBuilder::AppBuilder() : handler_(&take_no_call) {}

bool AppBuilder::add_plugin(std::unique_ptr<Plugin> plugin) {
    const std::string_view name = plugin->name();
    // The name view points into the new plugin, which is not erased, so the view stays valid. A
    // replaced plugin loses its place, and the new one goes to the end.
    const auto removed = std::erase_if(plugins_, [&](const auto& p) { return p->name() == name; });
    plugins_.push_back(std::move(plugin));
    return removed > 0;
}

AppBuilder make_program_builder(std::vector<std::unique_ptr<Plugin>> plugins) {
    AppBuilder builder;
    for (auto& plugin : plugins) builder.add_plugin(std::move(plugin));
    builder.set_command_handler(&dispatch_command);
    return builder;
}

std::string plugin_setup_error(std::string_view plugin, std::string_view text) {
    return "plugin " + std::string(plugin) + " failed to initialize: " + std::string(text);
}

void run_startup(const StartupSteps& steps) {
    AppBuilder builder = steps.make_builder();
    run_on_context_thread(steps.build_context, steps.thread_ops);
    if (auto error = steps.build_application(std::move(builder))) fail_startup(*error);
    steps.run_event_loop();
}

}  // namespace tessaline
