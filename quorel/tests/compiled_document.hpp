/*
 * Compiles a source string on construction, then ties a pass context to the host, the sink and a
 * tracked view of the resulting introspector. Tests can query the result for elements or hand the
 * context to code that needs one.
 */
#pragma once
// A finished compilation and a pass context over its last introspection, as
// a show rule of the next pass would see it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "quorel/diag/sink.hpp"
#include "quorel/driver/layout_document.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/query/tracked_index.hpp"

namespace quorel::source_test {

struct Compiled {
    explicit Compiled(const std::string& source)
        : host(source, "main.qrl", default_library()), result(compile(host)) {
        EXPECT_TRUE(result.output.has_value()) << result.output.error().front().message.str();
        if (result.output) tracked.emplace(result.output->introspector);
        // Stays null when the compilation failed.
        engine.introspector = tracked ? &*tracked : nullptr;
    }
    std::vector<Content> all(const ElementRecord& record) const {
        if (!result.output) return {};
        ContentList found = result.output->introspector.query(Selector::elem(record));
        return std::vector<Content>(found.begin(), found.end());
    }
    // Must be declared before the result, which is initialised by compiling this host.
    eval::StandInHost host;
    WithWarnings<LaidOutDocument> result;
    std::optional<TrackedIntrospector> tracked;
    DiagnosticSink sink;
    // Keeps the addresses of members, so a copied or moved object would still point into the old
    // one.
    PassContext engine{.routines = &process_routines(), .host = &host, .sink = &sink};
};

}  // namespace quorel::source_test
