#pragma once
// A label value: an interned name, held inline in the value.
#include "quorel/utils/interned_name.hpp"

namespace quorel {

struct Label {
    InternedName name;
};

}  // namespace quorel
