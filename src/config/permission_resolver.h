#pragma once
// Works a capability (windows plus the permissions and sets it names) out
// into grant tables. The program's tables are compiled in; this is how they
// are checked against the manifests.
#include <string>
#include <vector>

#include "config/command_grants.h"
#include "config/permission_manifest.h"

namespace tessaline {

struct Capability {
    std::vector<std::string> windows;      // wildcard patterns
    std::vector<std::string> permissions;  // "{namespace}:{identifier}"
};

// Expands every named set into its members, a permission into its commands
// and scope entries. Allowed commands become grants, denied ones denials;
// the scope entries of permissions that name no command form the
// namespace's global scope. Throws ConfigError for an unknown identifier, a
// bad window pattern, or scope entries on a permission that names commands
// (none of the compiled manifests has such a permission).
CommandGrants resolve_capability(const PermissionManifests& manifests, const Capability& capability);

// "core:window" → "window"; a plugin namespace is its own plugin name.
std::string plugin_name_of(std::string_view namespace_name);

}  // namespace tessaline
