// The core namespaces: every command has exactly its two rule permissions,
// and the default set lists the allow permissions granted to the page.
#include <initializer_list>
#include <string_view>

#include "config/permission_manifest.h"
#include "config/permission_rules.h"

namespace tessaline {

namespace {

using Names = std::initializer_list<std::string_view>;
using namespace permission_rules;

// Builds one namespace's manifest. The default set takes default_members as given, and each
// command gets an allow and a deny permission through the naming rule. Default members are bare
// identifiers, so the resolver looks them up inside this same namespace. A member that matches no
// generated permission makes resolution throw ConfigError.
void add_core_namespace(PermissionManifests& manifests, std::string_view name, Names default_members, Names commands) {
    // The default set is made before the permissions and does not depend on them. Its members are
    // checked only when a capability that reaches it is resolved.
    PermissionManifest manifest = manifest_with_default(default_members);
    // For example "register_listener" yields "allow-register-listener", which grants that one
    // command, and "deny-register-listener", which denies it. An empty command list leaves only
    // the default set.
    for (std::string_view command : commands) add_rule_permissions(manifest, command);
    // Replaces any manifest already stored under the name, so calling this twice for one namespace
    // keeps only the second.
    manifests.insert_or_assign(std::string(name), std::move(manifest));
}

}  // namespace

// Adds ten namespaces: "core", whose default only points on to the others, and nine command
// namespaces. Each call stands alone, and the map sorts by name, so the order of the calls does
// not change the result.
void add_core_manifests(PermissionManifests& manifests) {
    // "core" has no commands, and each member is qualified. The resolver splits a member at its
    // last colon, so "core:window:default" expands the default set of "core:window". Resolving
    // "core:default" therefore reaches the defaults of all nine namespaces below.
    add_core_namespace(
        manifests, "core",
        {"core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default",
         "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default"},
        {});

    // The default grants seven of the fourteen commands: the read-only queries and the listener
    // pair. Commands such as "app_hide" or "set_app_theme" stay ungranted unless a capability
    // names "core:app:allow-app-hide" or the like.
    add_core_namespace(manifests, "core:app",
                       {"allow-version", "allow-name", "allow-toolkit-version", "allow-identifier", "allow-bundle-type",
                        "allow-register-listener", "allow-remove-listener"},
                       {"app_hide", "app_show", "bundle_type", "default_window_icon", "fetch_data_store_identifiers",
                        "identifier", "name", "register_listener", "remove_data_store", "remove_listener",
                        "set_app_theme", "set_dock_visibility", "toolkit_version", "version"});

    // Here the default covers all four commands; "emit_to" becomes "allow-emit-to".
    add_core_namespace(manifests, "core:event", {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"},
                       {"emit", "emit_to", "listen", "unlisten"});

    // The default again covers every command of the namespace.
    add_core_namespace(manifests, "core:image",
                       {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"},
                       {"from_bytes", "from_path", "new", "rgba", "size"});

    // The default names all twenty-two menu commands, in an order of its own. Set order changes
    // only the order of expansion, not the resulting grant tables, which are maps.
    add_core_namespace(manifests, "core:menu",
                       {"allow-new",
                        "allow-append",
                        "allow-prepend",
                        "allow-insert",
                        "allow-remove",
                        "allow-remove-at",
                        "allow-items",
                        "allow-get",
                        "allow-popup",
                        "allow-create-default",
                        "allow-set-as-app-menu",
                        "allow-set-as-window-menu",
                        "allow-text",
                        "allow-set-text",
                        "allow-is-enabled",
                        "allow-set-enabled",
                        "allow-set-accelerator",
                        "allow-set-as-windows-menu-for-nsapp",
                        "allow-set-as-help-menu-for-nsapp",
                        "allow-is-checked",
                        "allow-set-checked",
                        "allow-set-icon"},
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
                        "text"});

    // Every path command is in the default.
    add_core_namespace(
        manifests, "core:path",
        {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join", "allow-dirname", "allow-extname",
         "allow-basename", "allow-is-absolute"},
        {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"});

    // A single command with its default; its pair is "allow-close" and "deny-close".
    add_core_namespace(manifests, "core:resources", {"allow-close"}, {"close"});

    // All eleven tray commands are in the default; "set_show_menu_on_left_click" becomes
    // "allow-set-show-menu-on-left-click".
    add_core_namespace(manifests, "core:tray",
                       {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu",
                        "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
                        "allow-set-icon-as-template", "allow-set-show-menu-on-left-click"},
                       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
                        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"});

    // The default holds only the three queries and "internal_toggle_devtools". Creating, closing,
    // showing or changing a web view needs its allow permission named in the capability.
    add_core_namespace(
        manifests, "core:webview",
        {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size", "allow-internal-toggle-devtools"},
        {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
         "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize", "set_webview_background_color",
         "set_webview_focus", "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
         "webview_hide", "webview_position", "webview_show", "webview_size"});

    // The default holds queries plus "internal_toggle_maximize". No command starting with "set_"
    // is in it, nor "show", "hide", "close", "create" or "destroy", so those are refused until
    // their allow permission is granted.
    add_core_namespace(manifests, "core:window", {"allow-get-all-windows",    "allow-scale-factor",
                                                  "allow-inner-position",     "allow-outer-position",
                                                  "allow-inner-size",         "allow-outer-size",
                                                  "allow-is-fullscreen",      "allow-is-minimized",
                                                  "allow-is-maximized",       "allow-is-focused",
                                                  "allow-is-decorated",       "allow-is-resizable",
                                                  "allow-is-maximizable",     "allow-is-minimizable",
                                                  "allow-is-closable",        "allow-is-visible",
                                                  "allow-is-enabled",         "allow-title",
                                                  "allow-current-monitor",    "allow-primary-monitor",
                                                  "allow-monitor-from-point", "allow-available-monitors",
                                                  "allow-cursor-position",    "allow-theme",
                                                  "allow-is-always-on-top",   "allow-internal-toggle-maximize"},
                       {"available_monitors",
                        "center",
                        "close",
                        "create",
                        "current_monitor",
                        "cursor_position",
                        "destroy",
                        "get_all_windows",
                        "hide",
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
                        "maximize",
                        "minimize",
                        "monitor_from_point",
                        "outer_position",
                        "outer_size",
                        "primary_monitor",
                        "request_user_attention",
                        "scale_factor",
                        "set_always_on_bottom",
                        "set_always_on_top",
                        "set_background_color",
                        "set_badge_count",
                        "set_badge_label",
                        "set_closable",
                        "set_content_protected",
                        "set_cursor_grab",
                        "set_cursor_icon",
                        "set_cursor_position",
                        "set_cursor_visible",
                        "set_decorations",
                        "set_effects",
                        "set_enabled",
                        "set_focus",
                        "set_focusable",
                        "set_fullscreen",
                        "set_icon",
                        "set_ignore_cursor_events",
                        "set_max_size",
                        "set_maximizable",
                        "set_min_size",
                        "set_minimizable",
                        "set_overlay_icon",
                        "set_position",
                        "set_progress_bar",
                        "set_resizable",
                        "set_shadow",
                        "set_simple_fullscreen",
                        "set_size",
                        "set_size_constraints",
                        "set_skip_taskbar",
                        "set_theme",
                        "set_title",
                        "set_title_bar_style",
                        "set_visible_on_all_workspaces",
                        "show",
                        "start_dragging",
                        "start_resize_dragging",
                        "theme",
                        "title",
                        "toggle_maximize",
                        "unmaximize",
                        "unminimize"});
}

}  // namespace tessaline
