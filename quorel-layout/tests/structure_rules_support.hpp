#pragma once
// Documents compiled to the end for the paged rule tests, with a pass
// context over their final index, and the repr of what a rule shows. The
// bodies are in structure_rules_support.cpp.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "quorel/diag/sink.hpp"
#include "quorel/driver/compile.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/styles.hpp"
#include "quorel/layout/laid_out_document.hpp"
#include "quorel/query/tracked_index.hpp"
#include "shaping_support.hpp"

namespace quorel::layout::test {

// The repr on one line.
std::string one_line(std::string text);
std::string repr_of(const Content& content);

// A document compiled until stable, with a pass context over its index.
struct Compiled {
    FontedHost host;
    WithWarnings<LaidOutDocument> result;
    std::optional<TrackedIntrospector> tracked;
    DiagnosticSink sink;
    TraceTarget trace;
    PassContext engine;
    const Styles paged;
    const StyleChain root{host.library().styles().entries.data(),
                          host.library().styles().entries.size(), nullptr};

    explicit Compiled(std::string source);
    // The library's own styles and the paged target's, the outermost of
    // every document.
    StyleChain base() const { return root.chain(paged); }
    // The located elements of the kind, in document order.
    std::vector<Content> all(const ElementRecord& kind) const;
    Content first(const ElementRecord& kind) const;
    DiagResult<Content> show(const Content& element, StyleChain styles = {});
    std::string shown_repr(const Content& element, StyleChain styles = {});
};

// The style list of set rules, evaluated on their own.
Styles set_rules(const std::string& source);

const Content& pieces_at(const Content& sequence, std::size_t i);

}  // namespace quorel::layout::test
