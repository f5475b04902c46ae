/*
 * check lets any name without the "plugin:" prefix through unless gates_app_commands is set.
 * Otherwise it needs a grant under the exact name that applies and no denial that applies, and on
 * success it attaches the namespace's global scope. refusal only turns that decision into nothing
 * or its message.
 */
#include "config/permission_checker.h"

#include <algorithm>

#include "base/command_error.h"

namespace tessaline {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// A grant with a remote origin never applies, and no grant applies to a call that is not local. A
// grant with no window patterns matches no label.
bool grant_applies(const ResolvedGrant& grant, std::string_view window_label, bool local_origin) {
    if (grant.remote_origin || !local_origin) return false;
    return std::ranges::any_of(grant.window_patterns,
                               [&](const WildcardPattern& pattern) { return pattern.matches(window_label); });
}

bool any_applies(const std::map<std::string, std::vector<ResolvedGrant>>& table, std::string_view name,
                 std::string_view window_label, bool local_origin) {
    auto found = table.find(std::string(name));
    if (found == table.end()) return false;
    return std::ranges::any_of(found->second,
                               [&](const ResolvedGrant& g) { return grant_applies(g, window_label, local_origin); });
}

}  // namespace

PermissionChecker::PermissionChecker(PermissionManifests manifests, CommandGrants grants)
    : manifests_(std::move(manifests)), grants_(std::move(grants)) {}

const ResolvedScope* PermissionChecker::scope_for(std::string_view name) const {
    // Runs only for prefixed names. "plugin:window|close" gives "window", which is not a manifest
    // key, so "core:window" is looked up; "plugin:fs|read" stays "fs".
    name.remove_prefix(kPluginPrefix.size());
    std::string plugin(name.substr(0, name.find('|')));
    std::string ns = manifests_.contains(plugin) ? plugin : "core:" + plugin;
    auto found = grants_.namespace_scopes.find(ns);
    return found == grants_.namespace_scopes.end() ? nullptr : &found->second;
}

AclDecision PermissionChecker::check(std::string_view name, std::string_view window_label, bool local_origin) const {
    if (!name.starts_with(kPluginPrefix) && !grants_.gates_app_commands) return {true, nullptr, {}};
    bool allowed = any_applies(grants_.grants_by_key, name, window_label, local_origin) &&
                   !any_applies(grants_.denials_by_key, name, window_label, local_origin);
    if (!allowed) return {false, nullptr, acl_refusal_text(name)};
    return {true, name.starts_with(kPluginPrefix) ? scope_for(name) : nullptr, {}};
}

std::optional<std::string> PermissionChecker::refusal(std::string_view name, std::string_view window_label,
                                                      bool local_origin) const {
    AclDecision decision = check(name, window_label, local_origin);
    if (decision.allowed) return std::nullopt;
    return std::move(decision.refusal);
}

}  // namespace tessaline
