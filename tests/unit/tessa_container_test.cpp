// The marker container: containers are made here with a test key, the way
// their producer makes them, and decoded by the program's code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <string>

#include "base/command_error.h"
#include "base/process.h"
#include "base/unique_fd.h"
#include "commands/markers/tessa.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace tessaline {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;

constexpr std::string_view kTestKey = "k3Y-for_tests only!~ 0123456789A";
constexpr std::string_view kOtherKey = "another test key, 32 characters!";
static_assert(kTestKey.size() == 32 && kOtherKey.size() == 32);

const std::string kIv = "0123456789abcdef";

MarkerKey key_of(std::string_view text) { return *MarkerKey::from_text(text); }

MarkerKeySource source_of(std::string_view text) {
    return [text] { return MarkerKey::from_text(text); };
}

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// AES-256-CBC; `pad` false leaves the plaintext as it is (whole blocks).
std::string encrypt(std::string_view plain, std::string_view key, std::string_view iv, bool pad = true) {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    std::string out(plain.size() + 16, '\0');
    int n1 = 0, n2 = 0;
    EVP_EncryptInit_ex(context, EVP_aes_256_cbc(), nullptr, bytes_of(key), bytes_of(iv));
    EVP_CIPHER_CTX_set_padding(context, pad ? 1 : 0);
    EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &n1, bytes_of(plain),
                      static_cast<int>(plain.size()));
    const int ok = EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()) + n1, &n2);
    EVP_CIPHER_CTX_free(context);
    EXPECT_EQ(ok, 1);
    out.resize(static_cast<std::size_t>(n1 + n2));
    return out;
}

std::string hmac(std::string_view data, std::string_view key) {
    unsigned char tag[32];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), bytes_of(data), data.size(), tag, &length);
    return std::string(reinterpret_cast<char*>(tag), length);
}

std::string header(int version, std::string_view iv = kIv) {
    return std::string("TSSA") + static_cast<char>(version) + std::string(iv);
}

// A container around a given ciphertext, tagged correctly for versions 2, 3.
std::string wrap(int version, std::string_view ciphertext, std::string_view key = kTestKey, std::string_view iv = kIv) {
    std::string file = header(version, iv);
    if (version != 1) file += hmac(ciphertext, key);
    return file + std::string(ciphertext);
}

std::string container(int version, std::string_view plain, std::string_view key = kTestKey) {
    return wrap(version, encrypt(plain, key, kIv), key);
}

struct Outcome {
    bool ok;
    std::string text;  // the answer or the error text
};

Outcome decode(std::string_view bytes, const MarkerKeySource& source = source_of(kTestKey)) {
    try {
        return {true, decrypt_marker_bytes(bytes, source)};
    } catch (const CommandError& error) {
        return {false, error.what()};
    }
}

const std::string kHmacText = "文件完整性校验失败（HMAC 不匹配），文件可能已损坏或被篡改";
const std::string kUnpadText = "AES 解密失败: Unpad Error";

TEST(MarkerContainer, PlainBytesAreCheckedAsUtf8) {
    struct Case {
        std::string bytes;
        Outcome expected;
    };
    const Case cases[] = {
        {"", {false, "文件为空（0 字节）"}},
        {"T", {true, "T"}},
        {"TS", {true, "TS"}},
        {"TSS", {true, "TSS"}},
        {"TSSX\x01", {true, "TSSX\x01"}},
        {"tssa", {true, "tssa"}},
        {"{\"dot_records\":[]}", {true, "{\"dot_records\":[]}"}},
        {"\xEF\xBB\xBF"
         "1.5\n射门",
         {true,
          "\xEF\xBB\xBF"
          "1.5\n射门"}},
        {"ab\xFF"
         "cd",
         {false, "UTF-8 解码失败: invalid utf-8 sequence of 1 bytes from index 2"}},
        {"ab\xE4\xB8", {false, "UTF-8 解码失败: incomplete utf-8 byte sequence from index 2"}},
        {"ab\xE4\xB8x", {false, "UTF-8 解码失败: invalid utf-8 sequence of 2 bytes from index 2"}},
        {"\xF0\x9F\x98", {false, "UTF-8 解码失败: incomplete utf-8 byte sequence from index 0"}},
        {"x\xF0\x9F\x98y", {false, "UTF-8 解码失败: invalid utf-8 sequence of 3 bytes from index 1"}},
        // Overlong form, surrogate, past U+10FFFF: the second byte is out of range.
        {"\xC0\xAF", {false, "UTF-8 解码失败: invalid utf-8 sequence of 1 bytes from index 0"}},
        {"ok\xED\xA0\x80", {false, "UTF-8 解码失败: invalid utf-8 sequence of 1 bytes from index 2"}},
        {"\xF4\x90\x80\x80", {false, "UTF-8 解码失败: invalid utf-8 sequence of 1 bytes from index 0"}},
        // "1 打点" in GBK: the first byte of 打 is no lead byte.
        {"1 \xB4\xF2\xB5\xE3", {false, "UTF-8 解码失败: invalid utf-8 sequence of 1 bytes from index 2"}},
    };
    for (const auto& c : cases) {
        const Outcome got = decode(c.bytes);
        EXPECT_EQ(got.ok, c.expected.ok) << c.bytes;
        EXPECT_EQ(got.text, c.expected.text) << c.bytes;
    }
}

