#pragma once
// The check that ends a compilation's passes: whether every question a pass
// asked of the index before it answers the same on the index its own pages
// gave.
#include <span>

#include "quorel/query/tracked_index.hpp"

namespace quorel {

// Whether each of `questions`, asked of `asked` and recorded with the answers
// `asked` gave, answers the same on `built`. Some answer on `built` as they
// did on `asked` and are not asked again: a count of elements selected by
// kind (one kind, or alternatives of kinds) up to an element that has as many
// of each kind up to it in both indexes, each alike (digesting as its
// counterpart does); a list of one kind's elements (alone or beside kinds
// neither index holds) where the kind's elements are as many in both, all
// alike. The digests of pages and of their numberings are worked out once
// a page. Every other question is asked again. Stops at the first different
// answer.
bool questions_hold(const Introspector& asked, const Introspector& built,
                    std::span<const RecordedCall<IntrospectorCall>> questions);

}  // namespace quorel
