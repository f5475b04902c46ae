#pragma once
// The page's files as built into the program. The definition is generated at
// build time from the built page and linked into the program only.
#include "base/asset_table.h"

namespace tessaline {

// Views of constant data: no allocation, no file access, no decompression.
AssetTable embedded_asset_table();

}  // namespace tessaline
