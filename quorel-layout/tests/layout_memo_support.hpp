#pragma once
// Passes, documents and counts for the layout memo tests: the inputs of one
// layout pass, documents of unbreakable blocks, and what laying one out
// reports. The bodies are in layout_memo_support.cpp.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "quorel/diag/route.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/layout/laid_out_document.hpp"
#include "quorel/query/tracked_index.hpp"

namespace quorel::layout::test {

// The inputs of one layout pass over `host`, with the given previous pass.
struct Pass {
    DiagnosticSink sink;
    TraceTarget trace;
    NestingRoute route{nullptr, std::nullopt, 0};
    TrackedIntrospector introspector;
    PassContext engine;

    explicit Pass(const CompileHost& host, const Introspector& previous = empty())
        : introspector(previous),
          engine{&process_routines(), &host, &introspector, &trace, &sink, &route} {}

    static const Introspector& empty();
};

StyleChain library_styles(const CompileHost& host);

// How often each memoised layout routine ran its body.
struct Runs {
    uint64_t document, page_run, fragment, single_block;
    static Runs now();
    Runs since(const Runs& before) const;
    friend bool operator==(const Runs&, const Runs&) = default;
};
std::ostream& operator<<(std::ostream& os, const Runs& r);

Content unbreakable_block(double height);

// Runs of blocks with page breaks between them; `salt` keeps the blocks of
// one test apart from every other test's.
std::vector<std::vector<Content>> run_blocks(double salt, int runs, int per_run);
Content document_of(const std::vector<std::vector<Content>>& runs);
// The same with one break node between every two runs, as evaluation hands
// on the unchanged nodes.
Content document_of(const std::vector<std::vector<Content>>& runs, const Content& pagebreak);

// The heights of the innermost groups (the blocks), page by page.
std::vector<double> page_heights(const LaidOutDocument& document);

// A pass laid out from source text with the real library.
struct SourcePass {
    eval::StandInHost host;
    DiagnosticSink eval_sink;
    Content content;

    explicit SourcePass(std::string source);
    DiagResult<LaidOutDocument> lay_out(Pass& pass);
};

std::vector<std::string> messages(const DiagnosticList& list);

// What a document lays out to and reports, laid out afresh.
struct Outcome {
    std::vector<Hash128> pages;
    std::vector<std::string> errors, warnings;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};
void PrintTo(const Outcome& o, std::ostream* os);

// The outcome of laying the source out with the caches as they are, and
// with the caches emptied first.
Outcome outcome_of(const std::string& source);
Outcome fresh_outcome(const std::string& source);

}  // namespace quorel::layout::test
