/*
 * Feeds small inline selectors, themes and syntax definitions to the highlighter and checks the
 * outcome byte by byte. A syntax test builds a set from YAML, looks up one definition, starts a
 * parse state on it and parses lines, each of which yields pieces or an error. The piece covering
 * a chosen byte is turned into text and compared with the expected scope stack, outermost scope
 * first. A parse state carries its open contexts from one line to the next, so lines must be
 * parsed in order, and a check that needs a clean start makes a new state.
 */
#include <gtest/gtest.h>

#include <string>

#include <plist/plist.h>

#include "hl/highlight.hpp"
#include "hl/syntax.hpp"
#include "hl/theme.hpp"

namespace hl {
namespace {

// Builds the set only after every definition is added, so one may refer to another listed later:
// `c_like` embeds `source.inner`, which comes second in the list. A definition that does not parse
// fails the test but is left out, and the others still go in.
SyntaxSet set_of(std::initializer_list<std::string_view> yamls) {
    SyntaxSet set;
    for (std::string_view y : yamls) {
        auto def = SyntaxDefinition::parse(y);
        // This has to be EXPECT: gtest's ASSERT macros return without a value, which a function
        // returning a set cannot do. Execution therefore goes on after a failure, and the check on
        // the next line is needed before the dereference.
        EXPECT_TRUE(def.has_value()) << (def ? "" : def.error().message);
        if (def) set.add(std::move(*def));
    }
    set.build();
    return set;
}

// The scope stack (as text) of the piece covering byte `at`.
std::string scopes_at(const std::vector<ScopedPiece>& pieces, size_t at) {
    for (const auto& p : pieces)
        if (p.start <= at && at < p.end) return stack_to_string(p.scopes);
    return "<none>";
}

TEST(ScopeSelectors, ScoresPreferDeeperAndLongerMatches) {
    struct Case {
        const char* stack;
        const char* better;
        const char* worse;
    };
    // The first two rows rank a longer match on the same scope higher, the third a match deeper in
    // the stack, and the fourth a two-step path above its last step alone.
    const Case cases[] = {
        {"markup.heading.quorel", "markup.heading.quorel", "markup.heading"},
        {"entity.name.label.quorel", "entity.name.label", "entity.name"},
        {"source.c comment.block.c", "comment", "source"},
        {"source.c string.quoted punctuation.x", "string punctuation", "punctuation"},
    };
    for (const Case& c : cases) {
        ScopeStack stack;
        std::string_view text = c.stack;
        size_t i = 0;
        // Splits at single spaces. For "source.c comment.block.c" the first space is at 8, so the
        // first scope is bytes 0–7 and the next search starts at 9; finding no more spaces, it
        // takes the rest and stops. Two spaces in a row would add an empty scope.
        while (i < text.size()) {
            size_t sp = text.find(' ', i);
            stack.emplace_back(text.substr(i, sp == std::string_view::npos ? sp : sp - i));
            if (sp == std::string_view::npos) break;
            i = sp + 1;
        }
        MatchScore better = ScopeSelectors::parse(c.better).score(stack);
        MatchScore worse = ScopeSelectors::parse(c.worse).score(stack);
        // Both selectors have to match first, or the comparison below could pass because one did
        // not apply at all rather than because it ranks lower.
        ASSERT_TRUE(better.matched && worse.matched) << c.stack;
        EXPECT_LT(worse, better) << c.better << " vs " << c.worse;
    }
}

TEST(ScopeSelectors, AlternativesExclusionsAndPaths) {
    ScopeStack stack{Scope("source.c"), Scope("comment.line.c")};
    EXPECT_TRUE(ScopeSelectors::parse("string, comment").matches(stack));
    // `comment` alone would match, but the part after the minus rules out any stack that holds
    // `source`, and this one does at its bottom.
    EXPECT_FALSE(ScopeSelectors::parse("comment - source").matches(stack));
    // A path has to follow the stack from the outside in. `source` encloses `comment` here, so the
    // reverse order on the next line finds nothing.
    EXPECT_TRUE(ScopeSelectors::parse("source comment").matches(stack));
    EXPECT_FALSE(ScopeSelectors::parse("comment source").matches(stack));
    // A selector may be shorter than the scope but may not differ from it: `comment.block` fails
    // against `comment.line.c`. Matching goes by whole dot-separated parts, so `comm` is no prefix
    // of `comment`.
    EXPECT_FALSE(ScopeSelectors::parse("comment.block").matches(stack));
    EXPECT_FALSE(ScopeSelectors::parse("comm").matches(stack));
}

TEST(Theme, ReadsSettingsAndResolvesAttributes) {
    // The first item has no scope and so supplies the defaults. The two `entity.name` items are
    // identical but for their colour, which makes their order the only thing that can decide
    // between them.
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>name</key><string>T</string>
<key>settings</key><array>
 <dict><key>settings</key><dict><key>foreground</key><string>#111</string>
   <key>background</key><string>#ffffffff</string></dict></dict>
 <dict><key>scope</key><string>markup.heading</string>
   <key>settings</key><dict><key>foreground</key><string>#010203</string><key>fontStyle</key><string>bold</string></dict></dict>
 <dict><key>scope</key><string>markup.heading.quorel</string>
   <key>settings</key><dict><key>foreground</key><string>#aabbcc80</string></dict></dict>
 <dict><key>scope</key><string>entity.name</string>
   <key>settings</key><dict><key>foreground</key><string>#000001</string></dict></dict>
 <dict><key>scope</key><string>entity.name</string>
   <key>settings</key><dict><key>foreground</key><string>#000002</string></dict></dict>
</array></dict></plist>)";
    auto theme = Theme::from_plist(xml);
    // The streamed `error()` is evaluated only when the assertion fails, which is the only case in
    // which there is an error to read.
    ASSERT_TRUE(theme.has_value()) << theme.error();
    EXPECT_EQ(theme->name, "T");
    // Both heading items match, and each attribute is resolved on its own: the longer selector
    // gives the colour, but it sets no font style, so that falls through to the shorter one. The
    // last two of the eight hex digits are the alpha, here 0x80.
    Style heading = theme->style_for({Scope("markup.heading.quorel")});
    EXPECT_EQ(heading.foreground, (Color{0xaa, 0xbb, 0xcc, 0x80}));
    EXPECT_EQ(heading.font_style, font_bold);  // from the less specific item
    Style plain = theme->style_for({Scope("text.plain")});
    // No scoped item matches `text.plain`, so the default applies. Each digit of the short form is
    // doubled, #111 becoming 0x11 three times, and a colour without alpha digits is opaque.
    EXPECT_EQ(plain.foreground, (Color{0x11, 0x11, 0x11, 255}));
    // Equal scores: the earlier item.
    EXPECT_EQ(theme->style_for({Scope("entity.name.x")}).foreground, (Color{0, 0, 1, 255}));