TEST(MarkerContainer, HeaderAndLengthChecksComeInOrder) {
    struct Case {
        std::string bytes;
        std::string expected;
    };
    std::vector<Case> cases = {
        {"TSSA", "文件头不完整"},
        {header(9).substr(0, 5), "不支持的版本: 9（当前支持 v1/v2/v3）"},
        {header(0), "不支持的版本: 0（当前支持 v1/v2/v3）"},
        {header(4) + std::string(64, 'x'), "不支持的版本: 4（当前支持 v1/v2/v3）"},
        {header(255).substr(0, 5), "不支持的版本: 255（当前支持 v1/v2/v3）"},
    };
    // Every length below the layout's first ciphertext byte.
    for (std::size_t n = 5; n <= 21; ++n)
        cases.push_back({header(1).append(64, 'x').substr(0, n), "v1 文件数据不完整"});
    for (int version : {2, 3}) {
        for (std::size_t n = 5; n <= 53; ++n) {
            cases.push_back({header(version).append(64, 'x').substr(0, n), "v2/v3 文件数据不完整"});
        }
    }
    for (const auto& c : cases) {
        const Outcome got = decode(c.bytes);
        EXPECT_FALSE(got.ok) << c.bytes.size();
        EXPECT_EQ(got.text, c.expected) << "length " << c.bytes.size();
    }
}

TEST(MarkerContainer, EveryVersionDecodesItsPlaintext) {
    const std::string plains[] = {
        "",
        "short",
        "exactly 16 bytes",
        "\xEF\xBB\xBF{\"dot_records\":[{\"timestamp\":1200,\"action\":\"进球\",\"endpoint_id\":\"ring-1\"}]}",
        std::string(5000, 'a') + "三分",
    };
    for (int version : {1, 2, 3}) {
        for (const auto& plain : plains) {
            const Outcome got = decode(container(version, plain));
            EXPECT_TRUE(got.ok) << "v" << version << ": " << got.text;
            EXPECT_EQ(got.text, plain) << "v" << version;
        }
    }
    // Versions 2 and 3 differ only in the version byte.
    std::string v2 = container(2, "进球 12.5");
    std::string v3 = v2;
    v3[4] = 3;
    EXPECT_EQ(decode(v2).text, "进球 12.5");
    EXPECT_EQ(decode(v3).text, "进球 12.5");
}

TEST(MarkerContainer, PaddingAndBlockFailuresReadUnpadError) {
    const std::string one_block = encrypt("0123456789ABCDEF", kTestKey, kIv, false);
    auto padded_block = [](std::string_view tail) {
        return encrypt(std::string("0123456789ABCDEF").substr(0, 16 - tail.size()) + std::string(tail), kTestKey, kIv,
                       false);
    };
    std::vector<std::string> files;
    // Version 1 files of 22 to 36 bytes: 1 to 15 ciphertext bytes.
    for (std::size_t n = 22; n <= 36; ++n) files.push_back(header(1) + std::string(n - 21, 'c'));
    for (int version : {1, 2, 3}) {
        // A correct tag over a ciphertext that is not whole blocks.
        files.push_back(wrap(version, container(1, "abc").substr(21) + "x"));
        files.push_back(wrap(version, container(1, std::string(40, 'z')).substr(21, 31)));
        // Whole blocks whose last byte is no valid padding.
        files.push_back(wrap(version, one_block));                             // last byte 'F'
        files.push_back(wrap(version, padded_block(std::string(1, '\0'))));    // 0
        files.push_back(wrap(version, padded_block(std::string(1, '\x11'))));  // 17
        files.push_back(wrap(version, padded_block("\x03\x02\x03")));          // bytes before the last differ
    }
    for (const auto& file : files) {
        const Outcome got = decode(file);
        EXPECT_FALSE(got.ok) << file.size();
        EXPECT_EQ(got.text, kUnpadText) << "size " << file.size();
    }
    // A full block of padding is an empty, valid plaintext.
    EXPECT_EQ(decode(wrap(2, padded_block(std::string(16, '\x10')))).text, "");
}

