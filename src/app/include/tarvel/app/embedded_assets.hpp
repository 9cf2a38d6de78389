#pragma once
// The front end compiled into the program; made at build time by the asset
// embedder from the front end's build output.

#include "tarvel/shell/asset_store.hpp"

namespace tarvel {

shell::AssetStore embedded_assets();

}  // namespace tarvel
