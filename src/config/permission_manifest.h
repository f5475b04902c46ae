#pragma once
// The permission tables of the built-in command namespaces: which permission
// allows or denies which command, and the named sets that group them.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tessaline {

struct Permission {
    std::string identifier;
    std::vector<std::string> commands_allowed;
    std::vector<std::string> commands_denied;
    std::optional<std::string> description;
    std::optional<std::vector<nlohmann::json>> scope_allow;
    std::optional<std::vector<nlohmann::json>> scope_deny;
    std::optional<std::vector<std::uint8_t>> platforms;  // absent: every platform
    std::uint64_t permission_version = 0;                // 0: none

    bool operator==(const Permission&) const = default;
};

struct PermissionSet {
    std::string identifier;
    std::string description;
    // Bare identifiers of the set's own namespace, or "{namespace}:{identifier}".
    std::vector<std::string> members;

    bool operator==(const PermissionSet&) const = default;
};

// Maps are ordered byte by byte (std::char_traits<char> compares as unsigned).
struct PermissionManifest {
    std::optional<PermissionSet> default_set;
    std::optional<nlohmann::json> scope_schema;
    std::map<std::string, Permission> permissions;
    std::map<std::string, PermissionSet> permission_sets;

    bool operator==(const PermissionManifest&) const = default;
};

// Namespace text ("core:window", "fs", …) to its manifest.
using PermissionManifests = std::map<std::string, PermissionManifest>;

// All fourteen manifests: the core namespaces, then the plugins'.
PermissionManifests make_permission_manifests();

// The parts, for tests and for the order of construction.
void add_core_manifests(PermissionManifests& manifests);
void add_plugin_manifests(PermissionManifests& manifests);

}  // namespace tessaline
