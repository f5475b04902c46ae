/*
 * Looks up embedded page files and CSP hashes through perfect-hash maps, and decompresses an
 * asset's brotli bytes on every request. find works out the one slot a key could occupy from the
 * seed and displacements, then compares the stored key byte for byte. get chains find with
 * brotli_decompress. csp_hashes appends a page's own hashes to the shared script hashes.
 */
#include "base/asset_table.h"

#include <brotli/decode.h>

#include <memory>

#include "base/perfect_hash.h"

namespace tessaline {

namespace {

// These overloads let the single find template read the key of either entry type.
std::string_view key_of(const AssetEntry& entry) { return entry.key; }
std::string_view key_of(const PageHashes& entry) { return entry.page; }

}  // namespace

template <class Entry>
const Entry* PerfectHashMap<Entry>::find(std::string_view key) const {
    auto slot = perfect_hash_slot(key, seed, displacements, entries.size());
    // No slot from perfect_hash_slot means no entry can hold the key.
    if (!slot) return nullptr;
    const Entry& entry = entries[*slot];
    // A perfect hash sends unknown keys to some slot too, so the stored key must still match.
    return key_of(entry) == key ? &entry : nullptr;
}

// find is defined only here, so these explicit instantiations are the only entry types it can be
// used with.
template struct PerfectHashMap<AssetEntry>;
template struct PerfectHashMap<PageHashes>;

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stored) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder) return std::nullopt;
    // Starts at the stored size and grows as needed; nothing is cached.
    std::vector<std::uint8_t> out(std::max<std::size_t>(stored.size(), 64));
    std::size_t produced = 0;
    const std::uint8_t* next_in = stored.data();
    std::size_t available_in = stored.size();
    for (;;) {
        // The buffer doubles when full. For example, a 100-byte stream starts with 100 bytes of
        // room, then 200, then 400, until the decoder stops asking for more output.
        if (produced == out.size()) out.resize(out.size() * 2);
        std::uint8_t* next_out = out.data() + produced;
        std::size_t available_out = out.size() - produced;
        const BrotliDecoderResult result =
            BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        // The bytes written so far are whatever the decoder did not leave unused.
        produced = out.size() - available_out;
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                if (available_in != 0) return std::nullopt;  // trailing bytes: not one stream
                out.resize(produced);
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                continue;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated
            case BROTLI_DECODER_RESULT_ERROR:
                return std::nullopt;
        }
    }
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
    const AssetEntry* entry = assets.find(key);
    if (entry == nullptr) return std::nullopt;
    return brotli_decompress(entry->stored);
}

std::vector<CspHash> AssetTable::csp_hashes(std::string_view page) const {
    // The script hashes come first. A page with no entry of its own gets only these.
    std::vector<CspHash> hashes(script_hashes.begin(), script_hashes.end());
    if (const PageHashes* own = page_hashes.find(page)) {
        hashes.insert(hashes.end(), own->hashes.begin(), own->hashes.end());
    }
    return hashes;
}

}  // namespace tessaline
