#include "config/app_config.h"

namespace tessaline {

WindowSettings make_main_window_settings() {
    // Only the label, page, title and sizes are set; every other setting keeps its default from
    // WindowSettings.
    WindowSettings window;  // the defaults, except for the title and the sizes
    window.label = "main";
    window.url = "index.html";
    window.title = kProductName;
    // The window opens at 840 by 720 and may shrink to 640 by 500; no maximum size is set.
    window.width = 840.0;
    window.height = 720.0;
    window.minWidth = 640.0;
    window.minHeight = 500.0;
    return window;
}

AppConfig make_app_config() {
    AppConfig config;
    config.product_name = kProductName;
    config.version = kVersionText;
    config.identifier = "com.tessaline.studio";
    config.windows.push_back(make_main_window_settings());
    // This yields scheme "http", host "localhost", port 1420 and path "/"; require_absolute_url
    // throws ConfigError if the text stops parsing.
    config.dev_url = require_absolute_url("http://localhost:1420");
    config.frontend_dist = "../dist";
    config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                           "icons/icon.ico"};
    return config;
}

}  // namespace tessaline
