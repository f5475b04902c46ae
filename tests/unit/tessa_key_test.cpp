// Where the marker container's key comes from, and what counts as a key.
#include <gtest/gtest.h>

#include <cstdlib>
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
        take_marker_key_setting();
        env_.set("HOME", home_.path().string());
        env_.set("XDG_CONFIG_HOME", config_.path().string());
    }
    // As the program starts: the variable set, then taken.
    void start_with_variable(const std::string& value) {
        env_.set("TESSALINE_MARKER_KEY", value);
        take_marker_key_setting();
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
    start_with_variable(kKey);
    EXPECT_TRUE(holds(load_marker_key(), kKey));
    // A set but invalid variable is no key: the file is not a fallback for it.
    start_with_variable(kKey + "x");
    EXPECT_FALSE(load_marker_key());
    // An empty variable counts as unset.
    start_with_variable("");
    EXPECT_TRUE(holds(load_marker_key(), kFileKey));
}

TEST_F(MarkerKeyLoading, TheVariableIsTakenOutOfTheEnvironment) {
    start_with_variable(kKey);
    EXPECT_EQ(std::getenv("TESSALINE_MARKER_KEY"), nullptr);
    // The copy serves every later container.
    EXPECT_TRUE(holds(load_marker_key(), kKey));
    EXPECT_TRUE(holds(load_marker_key(), kKey));
    // Setting the variable later changes nothing until it is taken again.
    env_.set("TESSALINE_MARKER_KEY", kFileKey);
    EXPECT_TRUE(holds(load_marker_key(), kKey));
    take_marker_key_setting();
    EXPECT_TRUE(holds(load_marker_key(), kFileKey));
    // Taken again while unset: no key from the environment any more.
    take_marker_key_setting();
    EXPECT_FALSE(load_marker_key());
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