TEST(MarkerContainer, TagIsCheckedBeforeDecryption) {
    const std::string good = container(2, "{\"dot_records\":[]}");
    // Flip one bit in each tag byte in turn: the tag text, never the content.
    for (std::size_t i = 21; i < 53; ++i) {
        std::string bad = good;
        bad[i] = static_cast<char>(bad[i] ^ 0x01);
        EXPECT_EQ(decode(bad).text, kHmacText) << "tag byte " << i;
    }
    // A changed ciphertext byte, and a container made with another key.
    std::string changed = good;
    changed.back() = static_cast<char>(changed.back() ^ 0x80);
    EXPECT_EQ(decode(changed).text, kHmacText);
    EXPECT_EQ(decode(container(3, "abc", kOtherKey)).text, kHmacText);
    // A wrong tag over a ciphertext that would not even unpad.
    std::string unpaddable = header(2) + std::string(32, '\0') + std::string(17, 'q');
    EXPECT_EQ(decode(unpaddable).text, kHmacText);
}

TEST(MarkerContainer, ChangedIvPassesTheTagAndChangesTheFirstBlock) {
    const std::string plain = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int version : {2, 3}) {
        std::string file = container(version, plain);
        // CBC: flipping a bit of the IV flips the same bit of the first block.
        file[5] = static_cast<char>(file[5] ^ 0x01);
        EXPECT_EQ(decode(file).text, "@BCDEFGHIJKLMNOPQRSTUVWXYZ");
        file[6] = static_cast<char>(file[6] ^ 0x80);
        EXPECT_EQ(decode(file).text, "UTF-8 解码失败: invalid utf-8 sequence of 1 bytes from index 1");
        // With a single block the changed byte is the padding itself.
        std::string single = container(version, "abc");
        single[20] = static_cast<char>(single[20] ^ 0x40);
        EXPECT_EQ(decode(single).text, kUnpadText);
    }
}

TEST(MarkerContainer, PlaintextMustBeUtf8) {
    EXPECT_EQ(decode(container(1, "ok \xB4\xF2\xB5\xE3")).text,
              "UTF-8 解码失败: invalid utf-8 sequence of 1 bytes from index 3");
    EXPECT_EQ(decode(container(2, "进球\xE8\xBF")).text, "UTF-8 解码失败: incomplete utf-8 byte sequence from index 6");
}

TEST(MarkerContainer, WithoutAKeyOnlyContainersFail) {
    int asked = 0;
    const MarkerKeySource none = [&asked] {
        ++asked;
        return std::optional<MarkerKey>();
    };
    EXPECT_EQ(decode("1.5 射门\n", none).text, "1.5 射门\n");
    EXPECT_EQ(decode("TSSA", none).text, "文件头不完整");
    EXPECT_EQ(decode(header(1), none).text, "v1 文件数据不完整");
    EXPECT_EQ(asked, 0) << "the key is read only for a container that needs it";
    for (int version : {1, 2, 3}) {
        EXPECT_EQ(decode(container(version, "abc"), none).text, "打点文件密钥未配置");
    }
    EXPECT_EQ(asked, 3);
}

TEST(MarkerContainer, DecryptAesCbcWorksOnWholeBlocksOnly) {
    std::array<unsigned char, 16> iv{};
    std::copy(kIv.begin(), kIv.end(), iv.begin());
    const MarkerKey key = key_of(kTestKey);
    EXPECT_EQ(decrypt_aes_cbc(encrypt("打点文件", kTestKey, kIv), iv, key), "打点文件");
    for (std::size_t size : {0u, 1u, 15u, 17u, 31u}) {
        EXPECT_THROW(decrypt_aes_cbc(std::string(size, 'x'), iv, key), CommandError) << size;
    }
}

class MarkerFileCommand : public ::testing::Test {
protected:
    void SetUp() override {
        env_.unset("TESSALINE_MARKER_KEY");
        take_marker_key_setting();
        env_.set("XDG_CONFIG_HOME", config_.path().string());
    }
    void set_key_variable(const std::string& value) {
        env_.set("TESSALINE_MARKER_KEY", value);
        take_marker_key_setting();
    }
    Outcome run(const std::string& path) {
        try {
            return {true, decrypt_tessa_file(path)};
        } catch (const CommandError& error) {
            return {false, error.what()};
        }
    }
    ScopedEnv env_;
    TempFolder config_;
    TempFolder files_;
};

