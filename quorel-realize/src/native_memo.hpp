#pragma once
// Native show rules and synthesis of located elements, memoised across layout passes and
// compilations (see native_memo.cpp).
#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/native_rules.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"

namespace quorel {
class Hasher128;
}

namespace quorel::realize {

// Keys a chain by the values of its links, as memoised calls do.
void hash_style_chain(Hasher128& hasher, const StyleChain& styles);

// Whether the kind's rule and synthesis ask the pass (counters, queries,
// pages, the document's functions) and are worth reusing: the other kinds'
// rules only wrap the element, which costs less than a lookup.
bool shows_from_the_pass(const ElementRecord& record);

// What `apply_native_rule` gives, reused where the same rule met an equal
// element (its location included) under equal styles before and every
// question it asked (of the previous pass's introspector, the host, the
// traced span, the route) answers alike.
DiagResult<Content> apply_native_rule_memoized(const NativeRule& rule, const Content& element,
                                               PassContext& engine, const StyleChain& styles);

// The synthesis of a located element, reused alike: `element` becomes the
// synthesized element.
DiagResult<void> synthesize_memoized(const SynthesizeCapability& synthesis, Content& element,
                                     PassContext& engine, const StyleChain& styles);

}  // namespace quorel::realize
