#pragma once
// The check that ends a compilation's passes: whether every question a pass
// asked of the index before it answers the same on the index its own pages
// gave.
#include <span>

#include "quorel/query/tracked_index.hpp"

namespace quorel {

// Whether each of `questions`, asked of `asked` and recorded with the answers
// `asked` gave, answers the same on `built`. Where the two indexes begin with
// the same elements (the same, or equal, at the same places on their pages),
// a question that reads no element after the one it names (an element's page
// or position, a count of elements up to it) answers on `built` as it did on
// `asked`, and is not asked again; every other question is. Stops at the
// first different answer.
bool questions_hold(const Introspector& asked, const Introspector& built,
                    std::span<const RecordedCall<IntrospectorCall>> questions);

}  // namespace quorel