    EXPECT_FALSE(Theme::from_plist("not a plist").has_value());
    // This one is a well-formed property list, but its dictionary has no `settings`.
    EXPECT_FALSE(Theme::from_plist(
                     R"(<plist version="1.0"><dict><key>a</key><string>b</string></dict></plist>)")
                     .has_value());
    EXPECT_FALSE(parse_color("#12345").has_value());
}

TEST(Theme, ReadsBinaryPropertyLists) {
    plist_t root = plist_new_dict();
    plist_t settings = plist_new_array();
    plist_t entry = plist_new_dict();
    plist_t inner = plist_new_dict();
    plist_dict_set_item(inner, "foreground", plist_new_string("#0000ff"));
    plist_dict_set_item(entry, "scope", plist_new_string("keyword"));
    plist_dict_set_item(entry, "settings", inner);
    // Setting or appending a node hands it to its parent, so the one `plist_free(root)` below
    // releases the whole tree. Freeing `entry` or `inner` as well would free them twice.
    plist_array_append_item(settings, entry);
    plist_dict_set_item(root, "settings", settings);
    char* data = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &data, &length);
    // Copied with an explicit length because binary data can contain zero bytes, and copied before
    // the library's buffer is released.
    std::string binary(data, length);
    plist_to_bin_free(data);
    plist_free(root);
    // Makes sure the input really is in the binary format, so that the test cannot pass by way of
    // the XML reader.
    ASSERT_TRUE(binary.starts_with("bplist"));
    auto theme = Theme::from_plist(binary);
    ASSERT_TRUE(theme.has_value()) << theme.error();
    EXPECT_EQ(theme->style_for({Scope("keyword.control")}).foreground, (Color{0, 0, 255, 255}));
}

