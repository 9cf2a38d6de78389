#pragma once
// A dictionary value: string keys to values in the order the keys first
// arrived, with a hash index from key to position. The operations live in
// dict.hpp; an empty handle is the empty dictionary.
#include <cstdint>
#include <string>
#include <unordered_map>

#include "quorel/utils/rc.hpp"
#include "quorel/utils/shared_string.hpp"
#include "quorel/utils/shared_vector.hpp"

namespace quorel {

class Value;

struct DictionaryMap {
    SharedVector<SharedString> keys;
    SharedVector<Value> values;  // parallel to `keys`
    std::unordered_map<std::string, uint64_t> index;
};
struct Dictionary {
    Rc<DictionaryMap> map;
};

}  // namespace quorel
