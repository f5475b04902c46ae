/*
 * Resolution carries one capability's walk. Each permission name is split into namespace and
 * identifier, and sets expand depth first into their members. Each permission reached adds its
 * commands to the grant or denial table, or its scope entries to the namespace's global scope. All
 * keys share copies of one grant built from the capability's windows. The visited pairs span the
 * whole capability, so each permission or set counts once however many paths reach it.
 */
#include "config/permission_resolver.h"

#include <set>
#include <utility>

#include "config/config_error.h"

namespace tessaline {

namespace {

struct Resolution {
    const PermissionManifests& manifests;
    std::vector<ResolvedGrant> grant_template;
    CommandGrants result;
    std::set<std::pair<std::string, std::string>> visited;  // (namespace, identifier)

    // Fills a key only the first time: table[key] creates an empty list, which then gets the
    // template. A key reached again through another permission keeps the single grant it already
    // has.
    void add_once(std::map<std::string, std::vector<ResolvedGrant>>& table, const std::string& key) {
        auto& list = table[key];
        if (list.empty()) list = grant_template;
    }

    void expand_permission(const std::string& ns, const Permission& permission) {
        const std::string plugin = plugin_name_of(ns);
        for (const std::string& command : permission.commands_allowed)
            add_once(result.grants_by_key, command_key(plugin, command));
        for (const std::string& command : permission.commands_denied)
            add_once(result.denials_by_key, command_key(plugin, command));

        // A permission either names commands or carries scope; having both throws. One that names
        // commands returns before it touches the namespace scopes.
        bool names_commands = !permission.commands_allowed.empty() || !permission.commands_denied.empty();
        bool has_scope = (permission.scope_allow && !permission.scope_allow->empty()) ||
                         (permission.scope_deny && !permission.scope_deny->empty());
        if (names_commands) {
            if (has_scope)
                throw ConfigError("permission " + ns + ":" + permission.identifier +
                                  " binds scope entries to commands, which is not supported");
            return;
        }
        // Runs for every permission that names no commands, so even one with no scope entries at
        // all creates the namespace's empty entry.
        ResolvedScope& scope = result.namespace_scopes[ns];
        if (permission.scope_allow)
            scope.allowed_values.insert(scope.allowed_values.end(), permission.scope_allow->begin(),
                                        permission.scope_allow->end());
        if (permission.scope_deny)
            scope.denied_values.insert(scope.denied_values.end(), permission.scope_deny->begin(),
                                       permission.scope_deny->end());
    }

    void expand_set(const std::string& ns, const PermissionSet& set) {
        for (const std::string& member : set.members) {
            if (member.find(':') == std::string::npos)
                expand(ns, member);
            else
                expand_qualified(member);
        }
    }

    void expand(const std::string& ns, const std::string& identifier) {
        if (!visited.emplace(ns, identifier).second) return;  // reached twice, or a cycle
        auto manifest = manifests.find(ns);
        if (manifest == manifests.end()) throw ConfigError("unknown permission namespace \"" + ns + "\"");
        const PermissionManifest& m = manifest->second;
        // "default" goes to the default set first, ahead of a permission or set with that
        // identifier. After that, permissions are tried before sets.
        if (identifier == "default" && m.default_set) return expand_set(ns, *m.default_set);
        if (auto p = m.permissions.find(identifier); p != m.permissions.end()) return expand_permission(ns, p->second);
        if (auto s = m.permission_sets.find(identifier); s != m.permission_sets.end()) return expand_set(ns, s->second);
        throw ConfigError("unknown permission \"" + ns + ":" + identifier + "\"");
    }

    void expand_qualified(const std::string& name) {
        // Splits at the last colon, so "core:window:allow-close" gives namespace "core:window" and
        // identifier "allow-close". A name with no colon, or with one at either end, is refused.
        std::size_t colon = name.rfind(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == name.size())
            throw ConfigError("permission \"" + name + "\" names no namespace");
        expand(name.substr(0, colon), name.substr(colon + 1));
    }
};

}  // namespace

std::string plugin_name_of(std::string_view namespace_name) {
    constexpr std::string_view core = "core:";
    if (namespace_name.starts_with(core)) namespace_name.remove_prefix(core.size());
    return std::string(namespace_name);
}

CommandGrants resolve_capability(const PermissionManifests& manifests, const Capability& capability) {
    ResolvedGrant grant;
    for (const std::string& window : capability.windows)
        grant.window_patterns.push_back(WildcardPattern::require(window));
    Resolution resolution{manifests, {grant}, {}, {}};
    for (const std::string& name : capability.permissions) resolution.expand_qualified(name);
    resolution.result.gates_app_commands = false;
    return std::move(resolution.result);
}

}  // namespace tessaline
