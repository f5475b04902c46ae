// The plugin namespaces: rule permissions for every command, plus the
// permissions and sets that the rule does not produce, written out here.
#include <array>
#include <initializer_list>
#include <string_view>

#include "config/permission_manifest.h"
#include "config/permission_rules.h"

namespace tessaline {

namespace {

using Names = std::initializer_list<std::string_view>;
using json = nlohmann::json;
using namespace permission_rules;

// A permission that only allows the listed commands. Passed to add_permission under an identifier
// the rule already made, it replaces that rule permission.
Permission allowing(std::string_view identifier, Names commands) {
    Permission permission;
    permission.identifier = identifier;
    permission.commands_allowed.assign(commands.begin(), commands.end());
    return permission;
}

// The denying counterpart: the resolver files each listed command under denials_by_key, and a
// matching denial outweighs any grant.
Permission denying(std::string_view identifier, Names commands) {
    Permission permission;
    permission.identifier = identifier;
    permission.commands_denied.assign(commands.begin(), commands.end());
    return permission;
}

// Makes a scope-only permission in which each value becomes a one-member JSON object, so ("url",
// {"tel:*"}) gives [{"url": "tel:*"}]. It names no command, so the resolver adds these entries to
// the namespace's global scope.
Permission with_scope(std::string_view identifier, std::string_view member, const std::vector<std::string>& values) {
    Permission permission;
    permission.identifier = identifier;
    permission.scope_allow.emplace();
    for (const std::string& value : values) permission.scope_allow->push_back(json{{std::string(member), value}});
    return permission;
}

PermissionManifest dialog_manifest() {
    // The three defaults come from the rule pairs made on the next line. The resolver looks
    // identifiers up only when resolving, so their order inside the manifest does not matter.
    PermissionManifest manifest = manifest_with_default({"allow-message", "allow-save", "allow-open"});
    for (std::string_view command : {"message", "open", "save"}) add_rule_permissions(manifest, command);
    // "ask" and "confirm" are kinds of message box, not commands of their own.
    add_permission(manifest, allowing("allow-ask", {"message"}));
    // "allow-ask" and "allow-confirm" grant the same key as "allow-message", so any one of them
    // lets every kind of message box through.
    add_permission(manifest, allowing("allow-confirm", {"message"}));
    // A capability naming "deny-ask" or "deny-confirm" records a denial on "message" itself. That
    // blocks plain messages too, including the one the default set grants.
    add_permission(manifest, denying("deny-ask", {"message"}));
    add_permission(manifest, denying("deny-confirm", {"message"}));
    return manifest;
}

PermissionManifest opener_manifest() {
    // "allow-default-urls" is not a rule permission; it is the scope permission added below.
    PermissionManifest manifest =
        manifest_with_default({"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"});
    for (std::string_view command : {"open_path", "open_url", "reveal_item_in_dir"})
        add_rule_permissions(manifest, command);
    // Resolving the default puts these four url patterns into the "opener" global scope, which
    // check hands back with each allowed opener call.
    add_permission(manifest, with_scope("allow-default-urls", "url", {"mailto:*", "tel:*", "http://*", "https://*"}));
    return manifest;
}

PermissionManifest shell_manifest() {
    // Only "open" is in the default; "execute", "kill", "spawn" and "stdin_write" are refused
    // until their allow permission is named.
    PermissionManifest manifest = manifest_with_default({"allow-open"});
    for (std::string_view command : {"execute", "kill", "open", "spawn", "stdin_write"})
        add_rule_permissions(manifest, command);
    return manifest;
}

// A base folder group of the file-system plugin: its word and the folder
// variables its scopes name.
struct FolderGroup {
    // Lower-case word used to build the group's identifiers, such as "scope-app" or
    // "allow-download-read".
    std::string word;
    // Folder variables, each with a leading "$", that the group's scope entries are built from.
    std::vector<std::string> variables;
};

std::vector<FolderGroup> folder_groups() {
    // The "app" group comes first and covers the five $APP folders together. Each of those folders
    // also gets a group of its own in the loop below, such as "appdata".
    std::vector<FolderGroup> groups{{"app", {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"}}};
    for (std::string_view variable :
         {"$APPCACHE", "$APPCONFIG", "$APPDATA",  "$APPLOCALDATA", "$APPLOG",  "$AUDIO", "$CACHE",    "$CONFIG",
          "$DATA",     "$DESKTOP",   "$DOCUMENT", "$DOWNLOAD",     "$EXE",     "$FONT",  "$HOME",     "$LOCALDATA",
          "$LOG",      "$PICTURE",   "$PUBLIC",   "$RESOURCE",     "$RUNTIME", "$TEMP",  "$TEMPLATE", "$VIDEO"}) {
        std::string word(variable.substr(1));
        // Lower-cases by arithmetic, which holds for 'A' to 'Z' only. Every listed variable has
        // only capital letters after its "$", so "$APPLOCALDATA" gives "applocaldata".
        for (char& c : word) c = static_cast<char>(c - 'A' + 'a');
        groups.push_back({word, {std::string(variable)}});
    }
    return groups;
}

// Per variable: the folder itself, then the suffixed form when there is one.
std::vector<std::string> folder_scope(const FolderGroup& group, std::string_view suffix) {
    std::vector<std::string> values;
    for (const std::string& variable : group.variables) {
        values.push_back(variable);
        if (!suffix.empty()) values.push_back(variable + std::string(suffix));
    }
    return values;
}

void add_folder_group(PermissionManifest& manifest, const FolderGroup& group) {
    const std::string scope = "scope-" + group.word;
    const std::string index = scope + "-index";
    const std::string recursive = scope + "-recursive";
    add_permission(manifest, with_scope(scope, "path", folder_scope(group, "/*")));
    add_permission(manifest, with_scope(index, "path", folder_scope(group, "")));
    add_permission(manifest, with_scope(recursive, "path", folder_scope(group, "/**")));

    const std::string prefix = "allow-" + group.word;
    // Each set pairs a command permission with one scope permission, both bare and so resolved
    // inside "fs". The string views point at scope, index and recursive, which live to the end of
    // the function; make_set copies them into the set.
    const std::array<std::pair<std::string, std::array<std::string_view, 2>>, 6> sets{{
        {prefix + "-read", {"read-all", scope}},
        {prefix + "-read-recursive", {"read-all", recursive}},
        {prefix + "-write", {"write-all", scope}},
        {prefix + "-write-recursive", {"write-all", recursive}},
        {prefix + "-meta", {"read-meta", index}},
        {prefix + "-meta-recursive", {"read-meta", recursive}},
    }};
    for (const auto& [identifier, members] : sets) {
        PermissionSet set = make_set(identifier, {members[0], members[1]});
        manifest.permission_sets.insert_or_assign(identifier, std::move(set));
    }
}

PermissionManifest fs_manifest() {
    // "deny-default" is a set, not a permission. The other two members are the hand-written
    // permissions below, not rule ones.
    PermissionManifest manifest =
        manifest_with_default({"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"});

    // Every command first gets its rule pair; the allow permissions written after this loop then
    // replace two of them.
    for (std::string_view command : {"copy_file",
                                     "create",
                                     "exists",
                                     "fstat",
                                     "ftruncate",
                                     "lstat",
                                     "mkdir",
                                     "open",
                                     "read",
                                     "read_dir",
                                     "read_file",
                                     "read_text_file",
                                     "read_text_file_lines",
                                     "read_text_file_lines_next",
                                     "remove",
                                     "rename",
                                     "seek",
                                     "size",
                                     "start_accessing_security_scoped_resource",
                                     "stat",
                                     "stop_accessing_security_scoped_resource",
                                     "truncate",
                                     "unwatch",
                                     "watch",
                                     "write",
                                     "write_file",
                                     "write_text_file"})
        add_rule_permissions(manifest, command);
    // Two allow permissions reach further than their one command; their deny
    // permissions stay as the rule made them.
    add_permission(manifest,
                   allowing("allow-read-text-file-lines", {"read_text_file_lines", "read_text_file_lines_next"}));
    add_permission(manifest, allowing("allow-write-file", {"write_file", "open", "write"}));

    // "read-all", the read permission the folder sets use, is "read-files" plus "read_dir",
    // "watch" and "unwatch".
    add_permission(manifest, allowing("read-all", {"read_dir", "read_file", "read", "open", "read_text_file",
                                                   "read_text_file_lines", "read_text_file_lines_next", "seek", "stat",
                                                   "lstat", "fstat", "exists", "watch", "unwatch"}));
    add_permission(manifest,
                   allowing("read-files", {"read_file", "read", "open", "read_text_file", "read_text_file_lines",
                                           "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists"}));
    add_permission(manifest, allowing("read-dirs", {"read_dir", "stat", "lstat", "fstat", "exists"}));
    // "read-meta" is "read-dirs" plus "size".
    add_permission(manifest, allowing("read-meta", {"read_dir", "stat", "lstat", "fstat", "exists", "size"}));
    // "write-all" is "write-files" plus "mkdir".
    add_permission(manifest, allowing("write-all", {"mkdir", "create", "copy_file", "remove", "rename", "truncate",
                                                    "ftruncate", "write", "write_file", "write_text_file"}));
    add_permission(manifest, allowing("write-files", {"create", "copy_file", "remove", "rename", "truncate",
                                                      "ftruncate", "write", "write_file", "write_text_file"}));
    // The last name of these two is a scope permission's identifier listed as
    // a command: granting it gives a key that no command answers to.
    add_permission(manifest, allowing("create-app-specific-dirs", {"mkdir", "scope-app-index"}));
    add_permission(manifest, allowing("read-app-specific-dirs-recursive",
                                      {"read_dir", "read_file", "read_text_file", "read_text_file_lines",
                                       "read_text_file_lines_next", "exists", "scope-app-recursive"}));
    // "scope" names neither commands nor scope entries. Resolving it adds no grant; it only makes
    // sure "fs" has an entry among the namespace scopes, possibly an empty one.
    add_permission(manifest, allowing("scope", {}));

    // Both "deny-webview-data-" permissions are built with allowing and no commands, so they add
    // no denial. Through "deny-default", resolving the fs default set therefore creates the "fs"
    // global-scope entry without adding any value to it.
    add_permission(manifest, allowing("deny-webview-data-linux", {}));
    add_permission(manifest, allowing("deny-webview-data-windows", {}));
    manifest.permission_sets.insert_or_assign(
        "deny-default", make_set("deny-default", {"deny-webview-data-linux", "deny-webview-data-windows"}));

    // Folder groups come last. Their scope permissions and sets only add new identifiers, such as
    // "scope-app-index", which nothing above defines as a permission.
    for (const FolderGroup& group : folder_groups()) add_folder_group(manifest, group);
    return manifest;
}

}  // namespace

// Four plugin namespaces, keyed by plain name. plugin_name_of leaves such names unchanged, so
// their keys read "plugin:fs|read_file" and the like, and scope_for finds them in the manifests
// without adding "core:".
void add_plugin_manifests(PermissionManifests& manifests) {
    manifests.insert_or_assign("dialog", dialog_manifest());
    manifests.insert_or_assign("fs", fs_manifest());
    manifests.insert_or_assign("opener", opener_manifest());
    manifests.insert_or_assign("shell", shell_manifest());
}

}  // namespace tessaline
