#pragma once
// What a plugin value shares: the module's bytes and the key of its state,
// which changes with every state transition.
#include "quorel/foundations/bytes.hpp"
#include "quorel/utils/hash128.hpp"

namespace quorel {

struct PluginModule {
    Bytes bytes;
    Hash128 key{};
};

}  // namespace quorel