TEST_F(MarkerFileCommand, ReadsWithTheConfiguredKey) {
    const std::string path = files_.write("比赛.tessa", container(2, "12.5,进球"));
    EXPECT_EQ(run(path).text, "打点文件密钥未配置");

    config_.write("tessaline-studio/marker.key", std::string(kTestKey) + "\n");
    EXPECT_EQ(run(path).text, "12.5,进球");

    // The environment wins over the file.
    set_key_variable(std::string(kOtherKey));
    EXPECT_EQ(run(path).text, kHmacText);
    set_key_variable(std::string(kTestKey));
    EXPECT_EQ(run(path).text, "12.5,进球");
}

TEST_F(MarkerFileCommand, PlainFilesNeedNoKey) {
    EXPECT_EQ(run(files_.write("a.tessa",
                               "\xEF\xBB\xBF"
                               "0:01:05 射门"))
                  .text,
              "\xEF\xBB\xBF"
              "0:01:05 射门");
    EXPECT_EQ(run(files_.write("empty.tessa", "")).text, "文件为空（0 字节）");
}

TEST_F(MarkerFileCommand, MissingAndUnreadablePaths) {
    const std::string missing = files_ / "无.tessa";
    EXPECT_EQ(run(missing).text, "文件不存在: " + missing);
    EXPECT_EQ(run("").text, "文件不存在: ");
    const std::string dangling = files_ / "dangling.tessa";
    ASSERT_EQ(::symlink((files_ / "gone").c_str(), dangling.c_str()), 0);
    EXPECT_EQ(run(dangling).text, "文件不存在: " + dangling);
    // A folder passes the existence test and fails at the read.
    EXPECT_EQ(run(files_.path().string()).text, "读取文件失败: Is a directory (os error 21)");
}

TEST_F(MarkerFileCommand, AKeyFileThatIsNoRegularFileHoldsNoKey) {
    const std::string path = files_.write("比赛.tessa", container(2, "12.5,进球"));
    std::filesystem::create_directories(config_.path() / "tessaline-studio");
    const std::string key_file = config_ / "tessaline-studio/marker.key";
    // A FIFO nobody writes to: opening it to read would wait for a writer.
    ASSERT_EQ(::mkfifo(key_file.c_str(), 0600), 0);
    auto answer = std::async(std::launch::async, [&] { return run(path).text; });
    if (answer.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // A writer that comes and goes lets the waiting open end, and the test with it.
        UniqueFd writer(::open(key_file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        writer.reset();
        ADD_FAILURE() << "the FIFO at the key file's path held the call up";
    }
    EXPECT_EQ(answer.get(), "打点文件密钥未配置");
}

// The command runner takes the key as the program does: out of its
// environment at start, then from its own copy for every container. Its
// environment as the system shows it no longer holds the key, not even to
// a command of its own that reads it.
TEST_F(MarkerFileCommand, TheRunnerTakesTheKeyFromItsEnvironment) {
    const std::string first = files_.write("一.tessa", container(2, "1.5,射门"));
    const std::string second = files_.write("二.tessa", container(3, "2.5,进球"));
    std::string calls;
    int id = 0;
    for (const std::string& path : {first, second}) {
        calls += nlohmann::json{{"id", ++id}, {"cmd", "decrypt_tessa_file"}, {"args", {{"filePath", path}}}}.dump();
        calls += "\n";
    }
    calls +=
        nlohmann::json{{"id", ++id}, {"cmd", "read_file_text"}, {"args", {{"filePath", "/proc/self/environ"}}}}.dump();
    calls += "\n";
    const std::string input = files_.write("calls.jsonl", calls);
    // Our own child processes never get the variable: the shell sets it.
    const ProcessOutput run = run_process("/bin/sh", {"-c", "TESSALINE_MARKER_KEY=\"$1\" exec \"$2\" < \"$3\"", "sh",
                                                      std::string(kTestKey), TESSALINE_INVOKE_PATH, input});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find(R"({"id":1,"ok":true,"value":"1.5,射门"})"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(R"({"id":2,"ok":true,"value":"2.5,进球"})"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(R"({"id":3,"ok":true,"value":")"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("PATH="), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(std::string(kTestKey)), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("TESSALINE_MARKER_KEY"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace tessaline
