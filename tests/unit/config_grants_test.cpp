// The compiled command grants, their agreement with the manifests, and the
// permission check in front of the built-in commands.
#include <gtest/gtest.h>

#include <atomic>

#include "commands/command_table.h"
#include "config/config_error.h"
#include "config/permission_checker.h"
#include "config/permission_resolver.h"
#include "host_core/ipc_router.h"
#include "support/recording_responder.h"

namespace tessaline {
namespace {

using json = nlohmann::json;
using Strings = std::vector<std::string>;
using testing::RecordingResponder;

// Built on the first call from the manifests and the compiled grants, then shared by every test
// here, including the gate that routes_with_checker installs; a function-local static is
// initialised once even if two threads reach it together.
const PermissionChecker& checker() {
    static const PermissionChecker built(make_permission_manifests(), make_command_grants());
    return built;
}

// Window label list {"main"} plus the five default sets; resolving this capability must reproduce
// the compiled table, as the test below checks.
const Capability kMainCapability{{"main"},
                                 {"core:default", "dialog:default", "fs:default", "opener:default", "shell:default"}};

TEST(CommandGrants, CompiledTableShape) {
    const CommandGrants grants = make_command_grants();
    // 103 is the sum of the per-plugin counts further down: 7+3+4+9+5+22+2+8+1+1+11+4+26.
    ASSERT_EQ(grants.grants_by_key.size(), 103u);
    std::map<std::string, int> per_plugin;
    for (const auto& [key, list] : grants.grants_by_key) {
        ASSERT_TRUE(key.starts_with("plugin:")) << key;
        std::size_t bar = key.find('|');
        ASSERT_NE(bar, std::string::npos) << key;
        // Keys have the form "plugin:<name>|<command>", so substr(7, bar - 7) takes the text
        // between the seven-character "plugin:" prefix and the bar; for "plugin:event|listen" the
        // bar is at 12, giving "event".
        ++per_plugin[key.substr(7, bar - 7)];
        // Each granted command carries one grant, bound only to a window named "main", to no
        // webview, to no remote origin and to no scope key.
        ASSERT_EQ(list.size(), 1u) << key;
        const ResolvedGrant& grant = list[0];
        ASSERT_EQ(grant.window_patterns.size(), 1u);
        EXPECT_EQ(grant.window_patterns[0].text(), "main");
        EXPECT_TRUE(grant.webview_patterns.empty());
        EXPECT_FALSE(grant.remote_origin);
        EXPECT_FALSE(grant.scope_key);
    }
    // The "core:" prefix of a namespace is dropped in the key, so core:window's commands count
    // under "window"; each count equals the size of that namespace's default set, e.g. 22 for menu
    // and 26 for window.
    EXPECT_EQ(per_plugin, (std::map<std::string, int>{{"app", 7},
                                                      {"dialog", 3},
                                                      {"event", 4},
                                                      {"fs", 9},
                                                      {"image", 5},
                                                      {"menu", 22},
                                                      {"opener", 2},
                                                      {"path", 8},
                                                      {"resources", 1},
                                                      {"shell", 1},
                                                      {"tray", 11},
                                                      {"webview", 4},
                                                      {"window", 26}}));
    // The default sets yield no denials, no per-command scopes and no gating of the program's own
    // commands.
    EXPECT_TRUE(grants.denials_by_key.empty());
    EXPECT_TRUE(grants.command_scope_table.empty());
    EXPECT_FALSE(grants.gates_app_commands);

    // The map iterates in key order, so "fs" comes before "opener"; fs gets an entry even though
    // its scope is empty, because fs:default names the scope-less deny-default set.
    ASSERT_EQ(grants.namespace_scopes.size(), 2u);
    EXPECT_EQ(grants.namespace_scopes.begin()->first, "fs");
    EXPECT_EQ(grants.namespace_scopes.at("fs"), ResolvedScope{});
    // The opener scope is exactly the four URL entries of opener's allow-default-urls permission,
    // in manifest order.
    EXPECT_EQ(
        grants.namespace_scopes.at("opener").allowed_values,
        (std::vector<json>{{{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}}));
    EXPECT_TRUE(grants.namespace_scopes.at("opener").denied_values.empty());
}

// The compiled table is exactly what the default sets resolve to.
TEST(CommandGrants, ResolvingTheDefaultSetsGivesTheCompiledTable) {
    const PermissionManifests manifests = make_permission_manifests();
    const CommandGrants resolved = resolve_capability(manifests, kMainCapability);
    const CommandGrants compiled = make_command_grants();
    // Key lists are compared first so that a mismatch reports which keys differ; the full
    // comparison then also covers grants, denials and scopes.
    Strings resolved_keys, compiled_keys;
    for (const auto& [key, list] : resolved.grants_by_key) resolved_keys.push_back(key);
    for (const auto& [key, list] : compiled.grants_by_key) compiled_keys.push_back(key);
    EXPECT_EQ(resolved_keys, compiled_keys);
    EXPECT_EQ(resolved, compiled);
}

TEST(CommandGrants, ResolvingSingleSets) {
    const PermissionManifests manifests = make_permission_manifests();
    // Resolves a capability for the "main" window holding just the given permission identifiers.
    auto resolve = [&](Strings permissions) { return resolve_capability(manifests, {{"main"}, permissions}); };

    // deny-default's two members are bare permissions with nothing set, so resolving it grants and
    // denies nothing but still records an empty scope for fs.
    CommandGrants deny_default = resolve({"fs:deny-default"});
    EXPECT_TRUE(deny_default.grants_by_key.empty());
    EXPECT_TRUE(deny_default.denials_by_key.empty());
    EXPECT_EQ(deny_default.namespace_scopes, (std::map<std::string, ResolvedScope>{{"fs", {}}}));

    // Same nine commands the compiled table lists under fs. "scope-app-index" is a command name
    // here, not the scope permission of that name, so the fs scope stays empty.
    CommandGrants fs = resolve({"fs:default"});
    EXPECT_EQ(fs.grants_by_key.size(), 9u);
    EXPECT_TRUE(fs.grants_by_key.contains("plugin:fs|scope-app-index"));
    EXPECT_TRUE(fs.grants_by_key.contains("plugin:fs|scope-app-recursive"));
    EXPECT_TRUE(fs.namespace_scopes.at("fs").allowed_values.empty());

    // A single deny permission gives one denial; "core:window" maps to the key "plugin:window",
    // and the dashed identifier "set-title" maps to the command "set_title".
    CommandGrants denial = resolve({"core:window:deny-set-title"});
    EXPECT_TRUE(denial.grants_by_key.empty());
    EXPECT_EQ(denial.denials_by_key.size(), 1u);
    EXPECT_TRUE(denial.denials_by_key.contains("plugin:window|set_title"));

    // Each of these throws: an unknown permission in a known namespace, an unknown namespace, an
    // identifier with no namespace, and an empty identifier after the prefix.
    for (Strings bad :
         {Strings{"fs:no-such-permission"}, Strings{"nowhere:default"}, Strings{"default"}, Strings{"core:"}}) {
        EXPECT_THROW(resolve(bad), ConfigError) << bad[0];
    }
    // A folder set's scope permission adds its entries to the namespace's scope.
    EXPECT_EQ(resolve({"fs:allow-video-read"}).namespace_scopes.at("fs").allowed_values.size(), 2u);
}

// One check: command name, calling window's label, whether the call comes from the app's own page,
// and the expected answer.
struct CheckCase {
    const char* name;
    const char* window;
    bool local;
    bool allowed;
};

TEST(PermissionCheck, AllowsGrantedCommandsForTheMainWindowsOwnPage) {
    // Labels must equal "main" exactly and with the same case. A call that is not local is refused
    // even from "main", because no grant allows a remote origin.
    const CheckCase cases[] = {
        {"plugin:event|listen", "main", true, true},
        {"plugin:event|unlisten", "main", true, true},
        {"plugin:window|title", "main", true, true},
        {"plugin:window|internal_toggle_maximize", "main", true, true},
        {"plugin:fs|scope-app-index", "main", true, true},
        {"plugin:app|toolkit_version", "main", true, true},
        // Other windows, other origins.
        {"plugin:event|listen", "Main", true, false},
        {"plugin:event|listen", "mai", true, false},
        {"plugin:event|listen", "", true, false},
        {"plugin:event|listen", "main ", true, false},
        {"plugin:event|listen", "main2", true, false},
        {"plugin:event|listen", "main", false, false},
        // Commands outside the table.
        {"plugin:fs|write_file", "main", true, false},
        {"plugin:window|set_title", "main", true, false},
        {"plugin:window|close", "main", true, false},
        {"plugin:shell|execute", "main", true, false},
        {"plugin:opener|open_path", "main", true, false},
        {"plugin:app|fetch_data_store_identifiers", "main", true, false},
        {"plugin:event|Listen", "main", true, false},
        {"plugin:event|listen ", "main", true, false},
        {"plugin:core:event|listen", "main", true, false},
        {"plugin:event", "main", true, false},
        {"plugin:", "main", true, false},
    };
    // Each case is checked through both check and refusal, which must agree. A refusal text names
    // the command, and a refused decision never carries a scope.
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " from '" + c.window + "'" + (c.local ? "" : " (remote)"));
        AclDecision decision = checker().check(c.name, c.window, c.local);
        EXPECT_EQ(decision.allowed, c.allowed);
        std::optional<std::string> refusal = checker().refusal(c.name, c.window, c.local);
        if (c.allowed) {
            EXPECT_FALSE(refusal);
        } else {
            EXPECT_EQ(refusal, "Command " + std::string(c.name) + " not allowed by ACL");
            EXPECT_EQ(decision.scope, nullptr);
        }
    }
}

TEST(PermissionCheck, GrantedCommandsComeWithTheirNamespacesScope) {
    // open_url is granted with opener's scope attached, so the handler can test each value against
    // the four URL patterns.
    AclDecision open_url = checker().check("plugin:opener|open_url", "main", true);
    ASSERT_TRUE(open_url.allowed);
    ASSERT_NE(open_url.scope, nullptr);
    EXPECT_TRUE(open_url.scope->allows("url", "https://example.org/help"));
    EXPECT_TRUE(open_url.scope->allows("url", "mailto:someone@example.org"));
    EXPECT_FALSE(open_url.scope->allows("url", "file:///etc/passwd"));
    EXPECT_FALSE(open_url.scope->allows("url", "javascript:alert(1)"));
    // Entries are matched by key as well as value: a URL-looking text under "path" finds no
    // allowed entry.
    EXPECT_FALSE(open_url.scope->allows("path", "https://example.org"));

    // The file-system plugin's scope is empty: no folder at all.
    AclDecision read = checker().check("plugin:fs|read_file", "main", true);
    ASSERT_TRUE(read.allowed);
    ASSERT_NE(read.scope, nullptr);
    // An empty allowed list admits nothing, not even "/" or the literal "*".
    for (const char* path : {"/", "$APPDATA/x", "/home/user/video.mp4", "*"})
        EXPECT_FALSE(read.scope->allows("path", path)) << path;

    // Core namespaces have no scope.
    AclDecision listen = checker().check("plugin:event|listen", "main", true);
    // Core namespaces such as event never got a scope entry, so their decision carries a null
    // scope.
    ASSERT_TRUE(listen.allowed);
    EXPECT_EQ(listen.scope, nullptr);

    ResolvedScope denied_wins{{{{"url", "https://*"}}}, {{{"url", "https://bad.example/*"}}}};
    EXPECT_TRUE(denied_wins.allows("url", "https://good.example/"));
    EXPECT_FALSE(denied_wins.allows("url", "https://bad.example/x"));
}

TEST(PermissionCheck, DenialsOverrideGrants) {
    CommandGrants grants = make_command_grants();
    // The denial reuses the grant itself, so it matches the same window and origin as the grant it
    // overrides.
    grants.denials_by_key["plugin:event|listen"] = grants.grants_by_key.at("plugin:event|listen");
    const PermissionChecker with_denial(make_permission_manifests(), std::move(grants));
    EXPECT_FALSE(with_denial.check("plugin:event|listen", "main", true).allowed);
    // The denial is per command: the sibling emit stays allowed.
    EXPECT_TRUE(with_denial.check("plugin:event|emit", "main", true).allowed);
}

// Through the router: the gate stands only before "plugin:" names.
IpcRoutes routes_with_checker(std::atomic<int>& gate_calls, std::atomic<int>& plugin_calls, bool implemented) {
    IpcRoutes routes;
    // The route call below passes the same key "key", so calls are never rejected before they
    // reach the gate.
    routes.invoke_key = "key";
    // Counts each consultation and answers with the checker's refusal text, or nullopt to let the
    // call through.
    routes.permission_gate = [&gate_calls](std::string_view name, std::string_view label, bool local) {
        ++gate_calls;
        return checker().refusal(name, label, local);
    };
    // Counts each call that passes the gate; when implemented is false it answers nothing and
    // returns false, leaving the router to reply.
    routes.plugin_handler = [&plugin_calls, implemented](Call& call) {
        ++plugin_calls;
        if (implemented) call.responder->resolve(json("handled"));
        return implemented;
    };
    return routes;
}

std::optional<testing::Answer> route(const IpcRoutes& routes, const std::string& name, const std::string& label,
                                     bool local, Payload payload = json::object()) {
    // The recording responder keeps the router's single answer, which wait hands back for
    // assertions.
    auto responder = std::make_shared<RecordingResponder>();
    route_ipc_call(routes, "key", local, Call{name, std::move(payload), label, responder, nullptr});
    return responder->wait();
}

TEST(PermissionCheck, RouterAsksTheGateForPluginCommandsOnly) {
    std::atomic<int> gate_calls = 0, plugin_calls = 0;
    const IpcRoutes routes = routes_with_checker(gate_calls, plugin_calls, true);

    // The gate lets event|listen through, so the handler runs once and answers "handled".
    auto granted = route(routes, "plugin:event|listen", "main", true);
    ASSERT_TRUE(granted);
    EXPECT_TRUE(granted->ok);
    EXPECT_EQ(plugin_calls, 1);

    auto refused = route(routes, "plugin:window|set_title", "main", true);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->error, "Command plugin:window|set_title not allowed by ACL");
    auto other_window = route(routes, "plugin:event|listen", "settings", true);
    ASSERT_TRUE(other_window);
    EXPECT_EQ(other_window->error, "Command plugin:event|listen not allowed by ACL");
    // Neither refused call reached the handler, and all three plugin calls, allowed or not, went
    // through the gate.
    EXPECT_EQ(plugin_calls, 1);
    EXPECT_EQ(gate_calls, 3);

    // The program's own commands go straight to dispatch, from any window.
    // Arguments are left out so that none of them does real work.
    for (std::string_view name : command_names()) {
        // An empty raw payload means no command gets usable arguments. The label "elsewhere" would
        // fail any grant, so a command that does reach the gate would show up as an ACL refusal.
        auto answer = route(routes, std::string(name), "elsewhere", true, RawBytes{});
        ASSERT_TRUE(answer) << name;
        if (!answer->ok) {
            EXPECT_EQ(answer->error.find("not allowed by ACL"), std::string::npos) << name;
        }
    }
    // Still 3: none of the program's own commands consulted the gate.
    EXPECT_EQ(gate_calls, 3);
}

TEST(PermissionCheck, GrantedButUnimplementedCommandIsNotFound) {
    std::atomic<int> gate_calls = 0, plugin_calls = 0;
    const IpcRoutes routes = routes_with_checker(gate_calls, plugin_calls, false);
    // The gate allows this command, but the handler declines it, so the router reports it as not
    // found rather than refused.
    auto answer = route(routes, "plugin:fs|scope-app-index", "main", true);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error, "Command plugin:fs|scope-app-index not found");
    EXPECT_EQ(gate_calls, 1);
}

}  // namespace
}  // namespace tessaline
