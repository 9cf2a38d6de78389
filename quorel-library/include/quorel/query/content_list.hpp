#pragma once
// A query's answer: shared, never copied element by element.
#include "quorel/foundations/content.hpp"
#include "quorel/utils/shared_vector.hpp"

namespace quorel {

using ContentList = SharedVector<Content>;

}  // namespace quorel
