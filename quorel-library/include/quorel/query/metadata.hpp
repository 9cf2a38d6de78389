#pragma once
// `metadata`: exposes a value to queries without showing anything; and the
// show rule of the elements that only carry data.
#include <tuple>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

// The metadata's value: compared with `values_equal` (1 and 1.0 are equal)
// but hashed by variant (so their hashes differ).
struct MetadataValue {
    Value value;
};

struct MetadataElem {
    static constexpr ElementInfo info{
        "metadata", "Metadata",
        "Exposes a value to the query system without producing visible content.\n\n"
        "This element can be retrieved with the `query` function and from the\n"
        "context with the `location` of an element. Its main use is to make a\n"
        "value available to queries, typically by attaching a label to it; the\n"
        "`value` field of the queried element then gives the value back.",
        "MetadataElem"};
    MetadataValue value;
    static constexpr auto fields() {
        return std::tuple{
            field<&MetadataElem::value>("value", "The value to embed into the document.",
                                        field_flag::positional | field_flag::required)};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// The native show rule of metadata, state-update and counter-update: one
// shared empty content.
DiagResult<Content> show_nothing(const Content& content, PassContext& engine,
                                 const StyleChain& styles);

}  // namespace quorel
