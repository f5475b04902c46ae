#pragma once
// The encrypted marker container ("TSSA", version 1 to 3, IV, HMAC tag for
// versions 2 and 3, AES-256-CBC ciphertext). A file without the magic is
// read as plain UTF-8 text.
#include <span>
#include <string>
#include <string_view>

#include "commands/markers/marker_key.h"

namespace tessaline {

// The command: the file's text, decoded, with the user's key. Throws
// CommandError with the user-facing text.
std::string decrypt_tessa_file(const std::string& file_path);

// Decodes a marker file's bytes. The key is asked for only when the bytes
// are a container that needs it. Throws CommandError.
std::string decrypt_marker_bytes(std::string_view bytes, const MarkerKeySource& key_source);

// AES-256-CBC with PKCS#7 padding removed; every failure, a length that is
// not whole blocks included, is "AES 解密失败: Unpad Error".
std::string decrypt_aes_cbc(std::string_view ciphertext, std::span<const unsigned char, 16> iv, const MarkerKey& key);

}  // namespace tessaline
