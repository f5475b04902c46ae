/*
 * Wires the program's start-up steps into run_startup inside run_process_frame. The steps run in
 * this order: the builder is made from the plugin list, the context is built from the embedded
 * asset table, the application is built from both, and the event loop runs. The context passes
 * from build_context to build_application through the shared optional.
 */
#include "host/run.h"

#include "base/embedded_assets.h"
#include "base/startup_report.h"
#include "config/app_context.h"
#include "host/host_app.h"
#include "host/program_plugins.h"
#include "host_core/startup.h"

namespace tessaline::host {

void run(WebViewHooks* hooks) {
    run_process_frame([hooks] {
        // Lives as long as the process: nothing of the application is torn
        // down before it ends.
        auto* app = new HostApp(hooks);
        std::optional<AppContext> context;

        StartupSteps steps;
        steps.make_builder = [] { return make_program_builder(program_plugins()); };
        // The asset table is taken into the lambda when the steps are set up. The lambda only
        // fills the optional that build_application reads later.
        steps.build_context = [&context, table = embedded_asset_table()] { context.emplace(build_app_context(table)); };
        steps.build_application = [&](AppBuilder builder) {
            // When build_context never filled the context, start-up ends through startup_panic
            // instead of building without one.
            if (!context) startup_panic("the context thread ended without a context");
            // The context is moved out, so it can be used for a single build only.
            return app->build(std::move(builder), std::move(*context));
        };
        steps.run_event_loop = [app] { app->run(); };
        run_startup(steps);
    });
}

}  // namespace tessaline::host
