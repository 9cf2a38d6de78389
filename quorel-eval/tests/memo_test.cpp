// The evaluation entries reuse cached runs while what they read is unchanged.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "quorel/diag/sink.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/scopes.hpp"
#include "quorel/syntax/project_path.hpp"
#include "quorel/text/font/font_book.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel::eval {
namespace {

std::atomic<int> slurps{0};

FileId file_id(std::string_view path) {
    return *syntax::FileId::intern(std::nullopt, syntax::ProjectPath::normalize(path));
}

// `slurp(path)`: the length of a file read through the host; counts its runs.
DiagResult<Value> slurp_entry(PassContext& engine, const Context&, Arguments& args) {
    Value path = QTRY(expect_positional<Castable<Value>>(args, "path"));
    ++slurps;
    auto bytes = engine.host->file(file_id(path.get<SharedString>().view()));
    if (!bytes) return Value(int64_t{-1});
    return Value(static_cast<int64_t>(bytes_data(*bytes).size()));
}
const NativeFuncRecord slurp_record{.name = "slurp", .call = &slurp_entry};

// `whisper()`: a warning at the call; counts its runs.
std::atomic<int> whispers{0};
DiagResult<Value> whisper_entry(PassContext& engine, const Context&, Arguments& args) {
    ++whispers;
    Diagnostic warning;
    warning.severity = Severity::warning;
    warning.span = args.span;
    warning.message = SharedString("whispered");
    engine.sink->warn(std::move(warning));
    return Value(NoneValue{});
}
const NativeFuncRecord whisper_record{.name = "whisper", .call = &whisper_entry};

const StandardLibrary& counting_library() {
    static NoDestructor<StandardLibrary> library([] {
        Scope global = stand_in_library().global_scope();
        global.define_native_function(slurp_record);
        global.define_native_function(whisper_record);
        return StandardLibrary(module_new_from_scope(std::move(global)), stand_in_library().math(),
                               Binding{Value(NoneValue{})});
    }());
    return *library;
}

// One main source and a table of data files; counts how often files are asked for.
class CountingHost final : public CompileHost {
  public:
    CountingHost(std::string text, std::string_view path, std::map<std::string, std::string> files)
        : main_(file_id(path), SharedString(text)), files_(std::move(files)) {}
    // The previous host's file edited into `text`, as the service parses an
    // edit: the nodes outside the change are the previous file's own.
    CountingHost(const CountingHost& previous, std::string text)
        : main_(syntax::SourceFile::reparsed(previous.main_, SharedString(text))),
          files_(previous.files_) {}

    const StandardLibrary& library() const override { return counting_library(); }
    FileId main_file() const override { return main_.id(); }
    FileLoadResult<syntax::SourceFile> source(FileId id) const override {
        if (id == main_.id()) return main_;
        return std::unexpected(FileLoadError{FileLoadError::NotFound{SharedString("x")}});
    }
    FileLoadResult<Bytes> file(FileId id) const override {
        ++file_calls;
        auto it = files_.find(id.path().text());
        if (it == files_.end())
            return std::unexpected(
                FileLoadError{FileLoadError::NotFound{SharedString(id.path().text())}});
        return bytes_from_vector(std::vector<uint8_t>(it->second.begin(), it->second.end()));
    }
    std::optional<HostDate> today(std::optional<int64_t>) const override { return std::nullopt; }
    const FontBook& font_book() const override { return book; }

    const syntax::SourceFile& main() const { return main_; }
    mutable int file_calls = 0;
    FontBook book;

