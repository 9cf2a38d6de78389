/*
 * Checks how failures turn into diagnostics and travel: plain and hinted messages get a span, QTRY
 * hands errors on, a sink gathers warnings, delayed errors and traced values, and file errors
 * become text. The second half covers NestingRoute, a chain of stack-like segments whose lengths
 * and measurement counts add up towards the outermost one. Questions asked through a tracked
 * handle land in a log with their answers, and another route can be checked against that record.
 */
#include <gtest/gtest.h>

#include <memory>

#include <cerrno>
#include <string>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/diag/file_error.hpp"
#include "quorel/diag/route.hpp"
#include "quorel/diag/sink.hpp"

namespace quorel {
namespace {

using syntax::FileId;

// The strings are copied, so the result stays valid when the list belongs to a temporary, and
// gtest can compare and print it.
std::vector<std::string> texts(const SharedVector<SharedString>& list) {
    std::vector<std::string> out;
    for (const auto& text : list) out.emplace_back(text.view());
    return out;
}

const NodeSpan span_a = NodeSpan::from_range(FileId{1}, 0, 4);
const NodeSpan span_b = NodeSpan::from_range(FileId{1}, 5, 9);
const std::vector<std::string> root_hints = {
    "cannot read file outside of project root",
    "you can adjust the project root with the --root argument"};

// The hints depend on the text "(access denied)", parentheses included, at whatever position it
// stands. The same words without parentheses get none.
TEST(Diagnostic, AccessDeniedGetsTheTwoProjectRootHints) {
    struct Case {
        const char* message;
        bool hinted;
    } cases[] = {
        {"failed to load file (access denied)", true},
        {"access denied", false},
        {"(access denied)", true},  // exactly the 15 bytes
        {"(access denied) at the start", true},
        {"(access denie)", false},
    };
    for (const auto& c : cases) {
        // The error list is stored by value, because the result it comes from is gone at the end
        // of this statement.
        auto error = error_at_span(span_a, c.message).error();
        ASSERT_EQ(error.size(), 1u);
        const auto& diagnostic = error[0];
        EXPECT_EQ(diagnostic.message, c.message);
        EXPECT_EQ(diagnostic.span, span_a);
        EXPECT_EQ(diagnostic.severity, Severity::error);
        EXPECT_TRUE(diagnostic.trace.empty());
        EXPECT_EQ(texts(diagnostic.hints), c.hinted ? root_hints : std::vector<std::string>{})
            << c.message;
    }
    // Lifting a failed result to a span adds the same hints; a successful one passes its value
    // through.
    MessageResult<int> failed = std::unexpected(SharedString("x (access denied)"));
    EXPECT_EQ(texts(result_at_span(failed, span_b).error()[0].hints), root_hints);
    EXPECT_EQ(result_at_span(MessageResult<int>(4), span_b).value(), 4);
}

TEST(Diagnostic, HintedMessagesKeepTheirHintsInOrder) {
    // The first string is the message and the rest are hints. The project root hints are not added
    // here even though the message contains the trigger text, so a hinted message keeps exactly
    // its own.
    HintedMessage message{"failed (access denied)", "first", "second"};
    auto error = hinted_error_at_span(span_b, message).error();
    ASSERT_EQ(error.size(), 1u);
    EXPECT_EQ(error[0].message, "failed (access denied)");
    EXPECT_EQ(texts(error[0].hints), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(error[0].span, span_b);

    auto plain = hinted_message_from_text("just this");
    EXPECT_EQ(texts(plain), std::vector<std::string>{"just this"});
    EXPECT_TRUE(hinted_error_at_span(span_a, plain).error()[0].hints.empty());

    SharedVector<SharedString> target{"a"};
    SharedVector<SharedString> source{"b", SharedString(std::string(40, 'c'))};
    // With keep alive, source does not own its storage alone, so moving it into the call must not
    // empty what keep still sees.
    SharedVector<SharedString> keep = source;
    extend_string_list(target, std::move(source));
    EXPECT_EQ(texts(target), (std::vector<std::string>{"a", "b", std::string(40, 'c')}));
    EXPECT_EQ(texts(keep).size(), 2u);  // a shared source is copied, not changed
}

// Used as an expression, QTRY yields the value; on an error it returns from the enclosing function
// before the multiplication.
DiagResult<int> twice(DiagResult<int> in) {
    return QTRY(std::move(in)) * 2;
}
DiagResult<void> check(bool ok) {
    if (!ok) return error_at_span(span_a, "no");
    return {};
}
// The error of a void result leaves through a function that returns int: the value types may
// differ as long as the error type is the same.
DiagResult<int> after_check(bool ok) {
    QTRY(check(ok));
    return 1;
}

TEST(Diagnostic, QtryPassesValuesAndReturnsErrors) {
    EXPECT_EQ(twice(21).value(), 42);
    EXPECT_EQ(twice(error_at_span(span_a, "bad")).error()[0].message, "bad");
    EXPECT_EQ(after_check(true).value(), 1);
    EXPECT_EQ(after_check(false).error()[0].message, "no");
}

// The fields are filled by position, so a change to their order in Diagnostic has to be followed
// here.
Diagnostic warning(NodeSpan span, const char* message,
                   std::initializer_list<SharedString> hints = {}) {
    return Diagnostic{span, {}, SharedVector<SharedString>(hints), message, Severity::warning};
}

// Span and message together identify a warning; hints do not count. The second "same" at span_a is
// dropped although its hint differs, while the one at span_b stays.
TEST(Sink, KeepsTheFirstWarningOfEachSpanAndMessage) {
    DiagnosticSink sink;
    sink.warn(warning(span_a, "same", {"first hint"}));
    sink.warn(warning(span_a, "same", {"other hint"}));
    sink.warn(warning(span_b, "same"));
    sink.warn(warning(span_a, "different"));
    ASSERT_EQ(sink.warnings().size(), 3u);
    EXPECT_EQ(texts(sink.warnings()[0].hints), std::vector<std::string>{"first hint"});
    EXPECT_EQ(sink.warnings()[1].span, span_b);

    DiagnosticSink other;
    other.warn(warning(span_a, "same", {"late"}));
    other.warn(warning(span_b, "new"));
    other.delay(error_at_span(span_a, "delayed").error());
    // Extending applies the same rule against what is already there: "same" at span_a is dropped
    // with its late hint, "new" becomes the fourth warning, and the delayed error moves over.
    sink.extend(std::move(other));
    ASSERT_EQ(sink.warnings().size(), 4u);
    EXPECT_EQ(sink.warnings()[3].message, "new");
    ASSERT_EQ(sink.delayed().size(), 1u);
    EXPECT_EQ(sink.delayed()[0].message, "delayed");
}

TEST(Sink, HoldsAtMostTenValues) {
    auto filled = [](int n) {
        DiagnosticSink sink;
        for (int i = 0; i < n; ++i) sink.value(Value(int64_t{i}), std::nullopt);
        return sink;
    };
    auto values = [](const DiagnosticSink& sink) {
        std::vector<int64_t> out;
        for (const auto& traced : sink.values()) out.push_back(traced.value.get<int64_t>());
        return out;
    };
    EXPECT_EQ(filled(12).values().size(), 10u);

    // A full sink ignores further values instead of pushing out old ones.
    auto full = filled(10);
    full.extend(filled(5));
    EXPECT_EQ(values(full), values(filled(10)));

    // Seven values leave room for three, so 100, 101 and 102 are taken in order and the last two
    // are dropped.
    auto seven = filled(7);
    auto more = DiagnosticSink();
    for (int i = 100; i < 105; ++i) more.value(Value(int64_t{i}), Styles{});
    seven.extend(std::move(more));
    EXPECT_EQ(values(seven), (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 100, 101, 102}));
    // Index 9 holds 102, the last value taken over; its styles came along with it.
    EXPECT_TRUE(seven.values()[9].styles.has_value());
}

// The removal version is optional. Without it the warning has no hint; with it the hint names the
// version.
TEST(Sink, DeprecationWarnings) {
    DiagnosticSink sink;
    deprecation_warning(sink, span_a, "`old` is deprecated, use `new` instead", std::nullopt);
    deprecation_warning(sink, span_b, "`gone` is deprecated", "0.15.0");
    ASSERT_EQ(sink.warnings().size(), 2u);
    EXPECT_EQ(sink.warnings()[0].severity, Severity::warning);
    EXPECT_EQ(sink.warnings()[0].message, "`old` is deprecated, use `new` instead");
    EXPECT_TRUE(sink.warnings()[0].hints.empty());
    EXPECT_EQ(texts(sink.warnings()[1].hints),
              std::vector<std::string>{"it will be removed in Quorel 0.15.0"});
}

TEST(FileError, FromTheFileSystemAndAsText) {
    // A missing file keeps the path that was searched, which its message later shows.
    auto not_found = file_error_from_io(IoError::from_errno(ENOENT), "/data/x.csv");
    ASSERT_TRUE(std::holds_alternative<FileLoadError::NotFound>(not_found.kind));
    EXPECT_EQ(std::get<FileLoadError::NotFound>(not_found.kind).path, "/data/x.csv");
    EXPECT_TRUE(std::holds_alternative<FileLoadError::AccessDenied>(
        file_error_from_io(IoError::from_errno(EACCES), "p").kind));
    // Both invalid-data errors share a kind, so the message text decides: this exact wording means
    // bad UTF-8, while other wording is kept as the detail of a general error.
    EXPECT_TRUE(std::holds_alternative<FileLoadError::InvalidUtf8>(
        file_error_from_io({IoError::Kind::invalid_data, "stream did not contain valid UTF-8"}, "p")
            .kind));
    auto other = file_error_from_io({IoError::Kind::invalid_data, "bad header"}, "p");
    ASSERT_TRUE(std::holds_alternative<FileLoadError::Other>(other.kind));
    EXPECT_EQ(*std::get<FileLoadError::Other>(other.kind).message, "bad header");

    using P = PackageLoadError;
    // The access-denied text ends with the parenthesised words that trigger the project root hints
    // above, so rewording it would silently lose them. Other{} without a message prints no
    // parentheses, and an archive error without a detail falls back to "archive malformed".
    struct Case {
        FileLoadError error;
        const char* text;
    } cases[] = {
        {not_found, "file not found (searched at /data/x.csv)"},
        {{FileLoadError::AccessDenied{}}, "failed to load file (access denied)"},
        {{FileLoadError::IsDirectory{}}, "failed to load file (is a directory)"},
        {{FileLoadError::NotSource{}}, "not a Quorel source file"},
        {{FileLoadError::InvalidUtf8{}}, "file is not valid utf-8"},
        {{FileLoadError::Other{}}, "failed to load file"},
        {other, "failed to load file (bad header)"},
        {{FileLoadError::Package{P::not_found("@preview/x:1.0.0")}},
         "package not found (searched for @preview/x:1.0.0)"},
        {{FileLoadError::Package{P::version_not_found("1.0.0", "0.9.0")}},
         "package found, but version 1.0.0 does not exist (latest is 0.9.0)"},
        {{FileLoadError::Package{P::network_failed("timed out")}},
         "failed to download package (timed out)"},
        {{FileLoadError::Package{P::malformed_archive()}},
         "failed to decompress package (archive malformed)"},
        {{FileLoadError::Package{P::malformed_archive("bad gzip")}},
         "failed to decompress package (bad gzip)"},
        {{FileLoadError::Package{P::other("no manifest")}}, "failed to load package (no manifest)"},
    };
    for (auto& c : cases) EXPECT_EQ(file_error_message(c.error), c.text);
}

// A route is within a limit when the lengths from the segment out to the root add up to no more
// than it. Here root has 1 and call adds 1, so call needs a limit of 2.
TEST(NestingRoute, WithinAndContainsFile) {
    NestingRoute root(nullptr, FileId{1}, 1);
    NestingRoute call(&root, std::nullopt, 1);
    // Without an enclosing segment the segment's own length decides.
    EXPECT_FALSE(root.within(0));
    EXPECT_TRUE(root.within(1));
    NestingRoute long_root(nullptr, std::nullopt, 100);
    EXPECT_FALSE(long_root.within(80));
    // Every segment's length counts, the outermost one's too.
    EXPECT_FALSE(call.within(1));
    EXPECT_TRUE(call.within(2));
    // The bound cached by that answer settles larger limits, and smaller ones still walk.
    EXPECT_TRUE(call.within(5));
    EXPECT_FALSE(call.within(1));
    // Three more make five in total. Asking 4 again after 5 has succeeded shows that the
    // remembered bound does not leak into smaller limits.
    NestingRoute deep(&call, FileId{3}, 3);
    EXPECT_FALSE(deep.within(4));
    EXPECT_TRUE(deep.within(5));
    EXPECT_FALSE(deep.within(4));

    // The search goes outwards from the segment: deep finds file 1 at the root, past a segment
    // without a file, but call cannot see file 3 in the segment it encloses.
    EXPECT_TRUE(deep.contains_file(FileId{1}));
    EXPECT_TRUE(deep.contains_file(FileId{3}));
    EXPECT_FALSE(deep.contains_file(FileId{2}));
    EXPECT_FALSE(call.contains_file(FileId{3}));
}

TEST(NestingRoute, DepthChecksPassAtTheirLimitAndFailOneBeyond) {
    NestingRoute root(nullptr, std::nullopt, 0);
    // The root has length 0, so depth alone sets the total. Segments link to each other by
    // address, and root outlives those made here.
    auto at = [&](std::size_t depth) {
        return std::make_unique<NestingRoute>(&root, std::nullopt, depth);
    };
    EXPECT_TRUE(at(80)->check_call_depth());
    EXPECT_EQ(at(81)->check_call_depth().error().view(), "maximum function call depth exceeded");
    EXPECT_TRUE(at(64)->check_show_depth());
    // The segment is destroyed at the end of this statement; the result has to stand on its own.
    auto show = at(65)->check_show_depth();
    ASSERT_FALSE(show);
    EXPECT_EQ(show.error().size(), 3u);
    EXPECT_EQ(show.error()[0].view(), "maximum show rule depth exceeded");
    EXPECT_EQ(show.error()[1].view(), "maybe a show rule matches its own output");
    EXPECT_EQ(show.error()[2].view(), "maybe there are too deeply nested elements");
    EXPECT_TRUE(at(72)->check_layout_depth());
    auto layout = at(73)->check_layout_depth();
    ASSERT_FALSE(layout);
    ASSERT_EQ(layout.error().size(), 2u);
    EXPECT_EQ(layout.error()[0].view(), "maximum layout depth exceeded");
    EXPECT_EQ(layout.error()[1].view(), "try to reduce the amount of nesting in your layout");

    // Measurements count apart from the route's length: 16 nest, the 17th
    // fails, however long the route between them.
    std::vector<std::unique_ptr<NestingRoute>> chain;
    chain.push_back(at(70));
    for (int level = 1; level <= 17; ++level) {
        // Each round adds a measurement of length 0 and then a plain segment of length 1, so the
        // two counts grow separately and the check runs one step away from the measurement itself.
        chain.push_back(std::make_unique<NestingRoute>(chain.back().get(), std::nullopt, 0, 1));
        chain.push_back(std::make_unique<NestingRoute>(chain.back().get(), std::nullopt, 1));
        EXPECT_EQ(static_cast<bool>(chain.back()->check_measure_depth()), level <= 16) << level;
    }
    auto measure = chain.back()->check_measure_depth();
    ASSERT_FALSE(measure);
    ASSERT_EQ(measure.error().size(), 2u);
    EXPECT_EQ(measure.error()[0].view(), "measure is nested too deeply (more than 16 levels)");
    // The length is 70 plus 17 plain segments, which is 87. That is beyond the call limit of 80,
    // yet it never influenced the measurement check.
    EXPECT_TRUE(chain.back()->within(87));
    EXPECT_FALSE(chain.back()->within(86));

    // The show count is raised and lowered in place.
    auto segment = at(64);
    // A length of 64 sits exactly at the show limit, so raising it by one fails the check.
    // Lowering must undo exactly that, or later checks on the segment would stay off by one.
    segment->raise_show_count();
    EXPECT_FALSE(segment->check_show_depth());
    segment->lower_show_count();
    EXPECT_TRUE(segment->check_show_depth());
}

TEST(NestingRoute, QuestionsThroughAHandleAreRecordedWithTheirAnswers) {
    NestingRoute root(nullptr, FileId{1}, 1);
    Tracked<NestingRoute>::Log log(nullptr);
    // Questions that reach root through this handle are written to the log.
    Tracked<NestingRoute> handle = NestingRoute::track(root).nested(log);
    NestingRoute inner(handle, std::nullopt, 1);
    // The segment takes off its own length of 1 before passing the question on, so the log gets a
    // limit of 4, not 5.
    EXPECT_TRUE(inner.within(5));
    EXPECT_TRUE(inner.contains_file(FileId{1}));
    EXPECT_FALSE(inner.contains_file(FileId{2}));
    // An empty link hands on its enclosing handle: its questions land in the same log.
    NestingRoute empty(handle, std::nullopt, 0);
    NestingRoute below(NestingRoute::track(empty), std::nullopt, 1);
    // Of the limit 3, one is used by below and none by the empty link, so 2 arrives. There is one
    // entry for it, not one per link.
    EXPECT_TRUE(below.within(3));
    auto record = Tracked<NestingRoute>::take(log);
    ASSERT_EQ(record.size(), 4u);
    EXPECT_EQ(record[0].call.kind, RouteCall::Kind::within);
    EXPECT_EQ(record[0].call.depth, 4u);
    EXPECT_EQ(record[1].call.kind, RouteCall::Kind::contains);
    EXPECT_EQ(record[1].call.file, 1);
    EXPECT_EQ(record[3].call.depth, 2u);

    // Another route that answers the same validates the record; a deeper one does not.
    NestingRoute same(nullptr, FileId{1}, 2);
    // Validation repeats the questions and compares answers, not routes. A length of 2 still fits
    // the recorded limits of 4 and 2, and the files match.
    EXPECT_TRUE(NestingRoute::track(same).still_valid(record));
    // A length of 3 fits 4 but not 2, so one answer changes and the record no longer holds.
    NestingRoute deeper(nullptr, FileId{1}, 3);
    EXPECT_FALSE(NestingRoute::track(deeper).still_valid(record));
    // This one is short enough, but it denies containing file 1.
    NestingRoute other_file(nullptr, FileId{2}, 1);
    EXPECT_FALSE(NestingRoute::track(other_file).still_valid(record));
}

// A body that measures asks its route how deep measurements nest; a cached
// run holds only on routes with as much room for them.
TEST(NestingRoute, MeasurementDepthIsAskedThroughTheHandle) {
    NestingRoute root(nullptr, std::nullopt, 0);
    // This segment counts as one measurement and adds no length.
    NestingRoute measured(&root, std::nullopt, 0, 1);
    Tracked<NestingRoute>::Log log(nullptr);
    Tracked<NestingRoute> handle = NestingRoute::track(measured).nested(log);
    NestingRoute body(handle, std::nullopt, 0);
    NestingRoute inner(&body, std::nullopt, 0, 1);
    // The limit is 16 and inner uses one itself, so the handle is asked for 15. The success is
    // remembered for inner, which is why the question for 20 below leaves no entry.
    EXPECT_TRUE(inner.check_measure_depth());
    // The answer settles larger limits on the segment; a smaller one asks again.
    EXPECT_TRUE(inner.measures_within(20));
    EXPECT_TRUE(inner.measures_within(3));
    // Nothing remains after inner's own measurement, so the handle is asked for 0, and the one
    // around the body makes that fail.
    EXPECT_FALSE(inner.measures_within(1));
    auto record = Tracked<NestingRoute>::take(log);
    ASSERT_EQ(record.size(), 3u);
    EXPECT_EQ(record[0].call.kind, RouteCall::Kind::measures_within);
    EXPECT_EQ(record[0].call.depth, 15u);
    EXPECT_EQ(record[1].call.depth, 2u);
    EXPECT_EQ(record[2].call.depth, 0u);
    // Dropping the last two entries leaves the question for 15, as if the body had done nothing
    // but the depth check.
    record.pop_back();
    record.pop_back();

    // The length of 5 does not matter, because the remaining question is about measurements, and
    // this route has none.
    NestingRoute other_root(nullptr, std::nullopt, 5);
    EXPECT_TRUE(NestingRoute::track(other_root).still_valid(record));
    // Sixteen measurements around the body leave no room for its own.
    std::vector<std::unique_ptr<NestingRoute>> deep;
    deep.push_back(std::make_unique<NestingRoute>(nullptr, std::nullopt, 0));
    for (int level = 0; level < 16; ++level)
        deep.push_back(std::make_unique<NestingRoute>(deep.back().get(), std::nullopt, 0, 1));
    // The index equals the number of measurements: 15 still meets the recorded limit, 16 does not.
    EXPECT_TRUE(NestingRoute::track(*deep[15]).still_valid(record));
    EXPECT_FALSE(NestingRoute::track(*deep[16]).still_valid(record));
}

}  // namespace
}  // namespace quorel