TEST(SyntaxDefinition, ReportsScanErrorsWithPosition) {
    auto def = SyntaxDefinition::parse(
        "name: X\nscope: source.x\ncontexts:\n  main:\n    - match: [unclosed\n");
    // The open bracket starts a YAML flow sequence that never ends, so the YAML reader itself
    // fails and can give a line. The cases below are valid YAML and fail on their meaning: no
    // `main` context, a regular expression that does not compile, and an include of a context that
    // does not exist.
    ASSERT_FALSE(def.has_value());
    EXPECT_TRUE(def.error().line.has_value());
    EXPECT_FALSE(
        SyntaxDefinition::parse("name: X\nscope: source.x\ncontexts:\n  other: []\n").has_value());
    EXPECT_FALSE(
        SyntaxDefinition::parse("name: X\nscope: source.x\ncontexts:\n  main:\n    - match: '('\n")
            .has_value());
    EXPECT_FALSE(SyntaxDefinition::parse(
                     "name: X\nscope: source.x\ncontexts:\n  main:\n    - include: nowhere\n")
                     .has_value());
}

constexpr std::string_view c_like = R"(
name: Mini C
scope: source.c
file_extensions: [c, h]
variables:
  ident: '[A-Za-z_]\w*'
contexts:
  prototype:
    - match: /\*
      scope: punctuation.definition.comment.c
      push: block_comment
  main:
    - match: '\b(int)\s+({{ident}})'
      captures:
        1: storage.type.c
        2: entity.name.c
    - match: '"'
      push:
        - meta_scope: string.quoted.double.c
        - match: '"'
          pop: true
    - match: '\('
      push: parens
    - match: '<<'
      set: after_set
    - match: '@'
      embed: scope:source.inner
      embed_scope: meta.embedded.c
      escape: '@'
  block_comment:
    - meta_scope: comment.block.c
    - meta_include_prototype: false
    - match: \*/
      pop: true
  parens:
    - meta_scope: meta.group.c
    - meta_content_scope: meta.inside.c
    - match: '\)'
      pop: true
    - include: main
  after_set:
    - meta_scope: meta.after.c
)";

// Reached from other definitions through `scope:source.inner`. When it is embedded, the
// `embed_scope` stands in place of its own `source.inner`, which is why that scope is absent from
// the embedding cases.
constexpr std::string_view inner = R"(
name: Inner
scope: source.inner
contexts:
  main:
    - match: '\d+'
      scope: constant.numeric.inner
)";

