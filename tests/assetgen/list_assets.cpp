// Prints the asset table it is linked with as one JSON object: each key with
// its decompressed content.
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "base/embedded_assets.h"

int main() {
    const tessaline::AssetTable table = tessaline::embedded_asset_table();
    nlohmann::json listing = nlohmann::json::object();
    for (const tessaline::AssetEntry& entry : table.iter()) {
        const auto bytes = table.get(entry.key);
        listing[std::string(entry.key)] = bytes ? std::string(bytes->begin(), bytes->end()) : "<missing>";
    }
    std::cout << listing.dump() << "\n";
}
