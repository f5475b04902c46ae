// The fourteen permission manifests: their order, sizes, the naming rule and
// the permissions written out as exceptions to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "config/permission_manifest.h"

namespace tessaline {
namespace {

using json = nlohmann::json;
using Strings = std::vector<std::string>;

// Built once on first use and shared by every test in this file.
const PermissionManifests& manifests() {
    static const PermissionManifests built = make_permission_manifests();
    return built;
}

// Lookup helpers by namespace, and by namespace plus identifier, used throughout the tests below.
const PermissionManifest& manifest(const std::string& ns) { return manifests().at(ns); }
const Permission& permission(const std::string& ns, const std::string& id) { return manifest(ns).permissions.at(id); }

// Collects keys in the map's own iteration order, so comparing the result checks order as well as
// content.
template <class Map>
Strings keys(const Map& map) {
    Strings out;
    for (const auto& [key, value] : map) out.push_back(key);
    return out;
}

// Orders by raw bytes, with a shorter string first when it is a prefix of the other: for
// "allow-emit" against "allow-emit-to", memcmp over the first ten bytes returns 0 and the shorter
// one wins.
bool byte_less(const std::string& a, const std::string& b) {
    int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    return c < 0 || (c == 0 && a.size() < b.size());
}

// Converts a command name to identifier form, e.g. "set_title" to "set-title".
std::string dashed(std::string text) {
    std::ranges::replace(text, '_', '-');
    return text;
}

TEST(PermissionManifests, NamespacesCountsAndDefaultSetSizes) {
    // Expected figures per namespace: permission count, permission-set count and number of
    // default-set members.
    struct Row {
        const char* ns;
        std::size_t permissions;
        std::size_t sets;
        std::size_t default_members;
    };
    // Row order is also the expected iteration order of the manifest map. "core" holds no
    // permissions of its own; its nine default members are the other core namespaces' default
    // sets.
    const Row rows[] = {
        {"core", 0, 0, 9},          {"core:app", 28, 0, 7},      {"core:event", 8, 0, 4},     {"core:image", 10, 0, 5},
        {"core:menu", 44, 0, 22},   {"core:path", 16, 0, 8},     {"core:resources", 2, 0, 1}, {"core:tray", 22, 0, 11},
        {"core:webview", 36, 0, 4}, {"core:window", 152, 0, 26}, {"dialog", 10, 0, 3},        {"fs", 140, 151, 3},
        {"opener", 7, 0, 3},        {"shell", 10, 0, 1},
    };
    Strings expected_order;
    for (const Row& row : rows) expected_order.push_back(row.ns);
    EXPECT_EQ(keys(manifests()), expected_order);

    for (const Row& row : rows) {
        SCOPED_TRACE(row.ns);
        const PermissionManifest& m = manifest(row.ns);
        EXPECT_EQ(m.permissions.size(), row.permissions);
        EXPECT_EQ(m.permission_sets.size(), row.sets);
        // Every manifest, core or plugin, has a default set with identifier "default", an empty
        // description and no scope schema.
        ASSERT_TRUE(m.default_set);
        EXPECT_EQ(m.default_set->identifier, "default");
        EXPECT_EQ(m.default_set->description, "");
        EXPECT_EQ(m.default_set->members.size(), row.default_members);
        EXPECT_FALSE(m.scope_schema);
    }
}

TEST(PermissionManifests, EveryMapIteratesInByteOrder) {
    for (const auto& [ns, m] : manifests()) {
        // Both the permission and the set maps must iterate in byte order, and each entry's
        // identifier must equal its key.
        for (const Strings& order : {keys(m.permissions), keys(m.permission_sets)})
            EXPECT_TRUE(std::ranges::is_sorted(order, byte_less)) << ns;
        for (const auto& [id, p] : m.permissions) EXPECT_EQ(p.identifier, id) << ns;
        for (const auto& [id, s] : m.permission_sets) EXPECT_EQ(s.identifier, id) << ns;
    }
    // A key that is a prefix of another comes first.
    EXPECT_EQ(keys(manifest("core:event").permissions),
              (Strings{"allow-emit", "allow-emit-to", "allow-listen", "allow-unlisten", "deny-emit", "deny-emit-to",
                       "deny-listen", "deny-unlisten"}));
    EXPECT_EQ(keys(manifest("core:resources").permissions), (Strings{"allow-close", "deny-close"}));
}

// Every core permission is one command's allow or deny permission, and each
// command has both; nothing else is set on any of them.
TEST(PermissionManifests, CorePermissionsFollowTheNamingRule) {
    std::size_t commands_total = 0;
    std::size_t permissions_total = 0;
    for (const auto& [ns, m] : manifests()) {
        if (!ns.starts_with("core")) continue;
        SCOPED_TRACE(ns);
        std::set<std::string> allowed, denied;
        bool deny_seen = false;
        // Every permission in a core namespace has no description, scopes or platforms and version
        // 0; the "allow-" or "deny-" prefix then decides which single command list it fills.
        for (const auto& [id, p] : m.permissions) {
            EXPECT_FALSE(p.description);
            EXPECT_FALSE(p.scope_allow);
            EXPECT_FALSE(p.scope_deny);
            EXPECT_FALSE(p.platforms);
            EXPECT_EQ(p.permission_version, 0u);
            if (id.starts_with("allow-")) {
                // In byte order "allow-" sorts before "deny-", so once a deny permission has been
                // seen no allow permission may follow.
                EXPECT_FALSE(deny_seen) << id << " after a deny permission";
                ASSERT_EQ(p.commands_allowed.size(), 1u) << id;
                EXPECT_TRUE(p.commands_denied.empty()) << id;
                EXPECT_EQ(id, "allow-" + dashed(p.commands_allowed[0]));
                allowed.insert(p.commands_allowed[0]);
            } else {
                deny_seen = true;
                ASSERT_EQ(p.commands_denied.size(), 1u) << id;
                EXPECT_TRUE(p.commands_allowed.empty()) << id;
                EXPECT_EQ(id, "deny-" + dashed(p.commands_denied[0]));
                denied.insert(p.commands_denied[0]);
            }
        }
        // The same command set on both sides means each command has exactly one allow and one deny
        // permission.
        EXPECT_EQ(allowed, denied);
        commands_total += allowed.size();
        permissions_total += m.permissions.size();
        // Bare default members are allow permissions of the namespace.
        for (const std::string& member : m.default_set->members) {
            // Members containing ':' refer to sets in other namespaces, as in "core"; only bare
            // members are checked here.
            if (member.find(':') != std::string::npos) continue;
            EXPECT_TRUE(member.starts_with("allow-") && m.permissions.contains(member)) << member;
        }
    }
    // Core permission counts 28+8+10+44+16+2+22+36+152 give 318, and with two permissions per
    // command that is 159 commands.
    EXPECT_EQ(commands_total, 159u);
    EXPECT_EQ(permissions_total, 318u);
}

TEST(PermissionManifests, CoreDefaultSets) {
    // Default-set members keep their manifest order, which is not byte order.
    EXPECT_EQ(manifest("core").default_set->members,
              (Strings{"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
                       "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
                       "core:tray:default"}));
    EXPECT_EQ(manifest("core:app").default_set->members,
              (Strings{"allow-version", "allow-name", "allow-toolkit-version", "allow-identifier", "allow-bundle-type",
                       "allow-register-listener", "allow-remove-listener"}));
    EXPECT_EQ(manifest("core:resources").default_set->members, (Strings{"allow-close"}));

    // The default set holds every allow permission here, and only some there.
    for (const char* ns : {"core:menu", "core:path", "core:tray", "core:event", "core:image", "core:resources"}) {
        const PermissionManifest& m = manifest(ns);
        EXPECT_EQ(m.default_set->members.size() * 2, m.permissions.size()) << ns;
    }
    // core:app's default set leaves out this one allow permission (7 of 14), and the permission
    // itself still exists.
    const Strings& app = manifest("core:app").default_set->members;
    EXPECT_EQ(std::ranges::count(app, "allow-fetch-data-store-identifiers"), 0);
    EXPECT_TRUE(manifest("core:app").permissions.contains("allow-fetch-data-store-identifiers"));

    // Platform-specific menu commands follow the same naming rule as every other core command.
    const Permission& deny = permission("core:menu", "deny-set-as-help-menu-for-nsapp");
    EXPECT_EQ(deny.commands_denied, (Strings{"set_as_help_menu_for_nsapp"}));
    EXPECT_TRUE(deny.commands_allowed.empty());
    EXPECT_EQ(permission("core:menu", "allow-set-as-windows-menu-for-nsapp").commands_allowed,
              (Strings{"set_as_windows_menu_for_nsapp"}));
}

TEST(PermissionManifests, DialogOpenerAndShell) {
    EXPECT_EQ(keys(manifest("dialog").permissions),
              (Strings{"allow-ask", "allow-confirm", "allow-message", "allow-open", "allow-save", "deny-ask",
                       "deny-confirm", "deny-message", "deny-open", "deny-save"}));
    // Dialog breaks the naming rule: ask and confirm map to the command "message".
    EXPECT_EQ(permission("dialog", "allow-ask").commands_allowed, (Strings{"message"}));
    EXPECT_EQ(permission("dialog", "deny-confirm").commands_denied, (Strings{"message"}));
    EXPECT_EQ(manifest("dialog").default_set->members, (Strings{"allow-message", "allow-save", "allow-open"}));

    // This permission carries only scope entries and no commands; it is the source of the opener
    // scope in the compiled grants.
    const Permission& urls = permission("opener", "allow-default-urls");
    EXPECT_TRUE(urls.commands_allowed.empty());
    ASSERT_TRUE(urls.scope_allow);
    EXPECT_EQ(
        *urls.scope_allow,
        (std::vector<json>{{{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}}));
    EXPECT_EQ(manifest("opener").default_set->members,
              (Strings{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}));
    // allow-open-path exists but is outside the default set, which is why open_path is refused in
    // the grants tests.
    EXPECT_TRUE(manifest("opener").permissions.contains("allow-open-path"));

    EXPECT_EQ(keys(manifest("shell").permissions),
              (Strings{"allow-execute", "allow-kill", "allow-open", "allow-spawn", "allow-stdin-write", "deny-execute",
                       "deny-kill", "deny-open", "deny-spawn", "deny-stdin-write"}));
    EXPECT_EQ(manifest("shell").default_set->members, (Strings{"allow-open"}));

    // "url" entries exist in one permission of all the plugin namespaces.
    int url_permissions = 0;
    // Counts permissions whose first allowed scope entry has a "url" key, across the four plugin
    // namespaces.
    for (const char* ns : {"dialog", "fs", "opener", "shell"})
        for (const auto& [id, p] : manifest(ns).permissions)
            if (p.scope_allow && !p.scope_allow->empty() && p.scope_allow->front().contains("url")) ++url_permissions;
    EXPECT_EQ(url_permissions, 1);
}

TEST(PermissionManifests, FileSystemExceptionsAndGroups) {
    // The fs default set mixes two permissions with the deny-default set.
    EXPECT_EQ(manifest("fs").default_set->members,
              (Strings{"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"}));

    // Some fs allow permissions also grant companion commands, while the matching deny permission
    // names only the main one.
    EXPECT_EQ(permission("fs", "allow-read-text-file-lines").commands_allowed,
              (Strings{"read_text_file_lines", "read_text_file_lines_next"}));
    EXPECT_EQ(permission("fs", "deny-read-text-file-lines").commands_denied, (Strings{"read_text_file_lines"}));
    EXPECT_EQ(permission("fs", "allow-write-file").commands_allowed, (Strings{"write_file", "open", "write"}));
    EXPECT_EQ(permission("fs", "deny-write-file").commands_denied, (Strings{"write_file"}));
    EXPECT_EQ(permission("fs", "create-app-specific-dirs").commands_allowed, (Strings{"mkdir", "scope-app-index"}));
    EXPECT_EQ(permission("fs", "read-app-specific-dirs-recursive").commands_allowed.back(), "scope-app-recursive");
    EXPECT_EQ(permission("fs", "read-all").commands_allowed.size(), 14u);
    EXPECT_EQ(permission("fs", "write-files").commands_allowed.size(), 9u);

    // Permissions with nothing set but their name.
    for (const char* id : {"scope", "deny-webview-data-linux", "deny-webview-data-windows"}) {
        // A default-constructed permission with only its identifier set; equality shows nothing
        // else is filled in.
        Permission bare;
        bare.identifier = id;
        EXPECT_EQ(permission("fs", id), bare);
    }
    EXPECT_EQ(manifest("fs").permission_sets.at("deny-default").members,
              (Strings{"deny-webview-data-linux", "deny-webview-data-windows"}));

    // Per-command, group, empty and scope permissions: 54 + 9 + 2 + 75.
    int rule = 0, scopes = 0, others = 0;
    // The deny-webview-data- test runs first so those two bare permissions fall under others, not
    // rule. 54 rule + 75 scope + 11 others (9 groups, 2 bare) = 140, the fs permission count.
    for (const auto& [id, p] : manifest("fs").permissions) {
        if (id.starts_with("deny-webview-data-")) {
            ++others;
        } else if (id.starts_with("allow-") || id.starts_with("deny-")) {
            ++rule;
        } else if (id.starts_with("scope-")) {
            ++scopes;
            EXPECT_TRUE(p.commands_allowed.empty() && p.commands_denied.empty()) << id;
            ASSERT_TRUE(p.scope_allow) << id;
            for (const json& entry : *p.scope_allow) EXPECT_EQ(entry.size(), 1u) << id;
        } else {
            ++others;
        }
    }
    EXPECT_EQ(rule, 54);
    EXPECT_EQ(scopes, 75);
    EXPECT_EQ(others, 11);
}

// Wraps each value as a one-key {"path": value} scope entry.
std::vector<json> paths(const Strings& values) {
    std::vector<json> out;
    for (const std::string& value : values) out.push_back({{"path", value}});
    return out;
}

TEST(PermissionManifests, FileSystemScopesAndFolderSets) {
    EXPECT_EQ(*permission("fs", "scope-video").scope_allow, paths({"$VIDEO", "$VIDEO/*"}));
    EXPECT_EQ(*permission("fs", "scope-video-index").scope_allow, paths({"$VIDEO"}));
    EXPECT_EQ(*permission("fs", "scope-video-recursive").scope_allow, paths({"$VIDEO", "$VIDEO/**"}));
    EXPECT_EQ(*permission("fs", "scope-appcache").scope_allow, paths({"$APPCACHE", "$APPCACHE/*"}));
    EXPECT_EQ(*permission("fs", "scope-app").scope_allow,
              paths({"$APPCONFIG", "$APPCONFIG/*", "$APPDATA", "$APPDATA/*", "$APPLOCALDATA", "$APPLOCALDATA/*",
                     "$APPCACHE", "$APPCACHE/*", "$APPLOG", "$APPLOG/*"}));
    EXPECT_EQ(*permission("fs", "scope-app-index").scope_allow,
              paths({"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"}));
    // The app group spans five folders, two entries each, giving 10; every other scope permission
    // holds one or two entries.
    EXPECT_EQ(permission("fs", "scope-app-recursive").scope_allow->size(), 10u);
    EXPECT_EQ(permission("fs", "scope-app-recursive").scope_allow->at(1), json({{"path", "$APPCONFIG/**"}}));
    const std::set<std::string> app_group{"scope-app", "scope-app-index", "scope-app-recursive"};
    for (const auto& [id, p] : manifest("fs").permissions) {
        if (!id.starts_with("scope-") || app_group.contains(id)) continue;
        EXPECT_GE(p.scope_allow->size(), 1u) << id;
        EXPECT_LE(p.scope_allow->size(), 2u) << id;
    }

    const auto& sets = manifest("fs").permission_sets;
    Strings order = keys(sets);
    // Sets iterate in byte order, so "allow-app-meta" comes before "allow-app-meta-recursive" and
    // deny-default comes last.
    EXPECT_EQ(Strings(order.begin(), order.begin() + 7),
              (Strings{"allow-app-meta", "allow-app-meta-recursive", "allow-app-read", "allow-app-read-recursive",
                       "allow-app-write", "allow-app-write-recursive", "allow-appcache-meta"}));
    EXPECT_EQ(Strings(order.end() - 2, order.end()), (Strings{"allow-video-write-recursive", "deny-default"}));
    // Each folder set pairs one command-group permission with one scope permission.
    EXPECT_EQ(sets.at("allow-video-read").members, (Strings{"read-all", "scope-video"}));
    EXPECT_EQ(sets.at("allow-home-meta").members, (Strings{"read-meta", "scope-home-index"}));
    EXPECT_EQ(sets.at("allow-temp-write-recursive").members, (Strings{"write-all", "scope-temp-recursive"}));

    // Every set member is a permission of the namespace, and no identifier
    // is both a permission and a set.
    for (const auto& [id, set] : sets) {
        EXPECT_EQ(set.members.size(), 2u) << id;
        EXPECT_EQ(set.description, "") << id;
        for (const std::string& member : set.members)
            EXPECT_TRUE(manifest("fs").permissions.contains(member)) << id << " -> " << member;
        EXPECT_FALSE(manifest("fs").permissions.contains(id)) << id;
    }
}

}  // namespace
}  // namespace tessaline
