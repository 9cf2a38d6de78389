/*
 * Builds the documents, passes and counters that the layout memo tests share, and reduces layout
 * results to values that can be compared. Source text goes through a SourcePass, which evaluates
 * it once on construction and can then be laid out through a Pass; outcome_of turns the result
 * into page hashes and messages. Documents can also be assembled directly from blocks of known
 * height, which page_heights reads back from the laid out frames.
 */
#include "layout_memo_support.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "flow_support.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/memo.hpp"
#include "quorel/layout/pagebreak.hpp"
#include "quorel/utils/memo.hpp"

namespace quorel::layout::test {

const Introspector& Pass::empty() {
    static const Introspector none;
    return none;
}

// The chain is a single link made from a pointer to the library's own entries, with no outer link,
// so the host's library has to stay alive while the chain is in use.
StyleChain library_styles(const CompileHost& host) {
    const Styles& styles = host.library().styles();
    return StyleChain{styles.entries.data(), styles.entries.size(), nullptr};
}

Runs Runs::now() {
    return {layout_body_runs(LayoutRoutine::document), layout_body_runs(LayoutRoutine::page_run),
            layout_body_runs(LayoutRoutine::fragment),
            layout_body_runs(LayoutRoutine::single_block)};
}
// The counts are unsigned, so `before` must be the earlier snapshot; swapped operands would wrap
// to huge numbers.
Runs Runs::since(const Runs& before) const {
    return {document - before.document, page_run - before.page_run, fragment - before.fragment,
            single_block - before.single_block};
}
std::ostream& operator<<(std::ostream& os, const Runs& r) {
    return os << "{document " << r.document << ", page run " << r.page_run << ", fragment "
              << r.fragment << ", single block " << r.single_block << "}";
}

Content unbreakable_block(double height) {
    BlockElem b;
    b.width = Smart<Relative>::of(Relative::from_length(Length::pt(20)));
    b.height = SizeSpec::rel(Relative::from_length(Length::pt(height)));
    b.breakable = false;
    b.fill = std::optional<Paint>(Paint(kBlue));
    return make_content(std::move(b));
}

std::vector<std::vector<Content>> run_blocks(double salt, int runs, int per_run) {
    std::vector<std::vector<Content>> out(runs);
    for (int r = 0; r < runs; ++r)
        for (int i = 0; i < per_run; ++i)
            out[r].push_back(unbreakable_block(1 + r * per_run + i + salt));
    return out;
}

namespace {
// A fresh break node between each two runs where `pagebreak` is null.
Content runs_with_breaks(const std::vector<std::vector<Content>>& runs, const Content* pagebreak) {
    SharedVector<Content> children;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        // Breaks go only between runs, so a single run gets none, while an empty run still keeps
        // the breaks around it.
        if (r > 0) children.push_back(pagebreak ? *pagebreak : make_content(PagebreakElem{}));
        for (const Content& block : runs[r]) children.push_back(block);
    }
    return make_content(SequenceElem{std::move(children)});
}
}  // namespace

Content document_of(const std::vector<std::vector<Content>>& runs) {
    return runs_with_breaks(runs, nullptr);
}

Content document_of(const std::vector<std::vector<Content>>& runs, const Content& pagebreak) {
    return runs_with_breaks(runs, &pagebreak);
}

namespace {
void leaf_heights(const Frame& frame, std::vector<double>& out) {
    bool any = false;
    for (const FrameItem& item : frame.items())
        if (const GroupEntry* g = item.second.group()) {
            any = true;
            leaf_heights(g->frame, out);
        }
    // A frame without child groups is a leaf, whatever other items it holds. Rounding to
    // hundredths of a point lets tests compare heights exactly.
    if (!any) out.push_back(std::round(frame.height().to_pt() * 100) / 100);
}
}  // namespace

std::vector<double> page_heights(const LaidOutDocument& document) {
    std::vector<double> out;
    for (const DocumentPage& page : document.pages)
        for (const FrameItem& item : page.frame.items())
            if (const GroupEntry* g = item.second.group()) leaf_heights(g->frame, out);
    return out;
}

SourcePass::SourcePass(std::string source)
    : host(std::move(source), "main.qrl", default_library()) {
    TraceTarget trace;
    NestingRoute route(nullptr, std::nullopt, 0);
    // Evaluation reports to eval_sink, apart from the sink of the layout pass, so its warnings
    // don't appear in an Outcome. If it fails, the test is marked failed and `content` stays
    // default constructed.
    auto module = eval::eval_source(process_routines(), host, trace, eval_sink, route, host.main());
    EXPECT_TRUE(module.has_value());
    if (module) content = module->content();
}
DiagResult<LaidOutDocument> SourcePass::lay_out(Pass& pass) {
    return layout_document_memoized(pass.engine, content, library_styles(host));
}

std::vector<std::string> messages(const DiagnosticList& list) {
    std::vector<std::string> out;
    for (const Diagnostic& d : list) out.push_back(d.message.str());
    return out;
}

// Only the number of pages is printed, so outcomes that differ just in a page hash look the same
// in a failure message.
void PrintTo(const Outcome& o, std::ostream* os) {
    *os << o.pages.size() << " pages, errors";
    for (const std::string& e : o.errors) *os << " [" << e << "]";
    *os << ", warnings";
    for (const std::string& w : o.warnings) *os << " [" << w << "]";
}

Outcome outcome_of(const std::string& source) {
    SourcePass text(source);
    // The pass keeps a pointer to the host inside `text`, so `text` must be declared first and
    // outlive it.
    Pass pass(text.host);
    auto laid = text.lay_out(pass);
    Outcome out;
    if (laid) {
        for (const DocumentPage& page : laid->pages)
            out.pages.push_back(frame_items_hash(page.frame));
    } else {
        out.errors = messages(laid.error());
    }
    // Warnings are gathered whether or not layout succeeded; on failure `pages` stays empty.
    out.warnings = messages(pass.sink.warnings());
    return out;
}
Outcome fresh_outcome(const std::string& source) {
    // Eviction comes before outcome_of because that evaluates the source as well as laying it out.
    evict_memo_caches(0);
    evict_memo_caches(0);
    return outcome_of(source);
}

}  // namespace quorel::layout::test
