// The application context: its values, its build on another thread, and the
// window icon against the icon set.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "config/app_context.h"

namespace tessaline {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A small stand-in for the embedded table: the context must pass it on as is.
constexpr std::uint8_t kIndexBytes[] = {0x0b, 0x02, 0x80, 'h', 'i', 0x03};
constexpr std::uint8_t kScriptBytes[] = {0x1b, 0x03, 0x00};
const AssetEntry kEntries[] = {{"/index.html", kIndexBytes}, {"/assets/index.js", kScriptBytes}};
const std::pair<std::uint32_t, std::uint32_t> kDisplacements[] = {{0, 1}};
const CspHash kScriptHashes[] = {{CspHash::Kind::script, "'sha256-abc='"}};

AssetTable fake_assets() {
    AssetTable table;
    table.assets = {0x1234, kDisplacements, kEntries};
    table.script_hashes = kScriptHashes;
    return table;
}

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t le32(const Bytes& b, std::size_t at) {
    return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | std::uint32_t(b.at(at + 3)) << 24;
}

// The 16 x 16 image of an .ico file as RGBA rows from the top; the file
// keeps it as a bottom-up 32-bit BGRA bitmap.
Bytes ico_16_pixels(const Bytes& ico) {
    const std::size_t count = ico.at(4) | ico.at(5) << 8;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 16 * i;
        if (ico.at(entry) != 16 || ico.at(entry + 1) != 16) continue;
        const std::size_t offset = le32(ico, entry + 12);
        EXPECT_EQ(le32(ico, offset), 40u);      // BITMAPINFOHEADER
        EXPECT_EQ(ico.at(offset + 14), 32);     // bits per pixel
        EXPECT_EQ(le32(ico, offset + 8), 32u);  // height counts the mask too
        const std::size_t pixels = offset + 40;
        Bytes rgba;
        for (int row = 15; row >= 0; --row) {
            for (int col = 0; col < 16; ++col) {
                const std::size_t p = pixels + (std::size_t(row) * 16 + col) * 4;
                rgba.insert(rgba.end(), {ico.at(p + 2), ico.at(p + 1), ico.at(p), ico.at(p + 3)});
            }
        }
        return rgba;
    }
    ADD_FAILURE() << "no 16 x 16 image";
    return {};
}

TEST(AppContext, BuiltOnAnotherThreadAndMovedToThisOne) {
    std::optional<AppContext> slot;
    std::thread builder([&slot] { slot.emplace(build_app_context(fake_assets())); });
    builder.join();
    ASSERT_TRUE(slot);
    const AppContext context = std::move(*slot);
    slot.reset();

    // The asset table arrives unchanged: the same entries over the same bytes.
    ASSERT_EQ(context.asset_table.iter().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(context.asset_table.iter()[i].key, kEntries[i].key);
        EXPECT_EQ(context.asset_table.iter()[i].stored.data(), kEntries[i].stored.data());
        EXPECT_EQ(context.asset_table.iter()[i].stored.size(), kEntries[i].stored.size());
    }
    EXPECT_EQ(context.asset_table.assets.seed, 0x1234u);
    EXPECT_EQ(context.asset_table.script_hashes.data(), kScriptHashes);

    // Everything else works from here after the builder thread is gone.
    EXPECT_EQ(context.product_info.version, (SemanticVersion{0, 1, 5, "", ""}));
    EXPECT_EQ(context.permissions.manifests().size(), 14u);
    EXPECT_EQ(context.permissions.grants().grants_by_key.size(), 103u);
    EXPECT_TRUE(context.permissions.check("plugin:event|listen", "main", true).allowed);
    EXPECT_EQ(context.window_icon.rgba.size(), 1024u);
    EXPECT_EQ(context.window_icon.rgba.data(), default_window_icon().rgba.data());  // static, not copied
}

TEST(AppContext, ConfigurationAndProduct) {
    const AppConfig config = make_app_config();
    EXPECT_EQ(config.product_name, "Tessaline Studio");
    EXPECT_EQ(config.version, "0.1.5");
    EXPECT_EQ(config.identifier, "com.tessaline.studio");
    EXPECT_FALSE(config.csp);
    EXPECT_FALSE(config.dev_csp);
    EXPECT_EQ(config.dev_url, (AbsoluteUrl{"http", "localhost", 1420, "/"}));
    EXPECT_EQ(config.frontend_dist, "../dist");
    EXPECT_TRUE(config.plugins.empty());
    ASSERT_EQ(config.bundle_icons,
              (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                        "icons/icon.icns", "icons/icon.ico"}));
    for (const std::string& icon : config.bundle_icons)
        EXPECT_FALSE(read_file(std::string(TESSALINE_SOURCE_DIR) + "/" + icon).empty()) << icon;

    const ProductInfo product = make_product_info();
    EXPECT_EQ(product.name, "Tessaline Studio");
    EXPECT_EQ(product.description, "Tessaline Studio - 视频打点剪辑桌面工具");
    EXPECT_EQ(product.package_name, "tessaline-studio");
    EXPECT_FALSE(product.authors.empty());
    EXPECT_EQ(to_string(product.version), config.version);
}

TEST(AppContext, MainWindowDiffersFromTheDefaultsOnlyInTitleAndSizes) {
    const AppConfig config = make_app_config();
    ASSERT_EQ(config.windows.size(), 1u);
    const WindowSettings& window = config.windows[0];

    WindowSettings expected;  // every setting at its default
    expected.title = "Tessaline Studio";
    expected.width = 840.0;
    expected.height = 720.0;
    expected.minWidth = 640.0;
    expected.minHeight = 500.0;
    EXPECT_EQ(window, expected);

    // What the window relies on.
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.url, "index.html");
    EXPECT_TRUE(window.create);
    EXPECT_TRUE(window.dragDropEnabled);
    EXPECT_FALSE(window.maxWidth);
    EXPECT_FALSE(window.maxHeight);
    EXPECT_TRUE(window.resizable && window.maximizable && window.minimizable && window.closable);
    EXPECT_TRUE(window.decorations && window.visible && window.focus);
    EXPECT_FALSE(window.center || window.fullscreen || window.maximized || window.alwaysOnTop || window.skipTaskbar);
    EXPECT_FALSE(window.parent);
}

TEST(WindowIcon, EqualsTheSmallestImageOfTheIconFile) {
    const std::string source = TESSALINE_SOURCE_DIR;
    const Bytes ico = read_file(source + "/config/windows/icon.ico");
    // The resource script's copy is the packaging icon itself.
    EXPECT_EQ(ico, read_file(source + "/icons/icon.ico"));

    const Bytes expected = ico_16_pixels(ico);
    const WindowIcon icon = default_window_icon();
    ASSERT_EQ(expected.size(), WindowIcon::kBytes);
    EXPECT_TRUE(std::equal(icon.rgba.begin(), icon.rgba.end(), expected.begin()));

    // Not blank: the picture has opaque and transparent pixels.
    int opaque = 0, clear = 0;
    for (std::size_t i = 3; i < icon.rgba.size(); i += 4) {
        opaque += icon.rgba[i] == 0xff;
        clear += icon.rgba[i] == 0;
    }
    EXPECT_GT(opaque, 100);
    EXPECT_GT(clear, 0);
}

}  // namespace
}  // namespace tessaline
