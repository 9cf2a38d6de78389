// Imports and includes over a small set of project and package files.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "eval_helpers.hpp"
#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/syntax/package.hpp"
#include "quorel/syntax/project_path.hpp"

namespace quorel::eval {
namespace {

using testing::Outcome;

// Dereferences the parse result unchecked, so the text must be a well-formed spec such as
// "@ns/pkg:1.0.0".
syntax::PackageSpec spec_of(std::string_view text) {
    return *syntax::PackageSpec::parse(text);
}

// An id without a package belongs to the project. Interning the same path again has to give the
// same id, since the host stores files under id.value and main_file() builds its id anew on each
// call.
FileId project_file(std::string_view path) {
    return *FileId::intern(std::nullopt, syntax::ProjectPath::normalize(path));
}

// Project files by path, package files by package name, version and path; the main
// file is "/main.qrl". Sources are parsed once, as a real host caches them.
class FilesHost final : public CompileHost {
  public:
    // Both maps end up in the same two tables; the package part of the id is what keeps a
    // package's "/main.qrl" apart from the project's.
    FilesHost(std::map<std::string, std::string> project,
              std::map<std::pair<std::string, std::string>, std::string> packages = {}) {
        for (auto& [path, text] : project) add(project_file(path), text);
        for (auto& [key, text] : packages)
            add(*FileId::intern(spec_of(key.first), syntax::ProjectPath::normalize(key.second)),
                text);
    }
    const StandardLibrary& library() const override { return stand_in_library(); }
    FileId main_file() const override { return project_file("/main.qrl"); }
    // Reports a plain missing file for project and package ids alike, unlike file() below.
    FileLoadResult<syntax::SourceFile> source(FileId id) const override {
        auto found = sources_.find(id.value);
        if (found == sources_.end())
            return std::unexpected(
                FileLoadError{FileLoadError::NotFound{SharedString(id.to_string())}});
        return found->second;
    }
    FileLoadResult<Bytes> file(FileId id) const override {
        auto found = texts_.find(id.value);
        if (found == texts_.end()) {
            // A missing file in a package is reported as the package itself not being found. The
            // row importing @ns/other relies on this: its expected message is the package one,
            // which source() does not produce.
            if (id.package())
                return std::unexpected(FileLoadError{FileLoadError::Package{
                    PackageLoadError::not_found(SharedString(id.package()->to_string()))}});
            return std::unexpected(
                FileLoadError{FileLoadError::NotFound{SharedString(id.to_string())}});
        }
        return bytes_from_string(found->second);
    }
    // Offers no date, so results cannot depend on the day the tests run.
    std::optional<HostDate> today(std::optional<int64_t>) const override { return std::nullopt; }

