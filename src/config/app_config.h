#pragma once
// The compiled-in application configuration and the settings of its one
// window. Member names follow the window configuration's own setting names.
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/absolute_url.h"

namespace tessaline {

enum class WindowTheme { light, dark };
enum class TitleBarStyle { visible, transparent, overlay };

struct WindowSettings {
    std::string label = "main";
    bool create = true;
    std::string url = "index.html";  // an application page, served from the asset table
    std::optional<std::string> userAgent;
    bool dragDropEnabled = true;
    bool center = false;
    std::optional<double> x;
    std::optional<double> y;
    double width = 800.0;
    double height = 600.0;
    std::optional<double> minWidth;
    std::optional<double> minHeight;
    std::optional<double> maxWidth;
    std::optional<double> maxHeight;
    std::optional<bool> preventOverflow;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    std::string title;
    bool fullscreen = false;
    bool focus = true;
    bool focusable = true;
    bool transparent = false;
    bool maximized = false;
    bool visible = true;
    bool decorations = true;
    bool alwaysOnBottom = false;
    bool alwaysOnTop = false;
    bool visibleOnAllWorkspaces = false;
    bool contentProtected = false;
    bool skipTaskbar = false;
    std::optional<std::string> windowClassname;
    std::optional<WindowTheme> theme;  // absent: follows the system
    TitleBarStyle titleBarStyle = TitleBarStyle::visible;
    std::optional<std::pair<double, double>> trafficLightPosition;
    bool hiddenTitle = false;
    bool acceptFirstMouse = false;
    std::optional<std::string> tabbingIdentifier;
    std::optional<std::string> additionalBrowserArgs;
    bool shadow = true;
    std::optional<nlohmann::json> windowEffects;
    bool incognito = false;
    std::optional<std::string> parent;
    std::optional<std::string> proxyUrl;
    bool zoomHotkeysEnabled = false;
    bool browserExtensionsEnabled = false;
    bool useHttpsScheme = false;
    std::optional<bool> devtools;  // absent: the default of the build
    std::optional<std::string> backgroundColor;
    std::optional<std::string> backgroundThrottling;
    bool javascriptDisabled = false;
    bool allowLinkPreview = true;
    bool disableInputAccessoryView = false;
    std::optional<std::string> dataDirectory;
    std::optional<std::string> dataStoreIdentifier;
    std::string scrollBarStyle = "default";

    bool operator==(const WindowSettings&) const = default;
};

struct AppConfig {
    std::string product_name;
    std::string version;  // as written: "0.1.5"
    std::string identifier;
    std::vector<WindowSettings> windows;
    std::optional<std::string> csp;      // no content-security policy
    std::optional<std::string> dev_csp;  // nor one for development
    AbsoluteUrl dev_url;                 // the development server
    std::string frontend_dist;           // the built page, relative to the config
    std::vector<std::string> bundle_icons;
    std::map<std::string, nlohmann::json> plugins;  // settings per plugin: none

    bool operator==(const AppConfig&) const = default;
};

inline constexpr const char* kProductName = "Tessaline Studio";
inline constexpr const char* kVersionText = "0.1.5";

// Throws ConfigError if a compiled-in text fails to parse.
AppConfig make_app_config();

// The one window, with every setting the program gives it.
WindowSettings make_main_window_settings();

}  // namespace tessaline
