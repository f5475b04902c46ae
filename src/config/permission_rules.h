#pragma once
// Helpers that expand the short source lists of the manifests.
#include <initializer_list>
#include <string>
#include <string_view>

#include "config/permission_manifest.h"

namespace tessaline::permission_rules {

// "allow-" or "deny-" followed by the command with every "_" turned into "-".
std::string allow_identifier(std::string_view command);
std::string deny_identifier(std::string_view command);

// The pair of permissions that the naming rule gives every command.
void add_rule_permissions(PermissionManifest& manifest, std::string_view command);

void add_permission(PermissionManifest& manifest, Permission permission);

PermissionSet make_set(std::string_view identifier, std::initializer_list<std::string_view> members);

PermissionManifest manifest_with_default(std::initializer_list<std::string_view> default_members);

}  // namespace tessaline::permission_rules
