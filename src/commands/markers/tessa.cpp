/*
 * Decodes marker files. decrypt_tessa_file reads the bytes and hands them to decrypt_marker_bytes.
 * That function treats bytes without the "TSSA" magic as plain UTF-8 text. Otherwise it reads the
 * version byte, locates the IV, the tag and the ciphertext, and asks the key source for a key. For
 * versions 2 and 3 it checks the HMAC tag, then decrypts AES-256-CBC and requires the result to be
 * UTF-8. Any failure is a CommandError with user-facing text.
 */
#include "commands/markers/tessa.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <memory>

#include "base/command_error.h"
#include "base/path_arguments.h"
#include "base/utf8.h"
#include "commands/files/file_system.h"

namespace tessaline {

namespace {

// Layout: 4 magic bytes, a version byte at offset 4, and a 16-byte IV from offset 5. Versions 2
// and 3 add a 32-byte tag at 21, so ciphertext starts at 21 (v1) or 53.
constexpr std::string_view kMagic = "TSSA";
constexpr std::size_t kBlock = 16;
constexpr std::size_t kIvOffset = 5;
constexpr std::size_t kTagOffset = kIvOffset + kBlock;  // 21
constexpr std::size_t kTagSize = 32;
constexpr std::size_t kV1Body = kTagOffset;             // 21
constexpr std::size_t kV2Body = kTagOffset + kTagSize;  // 53

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// Every decryption failure throws this same text, so a bad key and bad padding cannot be told
// apart.
[[noreturn]] void unpad_error() { throw CommandError(step_failed("AES 解密失败", "Unpad Error")); }

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

std::string checked_text(std::string_view bytes) {
    if (auto cause = utf8_error_cause(bytes)) throw CommandError(step_failed("UTF-8 解码失败", *cause));
    return std::string(bytes);
}

// An empty source function counts the same as a source that finds no key.
MarkerKey require_key(const MarkerKeySource& key_source) {
    std::optional<MarkerKey> key = key_source ? key_source() : std::nullopt;
    if (!key) throw CommandError("打点文件密钥未配置");
    return *key;
}

// The HMAC-SHA256 covers only the ciphertext, not the magic, version or IV, and is compared with
// the 32 stored tag bytes.
void check_tag(std::string_view ciphertext, std::string_view tag, const MarkerKey& key) {
    std::array<unsigned char, kTagSize> computed{};
    std::size_t length = 0;
    const unsigned char* mac =
        EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.data(), MarkerKey::kSize, bytes_of(ciphertext),
                  ciphertext.size(), computed.data(), computed.size(), &length);
    // Constant time: how many leading bytes match must not leak.
    if (mac == nullptr || length != kTagSize || CRYPTO_memcmp(computed.data(), tag.data(), kTagSize) != 0) {
        throw CommandError("文件完整性校验失败（HMAC 不匹配），文件可能已损坏或被篡改");
    }
}

}  // namespace

std::string decrypt_aes_cbc(std::string_view ciphertext, std::span<const unsigned char, 16> iv, const MarkerKey& key) {
    // An empty input or a length that is not whole blocks is refused here, which also guarantees
    // that plain.back() exists below.
    if (ciphertext.empty() || ciphertext.size() % kBlock != 0) unpad_error();
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
    if (!context) unpad_error();
    std::string plain(ciphertext.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    // OpenSSL's own unpadding is off: the padding is checked below so that
    // every failure reads the same.
    if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data()) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1) {
        unpad_error();
    }
    // In whole-block chunks: OpenSSL takes lengths as int.
    constexpr std::size_t kChunk = std::size_t{1} << 24;
    std::size_t done = 0;
    // Chunks are 16 MiB, a multiple of 16, so with padding off each chunk should come out whole; a
    // short write ends the loop, and the total check after the final call turns it into the unpad
    // error.
    while (done < ciphertext.size()) {
        const std::size_t chunk = std::min(kChunk, ciphertext.size() - done);
        int written = 0;
        if (EVP_DecryptUpdate(context.get(), out + done, &written, bytes_of(ciphertext) + done,
                              static_cast<int>(chunk)) != 1) {
            unpad_error();
        }
        done += static_cast<std::size_t>(written);
        if (static_cast<std::size_t>(written) != chunk) break;
    }
    int final_written = 0;
    if (EVP_DecryptFinal_ex(context.get(), out + done, &final_written) != 1 ||
        done + static_cast<std::size_t>(final_written) != ciphertext.size()) {
        unpad_error();
    }
    // PKCS#7: the last byte gives the pad length, 1 to 16, and each pad byte must equal it; a
    // plain text ending in 03 03 03 loses three bytes.
    const auto pad = static_cast<unsigned char>(plain.back());
    if (pad < 1 || pad > kBlock) unpad_error();
    for (std::size_t i = plain.size() - pad; i < plain.size(); ++i) {
        if (static_cast<unsigned char>(plain[i]) != pad) unpad_error();
    }
    plain.resize(plain.size() - pad);
    return plain;
}

std::string decrypt_marker_bytes(std::string_view bytes, const MarkerKeySource& key_source) {
    const std::size_t n = bytes.size();
    if (n == 0) throw CommandError("文件为空（0 字节）");
    // Bytes without the magic, including anything shorter than 4 bytes such as "TSS", are returned
    // as text, and no key is asked for.
    if (n < kMagic.size() || !bytes.starts_with(kMagic)) return checked_text(bytes);
    if (n == kMagic.size()) throw CommandError("文件头不完整");

    const auto version = static_cast<unsigned char>(bytes[kMagic.size()]);
    std::string_view ciphertext;
    if (version == 1) {
        // At least one ciphertext byte must follow the header, so v1 needs 22 bytes and v2/v3 need
        // 54; lengths that are not whole blocks are left to decrypt_aes_cbc.
        if (n < kV1Body + 1) throw CommandError("v1 文件数据不完整");
        ciphertext = bytes.substr(kV1Body);
    } else if (version == 2 || version == 3) {
        if (n < kV2Body + 1) throw CommandError("v2/v3 文件数据不完整");
        ciphertext = bytes.substr(kV2Body);
    } else {
        throw CommandError("不支持的版本: " + std::to_string(version) + "（当前支持 v1/v2/v3）");
    }

    // The key is requested only after the header has passed, so a malformed header never reads the
    // key.
    const MarkerKey key = require_key(key_source);
    // The tag is checked before decryption, so altered ciphertext is never decrypted; v1 carries
    // no tag.
    if (version != 1) check_tag(ciphertext, bytes.substr(kTagOffset, kTagSize), key);
    std::array<unsigned char, kBlock> iv{};
    std::copy_n(bytes_of(bytes) + kIvOffset, kBlock, iv.begin());
    return checked_text(decrypt_aes_cbc(ciphertext, iv, key));
}

std::string decrypt_tessa_file(const std::string& file_path) {
    // Checking existence first gives a missing file its own message; read errors are wrapped with
    // the file system's cause.
    if (!path_exists(file_path)) throw CommandError(step_failed("文件不存在", path_for_display(file_path)));
    std::string bytes;
    try {
        bytes = read_file_bytes(file_path);
    } catch (const FileSystemError& cause) {
        throw CommandError(step_failed("读取文件失败", cause.what()));
    }
    // load_marker_key is passed uncalled, so the environment or key file is consulted only for a
    // container.
    return decrypt_marker_bytes(bytes, load_marker_key);
}

}  // namespace tessaline