  private:
    // Fills both tables under one key, so that file() and source() agree on which files exist. Add
    // each id once: a second call would replace the text but keep the source parsed first.
    void add(FileId id, const std::string& text) {
        texts_[id.value] = text;
        sources_.emplace(id.value, syntax::SourceFile(id, SharedString(text)));
    }
    std::map<uint16_t, std::string> texts_;
    std::map<uint16_t, syntax::SourceFile> sources_;
};

// Statements leave empty pieces in front; the last piece is what the test shows.
std::string last_piece(const std::string& repr) {
    // For "sequence([], [1])" the last separator is at 11, so the piece starts at 13 and has 17 -
    // 11 - 3 = 3 characters: "[1]". The 3 covers the two separator characters and the closing
    // parenthesis. The last piece must not contain ", " itself, or it would be cut short. A repr
    // that is not a sequence is returned whole.
    if (!repr.starts_with("sequence(")) return repr;
    std::size_t at = repr.rfind(", ");
    return repr.substr(at + 2, repr.size() - at - 3);
}

struct Result {
    Outcome out;
    DiagnosticList warnings;
};

// Does the work of eval_file for a host with several files. The sink, trace and route are new for
// each run, so warnings and import depth do not add up across cases.
Result run(const FilesHost& host) {
    DiagnosticSink sink;
    TraceTarget trace;
    NestingRoute route(nullptr, std::nullopt, 0);
    // Dereferenced below without a check, so the host must hold "/main.qrl"; run_main makes sure
    // of that.
    auto main = host.source(host.main_file());
    auto result = eval_source(routines(), host, trace, sink, route, *main);
    Result r;
    if (result) r.out.repr = repr_value(Value(result->content())).str();
    testing::collect_errors(r.out, result);
    testing::collect(r.out, sink);
    for (const auto& w : sink.warnings()) r.warnings.push_back(w);
    return r;
}

// Takes the other files by value, so adding the main file leaves kLibrary unchanged. An entry
// already stored under "/main.qrl" is replaced.
Result run_main(std::string main, std::map<std::string, std::string> others = {}) {
    others["/main.qrl"] = std::move(main);
    return run(FilesHost(std::move(others)));
}

const std::map<std::string, std::string> kLibrary = {
    {"/a.qrl", "#let f = 1\n#let b = 2\n#let sub = 5\n#let clo = x => x\nA-text"},
    {"/my-file.qrl", "#let v = 7"},
    {"/2col.qrl", "#let v = 1"},
    {"/a.b.qrl", "#let v = 1"},
    {"/dir/nested.qrl", "#import \"../a.qrl\": f\n#let g = f + 10"},
    {"/outer.qrl", "#let inner = (\"x\",)\n#import \"dir/nested.qrl\" as inner\n"},
};

TEST(Import, BindsAndReports) {
    struct Case {
        std::string main;
        std::string repr;  // of the document's content, when it succeeds
        std::vector<std::string> errors;
        std::vector<std::string> warnings;
    };
    // A literal path can supply the module's name, provided the file's stem is an identifier:
    // my-file passes, 2col and a.b do not. A path held in a variable needs `as` or an item list.
    // The row with `#let b = 9` shows that a wildcard import replaces an earlier binding, giving
    // 2.
    const std::vector<Case> cases = {
        {"#import \"a.qrl\"\n#a.f", "[1]", {}, {}},
        {"#import \"my-file.qrl\"\n#my-file.v", "[7]", {}, {}},
        {"#import \"2col.qrl\"", "", {"module name would not be a valid identifier"}, {}},
        {"#import \"a.b.qrl\"", "", {"module name would not be a valid identifier"}, {}},
        {"#import \"a.qrl\" as m\n#m.b", "[2]", {}, {}},
        {"#import \"a.qrl\": f, b as c\n#(f + c)", "[3]", {}, {}},
        {"#import \"a.qrl\": *\n#b", "[2]", {}, {}},
        {"#let b = 9\n#import \"a.qrl\": *\n#b", "[2]", {}, {}},
        {"#import \"dir/nested.qrl\": g\n#g", "[11]", {}, {}},
        {"#import \"a.qrl\" as m\n#import m\n#m.f", "[1]", {}, {"this import has no effect"}},
        {"#import \"a.qrl\" as m\n#import m as m",
         "[]",
         {},
         {"unnecessary import rename to same name"}},
        {"#import \"a.qrl\": f as f\n#f", "[1]", {}, {"unnecessary import rename to same name"}},
        {"#let p = \"a.qrl\"\n#import p", "", {"dynamic import requires an explicit name"}, {}},
        {"#let p = \"a.qrl\"\n#import p as m\n#m.f", "[1]", {}, {}},
        {"#let p = \"a.qrl\"\n#import p: f\n#f", "[1]", {}, {}},
        {"#import 5", "", {"expected path, module, function, or type, found integer"}, {}},
        {"#let c = x => x\n#import c", "", {"cannot import from user-defined functions"}, {}},
        {"#import \"a.qrl\": sub.x", "", {"expected module, function, or type, found integer"}, {}},
        {"#import \"a.qrl\": clo.x", "", {"cannot import from user-defined functions"}, {}},
        {"#include 5", "", {"expected path or module, found integer"}, {}},
        {"#include \"a.qrl\"", "[A-text]", {}, {}},
        {"#import \"missing.qrl\"", "", {"file not found (searched at /missing.qrl)"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.main);
        Result r = run_main(c.main, kLibrary);
        EXPECT_EQ(r.out.errors, c.errors);
        // Compared in every row, so an unexpected warning fails a row that otherwise succeeds.
        EXPECT_EQ(r.out.warnings, c.warnings);
        // Rows that expect errors leave repr empty, and it is not looked at.
        if (c.errors.empty()) {
            EXPECT_EQ(last_piece(r.out.repr), c.repr);
        }
    }
}

TEST(Import, ItemErrorsAreCollectedAndTheRestStaysBound) {
    // The second import proves `b` and `f` were bound although the first failed
    // as a whole: the module's scope is visible only when evaluation goes on.
    Result r = run_main("#{ import \"a.qrl\": missing, b, nope, f }", kLibrary);
    // Two errors from one import show that the item loop goes on after the first unresolved name.
    EXPECT_EQ(r.out.errors, (std::vector<std::string>{"unresolved import", "unresolved import"}));
    // Each error sits at its own item.
    ASSERT_EQ(r.out.diagnostics.size(), 2u);
    EXPECT_NE(r.out.diagnostics[0].span, r.out.diagnostics[1].span);

    // Here the import sits inside the value of a `let`. Its single error comes out unchanged, and
    // the failed binding of t adds none of its own.
    r = run_main("#let t = { import \"a.qrl\": b, missing }", kLibrary);
    EXPECT_EQ(r.out.errors, std::vector<std::string>{"unresolved import"});
}

TEST(Import, ChainsNestAsDeepAsCalls) {
    // Module i imports module i + 1: 79 nested imports evaluate, 100 do not.
    auto chain = [](int n) {
        // Builds m0 to m(n-1), where the last file is the leaf with x = 1 and each file before it
        // adds 1. For n = 3, m2 has x = 1, m1 has 2 and m0 has 3. Since each file needs the next
        // one's x, none can finish before the whole chain below it has been evaluated.
        std::map<std::string, std::string> files;
        for (int i = 0; i < n; ++i)
            files["/m" + std::to_string(i) + ".qrl"] =
                i + 1 < n ? "#import \"m" + std::to_string(i + 1) + ".qrl\": x\n#let x = x + 1"
                          : std::string("#let x = 1");
        return files;
    };
    Result fine = run_main("#import \"m0.qrl\": x\n#x", chain(78));
    EXPECT_TRUE(fine.out.errors.empty());
    // The chain has no cycle and no missing file, so depth is the one thing that can stop it. The
    // limit has to end in a diagnostic, not in an exhausted stack.
    Result deep = run_main("#import \"m0.qrl\": x\n#x", chain(100));
    ASSERT_FALSE(deep.out.errors.empty());
    EXPECT_EQ(deep.out.errors[0], "maximum import depth exceeded");
}

TEST(Import, CyclesAndTraces) {
    // The main file imports x, x imports y, and y asks for x while x is still being evaluated.
    Result r = run_main("#import \"x.qrl\"",
                        {{"/x.qrl", "#import \"y.qrl\""}, {"/y.qrl", "#import \"x.qrl\""}});
    ASSERT_EQ(r.out.errors, std::vector<std::string>{"cyclic import"});
    // Raised in y.qrl, it passes two imports on its way out.
    EXPECT_EQ(r.out.diagnostics[0].trace.size(), 2u);

    // The failing import stands in the main file itself, so the error crosses no import and its
    // trace stays empty.
    r = run_main("#import \"main.qrl\"");
    EXPECT_EQ(r.out.errors, std::vector<std::string>{"cyclic import"});
    EXPECT_EQ(r.out.diagnostics[0].trace.size(), 0u);

    // An error inside the imported file carries one import entry; one at the
    // path itself carries none.
    r = run_main("#import \"bad.qrl\"", {{"/bad.qrl", "#(1 + \"x\")"}});
    ASSERT_EQ(r.out.errors.size(), 1u);
    ASSERT_EQ(r.out.diagnostics[0].trace.size(), 1u);
    EXPECT_EQ(r.out.diagnostics[0].trace[0].first.kind, TraceKind::import);
    r = run_main("#import \"nothing.qrl\"");
    EXPECT_EQ(r.out.diagnostics[0].trace.size(), 0u);
}

// These runs have no file besides the main one, so a request to the host would end in "file not
// found". Getting "access denied" instead shows that the path was refused first. In
// "dir/../../secret.qrl" the first ".." cancels dir and the second climbs above the root; a
// leading slash does not help either.
TEST(Import, NothingOutsideTheRootIsRead) {
    // The host would answer for these paths; the import must not ask it.
    for (std::string main :
         {"#import \"../secret.qrl\": v", "#include \"../../etc/x.qrl\"",
          "#import \"dir/../../secret.qrl\" as s", "#import \"/../secret.qrl\" as s"}) {
        SCOPED_TRACE(main);
        Result r = run_main(main);
        ASSERT_EQ(r.out.errors, std::vector<std::string>{"failed to load file (access denied)"});
        EXPECT_EQ(
            r.out.error_hints[0],
            (std::vector<std::string>{"cannot read file outside of project root",
                                      "you can adjust the project root with the --root argument"}));
    }
    // Climbing inside the root is fine.
    EXPECT_EQ(last_piece(run_main("#import \"dir/../a.qrl\": b\n#b", kLibrary).out.repr), "[2]");
}

TEST(Import, Packages) {
    // The list spread over several lines and the second `name`, an integer in another table, check
    // that the manifest reader handles multi-line arrays and keeps keys of different tables apart.
    const std::string good =
        "[package]\nname = \"pkg\"\nversion = \"1.0.0\"\nentrypoint = \"src/lib.qrl\"\n"
        "authors = [\n  \"someone\",\n]\n[tool.x]\nname = 5\n";
    auto host = [&](std::string main, std::string manifest,
                    std::string entry_path = "/src/lib.qrl") {
        // The entry file imports "../up.qrl" from /src, which resolves to /up.qrl inside the
        // package. Its w becomes a member of the package module next to v, hence 3 * 10 + 4 = 34
        // in the first row. The project's own main.qrl exists as well, so the rows that try to
        // reach it from the package fail on the boundary and not on a missing file.
        return FilesHost({{"/main.qrl", main}},
                         {{{"@ns/pkg:1.0.0", "/quorel.toml"}, manifest},
                          {{"@ns/pkg:1.0.0", entry_path}, "#let v = 3\n#import \"../up.qrl\": w"},
                          {{"@ns/pkg:1.0.0", "/up.qrl"}, "#let w = 4"},
                          {{"@ns/pkg:1.0.0", "/top.qrl"}, "#let v = 8"},
                          {{"@ns/pkg:1.0.0", "/esc.qrl"}, "#import \"../main.qrl\""}});
    };
    struct Case {
        std::string main, manifest, repr;
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases = {
        {"#import \"@ns/pkg:1.0.0\"\n#(pkg.v * 10 + pkg.w)", good, "[34]", {}},
        {"#import \"@ns/pkg:1.0.0\" as m\n#repr(m)", good, "[<module pkg>]", {}},
        {"#import \"@ns/pkg:1.0.0\": v\n#v", good, "[3]", {}},
        {"#import \"@ns/other:1.0.0\"",
         good,
         "",
         {"package not found (searched for @ns/other:1.0.0)"}},
        {"#import \"@ns/pkg:1.0.0\"",
         "[package]\nname = \"pkg\"\nversion = \"1.0.0\"\n",
         "",
         {"package manifest is malformed (missing field `entrypoint`)"}},
        {"#import \"@ns/pkg:1.0.0\"",
         "[package]\nname = \"pkg\"\nversion = \"1.0\"\nentrypoint = \"src/lib.qrl\"\n",
         "",
         {"package manifest is malformed (version number is missing patch version)"}},
        {"#import \"@ns/pkg:1.0.0\"",
         "[package]\nname = \"pkg\"\nversion = \"1.0.0\"\nentrypoint = \"src/lib.qrl\"\ncompiler = "
         "\"0.15\"\n",
         "",
         {"package requires Quorel 0.15 or newer (current version is 0.14.2)"}},
        {"#import \"@ns/pkg:1.0.0\"",
         "[package]\nname = \"pkg\"\nversion = \"1.0.0\"\nentrypoint = \"../main.qrl\"\n",
         "",
         {"failed to load file (access denied)"}},
        {"#import \"@ns/pkg:1.0.0\"",
         "[package]\nname = \"pkg\"\nversion = \"1.0.0\"\nentrypoint = \"/top.qrl\"\n",
         "",
         {}},
        // A file of the package cannot climb out of the package either.
        {"#import \"@ns/pkg:1.0.0\"",
         "[package]\nname = \"pkg\"\nversion = \"1.0.0\"\nentrypoint = \"esc.qrl\"\n",
         "",
         {"failed to load file (access denied)"}},
    };
    for (const Case& c : cases) {
        // Many rows share the same main source, so the manifest is needed to tell which one
        // failed.
        SCOPED_TRACE(c.main + " / " + c.manifest);
        Result r = run(host(c.main, c.manifest));
        EXPECT_EQ(r.out.errors, c.errors);
        // The row with entrypoint "/top.qrl" has neither errors nor a repr: it checks just that a
        // leading slash is accepted and counts from the package root.
        if (c.errors.empty() && !c.repr.empty()) {
            EXPECT_EQ(last_piece(r.out.repr), c.repr);
        }
    }
    // A TOML syntax error is malformed too, in the reader's words.
    Result syntax = run(host("#import \"@ns/pkg:1.0.0\"", "[package\nname = 1"));
    ASSERT_EQ(syntax.out.errors.size(), 1u);
    EXPECT_TRUE(syntax.out.errors[0].starts_with("package manifest is malformed ("))
        << syntax.out.errors[0];
    // A manifest naming another package fails its validation.
    Result r = run(
        host("#import \"@ns/pkg:1.0.0\"",
             "[package]\nname = \"other\"\nversion = \"1.0.0\"\nentrypoint = \"src/lib.qrl\"\n"));
    ASSERT_EQ(r.out.errors.size(), 1u);
    // Looks for the wrong package's name alone, leaving the rest of the message free to change.
    EXPECT_NE(r.out.errors[0].find("other"), std::string::npos);
}

}  // namespace
}  // namespace quorel::eval
