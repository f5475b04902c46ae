// Where the marker container's key comes from, and what counts as a key.
#include <gtest/gtest.h>

#include <cstring>

#include "commands/markers/marker_key.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace tessaline {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;

const std::string kKey = "0123456789abcdefghijklmnopqrstuv";
const std::string kFileKey = " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}";  // printable punctuation and the blank

bool holds(const std::optional<MarkerKey>& key, const std::string& text) {
    return key && text.size() == MarkerKey::kSize && std::memcmp(key->data(), text.data(), MarkerKey::kSize) == 0;
}

TEST(MarkerKeyText, OnlyThirtyTwoPrintableAsciiCharacters) {
    EXPECT_TRUE(holds(MarkerKey::from_text(kKey), kKey));
    EXPECT_TRUE(holds(MarkerKey::from_text(kFileKey), kFileKey));
    const std::string refused[] = {
        "",
        kKey.substr(0, 31),
        kKey + "w",
        kKey.substr(0, 31) + "\t",
        kKey.substr(0, 31) + "\x7F",
        kKey.substr(0, 30) + "é",  // two bytes, but not ASCII
        kKey.substr(0, 31) + std::string(1, '\0'),
    };
    for (const auto& text : refused) EXPECT_FALSE(MarkerKey::from_text(text)) << text;
}

class MarkerKeyLoading : public ::testing::Test {
protected:
    void SetUp() override {
        env_.unset("TESSALINE_MARKER_KEY");
        env_.set("HOME", home_.path().string());
        env_.set("XDG_CONFIG_HOME", config_.path().string());
    }
    void write_key_file(const TempFolder& base, const std::string& content) {
        base.write("tessaline-studio/marker.key", content);
    }
    ScopedEnv env_;
    TempFolder home_;
    TempFolder config_;
};

TEST_F(MarkerKeyLoading, EnvironmentFirstThenTheConfigFile) {
    EXPECT_FALSE(load_marker_key());
    write_key_file(config_, kFileKey);
    EXPECT_TRUE(holds(load_marker_key(), kFileKey));
    env_.set("TESSALINE_MARKER_KEY", kKey);
    EXPECT_TRUE(holds(load_marker_key(), kKey));
    // A set but invalid variable is no key: the file is not a fallback for it.
    env_.set("TESSALINE_MARKER_KEY", kKey + "x");
    EXPECT_FALSE(load_marker_key());
    // An empty variable counts as unset.
    env_.set("TESSALINE_MARKER_KEY", "");
    EXPECT_TRUE(holds(load_marker_key(), kFileKey));
}

TEST_F(MarkerKeyLoading, FileLocationFollowsTheBaseDirectoryRules) {
    EXPECT_EQ(marker_key_file_path(), config_.path().string() + "/tessaline-studio/marker.key");
    env_.unset("XDG_CONFIG_HOME");
    EXPECT_EQ(marker_key_file_path(), home_.path().string() + "/.config/tessaline-studio/marker.key");
    env_.set("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(marker_key_file_path(), home_.path().string() + "/.config/tessaline-studio/marker.key");

    EXPECT_FALSE(load_marker_key());
    home_.write(".config/tessaline-studio/marker.key", kKey);
    EXPECT_TRUE(holds(load_marker_key(), kKey));
}

TEST_F(MarkerKeyLoading, KeyFileContent) {
    struct Case {
        std::string content;
        bool valid;
    };
    const Case cases[] = {
        {kKey, true},
        {kKey + "\n", true},
        {kKey + "\r\n", true},
        {kKey + "\n\n", false},
        {" " + kKey.substr(1) + "\n", true},
        {kKey.substr(0, 31) + "\n", false},
        {kKey + kKey, false},
        {std::string(4096, 'k'), false},
        {"", false},
    };
    for (const auto& c : cases) {
        write_key_file(config_, c.content);
        EXPECT_EQ(load_marker_key().has_value(), c.valid) << c.content;
    }
    // A folder where the file should be is no key either.
    std::filesystem::remove(config_.path() / "tessaline-studio/marker.key");
    std::filesystem::create_directory(config_.path() / "tessaline-studio/marker.key");
    EXPECT_FALSE(load_marker_key());
}

}  // namespace
}  // namespace tessaline
