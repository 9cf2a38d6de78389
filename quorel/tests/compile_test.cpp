// The convergence loop, driven by scripted layout passes that place tagged
// elements on pages and read the previous pass's introspection.
#include "quorel/driver/compile.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "quorel/driver/library.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/native_rules.hpp"
#include "quorel/foundations/target.hpp"
#include "quorel/layout/laid_out_document.hpp"
#include "quorel/query/metadata.hpp"
#include "quorel/query/state.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/syntax/package.hpp"
#include "quorel/syntax/project_path.hpp"
#include "quorel/utils/memo.hpp"

namespace quorel {
namespace {

eval::StandInHost document(std::string text = "Hello") {
    return eval::StandInHost(std::move(text), "document.qrl", default_library());
}

// One page with a start marker for each element.
LaidOutDocument pages_of(const std::vector<Content>& elements) {
    // The introspector given here is only a placeholder; the real one is built from the finished
    // pages in the return statement.
    LaidOutDocument document{{}, {}, Introspector()};
    DocumentPage page;
    page.frame = frame_new_hard({AbsoluteLength::pt(100), AbsoluteLength::pt(100)});
    page.supplement = empty_content();
    for (const Content& element : elements)
        frame_push_item(page.frame, Point{},
                        FrameEntry(Tag::start(element, TagFlags{true, false})));
    // The page goes into the document before its frame's address is taken below, since the
    // pointers must refer to the stored page and not to this local.
    document.pages.push_back(std::move(page));
    std::vector<IntrospectedPage> introspected;
    for (const DocumentPage& p : document.pages)
        introspected.push_back(IntrospectedPage{&p.frame, p.numbering, p.supplement});
    // Braced initialisers run left to right, so the pages are moved before introspect_pages runs.
    // The frame pointers must survive that move, which holds as long as moving the container hands
    // over its element buffer.
    return LaidOutDocument{std::move(document.pages), {}, introspect_pages(introspected)};
}

// A pass that reads the final value of state "s" and places an update to
// that value plus one, capped at `cap`.
struct SelfUpdating {
    // With the default the cap is out of reach, so the placed value grows by one on each pass and
    // the loop has no fixed point.
    int64_t cap = INT64_MAX;
    // Points at a counter owned by the test, because the call operator is const and the test reads
    // the count after compile returns.
    int* passes = nullptr;
    // Pass 1 finds no update, reads the initial 0 and places 1; pass 2 reads that 1 and places 2;
    // pass 5 reads 4 and places 5 unless the cap is lower.
    DiagResult<LaidOutDocument> operator()(PassContext& engine, const Content&, StyleChain) const {
        ++*passes;
        State state(SharedString("s"), Value(int64_t{0}));
        SharedVector<Value> sequence = QTRY(state.sequence(engine));
        // The sequence must not be empty, or size() - 1 would wrap around. It holds the initial
        // value even before an update has been placed.
        int64_t next = std::min(sequence[sequence.size() - 1].get<int64_t>() + 1, cap);
        // The key must match the State above, or the next pass would not read this update back.
        Content update = make_content(StateUpdateElem{SharedString("s"), StateUpdate{Value(next)}});
        // The location is the same on each pass, so two passes differ in nothing but the value of
        // the update.
        return pages_of({content_with_location(update, Location{1, 2})});
    }
};

// Compares the whole message, so a warning that merely contains the text does not count.
bool has_warning(const DiagnosticList& warnings, std::string_view message) {
    return std::any_of(warnings.begin(), warnings.end(),
                       [&](const Diagnostic& d) { return d.message.view() == message; });
}

// The pass ignores its context and reads no introspection, so nothing it saw can change and a
// second pass has no purpose.
TEST(Compile, ADocumentThatAsksNothingTakesOnePass) {
    int passes = 0;
    auto host = document();
    auto result = compile(
        host, [&](PassContext&, const Content&, StyleChain styles) -> DiagResult<LaidOutDocument> {
            ++passes;
            // Every pass lays out for paged output, set in front of the library's styles.
            EXPECT_EQ(target_of_chain(styles), Target::Paged);
            EXPECT_NE(styles.len, 0u);
            return pages_of({});
        });
    ASSERT_TRUE(result.output);
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(result.output->pages.size(), 1u);
    EXPECT_TRUE(result.warnings.empty());
}

TEST(Compile, AStateUpdatedFromItsOwnFinalNeverSettles) {
    // A one-shot compile drops each pass's pages once the next one starts,
    // never the last pass's.
    for (bool single : {false, true}) {
        set_memo_single_compilation(single);
        int passes = 0;
        auto host = document();
        auto result = compile(host, SelfUpdating{.passes = &passes});
        // Switched back before the first ASSERT, which leaves the test on failure and would
        // otherwise keep the mode on for the tests that follow.
        set_memo_single_compilation(false);
        ASSERT_TRUE(result.output);
        EXPECT_EQ(passes, 5);
        // The streamed flag tells which of the two modes lost its pages.
        EXPECT_EQ(result.output->pages.size(), 1u) << single;
        ASSERT_EQ(result.warnings.size(), 1u);
    }
    int passes = 0;
    auto host = document();
    auto result = compile(host, SelfUpdating{.passes = &passes});
    ASSERT_TRUE(result.output);
    EXPECT_EQ(passes, 5);
    // Pass 5's pages: the update it placed holds 5.
    ContentList updates =
        result.output->introspector.query(State(SharedString("s"), Value()).update_selector());
    // This selector comes from a State with an empty initial value instead of 0 and still finds
    // the update, so states are matched by key and not by initial value.
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(std::get<Value>(content_as<StateUpdateElem>(updates[0])->update.repr).get<int64_t>(),
              5);
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_EQ(result.warnings[0].message.view(), "layout did not converge within 5 attempts");
    ASSERT_EQ(result.warnings[0].hints.size(), 1u);
    EXPECT_EQ(result.warnings[0].hints[0].view(),
              "check if any states or queries are updating themselves");
}

// With a cap of 4 the passes place 1, 2, 3, 4 and then min(5, 4) = 4 again. Pass 5 reproduces what
// it read, so the last allowed attempt counts as settled and not as a failure.
TEST(Compile, SettlingAtTheFifthPassWarnsNothing) {
    int passes = 0;
    auto host = document();
    auto result = compile(host, SelfUpdating{.cap = 4, .passes = &passes});
    ASSERT_TRUE(result.output);
    EXPECT_EQ(passes, 5);
    EXPECT_TRUE(result.warnings.empty());
}

TEST(Compile, OnlyTheFinalPassWarns) {
    int passes = 0;
    auto host = document();
    // Never settles, which makes the loop run all five passes and gives the warning below five
    // chances to pile up.
    SelfUpdating inner{.passes = &passes};
    auto result =
        compile(host, [&](PassContext& engine, const Content& content, StyleChain styles) {
            Diagnostic warning;
            warning.severity = Severity::warning;
            warning.span = NodeSpan::detached();
            warning.message = SharedString("every pass");
            // Raised once in each pass, yet the result may hold it once: warnings of passes that
            // were superseded are dropped.
            engine.sink->warn(std::move(warning));
            return inner(engine, content, styles);
        });
    ASSERT_TRUE(result.output);
    EXPECT_EQ(std::count_if(result.warnings.begin(), result.warnings.end(),
                            [](const Diagnostic& d) { return d.message.view() == "every pass"; }),
              1);
    EXPECT_TRUE(has_warning(result.warnings, "layout did not converge within 5 attempts"));
}

// The closure takes one parameter and is called with two, so evaluation fails and the layout
// callback must not be reached.
TEST(Compile, AnEvaluationErrorLaysNothingOut) {
    int passes = 0;
    auto host = document("#let f(x) = x\n#f(1, 2)");
    auto result =
        compile(host, [&](PassContext&, const Content&, StyleChain) -> DiagResult<LaidOutDocument> {
            ++passes;
            return pages_of({});
        });
    ASSERT_FALSE(result.output);
    EXPECT_EQ(passes, 0);
    EXPECT_EQ(result.output.error()[0].message.view(), "unexpected argument");
}

// A duplicate is an error with the same span and the same message. The three errors share the span
// 1 to 2, so "b" survives beside "a", while the second "a" goes and the first keeps its place.
TEST(Compile, RepeatedErrorsComeBackOnce) {
    auto error = [](uint64_t at, std::string_view message) {
        Diagnostic d;
        d.span = NodeSpan::from_range(syntax::FileId{1}, at, at + 1);
        d.message = SharedString(message);
        return d;
    };
    auto host = document();
    auto result =
        compile(host, [&](PassContext&, const Content&, StyleChain) -> DiagResult<LaidOutDocument> {
            DiagnosticList errors;
            errors.push_back(error(1, "a"));
            errors.push_back(error(1, "b"));
            errors.push_back(error(1, "a"));
            return std::unexpected(errors);
        });
    ASSERT_FALSE(result.output);
    ASSERT_EQ(result.output.error().size(), 2u);
    EXPECT_EQ(result.output.error()[0].message.view(), "a");
    EXPECT_EQ(result.output.error()[1].message.view(), "b");
}

TEST(RoutineTable, BuiltOnceWithTheDataRules) {
    // Each thread writes its own slot, and the slots are read after both joins, so the test itself
    // has no data race.
    const RoutineTable* seen[2] = {nullptr, nullptr};
    std::thread a([&] { seen[0] = &process_routines(); });
    std::thread b([&] { seen[1] = &process_routines(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    const RoutineTable& table = *seen[0];
    ASSERT_NE(table.native_rules, nullptr);
    for (Target target : {Target::Paged, Target::Html})
        EXPECT_NE(native_rule_lookup(*table.native_rules, target, &MetadataElem::record()),
                  nullptr);
    EXPECT_NE(table.eval_string, nullptr);
    EXPECT_NE(table.eval_closure, nullptr);
    // The rules above cover the Html target although the library's global scope has no `html`
    // name.
    EXPECT_EQ(default_library().global_scope().get("html"), nullptr);
}

// A main file that is not valid UTF-8, and maybe a loadable `.qrl` file of
// the same name; it counts the loads it is asked for.
class MistypedHost final : public CompileHost {
  public:
    MistypedHost(std::string_view main, std::optional<std::string_view> loadable)
        : main_(*syntax::FileId::intern(std::nullopt, syntax::ProjectPath::normalize(main))) {
        if (loadable)
            loadable_ =
                *syntax::FileId::intern(std::nullopt, syntax::ProjectPath::normalize(*loadable));
    }
    const StandardLibrary& library() const override { return default_library(); }
    FileId main_file() const override { return main_; }
    FileLoadResult<syntax::SourceFile> source(FileId id) const override {
        // Counted before the outcome is known, so failed loads are included.
        ++loads;
        // Tested first, and its text is arbitrary: what matters is that the load succeeds.
        if (loadable_ && id == *loadable_) return syntax::SourceFile(id, SharedString("x"));
        if (id == main_) return std::unexpected(FileLoadError{FileLoadError::InvalidUtf8{}});
        return std::unexpected(
            FileLoadError{FileLoadError::NotFound{SharedString(id.path().as_rootless())}});
    }
    FileLoadResult<Bytes> file(FileId) const override {
        return std::unexpected(FileLoadError{FileLoadError::AccessDenied{}});
    }
    std::optional<HostDate> today(std::optional<int64_t>) const override { return std::nullopt; }
    // Mutable because source() is const in the host interface.
    mutable int loads = 0;

  private:
    FileId main_;
    std::optional<FileId> loadable_;
};

TEST(Compile, MainFileErrorsSuspectTheWrongFile) {
    struct Row {
        std::string_view main;
        std::optional<std::string_view> loadable;
        std::vector<std::string> hints;
        // One load for the main file, plus one for its `.qrl` sibling if the name has another
        // extension. "notes.pdf" tries "notes.qrl" and gives 2; "doc.qrl" has no sibling to try
        // and gives 1.
        int loads;
    };
    const std::string pdf = "a file with the `.pdf` extension is not usually a Quorel file";
    const std::string meant = "check if you meant to use the `.qrl` extension instead";
    // A sibling that loads adds the second hint; one that is not found leaves the first alone.
    // Extensions compare by case, so "doc.QRL" counts as foreign, and "notes." has an empty
    // extension where "README" has none.
    const std::vector<Row> rows{
        {"notes.pdf", "notes.qrl", {pdf, meant}, 2},
        {"other.pdf", std::nullopt, {pdf}, 2},
        {"README", std::nullopt, {"a file without an extension is not usually a Quorel file"}, 2},
        {"doc.qrl", std::nullopt, {}, 1},
        {"doc.QRL",
         std::nullopt,
         {"a file with the `.QRL` extension is not usually a Quorel file"},
         2},
        {"notes.", std::nullopt, {"a file with the `.` extension is not usually a Quorel file"}, 2},
    };
    for (const Row& row : rows) {
        MistypedHost host(row.main, row.loadable);
        auto result = compile(
            host, [](PassContext&, const Content&, StyleChain) -> DiagResult<LaidOutDocument> {
                ADD_FAILURE() << "no layout without a main file";
                return pages_of({});
            });
        ASSERT_FALSE(result.output) << row.main;
        ASSERT_EQ(result.output.error().size(), 1u);
        const Diagnostic& error = result.output.error()[0];
        EXPECT_EQ(error.message.view(), "file is not valid utf-8") << row.main;
        std::vector<std::string> hints;
        for (const SharedString& hint : error.hints) hints.push_back(hint.str());
        EXPECT_EQ(hints, row.hints) << row.main;
        EXPECT_EQ(host.loads, row.loads) << row.main;
    }
}

}  // namespace
}  // namespace quorel
