#pragma once
// The compiled grant tables: which built-in command keys the page's window
// may call, and the global scope each plugin namespace works within.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/wildcard_pattern.h"

namespace tessaline {

struct ResolvedGrant {
    std::vector<WildcardPattern> window_patterns;   // against the calling window's label
    std::vector<WildcardPattern> webview_patterns;  // against the calling web view's label
    std::optional<std::string> remote_origin;       // absent: the program's own page only
    std::optional<std::uint64_t> scope_key;         // into command_scope_table

    bool operator==(const ResolvedGrant&) const = default;
};

struct ResolvedScope {
    std::vector<nlohmann::json> allowed_values;
    std::vector<nlohmann::json> denied_values;

    // True when some allowed entry's `member` pattern matches `value` and no
    // denied entry's does. An empty scope allows nothing.
    bool allows(std::string_view member, std::string_view value) const;

    bool operator==(const ResolvedScope&) const = default;
};

struct CommandGrants {
    // Key: "plugin:{plugin}|{command}", byte order.
    std::map<std::string, std::vector<ResolvedGrant>> grants_by_key;
    std::map<std::string, std::vector<ResolvedGrant>> denials_by_key;
    std::map<std::uint64_t, ResolvedScope> command_scope_table;
    // Namespace ("fs", "opener", …) to its global scope.
    std::map<std::string, ResolvedScope> namespace_scopes;
    // False: the program's own commands are not looked up here.
    bool gates_app_commands = false;

    bool operator==(const CommandGrants&) const = default;
};

// "plugin:" + plugin + "|" + command.
std::string command_key(std::string_view plugin, std::string_view command);

// The window every grant is for.
inline constexpr std::string_view kGrantedWindow = "main";

// The compiled tables: the default sets of "core", "dialog", "fs", "opener"
// and "shell", resolved for the window "main". Throws ConfigError only if the
// window pattern failed to compile.
CommandGrants make_command_grants();

}  // namespace tessaline
