/*
 * Builds the command grants from a table written out in source. Each listed plugin command is
 * granted to windows matching kGrantedWindow under a key of the form "plugin:<plugin>|<command>".
 * Two namespace scopes go with them: an empty one for "fs" and one for "opener" that allows four
 * url patterns. ResolvedScope::allows checks denied entries before allowed ones, so a matching
 * denial outweighs any allowance.
 */
#include "config/command_grants.h"

#include <initializer_list>

namespace tessaline {

namespace {

using json = nlohmann::json;

struct PluginCommands {
    std::string_view plugin;
    std::initializer_list<std::string_view> commands;
};

// What the default sets resolve to, kept as source so that nothing is worked
// out at start-up; a unit test resolves the manifests and compares.
const std::initializer_list<PluginCommands> kGrantedCommands{
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "toolkit_version", "version"}},
    {"dialog", {"message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"fs",
     {"exists", "mkdir", "read_dir", "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next",
      "scope-app-index", "scope-app-recursive"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"resources", {"close"}},
    {"shell", {"open"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu", "set_show_menu_on_left_click",
      "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    // Read-only queries, plus toggling the maximized state.
    {"window",
     {"available_monitors",
      "current_monitor",
      "cursor_position",
      "get_all_windows",
      "inner_position",
      "inner_size",
      "internal_toggle_maximize",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "monitor_from_point",
      "outer_position",
      "outer_size",
      "primary_monitor",
      "scale_factor",
      "theme",
      "title"}},
};

// The link opener's default urls; the file-system plugin gets an empty scope.
const std::initializer_list<std::string_view> kOpenerUrls{"mailto:*", "tel:*", "http://*", "https://*"};

// A non-object entry, a missing or non-string member, or a pattern that fails to compile counts as
// no match rather than an error; the pattern is compiled again on every call.
bool entry_matches(const json& entry, std::string_view member, std::string_view value) {
    if (!entry.is_object()) return false;
    auto found = entry.find(std::string(member));
    if (found == entry.end() || !found->is_string()) return false;
    auto pattern = WildcardPattern::compile(found->get_ref<const std::string&>());
    return pattern && pattern->matches(value);
}

}  // namespace

// A scope with no allowed entries, such as the "fs" scope built below, refuses every value.
bool ResolvedScope::allows(std::string_view member, std::string_view value) const {
    for (const json& entry : denied_values)
        if (entry_matches(entry, member, value)) return false;
    for (const json& entry : allowed_values)
        if (entry_matches(entry, member, value)) return true;
    return false;
}

// For example, command_key("dialog", "open") gives "plugin:dialog|open".
std::string command_key(std::string_view plugin, std::string_view command) {
    std::string key = "plugin:";
    key += plugin;
    key += '|';
    key += command;
    return key;
}

CommandGrants make_command_grants() {
    CommandGrants grants;
    // Each command gets a vector holding exactly one grant, whose only window pattern is
    // kGrantedWindow. Because of insert_or_assign, a command listed twice under one plugin still
    // ends up with a single grant.
    for (const PluginCommands& row : kGrantedCommands) {
        for (std::string_view command : row.commands) {
            ResolvedGrant grant;
            grant.window_patterns.push_back(WildcardPattern::require(kGrantedWindow));
            grants.grants_by_key.insert_or_assign(command_key(row.plugin, command),
                                                  std::vector<ResolvedGrant>{std::move(grant)});
        }
    }
    // This scope is left empty, so the "fs" namespace allows no value at all.
    grants.namespace_scopes.insert_or_assign("fs", ResolvedScope{});
    ResolvedScope opener;
    // Each entry is an object {"url": pattern}, the shape entry_matches looks up when asked about
    // the member "url".
    for (std::string_view url : kOpenerUrls) opener.allowed_values.push_back(json{{"url", url}});
    grants.namespace_scopes.insert_or_assign("opener", std::move(opener));
    grants.gates_app_commands = false;
    return grants;
}

}  // namespace tessaline