TEST(ParseState, PushPopSetEmbedCapturesAndMetaScopes) {
    SyntaxSet set = set_of({c_like, inner});
    // The definition lists `c` in lower case, so this also checks that extensions are found
    // regardless of case.
    const SyntaxDefinition* c = set.find_by_extension("C");
    ASSERT_NE(c, nullptr);

    struct Case {
        std::string_view line;
        size_t at;
        const char* scopes;
    };
    // A `meta_scope` covers the opening and closing tokens too, while a `meta_content_scope`
    // covers only what lies between: in "(a)" bytes 0 and 2 have `meta.group.c` alone and byte 1
    // has both. With an embedding both delimiters stay outside, so in "a @12 b@ c" the `@` at 2
    // and the one at 7 are plain `source.c`.
    const Case cases[] = {
        {"int main", 0, "source.c storage.type.c"},
        {"int main", 4, "source.c entity.name.c"},
        {"x \"ab\" y", 3, "source.c string.quoted.double.c"},
        {"x \"ab\" y", 5, "source.c string.quoted.double.c"},
        {"x \"ab\" y", 7, "source.c"},
        {"(a)", 0, "source.c meta.group.c"},
        {"(a)", 1, "source.c meta.group.c meta.inside.c"},
        {"(a)", 2, "source.c meta.group.c"},
        {"((/*c*/))", 4,
         "source.c meta.group.c meta.inside.c meta.group.c meta.inside.c comment.block.c"},
        {"a @12 b@ c", 2, "source.c"},
        {"a @12 b@ c", 3, "source.c meta.embedded.c constant.numeric.inner"},
        {"a @12 b@ c", 7, "source.c"},
        {"a @12 b@ c", 5, "source.c meta.embedded.c"},
        {"a @12 b@ c", 9, "source.c"},
    };
    for (const Case& k : cases) {
        // A new state for each case, so that a context left open by one line cannot colour the
        // next.
        ParseState state(*c);
        auto pieces = state.parse_line(k.line);
        ASSERT_TRUE(pieces.has_value()) << k.line;
        EXPECT_EQ(scopes_at(*pieces, k.at), k.scopes) << k.line << " @" << k.at;
    }

    // `set` replaces the context: the rest of the line and the next line stay in it.
    ParseState state(*c);
    auto first = state.parse_line("a << b");
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(scopes_at(*first, 5), "source.c meta.after.c");
    // In `main` this line would give `storage.type.c`; the bare meta scope shows that the patterns
    // of `main` are no longer consulted.
    auto second = state.parse_line("int x");
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(scopes_at(*second, 0), "source.c meta.after.c");
}

TEST(ParseState, CarriesStateAcrossLines) {
    SyntaxSet set = set_of({c_like, inner});
    // The definition is called "Mini C", so names too are found regardless of case.
    ParseState state(*set.find_by_name("mini c"));
    auto one = state.parse_line("int a; /* open");
    auto two = state.parse_line("still comment */ int b");
    ASSERT_TRUE(one && two);
    EXPECT_EQ(scopes_at(*two, 0), "source.c comment.block.c");
    EXPECT_EQ(scopes_at(*two, 17), "source.c storage.type.c");
    // The pieces cover each line exactly.
    size_t at = 0;
    // Each piece has to start where the one before it ended, which rules out gaps and overlaps;
    // the check after the loop rules out a missing tail.
    for (const auto& p : *two) {
        EXPECT_EQ(p.start, at);
        at = p.end;
    }
    EXPECT_EQ(at, std::string_view("still comment */ int b").size());
}

