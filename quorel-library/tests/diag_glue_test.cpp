/*
 * Checks the free functions that layout code calls for diagnostics: looking up context parts,
 * adding trace entries to failed results, merging warning sinks and rejecting leftover dictionary
 * keys. The trace test parses a small source, so its spans come from real syntax nodes and their
 * nesting is genuine. The other tests build their input by hand and compare message texts.
 */
#include "quorel/layout/diag_glue.hpp"

#include <gtest/gtest.h>

#include "call_support.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/syntax/syntax_kind.hpp"

namespace quorel {
namespace {

// Hints and trace stay empty, so a trace entry found later must come from the code under test.
Diagnostic diagnostic(NodeSpan span, std::string_view message,
                      Severity severity = Severity::error) {
    Diagnostic d;
    d.span = span;
    d.message = SharedString(message);
    d.severity = severity;
    return d;
}

TEST(ContextParts, MissingPartsGiveTheContextError) {
    Context none;
    auto styles = context_styles(none);
    ASSERT_FALSE(styles);
    // The size is asserted first because the lines below index the list: the message, then its
    // hints.
    ASSERT_EQ(styles.error().size(), 3u);
    EXPECT_EQ(styles.error()[0].view(), "can only be used when context is known");
    EXPECT_EQ(styles.error()[1].view(), "try wrapping this in a `context` expression");
    EXPECT_EQ(styles.error()[2].view(),
              "the `context` expression should wrap everything that depends on this function");
    EXPECT_FALSE(context_location(none));
    // Default-constructed parts are enough: what counts is that a part is present, not what it
    // holds.
    Context known{.location = Location{}, .styles = StyleChain{}};
    EXPECT_TRUE(context_styles(known));
    EXPECT_TRUE(context_location(known));
}

TEST(AddTrace, OnlyErrorsOutsideTheCallGetAnEntry) {
    testing::TestHost host;
    host.sources.emplace(1,
                         syntax::SourceFile(syntax::FileId{1}, SharedString("#grid(a, b) #f(x)")));
    std::vector<const syntax::SyntaxNode*> calls;
    // The lambda receives itself to recurse. It records a node before its children, so calls
    // follow source order: grid first, then f. The pointers refer into the tree owned by host.
    auto collect = [&](auto& self, const syntax::SyntaxNode& node) -> void {
        if (node.kind() == syntax::SyntaxKind::FuncCall) calls.push_back(&node);
        for (const auto& child : node.children()) self(self, child);
    };
    collect(collect, host.sources.at(1).root());
    ASSERT_EQ(calls.size(), 2u);
    const NodeSpan grid_call = calls[0]->span();
    const NodeSpan elsewhere = calls[1]->span();
    const NodeSpan inside = calls[0]->children().back().span();  // its arguments

    DiagnosticList errors;
    errors.push_back(diagnostic(inside, "in"));
    errors.push_back(diagnostic(elsewhere, "out"));
    // The list is copied into the failed result, so the detached case below starts from the same
    // entries without a trace.
    DiagResult<int> failed = std::unexpected(errors);
    TraceEntry entry{.kind = TraceKind::call, .name = SharedString("grid")};
    // The first error lies within the arguments of grid and gets no entry, since its own span
    // already points into the call. The second lies in f(x) and gets one.
    auto traced = add_trace(std::move(failed), host, entry, grid_call);
    ASSERT_FALSE(traced);
    EXPECT_TRUE(traced.error()[0].trace.empty());
    ASSERT_EQ(traced.error()[1].trace.size(), 1u);
    EXPECT_EQ(traced.error()[1].trace[0].second, grid_call);
    EXPECT_EQ(traced.error()[1].trace[0].first.name->view(), "grid");

    // A detached call span has no place to point to, so even the outside error stays without an
    // entry.
    DiagResult<int> detached = std::unexpected(errors);
    auto unchanged = add_trace(std::move(detached), host, entry, NodeSpan::detached());
    EXPECT_TRUE(unchanged.error()[1].trace.empty());
}

TEST(SinkAndKeys, DriverOperations) {
    DiagnosticSink target, other;
    Diagnostic warning = diagnostic(NodeSpan::detached(), "w", Severity::warning);
    target.warn(warning);
    other.warn(warning);
    other.warn(diagnostic(NodeSpan::detached(), "v", Severity::warning));
    // Both sinks hold "w" at the same detached span. Merging drops the repeat, so three warnings
    // become two.
    sink_absorb(target, std::move(other));
    DiagnosticList warnings = sink_into_warnings(std::move(target));
    ASSERT_EQ(warnings.size(), 2u);

    Dictionary dict = dictionary_new();
    // Without a list of valid keys, an empty dictionary passes.
    EXPECT_TRUE(dict_reject_unexpected_keys(dict));
    dictionary_insert(dict, SharedString("foo"), Value(NoneValue{}));
    const std::string_view valid[] = {"left", "right"};
    auto rejected = dict_reject_unexpected_keys(dict, valid);
    ASSERT_FALSE(rejected);
    EXPECT_EQ(rejected.error().view(),
              "unexpected key \"foo\", valid keys are \"left\" and \"right\"");
}

}  // namespace
}  // namespace quorel
