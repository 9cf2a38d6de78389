// Raw text: line preparation, highlighting with the built-in theme, the
// memoised synthesis, show-set styles and the paged show rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/text/deco.hpp"
#include "quorel/text/raw/raw.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/visualize/paint.hpp"

namespace quorel {
namespace {

// The three parts occupy separate bits as long as n stays small, so different n give different
// spans. The tests compare nothing but the raw bits.
NodeSpan span_at(uint64_t n) {
    return NodeSpan{(uint64_t{7} << 48) | (n << 23) | (n + 1)};
}

// Runs line preparation with a given tab size and drops the spans. The content has no spans of its
// own, as when the text comes from a string.
std::vector<std::string> prepared(std::string_view text, uint64_t tab) {
    Styles styles;
    push_style<RawElem, element_field_id<RawElem>("tab-size")>(styles, tab);
    StyleChain root;
    StyleChain chain = root.chain(styles);
    std::vector<std::string> out;
    for (const auto& [line, span] :
         prepare_raw_lines(RawContent{SharedString(text), {}}, chain, NodeSpan::detached()))
        out.push_back(line.str());
    return out;
}

TEST(RawLines, TabsAndTerminators) {
    using L = std::vector<std::string>;
    // In the table below, the literal with the U+2028 separator is split before the "d", because
    // "d" is a hex digit and would otherwise be read as part of the escape.
    struct Case {
        std::string_view text;
        uint64_t tab;
        L lines;
    };
    // A tab fills up to the next multiple of the tab size. In "ab\tc" with size 4 it starts at
    // column 2 and becomes two spaces; in "a\tb" with size 2 it starts at column 1 and becomes
    // one. Size 0 removes the tab. A carriage return with its line feed ends one line, not two. A
    // terminator at the end opens a last empty line, and empty text still gives one line.
    const Case cases[] = {
        {"a\tb", 2, {"a b"}},
        {"\tx", 2, {"  x"}},
        {"ab\tc", 4, {"ab  c"}},
        {"e\xCC\x81\tx", 2, {"e\xCC\x81 x"}},  // the combining sequence is one column
        {"a\tb", 0, {"ab"}},
        {"x\n\ty", 4, {"x", "    y"}},  // the column starts again after a terminator
        {"a\r\nb\rc\xE2\x80\xA8"
         "d",
         2,
         {"a", "b", "c", "d"}},
        {"a\n", 2, {"a", ""}},
        {"", 2, {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(prepared(c.text, c.tab), c.lines) << c.text;
}

// Lines from markup each bring their own span. Without tabs those spans survive, and the span
// passed to the preparation, number 9, is not used.
TEST(RawLines, MarkupLinesKeepTheirSpansUnlessTabbed) {
    RawLines lines;
    lines.push_back({SharedString("a"), span_at(1)});
    lines.push_back({SharedString("b"), span_at(2)});
    RawContent plain = raw_text_from_lines(lines);
    EXPECT_EQ(plain.text.view(), "a\nb");
    RawLines kept = prepare_raw_lines(plain, StyleChain{}, span_at(9));
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].second.bits, span_at(1).bits);
    EXPECT_EQ(kept[1].second.bits, span_at(2).bits);

    lines.push_back({SharedString("\tc"), span_at(3)});
    // One tab in the third line is enough to move all three lines, including the two without tabs,
    // to the element's span.
    RawLines tabbed = prepare_raw_lines(raw_text_from_lines(lines), StyleChain{}, span_at(9));
    ASSERT_EQ(tabbed.size(), 3u);
    // Two spaces, because the empty style chain leaves the tab size at its default of 2.
    EXPECT_EQ(tabbed[2].first.view(), "  c");
    for (const auto& line : tabbed) EXPECT_EQ(line.second.bits, span_at(9).bits);
}

// A piece as "text", then "@offset", "fill=#rrggbb", and the wrappers
// "strong", "emph", "underline" from the outside in.
std::string describe_piece(const Content& piece) {
    std::string wrappers;
    Content c = piece;
    // Peels one wrapper per round and notes its name, so the names come out from the outside in.
    // It ends at the first element that is none of the three, which must be text or styled text.
    for (;;) {
        if (auto* s = content_as<StrongElem>(c)) {
            wrappers += " strong";
            c = s->body;
        } else if (auto* e = content_as<EmphElem>(c)) {
            wrappers += " emph";
            c = e->body;
        } else if (auto* u = content_as<UnderlineElem>(c)) {
            wrappers += " underline";
            c = u->body;
        } else {
            break;
        }
    }
    std::string out;
    if (auto* styled = content_as<StyledElem>(c)) {
        StyleChain root;
        StyleChain chain = root.chain(styled->styles);
        out = content_as<TextElem>(styled->child)->text.str();
        // An offset of 0 is left out, so a piece at the start of its line shows no "@".
        if (uint64_t offset = text_span_offset_in(chain)) out += " @" + std::to_string(offset);
        // Looks for a fill that was set in the piece's own styles. Text that merely has the
        // default colour gets no "fill=" in its description.
        if (auto fill = style_find_typed<Paint>(chain, TextElem::record(), text_field::fill))
            out += " fill=" + repr_paint(*fill);
    } else {
        out = content_as<TextElem>(c)->text.str();
    }
    return out + wrappers;
}

// A comparable copy of one highlighted line: its number from 1, the total number of lines, its
// text and its described pieces.
struct Line {
    int64_t number, count;
    std::string text;
    std::vector<std::string> pieces;
};

std::vector<Line> lines_of(const SharedVector<Content>& lines) {
    std::vector<Line> out;
    for (const Content& line : lines) {
        const RawLineElem* l = content_as<RawLineElem>(line);
        Line d{l->number, l->count, l->text.str(), {}};
        // A body of several pieces is a sequence, while a single piece is the body itself. An
        // empty sequence gives a line without pieces, which is how empty lines show up in the
        // tests.
        if (auto* seq = content_as<SequenceElem>(l->body)) {
            for (const Content& piece : seq->children) d.pieces.push_back(describe_piece(piece));
        } else if (!content_as<SequenceElem>(l->body)) {
            d.pieces.push_back(describe_piece(l->body));
        }
        out.push_back(std::move(d));
    }
    return out;
}

Content raw_of(std::string_view text, std::optional<std::string_view> lang) {
    RawElem raw;
    raw.text = RawContent{SharedString(text), {}};
    // The inner optional is the field's own type. Without a tag the field stays unset, which is
    // not the same as being set to an empty value.
    if (lang) raw.lang = std::optional<SharedString>(SharedString(*lang));
    return make_content(std::move(raw));
}

// Highlights with an empty style chain and joins the pieces of all lines. Offsets still count from
// the start of each piece's own line.
std::vector<std::string> pieces_of(std::string_view code, std::string_view lang = "qrl") {
    auto lines = lines_of(highlight_raw(raw_of(code, lang), StyleChain{}));
    std::vector<std::string> out;
    for (auto& line : lines) out.insert(out.end(), line.pieces.begin(), line.pieces.end());
    return out;
}

// The whole description must match, so a wrong offset, an extra fill or a missing wrapper fails
// too.
bool has_piece(const std::vector<std::string>& pieces, const std::string& piece) {
    for (const auto& p : pieces)
        if (p == piece) return true;
    return false;
}

TEST(RawHighlight, BuiltInThemeColoursOwnCode) {
    struct Case {
        std::string_view code, lang;
        std::string piece;
    };
    // Offsets count from the start of the line. In "#let x = 1" the hash is 0, "let" starts at 1
    // and the number is the tenth character, at 9. The hash is a piece apart from the keyword. The
    // comment starts at 0 and so shows no offset. With the tags qrlc and qrlm the code is read
    // without a leading hash, as "f(1)" and "x^2" show.
    const Case cases[] = {
        {"// note", "qrl", "// note fill=rgb(\"#74747c\")"},
        {"#let x = 1", "qrl", "let @1 fill=rgb(\"#d73948\")"},
        {"#let x = 1", "qrl", "1 @9 fill=rgb(\"#b60157\")"},
        {"#let x = \"s\"", "qrl", "\"s\" @9 fill=rgb(\"#198810\")"},
        {"a <lab>", "qrl", "<lab> @2 fill=rgb(\"#1d6c76\")"},
        {"a \\# b", "qrl", "\\# @2 fill=rgb(\"#1d6c76\")"},
        {"#f(1)", "qrl", "f @1 fill=rgb(\"#4b69c6\")"},
        {"= Title", "qrl", "Title @2 underline strong"},  // strong innermost
        {"f(1)", "qrlc", "( @1"},                         // punctuation: no fill
        {"x^2", "qrlm", "^ @1 fill=rgb(\"#1d6c76\")"},
    };
    for (const Case& c : cases) {
        auto pieces = pieces_of(c.code, c.lang);
        // Gathers all pieces for the failure message, so a mismatch shows what the highlighter
        // produced instead.
        std::string all;
        for (auto& p : pieces) all += "[" + p + "]";
        EXPECT_TRUE(has_piece(pieces, c.piece)) << c.code << " → " << all;
    }
}

// One comment token runs over three lines. It has to be cut at the line ends, because each line is
// an element of its own, and each part must keep the comment's colour.
TEST(RawHighlight, BlockCommentIsCutAtEachLineEnd) {
    auto lines = lines_of(highlight_raw(raw_of("/* a\nbb\nc */ x", "qrl"), StyleChain{}));
    ASSERT_EQ(lines.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].number, i + 1);
        EXPECT_EQ(lines[i].count, 3);
    }
    EXPECT_EQ(lines[0].text, "/* a");
    EXPECT_EQ(lines[1].text, "bb");
    EXPECT_EQ(lines[2].text, "c */ x");
    EXPECT_EQ(lines[0].pieces, (std::vector<std::string>{"/* a fill=rgb(\"#74747c\")"}));
    EXPECT_EQ(lines[1].pieces, (std::vector<std::string>{"bb fill=rgb(\"#74747c\")"}));
    // Stops the test here if the line is empty, since the next two checks read its first and last
    // piece.
    ASSERT_FALSE(lines[2].pieces.empty());
    EXPECT_EQ(lines[2].pieces[0], "c */ fill=rgb(\"#74747c\")");
    EXPECT_EQ(lines[2].pieces.back(), "x @5");  // its position inside the third line
}

TEST(RawHighlight, ThemeNoneGivesPlainLines) {
    RawElem raw;
    raw.text = RawContent{SharedString("#let x\n= h"), {}};
    raw.lang = std::optional<SharedString>(SharedString("qrl"));
    // With no theme the code is not styled at all, although the tag qrl is one the highlighter
    // knows.
    raw.theme = RawThemeValue{NoneValue{}};
    Content c = make_content(std::move(raw)).spanned(span_at(4));
    SharedVector<Content> lines = highlight_raw(c, StyleChain{});
    ASSERT_EQ(lines.size(), 2u);
    const char* texts[] = {"#let x", "= h"};
    for (int i = 0; i < 2; ++i) {
        const RawLineElem* line = content_as<RawLineElem>(lines[i]);
        // The body is bare text here, not a styled element around it.
        const TextElem* body = content_as<TextElem>(line->body);
        ASSERT_TRUE(body);
        EXPECT_EQ(body->text.view(), texts[i]);
        // The content has no spans per line, so both the line and the text inside it take the span
        // of the raw element.
        EXPECT_EQ(line->body.span().bits, span_at(4).bits);
        EXPECT_EQ(lines[i].span().bits, span_at(4).bits);
    }
}

TEST(RawHighlight, TagsIgnoreCaseAndUnknownTagsArePlain) {
    // The built-in set has a plain-text definition for "txt"; none for "nope".
    auto upper = lines_of(highlight_raw(raw_of("(a b)", "SEXP"), StyleChain{}));
    auto lower = lines_of(highlight_raw(raw_of("(a b)", "sexp"), StyleChain{}));
    ASSERT_EQ(upper.size(), 1u);
    // Equal pieces show that the tag's case changes neither the definition found nor its colours.
    EXPECT_EQ(upper[0].pieces, lower[0].pieces);
    auto unknown = lines_of(highlight_raw(raw_of("x y", "nope"), StyleChain{}));
    ASSERT_EQ(unknown.size(), 1u);
    // An unknown tag is no error: the line comes out as one piece with no fill.
    EXPECT_EQ(unknown[0].pieces, (std::vector<std::string>{"x y"}));
    auto none = lines_of(highlight_raw(raw_of("x y", std::nullopt), StyleChain{}));
    EXPECT_EQ(none[0].text, "x y");
}

// Builds the value of the syntaxes property by hand, with one source and its compiled set at the
// same index. The YAML must be valid: a function that returns a value cannot use an ASSERT macro,
// so a failed load is recorded but does not stop here.
RawSyntaxList syntax_list(std::string_view yaml) {
    auto loaded = load_syntaxes(bytes_from_string(yaml));
    EXPECT_TRUE(loaded.has_value());
    RawSyntaxList list;
    list.sources.push_back(Value(bytes_from_string(yaml)));
    list.derived.push_back(*loaded);
    return list;
}

TEST(RawHighlight, UserDefinitionsOuterFirstAndByExtension) {
    // Both answer the tag "abc"; the outer marks x as a keyword, the inner as a string.
    Styles outer, inner;
    push_style<RawElem, element_field_id<RawElem>("syntaxes")>(
        outer, syntax_list("name: Outer\nfile_extensions: [abc]\nscope: source.outer\ncontexts:\n"
                           "  main:\n    - match: x\n      scope: keyword.outer\n"));
    push_style<RawElem, element_field_id<RawElem>("syntaxes")>(
        inner, syntax_list("name: Inner\nfile_extensions: [abc]\nscope: source.inner\ncontexts:\n"
                           "  main:\n    - match: x\n      scope: string.inner\n"));
    StyleChain root;
    StyleChain outer_chain = root.chain(outer);
    // The inner styles lie closer to the content, so for an ordinary property they would win.
    // Lists of syntaxes are folded instead, with the outer entries in front, and the search takes
    // the first that answers the tag.
    StyleChain chain = outer_chain.chain(inner);
    auto lines = lines_of(highlight_raw(raw_of("x y", "ABC"), chain));
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_FALSE(lines[0].pieces.empty());
    // The keyword colour proves that the outer definition was used. The tag was written ABC, so
    // file extensions are matched without regard to case.
    EXPECT_EQ(lines[0].pieces[0], "x fill=rgb(\"#d73948\")");
    // Only the inner one in force: it answers.
    auto inner_only = lines_of(highlight_raw(raw_of("x y", "abc"), root.chain(inner)));
    EXPECT_EQ(inner_only[0].pieces[0], "x fill=rgb(\"#198810\")");
    // The text that no rule matches stays together as one piece, including the space, and starts
    // at offset 1.
    EXPECT_EQ(inner_only[0].pieces.back(), " y @1");
}

TEST(RawHighlight, ALineTheDefinitionRefusesIsShownPlain) {
    // Alternatives over a long run of a's that fails at its end: the search
    // gives up on the second line, which keeps its text unscoped.
    Styles own;
    // The first rule must try the ways to split a run of a's into ones and twos. For 40 of them
    // there are more than a hundred million, and each fails because an x stands before the line
    // end. The second rule colours an x and so shows which lines were highlighted.
    push_style<RawElem, element_field_id<RawElem>("syntaxes")>(
        own, syntax_list("name: Slow\nfile_extensions: [slow]\nscope: source.slow\ncontexts:\n"
                         "  main:\n    - match: '(a|aa)+$'\n      scope: keyword.slow\n"
                         "    - match: x\n      scope: keyword.slow\n"));
    StyleChain root;
    const std::string slow(40, 'a');
    HighlightedRaw highlighted =
        highlight_raw_lines(raw_of("x y\n" + slow + "x\n", "slow"), root.chain(own));
    auto lines = lines_of(highlighted.lines);
    ASSERT_EQ(lines.size(), 3u);
    // Counts the refused line alone; the lines around it are not affected.
    EXPECT_EQ(highlighted.plain, 1u);
    EXPECT_EQ(lines[0].pieces[0], "x fill=rgb(\"#d73948\")");
    ASSERT_EQ(lines[1].pieces.size(), 1u);
    // The x at the end would match the second rule, yet it has no piece of its own: a refused line
    // is plain as a whole and not just up to where the search gave up.
    EXPECT_EQ(lines[1].pieces[0].substr(0, slow.size() + 1), slow + "x");
    // The line break at the end of the code opens a third line, which is empty.
    EXPECT_TRUE(lines[2].pieces.empty());
}

TEST(RawHighlight, PastThePieceBudgetLinesAreShownPlain) {
    // One piece a character by a definition; the language's own code by its parser.
    Styles own;
    // In "xyxyxyxyxy" keyword and string alternate, so neighbouring characters cannot share a
    // piece and a line has ten. The 12'000 lines would make 120'000 pieces if nothing stopped
    // them.
    push_style<RawElem, element_field_id<RawElem>("syntaxes")>(
        own, syntax_list("name: Each\nfile_extensions: [each]\nscope: source.each\ncontexts:\n"
                         "  main:\n    - match: x\n      scope: keyword.each\n"
                         "    - match: y\n      scope: string.each\n"));
    StyleChain root;
    const StyleChain chain = root.chain(own);
    struct Case {
        std::string_view line, lang;
        std::size_t count;
    };
    const Case cases[] = {{"xyxyxyxyxy", "each", 12'000},
                          {"f(1, 2, 3, 4, 5, 6, 7)", "qrlc", 9'000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        std::string code;
        for (std::size_t i = 0; i < c.count; ++i) (code += c.line) += '\n';
        // Drops the last line break, which would otherwise open an empty line and make one more
        // than the count.
        code.pop_back();
        HighlightedRaw highlighted = highlight_raw_lines(raw_of(code, c.lang), chain);
        auto lines = lines_of(highlighted.lines);
        ASSERT_EQ(lines.size(), c.count);
        // Lines past the budget are not counted as refused by the definition; they have their own
        // counter, checked further down.
        EXPECT_EQ(highlighted.plain, 0u);
        // A plain line is one piece that equals the source. A fill or an offset would make the
        // description longer.
        auto is_plain = [&](const Line& line) {
            return line.pieces.size() == 1 && line.pieces[0] == c.line;
        };
        // Highlighted lines up to the one that reaches the budget, plain after it.
        std::size_t made = 0, first_plain = 0;
        // Before each highlighted line the sum must still be below the budget, and after the last
        // one it must have reached it. So the budget is tested between lines: a line that was
        // begun is finished, even if it goes over.
        while (first_plain < lines.size() && !is_plain(lines[first_plain])) {
            EXPECT_LT(made, raw_highlight_piece_budget);
            made += lines[first_plain++].pieces.size();
        }
        EXPECT_GE(made, raw_highlight_piece_budget);
        EXPECT_EQ(highlighted.unhighlighted, c.count - first_plain);
        // Once highlighting has stopped it does not start again on a later line.
        for (std::size_t i = first_plain; i < lines.size(); ++i) ASSERT_TRUE(is_plain(lines[i]));
        EXPECT_EQ(lines.back().number, int64_t(c.count));
    }
}

TEST(RawHighlight, RepeatedHighlightIsMemoised) {
    Content c = raw_of("#let memo_probe = 1", "qrl");
    highlight_raw(c, StyleChain{});
    // Read after the first highlight, so that this one does not count. The check below then
    // depends on the repeat alone.
    const uint64_t runs = raw_highlight_runs();
    // A newly built element with the same text and tag, so the memo has to compare by value and
    // not by identity.
    highlight_raw(raw_of("#let memo_probe = 1", "qrl"), StyleChain{});
    EXPECT_EQ(raw_highlight_runs(), runs);
    highlight_raw(raw_of("#let memo_probe = 2", "qrl"), StyleChain{});
    // One changed character must cause exactly one more run. The text must not be highlighted
    // elsewhere in the same process beforehand, or its result would already be there.
    EXPECT_EQ(raw_highlight_runs(), runs + 1);
}

TEST(RawShow, ShowSetAndBlockRule) {
    RawElem raw;
    raw.text = RawContent{SharedString("a\nb\nc"), {}};
    raw.block = true;
    Content c = make_content(std::move(raw));
    // The capability lookup returns an untyped pointer, and the id passed to it decides which type
    // it may be cast to.
    const auto* show_set =
        static_cast<const ShowSetCapability*>(RawElem::record().capability(capability::show_set));
    ASSERT_TRUE(show_set);
    Styles set = show_set->show_set(c, StyleChain{});
    StyleChain root;
    StyleChain chain = root.chain(set);
    EXPECT_FALSE(text_overhang_in(chain));
    // An unset value counts as true here, so the check passes only if hyphenation was turned off
    // explicitly.
    EXPECT_FALSE(text_hyphenate_in(chain).custom.value_or(true));
    EXPECT_EQ(text_cjk_latin_spacing_in(chain), CjkLatinSpacing::None);
    EXPECT_EQ(font_family_name(text_font_in(chain).families[0]), "dejavu sans mono");
    // A block is never justified; inline code keeps the paragraph's setting.
    auto justify = [](const StyleChain& ch) {
        return style_get<ParElem, element_field_id<ParElem>("justify")>(ch);
    };
    Styles on;
    push_style<ParElem, element_field_id<ParElem>("justify")>(on, true);
    // Justification is turned on outside the raw element, which lets the two checks tell a style
    // that overrides it from one that leaves it alone.
    StyleChain justified = root.chain(on);
    EXPECT_FALSE(justify(justified.chain(set)));
    RawElem inline_code;
    inline_code.text = RawContent{SharedString("x"), {}};
    EXPECT_TRUE(justify(
        justified.chain(show_set->show_set(make_content(std::move(inline_code)), justified))));

    const auto* synth = static_cast<const SynthesizeCapability*>(
        RawElem::record().capability(capability::synthesize));
    PassContext engine;
    // Synthesis works on c in place, and the show rule then gets this same, already prepared
    // content.
    ASSERT_TRUE(synth->synthesize(c, engine, StyleChain{}).has_value());
    auto shown = raw_show_rule(c, engine, StyleChain{});
    ASSERT_TRUE(shown.has_value());
    const BlockElem* block = content_as<BlockElem>(*shown);
    ASSERT_TRUE(block);
    // The layers are checked from the outside in: the block holds a styled element, and that holds
    // the sequence of lines.
    const auto* styled = content_as<StyledElem>(block->body.get()->content());
    ASSERT_TRUE(styled);
    const auto* seq = content_as<SequenceElem>(styled->child);
    ASSERT_TRUE(seq);
    ASSERT_EQ(seq->children.size(), 5u);  // line, linebreak, line, linebreak, line
    EXPECT_TRUE(content_is<RawLineElem>(seq->children[0]));
    // Compares the kind of element, so a different linebreak instance would pass as well.
    EXPECT_EQ(seq->children[1].record(), linebreak_shared().record());
    EXPECT_TRUE(content_is<RawLineElem>(seq->children[4]));

    RawElem inline_raw;
    inline_raw.text = RawContent{SharedString("x"), {}};
    Content i = make_content(std::move(inline_raw));
    ASSERT_TRUE(synth->synthesize(i, engine, StyleChain{}).has_value());
    auto inline_shown = raw_show_rule(i, engine, StyleChain{});
    // Inline code of one line needs no wrapping: the rule returns the line element itself, with
    // neither a block nor a sequence around it.
    EXPECT_TRUE(content_is<RawLineElem>(*inline_shown));
}

}  // namespace
}  // namespace quorel

namespace quorel {
namespace {

TEST(RawRecord, LocalNameScopeAndCapabilities) {
    // The name for English, asked for without the second, optional argument.
    EXPECT_EQ(RawElem::record().local_name("en", std::nullopt).view(), "Listing");
    Scope scope = RawElem::record().scope();
    EXPECT_NE(scope.get("line"), nullptr);
    for (CapabilityId id : {capability::synthesize, capability::show_set, capability::plain_text,
                            capability::locatable, capability::tag_bearing})
        EXPECT_NE(RawElem::record().capability(id), nullptr);
    EXPECT_NE(RawLineElem::record().capability(capability::plain_text), nullptr);
    EXPECT_NE(RawLineElem::record().capability(capability::tag_bearing), nullptr);
    // A single line bears tags but cannot be located, while the raw element as a whole can do
    // both.
    EXPECT_EQ(RawLineElem::record().capability(capability::locatable), nullptr);
    // For this record the name function itself is missing, so callers must test the pointer before
    // they call it as above.
    EXPECT_EQ(RawLineElem::record().local_name, nullptr);

    // The body is left empty, so the "ab" expected below can come from nothing but the text field.
    RawLineElem line{2, 3, SharedString("ab"), Content()};
    EXPECT_EQ(content_plain_text(make_content(line)), "ab");
    RawElem raw;
    raw.text = RawContent{SharedString("x\ny"), {}};
    // No synthesis has run, so the plain text comes straight from the source, with its line break
    // kept.
    EXPECT_EQ(content_plain_text(make_content(std::move(raw))), "x\ny");
}

}  // namespace
}  // namespace quorel
