/*
 * Each command gets an allow and deny pair named after it, and each permission is stored under its
 * identifier, replacing any permission already there. This lets a manifest add rule pairs first
 * and then overwrite one with a wider hand-written permission.
 */
#include "config/permission_rules.h"

#include <algorithm>

namespace tessaline::permission_rules {

namespace {

std::string dashed(std::string_view command) {
    std::string text(command);
    // "read_text_file" becomes "read-text-file", so the pair is "allow-read-text-file" and
    // "deny-read-text-file".
    std::ranges::replace(text, '_', '-');
    return text;
}

}  // namespace

std::string allow_identifier(std::string_view command) { return "allow-" + dashed(command); }
std::string deny_identifier(std::string_view command) { return "deny-" + dashed(command); }

void add_permission(PermissionManifest& manifest, Permission permission) {
    // The key is copied first because the order in which call arguments are evaluated is
    // unspecified, and permission is moved in the same call.
    std::string key = permission.identifier;
    manifest.permissions.insert_or_assign(std::move(key), std::move(permission));
}

void add_rule_permissions(PermissionManifest& manifest, std::string_view command) {
    Permission allow;
    allow.identifier = allow_identifier(command);
    allow.commands_allowed = {std::string(command)};
    add_permission(manifest, std::move(allow));

    Permission deny;
    deny.identifier = deny_identifier(command);
    deny.commands_denied = {std::string(command)};
    add_permission(manifest, std::move(deny));
}

PermissionSet make_set(std::string_view identifier, std::initializer_list<std::string_view> members) {
    PermissionSet set;
    set.identifier = identifier;
    set.members.assign(members.begin(), members.end());
    return set;
}

PermissionManifest manifest_with_default(std::initializer_list<std::string_view> default_members) {
    PermissionManifest manifest;
    manifest.default_set = make_set("default", default_members);
    return manifest;
}

}  // namespace tessaline::permission_rules