TEST(ParseState, HostilePatternEndsTheLineWithAnError) {
    // A run of 40 letters can be split into ones and twos in 165,580,141 ways, and the final `x`
    // keeps `$` from matching after any of them, so an unbounded search would try them all.
    SyntaxSet set = set_of({R"(
name: Hostile
scope: source.h
contexts:
  main:
    - match: '(a|aa)+$'
      scope: invalid.h
    - match: 'b'
      scope: keyword.h
)"});
    ParseState state(*set.find_by_name("Hostile"));
    // The search's retry limit gives up on the exponential backtracking.
    EXPECT_FALSE(state.parse_line(std::string(40, 'a') + "x").has_value());
    // The error costs only that one line: the same state goes on to parse the next.
    auto good = state.parse_line("b");
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(scopes_at(*good, 0), "source.h keyword.h");
}

TEST(ParseState, TooDeepAStackEndsTheLineWithAnError) {
    SyntaxSet set = set_of({R"(
name: Deep
scope: source.d
contexts:
  main:
    - match: '\('
      push: main
    - match: '\)'
      pop: true
)"});
    ParseState state(*set.find_by_name("Deep"));
    EXPECT_FALSE(state.parse_line(std::string(ParseState::max_depth + 1, '(')).has_value());
    // The state is that of before the line.
    auto next = state.parse_line(")x");
    // The `)` here asks for a pop with only the bottom context open. That is no error, and the
    // root scope is still there for the `x`.
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(scopes_at(*next, 1), "source.d");
    EXPECT_TRUE(state.parse_line(std::string(100, '(')).has_value());
}

TEST(ParseState, EmptyMatchesWithoutEffectStepOver) {
    // The lookahead matches at bytes 2 and 3 of "aabbc" without consuming, scoping or opening
    // anything. Unless the parser moves on by itself it would find the same match for ever and
    // never reach the `c` at byte 4.
    SyntaxSet set = set_of({R"(
name: Empty
scope: source.e
contexts:
  main:
    - match: '(?=b)'
    - match: 'c'
      scope: keyword.e
)"});
    ParseState state(*set.find_by_name("Empty"));
    auto pieces = state.parse_line("aabbc");
    ASSERT_TRUE(pieces.has_value());
    size_t at = 0;
    for (const auto& p : *pieces) {
        EXPECT_EQ(p.start, at);
        at = p.end;
    }
    EXPECT_EQ(at, 5u);
    EXPECT_EQ(scopes_at(*pieces, 4), "source.e keyword.e");
}

TEST(ParseState, EmptyMatchLoopsAreCutOff) {
    SyntaxSet set = set_of({R"(
name: Loop
scope: source.l
contexts:
  main:
    - match: '(?=x)'
      push: other
  other:
    - match: '(?=x)'
      pop: true
)"});
    ParseState state(*set.find_by_name("Loop"));
    // At byte 0 `main` pushes `other`, which pops straight back, and neither match consumes the
    // `x`. Each step changes the stack, so stepping over matches without effect does not help
    // here, and the line has to end with an error.
    EXPECT_FALSE(state.parse_line("x").has_value());
    EXPECT_TRUE(state.parse_line("y").has_value());
}

// Scopes the lines with one state and answers, per line, the scopes at `at`.
std::vector<std::string> scopes_of_lines(const SyntaxDefinition& syntax,
                                         const std::vector<std::pair<std::string, size_t>>& lines) {
    // One state serves all the lines, so their order matters. A line that fails still adds an
    // entry, which keeps results and lines in step and makes the failure show up in the
    // comparison.
    ParseState state(syntax);
    std::vector<std::string> out;
    for (const auto& [line, at] : lines) {
        auto pieces = state.parse_line(line);
        out.push_back(pieces ? scopes_at(*pieces, at) : "<error>");
    }
    return out;
}

TEST(ParseState, PopAndEscapePatternsReferToTheOpeningCaptures) {
    // In `heredoc`, `\1` is what the match that opened the context captured: after "<<END" the
    // pattern is `^END$`, which "ENDING" does not meet. In `main` nothing was captured, so `^=\1$`
    // acts as `^=$`. That rule has no group of its own, so the `heredoc` it sets would end only at
    // an empty line, and neither "=" nor "x" is one.
    SyntaxSet set = set_of({R"(
name: Here
scope: source.here
contexts:
  main:
    - match: '<<(\S+)'
      push: heredoc
    - match: '^=\1$'
      set: heredoc
    - match: '^(`{3,})$'
      embed: scope:source.inner
      embed_scope: markup.raw.here
      escape: '^\1$'
  heredoc:
    - meta_scope: string.unquoted.here
    - match: '^\1$'
      pop: true
)",
                            inner});
    const SyntaxDefinition& here = *set.find_by_name("Here");
    using Lines = std::vector<std::pair<std::string, size_t>>;
    // The terminator is the captured word; other text, even with the word in
    // it, stays inside.
    EXPECT_EQ(scopes_of_lines(here, Lines{{"cat <<END", 0}, {"ENDING", 0}, {"END", 0}, {"x", 0}}),
              (std::vector<std::string>{"source.here", "source.here string.unquoted.here",
                                        "source.here string.unquoted.here", "source.here"}));
    // Where nothing opened the context, a reference stands for empty text.
    EXPECT_EQ(scopes_of_lines(here, Lines{{"=", 0}, {"=", 0}, {"x", 0}}),
              (std::vector<std::string>{"source.here string.unquoted.here",
                                        "source.here string.unquoted.here",
                                        "source.here string.unquoted.here"}));
    // Captured text is matched literally: "a.b" does not end at "axb".
    EXPECT_EQ(scopes_of_lines(here, Lines{{"x <<a.b", 0}, {"axb", 0}, {"a.b", 0}, {"x", 0}}),
              (std::vector<std::string>{"source.here", "source.here string.unquoted.here",
                                        "source.here string.unquoted.here", "source.here"}));
    // The escape ends the embedding only at a fence of the opening length.
    EXPECT_EQ(
        scopes_of_lines(here, Lines{{"````", 0}, {"```", 0}, {"12", 0}, {"````", 0}, {"x", 0}}),
        (std::vector<std::string>{"source.here", "source.here markup.raw.here",
                                  "source.here markup.raw.here constant.numeric.inner",
                                  "source.here", "source.here"}));
}

TEST(ParseState, WithPrototypeReachesEveryContextOpenedBelow) {
    // The added pattern is a lookahead and consumes nothing. At byte 8 it pops `string`, then
    // `code`, at the same position, and leaves `%>` for the rule in `main` to scope. A pattern
    // that consumed the `%>` would close only the innermost context.
    SyntaxSet set = set_of({R"(
name: Tmpl
scope: text.tmpl
contexts:
  main:
    - match: '<%'
      scope: punctuation.section.embedded.begin.tmpl
      push: code
      with_prototype:
        - match: '(?=%>)'
          pop: true
    - match: '%>'
      scope: punctuation.section.embedded.end.tmpl
  code:
    - meta_scope: meta.embedded.tmpl
    - match: '"'
      push: string
  string:
    - meta_scope: string.quoted.tmpl
    - match: '"'
      pop: true
  other:
    - match: 'x'
)"});
    const SyntaxDefinition& tmpl = *set.find_by_name("Tmpl");
    ParseState state(tmpl);
    // "%>" inside the unclosed string still closes the code: each level pops
    // before it.
    auto pieces = state.parse_line(R"(a <% "s %> b "c")");
    ASSERT_TRUE(pieces.has_value());
    EXPECT_EQ(scopes_at(*pieces, 6), "text.tmpl meta.embedded.tmpl string.quoted.tmpl");
    EXPECT_EQ(scopes_at(*pieces, 8), "text.tmpl punctuation.section.embedded.end.tmpl");
    EXPECT_EQ(scopes_at(*pieces, 11), "text.tmpl");
    // Outside the pushed context the pattern is not in force: the quote opens nothing.
    EXPECT_EQ(scopes_at(*pieces, 14), "text.tmpl");
}

TEST(ParseState, BranchesRewindToTheNextAlternativeOnFail) {
    // In "foo(x) bar" the branch at byte 0 succeeds with `call`, because a bracket follows. At
    // byte 4 the `x` is followed by `)`, so the second rule of `call` matches and fails the
    // branch; parsing returns to byte 4 and takes `plain`. Its `variable.tried.b` must therefore
    // appear in no piece.
    SyntaxSet set = set_of({R"(
name: Branchy
scope: source.b
contexts:
  main:
    - match: '(?=[a-z])'
      branch_point: ident
      branch: [call, plain]
    - match: '!'
      fail: ident
      scope: keyword.b
  call:
    - match: '[a-z]+(?=\()'
      scope: entity.name.function.b
      pop: true
    - match: '[a-z]+'
      scope: variable.tried.b
      fail: ident
  plain:
    - match: '[a-z]+'
      scope: variable.b
      pop: true
)"});
    const SyntaxDefinition& b = *set.find_by_name("Branchy");
    ParseState state(b);
    auto pieces = state.parse_line("foo(x) bar");
    ASSERT_TRUE(pieces.has_value());
    EXPECT_EQ(scopes_at(*pieces, 0), "source.b entity.name.function.b");
    EXPECT_EQ(scopes_at(*pieces, 4), "source.b variable.b");
    EXPECT_EQ(scopes_at(*pieces, 8), "source.b variable.b");
    // The rewound pieces are gone: the pieces still cover the line once, in order.
    size_t at = 0;
    for (const auto& p : *pieces) {
        EXPECT_EQ(p.start, at);
        at = p.end;
    }
    EXPECT_EQ(at, 10u);
    // A failure without a branch to rewind (none on this line) is an ordinary match.
    auto next = state.parse_line("!");
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(scopes_at(*next, 0), "source.b keyword.b");
}

TEST(SyntaxSet, PackagesReferencesAndForeignPrototypes) {
    // The definitions are added without paths, so the only "Inner" these references can find is
    // the definition's name. The reference to `Missing` finds nothing, and the set has to work all
    // the same, with that include adding no patterns.
    SyntaxSet set = set_of({R"(
name: Outer
scope: source.outer
contexts:
  main:
    - match: '\['
      push: Packages/Inner/Inner.sublime-syntax
    - include: Packages/Inner/Inner.sublime-syntax#numbers
    - include: Packages/Missing/Missing.sublime-syntax
)",
                            R"(
name: Inner
scope: source.inner
contexts:
  prototype:
    - match: '#.*'
      scope: comment.inner
  main:
    - match: '\]'
      pop: true
    - include: numbers
  numbers:
    - match: '\d+'
      scope: constant.numeric.inner
)"});
    ParseState state(*set.find_by_name("Outer"));
    auto pieces = state.parse_line("1 # c [2]");
    ASSERT_TRUE(pieces.has_value());
    EXPECT_EQ(scopes_at(*pieces, 0), "source.outer constant.numeric.inner");
    // The included context of Inner brings Inner's prototype, so the comment
    // runs to the end of the line.
    EXPECT_EQ(scopes_at(*pieces, 7), "source.outer comment.inner");

    // Pushing the other syntax, unlike embedding it with an `embed_scope`, adds its own
    // `source.inner`. The `]` pops back to `Outer`, where the 3 is scoped through the included
    // `numbers` context and so has no `source.inner`.
    ParseState pushed(*set.find_by_name("Outer"));
    auto inside = pushed.parse_line("[2]3");
    ASSERT_TRUE(inside.has_value());
    EXPECT_EQ(scopes_at(*inside, 1), "source.outer source.inner constant.numeric.inner");
    EXPECT_EQ(scopes_at(*inside, 3), "source.outer constant.numeric.inner");
}

TEST(SyntaxDefinition, RejectsIllFormedStackOperations) {
    const char* bodies[] = {
        "    - match: a\n      branch: [main]\n",                // branch without branch_point
        "    - match: a\n      branch_point: x\n",               // branch_point without branch
        "    - match: a\n      with_prototype: [{match: b}]\n",  // nothing opened
        "    - match: a\n      escape: b\n",                     // escape without embed
        "    - match: a\n      pop: true\n      extends: x\n",   // unknown key
        "    - match: '\\1('\n      pop: true\n",                // a broken deferred pattern
    };
    for (const char* body : bodies) {
        // The head is the same for each body and ends inside `main`, so every body has to be a
        // list item indented by four spaces. Otherwise the YAML would be rejected for its layout
        // and the case would prove nothing.
        std::string yaml = std::string("name: X\nscope: source.x\ncontexts:\n  main:\n") + body;
        EXPECT_FALSE(SyntaxDefinition::parse(yaml).has_value()) << body;
    }
}

}  // namespace
}  // namespace hl