  private:
    syntax::SourceFile main_;
    std::map<std::string, std::string> files_;
};

struct Outcome {
    std::string repr;
    std::vector<std::string> warnings;
};

Outcome run_source(const CountingHost& host) {
    DiagnosticSink sink;
    TraceTarget trace;
    NestingRoute route(nullptr, std::nullopt, 0);
    auto result = eval_source(routines(), host, trace, sink, route, host.main());
    Outcome run;
    run.repr = result ? repr_value(Value(result->content())).str()
                      : "error: " + result.error()[0].message.str();
    for (const auto& w : sink.warnings()) run.warnings.push_back(w.message.str());
    return run;
}

TEST(EvalMemo, SourceIsReusedUntilAFileItReadChanges) {
    const std::string text = "#let is = slurp(\"/memo-data.txt\")\n#is";
    struct Step {
        std::string data;
        int slurps_after;  // total runs of the body so far
        std::string shown;
    };
    const Step steps[] = {
        {"abc", 1, "3"},
        {"abc", 1, "3"},     // same source and answers: a hit
        {"abcdef", 2, "6"},  // the file changed: runs again
        {"abc", 2, "3"},     // the first run is still cached
    };
    slurps = 0;
    for (const Step& step : steps) {
        CountingHost host(text, "/memo-source.qrl", {{"/memo-data.txt", step.data}});
        Outcome run = run_source(host);
        EXPECT_EQ(slurps.load(), step.slurps_after) << step.data;
        EXPECT_NE(run.repr.find(step.shown), std::string::npos) << run.repr;
        // The warning of binding `is` reaches every caller's sink, cached or not.
        ASSERT_EQ(run.warnings.size(), 1u) << step.data;
        EXPECT_NE(run.warnings[0].find("`is` will likely become a keyword"), std::string::npos);
        EXPECT_GE(host.file_calls, 1);  // a hit still asks the file again
    }
}

TEST(EvalMemo, AChangedFontBookMisses) {
    const std::string text = "#set text(font: \"Memo Sans\")\nx";
    auto run_with = [&](bool has_family) {
        CountingHost host(text, "/memo-fonts.qrl", {});
        if (has_family) {
            FaceDescription face;
            face.family = "Memo Sans";
            font_book_push(host.book, face);
        }
        return run_source(host).warnings;
    };
    const std::vector<std::string> unknown{"unknown font family: memo sans"};
    EXPECT_EQ(run_with(false), unknown);
    EXPECT_EQ(run_with(false), unknown);  // a hit replays the warning
    EXPECT_EQ(run_with(true), std::vector<std::string>{});
    EXPECT_EQ(run_with(false), unknown);
}

TEST(EvalMemo, ChangedSourceTextOrFileMisses) {
    slurps = 0;
    CountingHost a("#slurp(\"/memo-x.txt\")", "/memo-a.qrl", {{"/memo-x.txt", "xy"}});
    CountingHost b("#slurp(\"/memo-x.txt\") ", "/memo-a.qrl", {{"/memo-x.txt", "xy"}});
    CountingHost c("#slurp(\"/memo-x.txt\")", "/memo-c.qrl", {{"/memo-x.txt", "xy"}});
    run_source(a);
    run_source(b);  // other text under the same file
    run_source(c);  // same text under another file
    EXPECT_EQ(slurps.load(), 3);
    run_source(a);
    EXPECT_EQ(slurps.load(), 3);
}

TEST(EvalMemo, StringKeyIncludesTheScope) {
    CountingHost host("", "/memo-string.qrl", {{"/memo-s.txt", "four"}});
    auto eval_with = [&](int64_t x, NodeSpan span) {
        Scope scope;
        scope.define("x", Value(x));
        DiagnosticSink sink;
        auto result = eval_string(routines(), host, sink, "slurp(\"/memo-s.txt\") + x", span,
                                  EvalMode::code, scope);
        return result ? repr_value(*result).str() : std::string("error");
    };
    NodeSpan span = NodeSpan::detached();
    slurps = 0;
    struct Case {
        int64_t x;
        std::string result;
        int slurps_after;
    };
    const Case cases[] = {{1, "5", 1}, {1, "5", 1}, {2, "6", 2}, {1, "5", 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(eval_with(c.x, span), c.result);
        EXPECT_EQ(slurps.load(), c.slurps_after) << c.x;
    }
}

TEST(EvalMemo, ClosureCallsAreReusedPerArguments) {
    const std::string text =
        "#let f(n) = slurp(\"/memo-f.txt\") + n\n#for i in (1, 1, 1) [#f(i)] #f(2)";
    slurps = 0;
    CountingHost host(text, "/memo-closure.qrl", {{"/memo-f.txt", "ab"}});
    Outcome run = run_source(host);
    EXPECT_NE(run.repr.find("3"), std::string::npos) << run.repr;
    EXPECT_NE(run.repr.find("4"), std::string::npos) << run.repr;
    // The call in the loop has the same arguments and spans each time; f(2) is another call.
    EXPECT_EQ(slurps.load(), 2);
}

TEST(EvalMemo, CheapClosuresAreCalledDirectlyAfterAFewRuns) {
    // Eight cheap runs with new arguments, then every call runs: f(1) again reads the file again.
    const std::string text =
        "#let f(n) = slurp(\"/memo-d.txt\") + n\n#for i in (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, "
        "12, 13, 14, 15, 16, 17, 18, 19) [#f(i)] #f(1)";
    slurps = 0;
    CountingHost host(text, "/memo-direct.qrl", {{"/memo-d.txt", "ab"}});
    Outcome run = run_source(host);
    EXPECT_NE(run.repr.find("21"), std::string::npos) << run.repr;
    EXPECT_EQ(slurps.load(), 21);
}

TEST(EvalMemo, ARecursionThatNeedsItsCacheKeepsItAfterCheapRuns) {
    // The cheap runs send `fib` to direct calls; the first dear run brings its cache back,
    // so fib(70) takes linear time instead of 10^14 calls.
    const std::string text =
        "#let fib(n, k: 0) = if n < 2 { n } else { fib(n - 1) + fib(n - 2) }\n"
        "#for i in (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19) { let _ "
        "= fib(1, k: i) }\n#fib(70)";
    CountingHost host(text, "/memo-fib.qrl", {});
    Outcome run = run_source(host);
    EXPECT_NE(run.repr.find("190392490709135"), std::string::npos) << run.repr;
}

TEST(EvalMemo, FileReadInsideACachedClosureInvalidatesTheSource) {
    const std::string text = "#let g() = slurp(\"/memo-n.txt\")\n#g()";
    struct Step {
        std::string data;
        int slurps_after;
        std::string shown;
    };
    const Step steps[] = {{"a", 1, "1"}, {"a", 1, "1"}, {"aaaa", 2, "4"}, {"a", 2, "1"}};
    slurps = 0;
    for (const Step& step : steps) {
        CountingHost host(text, "/memo-nested.qrl", {{"/memo-n.txt", step.data}});
        Outcome run = run_source(host);
        EXPECT_EQ(slurps.load(), step.slurps_after) << step.data;
        EXPECT_NE(run.repr.find(step.shown), std::string::npos) << run.repr;
    }
}

TEST(EvalMemo, ClosureResultsFollowWhatTheRouteAnswers) {
    // `f()` inside `h` is one call site: `g` keyed the same from every depth.
    const std::string prelude =
        "#let g() = slurp(\"/memo-route.txt\")\n#let h(f) = f()\n"
        "#let deep(n, f) = if n == 0 { h(f) } else { deep(n - 1, f) }\n";
    slurps = 0;
    // Two depths within the limit share one entry.
    CountingHost shallow(prelude + "#h(g) #deep(3, g)", "/memo-route-a.qrl",
                         {{"/memo-route.txt", "abc"}});
    Outcome run = run_source(shallow);
    EXPECT_NE(run.repr.find("3"), std::string::npos) << run.repr;
    EXPECT_EQ(slurps.load(), 1);
    // Where the call inside `g` is one too deep, the entry from above is not reused.
    CountingHost deep(prelude + "#h(g) #deep(77, g)", "/memo-route-b.qrl",
                      {{"/memo-route.txt", "abc"}});
    DiagnosticSink sink;
    TraceTarget trace;
    NestingRoute route(nullptr, std::nullopt, 0);
    auto result = eval_source(routines(), deep, trace, sink, route, deep.main());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error()[0].message.view(), "maximum function call depth exceeded");
}

TEST(EvalMemo, InspectingASpanOfTheFileMisses) {
    CountingHost host("#let v = slurp(\"/memo-t.txt\")\n#v", "/memo-trace.qrl",
                      {{"/memo-t.txt", "abc"}});
    NestingRoute route(nullptr, std::nullopt, 0);
    auto run_with = [&](const TraceTarget& trace) {
        DiagnosticSink sink;
        auto result = eval_source(routines(), host, trace, sink, route, host.main());
        EXPECT_TRUE(result.has_value());
        return sink.values().size();
    };
    slurps = 0;
    TraceTarget nothing;
    TraceTarget elsewhere{syntax::NodeSpan::detached()};
    EXPECT_EQ(run_with(nothing), 0u);
    EXPECT_EQ(run_with(elsewhere), 0u);  // a detached span inspects nothing here
    EXPECT_EQ(slurps.load(), 1);
    TraceTarget here{host.main().root().span()};
    run_with(here);  // the answer for this file changed: runs again
    EXPECT_EQ(slurps.load(), 2);
    run_with(nothing);
    EXPECT_EQ(slurps.load(), 2);
}

// An edit elsewhere evaluates the file again, but not its unchanged
// equations, unless what they read answers otherwise.
TEST(EvalMemo, EquationsAreReusedWhileWhatTheyReadIsUnchanged) {
    struct Step {
        std::string binding;  // the value of `ab`
        std::string tail;     // the edit elsewhere
        std::string data;     // of the file the equation reads
        int slurps_after;
        std::string shown;
    };
    const Step steps[] = {
        {"1", "A", "abc", 1, "sequence([1], [ ], [+], [ ], [3])"},
        {"1", "B", "abc", 1, "sequence([1], [ ], [+], [ ], [3])"},   // an edit after the equation
        {"1", "B", "abcd", 2, "sequence([1], [ ], [+], [ ], [4])"},  // the file it reads changed
        {"2", "B", "abcd", 3, "sequence([2], [ ], [+], [ ], [4])"},  // the name it looks up changed
        {"1", "C", "abc", 3, "sequence([1], [ ], [+], [ ], [3])"},  // the first run is still cached
    };
    slurps = 0;
    for (const Step& step : steps) {
        CountingHost host("#let sl = slurp\n#let ab = " + step.binding +
                              "\n$ab + sl(\"/memo-eq.txt\")$ " + step.tail,
                          "/memo-equation.qrl", {{"/memo-eq.txt", step.data}});
        Outcome run = run_source(host);
        EXPECT_EQ(slurps.load(), step.slurps_after) << step.binding << step.tail << step.data;
        EXPECT_NE(run.repr.find(step.shown), std::string::npos) << run.repr;
    }
}

// Equations of a file's markup are keyed by their text and place, those
// nested in other markup by their tree: either is reused after an edit
// elsewhere, but not at another place nor with other text.
TEST(EvalMemo, EquationsAreKeyedByTheirTextAndPlace) {
    struct Step {
        std::string markup;
        int slurps_after;
        std::string shown;
    };
    const Step steps[] = {
        {"$sl(\"/memo-f.txt\")$ A", 1, "[3]"},
        {"$sl(\"/memo-f.txt\")$ B", 1, "[3]"},    // an edit after the equation
        {"Q $sl(\"/memo-f.txt\")$ B", 2, "[3]"},  // the same text numbered otherwise
        {"Q $sl(\"/memo-g.txt\")$ B", 3, "[4]"},  // other text of the same length
        {"*$sl(\"/memo-f.txt\")$* A", 4, "[3]"},  // nested in other markup
        {"*$sl(\"/memo-f.txt\")$* B", 4, "[3]"},
    };
    slurps = 0;
    for (const Step& step : steps) {
        CountingHost host("#let sl = slurp\n" + step.markup, "/memo-placed.qrl",
                          {{"/memo-f.txt", "abc"}, {"/memo-g.txt", "abcd"}});
        Outcome run = run_source(host);
        EXPECT_EQ(slurps.load(), step.slurps_after) << step.markup;
        EXPECT_NE(run.repr.find(step.shown), std::string::npos) << step.markup << run.repr;
    }
}

// A name bound between two equations is looked up anew by the second, also
// when the run cached for it looked the old binding up.
TEST(EvalMemo, EquationsSeeNamesBoundBetweenThem) {
    // The same length, so that the second equation keeps its number.
    for (std::string between : {"cd = 1", "ab = 2"}) {
        CountingHost host("#let ab = 1\n$ab$ #let " + between + "\n$ab$", "/memo-rebound.qrl", {});
        Outcome run = run_source(host);
        EXPECT_EQ(run.repr.find("[2]") != std::string::npos, between == "ab = 2") << run.repr;
    }
}

TEST(EvalMemo, ACachedEquationReplaysItsWarnings) {
    whispers = 0;
    for (std::string tail : {"A", "B"}) {
        CountingHost host("#let wh = whisper\n$wh()$ " + tail, "/memo-whisper.qrl", {});
        Outcome run = run_source(host);
        EXPECT_EQ(run.warnings, std::vector<std::string>{"whispered"}) << tail;
    }
    EXPECT_EQ(whispers.load(), 1);
}

// An equation with code may change a variable: it is evaluated every time.
TEST(EvalMemo, EquationsWithCodeAreNotCached) {
    for (std::string tail : {"A", "B"}) {
        CountingHost host("#let arr = (1,)\n$#arr.push(2)$ #arr.len() " + tail,
                          "/memo-mutating.qrl", {});
        Outcome run = run_source(host);
        EXPECT_NE(run.repr.find("[2]"), std::string::npos) << tail << run.repr;
    }
}

// A paragraph of plain text and plain math is reused whole after an edit
// elsewhere (the same pieces), and made again after an edit of its own; in
// every case the file evaluates as it does with nothing cached.
TEST(EvalMemo, PlainParagraphsComeOutAsTheyDoWithNothingCached) {
    // The second step drops what the compilation just ended used.
    auto forget_all = [] {
        evict_memo_caches(0);
        evict_memo_caches(0);
    };
    struct Edit {
        std::string before, after;
    };
    const Edit edits[] = {
        {"A $x$ B\n\nC $y^2$ D\n\n", "A $x$ B\n\nC $y^2$ E\n\n"},
        {"A $x$ B\n\nC $y^2$ D\n\n", "A $z$ B\n\nC $y^2$ D\n\n"},
        // A label after a paragraph break labels the paragraph's text: the
        // kept piece stays unlabelled.
        {"A $x$\n\n<l>", "A $x$\n\nxyz"},
        {"#let x = 1\n\n$x$ a\n\n", "#let x = 2\n\n$x$ a\n\n"},
        {"'a' $b$\n\nc", "\"a\" $b$\n\nc"},
        {"$qq$ a\n\nb", "$qq$ a\n\nc"},
        {"$qq$ a\n\nb", "$pi$ a\n\nb"},
    };
    for (const Edit& edit : edits) {
        CountingHost before(edit.before, "/memo-stretch.qrl", {});
        (void)run_source(before);
        CountingHost after(edit.after, "/memo-stretch.qrl", {});
        const Outcome warm = run_source(after);
        forget_all();
        const Outcome cold = run_source(after);
        EXPECT_EQ(warm.repr, cold.repr) << edit.before << " -> " << edit.after;
        EXPECT_EQ(warm.warnings, cold.warnings) << edit.after;
        CountingHost again(edit.before, "/memo-stretch.qrl", {});
        forget_all();
        const Outcome first = run_source(again);
        CountingHost back(edit.before, "/memo-stretch.qrl", {});
        (void)run_source(after);
        EXPECT_EQ(run_source(back).repr, first.repr) << edit.before;
    }
}

TEST(EvalMemo, AnEditRemakesOnlyItsOwnParagraph) {
    auto children = [](const std::string& text) {
        CountingHost host(text, "/memo-pieces.qrl", {});
        DiagnosticSink sink;
        TraceTarget trace;
        NestingRoute route(nullptr, std::nullopt, 0);
        auto module = eval_source(routines(), host, trace, sink, route, host.main());
        EXPECT_TRUE(module.has_value());
        const SequenceElem* seq = content_as<SequenceElem>(module->content());
        EXPECT_NE(seq, nullptr);
        return seq ? std::vector<Content>(seq->children.begin(), seq->children.end())
                   : std::vector<Content>{};
    };
    const std::vector<Content> before = children("One $a/b$ two.\n\nThree $c$ four.\n\n");
    const std::vector<Content> after = children("One $a/b$ two.\n\nThree $c$ fout.\n\n");
    ASSERT_EQ(before.size(), after.size());
    ASSERT_GT(before.size(), 8u);
    // The first paragraph's pieces: text, space, equation, space, text, break.
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(before[i].header(), after[i].header()) << i;
    EXPECT_NE(before[10].header(), after[10].header());
}

// Paragraphs of plain math found again by their nodes, in an edit's file
// that shares the nodes it did not change: each comes out as a compilation
// with nothing cached makes it, whether the edit changed a node after the
// paragraph's first (an equation, a word), ran a last paragraph on, bound a
// name its equation reads, or moved it; and back.
TEST(EvalMemo, PlainParagraphsOfSharedNodesComeOutAsTheyDoWithNothingCached) {
    struct Edit {
        std::string before, after;
    } edits[] = {
        {"A $x$ B\n\nC $y^2$ D\n\n", "A $x$ B\n\nC $y^3$ D\n\n"},
        {"A $x$ B\n\nC $y^2$ D\n\n", "A $x$ B\n\nC $y^2$ E\n\n"},
        {"A $x$ B\n\nC $frac(a, b)$ D\n\n", "A $x$ B\n\nC $frac(a, c)$ D\n\n"},
        // the last paragraph, without a break after it
        {"A $x$ B\n\nC $y$", "A $x$ B\n\nC $y$ D"},
        {"A $x$ B\n\nC $y$ D", "A $x$ B\n\nC $y$"},
        {"A $x$ B\n\nC $y$", "A $x$ B\n\nC $y$\n\nE"},
        // the name its equation reads
        {"#let y = 1\n\nC $y$ D\n\n", "#let y = 2\n\nC $y$ D\n\n"},
        {"#let y = 1\n\nC $y$ D\n\n", "#let z = 1\n\nC $y$ D\n\n"},
        // a space after a statement is skipped
        {"#let q = 1 $x$ B\n\n", "#let q = 1\n $x$ B\n\n"},
        // moved
        {"A $x$ B\n\nC $y$ D\n\n", "C $y$ D\n\nA $x$ B\n\n"},
    };
    const std::string filler = std::string(200, 'w') + "\n\n";
    for (const Edit& edit : edits) {
        const std::string before_text = filler + edit.before;
        const std::string after_text = filler + edit.after;
        CountingHost before(before_text, "/memo-shared.qrl", {});
        const Outcome first = run_source(before);
        CountingHost after(before, after_text);
        const Outcome warm = run_source(after);
        evict_memo_caches(0);
        evict_memo_caches(0);
        const Outcome cold = run_source(CountingHost(after_text, "/memo-shared.qrl", {}));
        EXPECT_EQ(warm.repr, cold.repr) << edit.before << " -> " << edit.after;
        EXPECT_EQ(warm.warnings, cold.warnings) << edit.after;
        CountingHost back(after, before_text);
        EXPECT_EQ(run_source(back).repr, first.repr) << edit.before;
    }
}

// Stretches of markup kept by their nodes: after an edit of the text, each
// comes out as a compilation with nothing cached makes it, whether the
// stretch the edit left alone reads a name the edit changed, changes a
// variable the rest reads, captures one in a closure, or warns.
TEST(EvalMemo, KeptStretchesComeOutAsTheyDoWithNothingCached) {
    struct Edit {
        std::string before, after;
    } edits[] = {
        // the unchanged stretch reads the binding the edit changed
        {"#let x = [a]\n\n*#x* b\n\nc\n", "#let x = [q]\n\n*#x* b\n\nc\n"},
        {"#let x = [a]\n\n= #x\n\nc\n", "#let x = [q]\n\n= #x\n\nc\n"},
        // and in an equation inside it
        {"#let x = [a]\n\n*$x$* b\n\nc\n", "#let x = [q]\n\n*$x$* b\n\nc\n"},
        // it changes a variable read after it
        {"#let a = (1,)\n\n#a.push(2) b\n\n#a.len() c\n",
         "#let a = (1,)\n\n#a.push(2) b\n\n#a.len() d\n"},
        // it captures a name in a closure
        {"#let y = [p]\n\n#((x) => y)(0) b\n\nc\n", "#let y = [r]\n\n#((x) => y)(0) b\n\nc\n"},
        // it binds a name inside its markup
        {"*#let z = 1* b\n\n#z c\n", "*#let z = 1* b\n\n#z d\n"},
        // its warning comes again
        {"#whisper() a\n\nb\n", "#whisper() a\n\nc\n"},
        // a label after it labels its last piece
        {"*a* b\n\n<l>\n\nc\n", "*a* b\n\n<l>\n\nd\n"},
    };
    // Long paragraphs around each text, so that an edit's file is parsed
    // again only around the change and shares the other nodes.
    const std::string filler = std::string(200, 'w') + "\n\n";
    for (const Edit& edit : edits) {
        const std::string before_text = filler + edit.before + "\n\n" + filler;
        const std::string after_text = filler + edit.after + "\n\n" + filler;
        CountingHost before(before_text, "/memo-kept.qrl", {});
        const Outcome first = run_source(before);
        CountingHost after(before, after_text);
        const Outcome warm = run_source(after);
        evict_memo_caches(0);
        evict_memo_caches(0);
        const Outcome cold = run_source(CountingHost(after_text, "/memo-kept.qrl", {}));
        EXPECT_EQ(warm.repr, cold.repr) << edit.before << " -> " << edit.after;
        EXPECT_EQ(warm.warnings, cold.warnings) << edit.after;
        // And back: the first text's stretches again.
        CountingHost back(after, before_text);
        EXPECT_EQ(run_source(back).repr, first.repr) << edit.before;
    }
}

// An edit of one paragraph runs only that paragraph's calls again; the
// unchanged ones' warnings are replayed.
TEST(EvalMemo, AnEditRunsOnlyItsOwnStretchAgain) {
    const std::string filler = "\n\n" + std::string(200, 'w') + "\n";
    CountingHost before("#whisper() one\n\n= #whisper() two here\n\n- #whisper() three" + filler,
                        "/memo-runs.qrl", {});
    whispers = 0;
    EXPECT_EQ(run_source(before).warnings.size(), 3u);
    EXPECT_EQ(whispers.load(), 3);
    CountingHost after(before,
                       "#whisper() one\n\n= #whisper() twice here\n\n- #whisper() three" + filler);
    const Outcome run = run_source(after);
    EXPECT_EQ(whispers.load(), 4);
    EXPECT_EQ(run.warnings.size(), 3u);
    EXPECT_NE(run.repr.find("twice"), std::string::npos);
}

// A long document whose stretches are kept in runs of many: a text edited
// in turn into each version of a case, every file parsed again from the one
// before (so that it shares the nodes it did not change), comes out as a
// compilation with nothing cached makes it. The steps of a case edit one
// run first, so that it is made again from the stretches it finds, then
// change what one of those stretches reads, binds or follows.
TEST(EvalMemo, RunsOfKeptStretchesComeOutAsTheyDoWithNothingCached) {
    auto document = [](const std::string& middle) {
        std::string text = "#let x = [a]\n#let n = (1,)\n\n";
        for (int i = 0; i < 120; ++i) {
            const std::string k = std::to_string(i);
            if (i == 60) text += middle;
            if (i % 7 == 0) text += "= Part " + k + "\n";
            text += "Words of paragraph " + k;
            if (i % 3 == 0) text += " with $q_" + k + "$";
            if (i % 5 == 0) text += " and *#whisper()* " + k;
            text += ".\n\n";
        }
        return text;
    };
    const std::string reads = "*#x* b\n\nsome words\n\n";
    const std::vector<std::vector<std::string>> cases = {
        // the binding a stretch of the edited run reads
        {document(reads), document(reads + "more words\n\n"),
         "#let x = [q]\n" + document(reads + "more words\n\n").substr(13)},
        // a paragraph put in, changed and taken out again
        {document(reads), document(reads + "new one\n\n"), document(reads + "new two\n\n"),
         document(reads)},
        // a statement and a label put in among the run's stretches
        {document(reads), document(reads + "#let x = [z]\n\n*#x*\n\n"),
         document(reads + "*#x* <l>\n\n"), document(reads)},
        // a stretch that changes a variable read later, and one that reads it
        {document("#n.push(2) c\n\n"), document("#n.push(2) c\n\n#n.len() d\n\n"),
         document("#n.push(3) c\n\n#n.len() d\n\n")},
        // a jump and an error
        {document(reads), document(reads + "#return\n\n"), document(reads + "#(1 + [a])\n\n"),
         document(reads)},
        // the last paragraph run on, and cut back
        {document(reads) + "end", document(reads) + "end more", document(reads)},
    };
    auto forget_all = [] {
        evict_memo_caches(0);
        evict_memo_caches(0);
    };
    for (const std::vector<std::string>& steps : cases) {
        std::vector<Outcome> cold;
        for (const std::string& text : steps) {
            forget_all();
            cold.push_back(run_source(CountingHost(text, "/memo-runs-long.qrl", {})));
        }
        forget_all();
        std::unique_ptr<CountingHost> host;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            host = host ? std::make_unique<CountingHost>(*host, steps[i])
                        : std::make_unique<CountingHost>(steps[i], "/memo-runs-long.qrl",
                                                         std::map<std::string, std::string>{});
            const Outcome warm = run_source(*host);
            EXPECT_EQ(warm.repr, cold[i].repr) << i << ": " << steps[i].substr(0, 40);
            EXPECT_EQ(warm.warnings, cold[i].warnings) << i << ": " << steps[i].substr(0, 40);
        }
    }
}

// In a long document, an edit of one paragraph runs again only that
// paragraph's call: the other stretches of its run are found one by one,
// the other runs whole, and every warning is replayed.
TEST(EvalMemo, AnEditOfALongDocumentRunsOnlyItsOwnCallAgain) {
    auto document = [](const std::string& word) {
        std::string text;
        for (int i = 0; i < 300; ++i) {
            text += "#whisper() paragraph " + std::to_string(i);
            if (i == 150) text += " " + word;
            text += " and some words after it";
            text += i % 4 == 0 ? " *strong*\n\n" : "\n\n";
        }
        return text;
    };
    CountingHost before(document("one"), "/memo-runs-whisper.qrl", {});
    whispers = 0;
    EXPECT_EQ(run_source(before).warnings.size(), 300u);
    EXPECT_EQ(whispers.load(), 300);
    CountingHost after(before, document("two"));
    const Outcome run = run_source(after);
    EXPECT_EQ(whispers.load(), 301);
    EXPECT_EQ(run.warnings.size(), 300u);
    CountingHost again(after, document("three"));
    EXPECT_EQ(run_source(again).warnings.size(), 300u);
    EXPECT_EQ(whispers.load(), 302);
}

}  // namespace
}  // namespace quorel::eval
