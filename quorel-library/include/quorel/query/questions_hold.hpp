#pragma once
// The check that ends a compilation's passes: whether every question a pass
// asked of the index before it answers the same on the index its own pages
// gave.
#include <span>

#include "quorel/query/tracked_index.hpp"

namespace quorel {

// Whether each of `questions`, asked of `asked` and recorded with the answers
// `asked` gave, answers the same on `built`. A count of one kind's elements
// up to an element that has as many of the kind up to it in both indexes,
// each alike (the same element, or one that digests alike), answers on
// `built` as it did on `asked` and is not asked again; every other question
// is. Stops at the first different answer.
bool questions_hold(const Introspector& asked, const Introspector& built,
                    std::span<const RecordedCall<IntrospectorCall>> questions);

}  // namespace quorel
