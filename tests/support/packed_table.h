#pragma once
// An AssetTable over packed assets held in memory, as the generated source
// holds them in the program.
#include <string>
#include <vector>

#include "assetgen/asset_packer.h"
#include "base/asset_table.h"

namespace tessaline::testing {

class PackedTable {
public:
    explicit PackedTable(const std::vector<SourceAsset>& files) : packed_(pack_assets(files)) { rebuild(); }

    AssetTable table() const {
        return {{packed_.seed, packed_.displacements, entries_}, hashes_, {packed_.seed, {}, {}}};
    }
    PackedAssets& packed() { return packed_; }
    // Call after changing packed() to refresh the views.
    void rebuild() {
        entries_.clear();
        hashes_.clear();
        for (const auto& entry : packed_.entries) entries_.push_back({entry.key, entry.stored});
        for (const auto& hash : packed_.script_hashes) hashes_.push_back({CspHash::Kind::script, hash});
    }

private:
    PackedAssets packed_;
    std::vector<AssetEntry> entries_;
    std::vector<CspHash> hashes_;
};

inline std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace tessaline::testing
