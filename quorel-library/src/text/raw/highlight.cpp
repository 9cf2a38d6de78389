// Highlighting of raw text into its `raw.line`s: the language's own code by
// its parser and classes, every other tag by the user's syntax definitions
// and then the built-in ones, styled after the theme in force.
#include <atomic>
#include <string>
#include <vector>

#include <hl/highlight.hpp>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/foundations/target.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/syntax/highlight.hpp"
#include "quorel/syntax/lexer.hpp"
#include "quorel/syntax/parser.hpp"
#include "quorel/text/deco.hpp"
#include "quorel/text/font/unicode_case.hpp"
#include "quorel/text/raw/raw.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel {

namespace {

// Counts the calls that reach highlight_raw_impl; a request answered from the memo in
// highlight_raw_lines leaves it unchanged. Relaxed order is enough, as no other data is published
// through it.
std::atomic<uint64_t> highlight_runs{0};

// One row of the built-in theme in a form that can be constexpr; the views point at string
// literals, and raw_theme_item parses them when the theme is first asked for.
struct ThemeItemData {
    std::string_view selector;
    std::string_view color;  // empty: none
    uint8_t font_style;
};

constexpr uint8_t bold = hl::font_bold;
constexpr uint8_t italic = hl::font_italic;
constexpr uint8_t underline = hl::font_underline;

// In a selector a comma separates alternatives and a space asks for the second scope somewhere
// inside the first. So the two JSON rows tell a string in a key from one in a value, although both
// carry the same string scope.
constexpr ThemeItemData built_in_items[] = {
    {"comment", "#74747c", 0},
    {"constant.character.escape", "#1d6c76", 0},
    {"markup.bold", "", bold},
    {"markup.italic", "", italic},
    {"markup.underline", "", underline},
    {"markup.raw", "#6b6b6f", 0},
    {"string.other.math.quorel", "", 0},
    {"punctuation.definition.math", "#198810", 0},
    {"keyword.operator.math", "#1d6c76", 0},
    {"markup.heading, entity.name.section", "", bold},
    {"markup.heading.quorel", "", bold | underline},
    {"punctuation.definition.list", "#8b41b1", 0},
    {"markup.list.term", "", bold},
    {"entity.name.label, markup.other.reference", "#1d6c76", 0},
    {"keyword, constant.language, variable.language", "#d73948", 0},
    {"storage.type, storage.modifier", "#d73948", 0},
    {"constant", "#b60157", 0},
    {"string", "#198810", 0},
    {"entity.name, variable.function, support", "#4b69c6", 0},
    {"support.macro", "#16718d", 0},
    {"meta.annotation", "#301414", 0},
    {"entity.other, meta.interpolation", "#8b41b1", 0},
    {"meta.diff.range", "#8b41b1", 0},
    {"markup.inserted, meta.diff.header.to-file", "#198810", 0},
    {"markup.deleted, meta.diff.header.from-file", "#d73948", 0},
    {"meta.mapping.key.json string.quoted.double.json", "#4b69c6", 0},
    {"meta.mapping.value.json string.quoted.double.json", "#198810", 0},
};

// Parses one row. The rows are part of the program, so a bad one is an internal error and not a
// diagnostic for the user.
hl::ThemeItem raw_theme_item(const ThemeItemData& data) {
    hl::ThemeItem item;
    item.scope = hl::ScopeSelectors::parse(data.selector);
    if (item.scope.empty())
        throw_internal_error("raw: bad selector of the built-in theme: " +
                             std::string(data.selector));
    if (!data.color.empty()) {
        auto color = hl::parse_color(data.color);
        if (!color)
            throw_internal_error("raw: bad colour of the built-in theme: " +
                                 std::string(data.color));
        item.style.foreground = *color;
    }
    // A row with font_style 0 leaves the field as hl::ThemeItem makes it, just as an empty colour
    // leaves the foreground alone.
    if (data.font_style) item.style.font_style = data.font_style;
    return item;
}

Content text_piece(std::string_view text, NodeSpan span) {
    return text_content_from_string(SharedString(text)).spanned(span);
}

// Takes a zero-based index and stores a one-based number: index 0 of 3 lines becomes number 1 with
// count 3. The unstyled text is kept beside the body, so both must stand for the same line.
Content raw_line(std::size_t index, std::size_t count, SharedString text, Content body,
                 NodeSpan span) {
    return make_content(RawLineElem{static_cast<int64_t>(index + 1), static_cast<int64_t>(count),
                                    std::move(text), std::move(body)})
        .spanned(span);
}

// Lets next_plain_raw_line advance `position` until it returns nothing; the loop has no counter of
// its own.
SharedVector<Content> plain_lines(const RawLines& lines) {
    auto out = SharedVector<Content>::with_capacity(lines.size());
    std::size_t position = 0, yielded = 0;
    while (auto line = next_plain_raw_line(lines, position, yielded, lines.size()))
        out.push_back(std::move(*line));
    return out;
}

// The language's own code: one parse of the joined lines, walked token by
// token with the scopes of the classes on the way down.
class OwnHighlighter {
  public:
    // Keeps references to the lines and the theme, so both must outlive the object, while the code
    // is taken over. `code` has to be the same string the tree was parsed from, since node ranges
    // are used as byte offsets into it. The style for an empty scope stack is looked up once here,
    // for the text past the budget.
    OwnHighlighter(const RawLines& lines, std::string code, const hl::Theme& theme,
                   ColoredSpanFn colored, hl::Color foreground)
        : lines_(lines),
          code_(std::move(code)),
          theme_(theme),
          colored_(colored),
          foreground_(foreground),
          unscoped_(theme.style_for(hl::ScopeStack{})) {
        out_.lines = SharedVector<Content>::with_capacity(lines.size());
    }

    // walk emits a line when it meets the break that ends it, so the last line, which has no break
    // after it, is still open here and is emitted separately. The result is moved out, which makes
    // an object good for one run.
    HighlightedRaw run(const syntax::SyntaxNode& root) {
        syntax::PositionedNode node(root);
        walk(node);
        if (line_pieces_ > 0) emit_line(start_, code_.size());
        return std::move(out_);
    }

  private:
    // A line index beyond the prepared lines gets a detached span instead of reading out of range.
    NodeSpan line_span(std::size_t line) const {
        return line < lines_.size() ? lines_[line].second : NodeSpan::detached();
    }

    // Closes the line made of bytes a to b, its '\n' left out, and turns the pieces pending for it
    // into its body. Past the budget emit_piece has stored nothing, so the whole line becomes one
    // unscoped piece here.
    void emit_line(std::size_t a, std::size_t b) {
        const std::string_view text = std::string_view(code_).substr(a, b - a);
        if (past_budget_) {
            // Past the budget the rest of the code is shown as it is.
            if (!text.empty())
                pending_.push_back(
                    style_raw_piece(text, foreground_, unscoped_, line_span(line_), 0, colored_));
            ++out_.unhighlighted;
        }
        // The budget is checked between lines, so no line is half styled. Were it 100 with 90
        // pieces made, a line of 30 would still be styled in full, and the next one would be
        // plain.
        made_ += line_pieces_;
        line_pieces_ = 0;
        past_budget_ = made_ >= raw_highlight_piece_budget;
        Content body = sequence_from_items(std::move(pending_));
        // The vector was moved from just above; clearing it gives it a known empty state for the
        // next line.
        pending_.clear();
        out_.lines.push_back(
            raw_line(line_, lines_.size(), SharedString(text), std::move(body), line_span(line_)));
    }

    void emit_piece(std::size_t a, std::size_t b, const hl::Style& style) {
        // Counted even when the piece is then dropped past the budget: run looks at this count to
        // tell whether a last line is still open.
        ++line_pieces_;
        if (past_budget_) return;
        // The byte position of the piece inside its own line.
        pending_.push_back(style_raw_piece(std::string_view(code_).substr(a, b - a), foreground_,
                                           style, line_span(line_), a - start_, colored_));
    }

    // Goes depth first, so the leaves come in text order. A leaf is cut at line breaks, its parts
    // becoming pieces of the current line; an inner node only adds scopes for what lies below it.
    void walk(const syntax::PositionedNode& node) {
        std::vector<syntax::PositionedNode> children = node.children();
        if (children.empty()) {
            // Past the budget the theme is not searched at all, as emit_piece would drop the
            // styled piece anyway.
            const hl::Style style = past_budget_ ? unscoped_ : theme_.style_for(scopes_);
            const auto [from, to] = node.range();
            std::string_view segment = std::string_view(code_).substr(from, to - from);
            std::size_t len = 0;
            std::vector<std::string_view> parts = syntax::split_lines(segment);
            for (std::size_t j = 0; j < parts.size(); ++j) {
                if (j > 0) {
                    // end_ still has its value from before this leaf, and len already counts the
                    // break, hence the - 1. The line must be emitted before start_ and line_ move
                    // on, because emit_line reads line_ for the number and the span.
                    emit_line(start_, end_ + len - 1);
                    start_ = end_ + len;
                    line_ += 1;
                }
                const std::size_t offset = from + len;
                emit_piece(offset, offset + parts[j].size(), style);
                // The + 1 steps over the break and relies on it being a single byte, which holds
                // for the '\n' used to join the lines. After the last part len is one too large,
                // so end_ grows by the segment size instead.
                len += parts[j].size() + 1;
            }
            end_ += segment.size();
        }
        for (const syntax::PositionedNode& child : children) {
            // The stack is saved and put back around each child, so that the scope of one child
            // does not reach its siblings.
            hl::ScopeStack saved = scopes_;
            if (auto cls = syntax::highlight_class(child))
                scopes_.push_back(hl::Scope(syntax::scope_name(*cls)));
            walk(child);
            scopes_ = std::move(saved);
        }
    }

    const RawLines& lines_;
    std::string code_;
    const hl::Theme& theme_;
    ColoredSpanFn colored_;
    hl::Color foreground_;
    hl::Style unscoped_;
    hl::ScopeStack scopes_;
    // Styled pieces of the line being built; emit_line empties it.
    std::vector<Content> pending_;
    // start_ is the byte where the current line begins, end_ the total size of the leaves finished
    // so far, and line_ the zero-based index of the current line.
    std::size_t start_ = 0, end_ = 0, line_ = 0;
    // Pieces of the lines emitted and of the current one.
    std::size_t made_ = 0, line_pieces_ = 0;
    // Changes only in emit_line, so it holds one value for the whole of a line.
    bool past_budget_ = false;
    HighlightedRaw out_;
};

// Highlights line by line in order and puts out exactly one line for each one given, whether it
// was parsed, refused or past the budget.
HighlightedRaw highlight_with_definition(const RawLines& lines,
                                         const hl::SyntaxDefinition& definition,
                                         const hl::Theme& theme, hl::Color foreground,
                                         ColoredSpanFn colored) {
    HighlightedRaw out;
    out.lines = SharedVector<Content>::with_capacity(lines.size());
    // One state serves all the lines: a construct left open on one line, such as a block comment,
    // goes on in the next. The lines must therefore be parsed in order.
    hl::ParseState state(definition);
    const hl::Style unscoped = theme.style_for(hl::ScopeStack{});
    std::size_t made = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& [text, span] = lines[i];
        std::vector<Content> pieces;
        // Tested before a line is parsed, so the line that crosses the budget is styled in full.
        // From then on `made` no longer grows and all later lines take this branch.
        if (made >= raw_highlight_piece_budget) {
            // Past the budget the rest of the block is shown as it is.
            if (!text.view().empty())
                pieces.push_back(
                    style_raw_piece(text.view(), foreground, unscoped, span, 0, colored));
            // Empty lines are counted here too, although they get no piece.
            ++out.unhighlighted;
        } else if (auto scoped = state.parse_line(text.view())) {
            made += scoped->size();
            pieces.reserve(scoped->size());
            // Piece bounds are bytes within the line, so piece.start serves both to cut the text
            // and as the offset into the line's span.
            for (const hl::ScopedPiece& piece : *scoped)
                pieces.push_back(style_raw_piece(
                    text.view().substr(piece.start, piece.end - piece.start), foreground,
                    theme.style_for(piece.scopes), span, piece.start, colored));
        } else if (!text.view().empty()) {
            // A line the highlighter refuses is shown as it is, never dropped.
            pieces.push_back(style_raw_piece(text.view(), foreground, unscoped, span, 0, colored));
            ++out.plain;
        }
        out.lines.push_back(
            raw_line(i, lines.size(), text, sequence_from_items(std::move(pieces)), span));
    }
    return out;
}

// Prepares the lines, settles the theme, then picks the highlighter by tag. It does the work
// behind the memo of highlight_raw_lines, so whatever it comes to read besides the content, the
// styles and `colored` must also go into the key there.
HighlightedRaw highlight_raw_impl(const Content& content, const StyleChain& chain,
                                  ColoredSpanFn colored) {
    highlight_runs.fetch_add(1, std::memory_order_relaxed);
    const RawElem& raw = *content_as<RawElem>(content);
    // The element's own tab size goes in front of the chain's.
    Styles own;
    if (const uint64_t* tab = raw.tab_size.get_if())
        push_style<RawElem, element_field_id<RawElem>("tab-size")>(own, *tab);
    const StyleChain with_own = chain.chain(own);
    RawLines lines = prepare_raw_lines(raw.text, with_own, content.span());

    std::optional<SharedString> lang =
        resolved_field<RawElem, element_field_id<RawElem>("lang")>(raw, chain);
    // Tags are compared in lower case, so "QRL" picks the same branch as "qrl". Without a language
    // the tag is "txt", which goes through the syntax lookup like any other.
    std::string tag = lang ? unicode_lowercase(lang->view()) : std::string("txt");

    RawThemeValue theme_value =
        resolved_field<RawElem, element_field_id<RawElem>("theme")>(raw, chain);
    // Theme `none` switches highlighting off before anything is parsed. A loaded source gives its
    // own theme, and `auto` the built-in one.
    if (std::holds_alternative<NoneValue>(theme_value)) return {plain_lines(lines)};
    const hl::Theme& theme = std::holds_alternative<RawThemeSource>(theme_value)
                                 ? std::get<RawThemeSource>(theme_value).derived.theme()
                                 : built_in_raw_theme();
    // The colour that counts as unstyled: style_raw_piece sets no fill for a piece in it. Opaque
    // black stands in when the theme names none.
    const hl::Color foreground = theme.defaults.foreground.value_or(hl::Color{0, 0, 0, 255});

    if (tag == "qrl" || tag == "quorel" || tag == "qrlc" || tag == "qrlm") {
        // The prepared lines are joined again with a bare '\n', whatever terminators the source
        // had, so a construct may span lines and offsets in the tree match this string.
        std::string code;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i) code += '\n';
            code += lines[i].first.view();
        }
        // The tree is built before `code` is moved into the highlighter on the return below.
        syntax::SyntaxNode root = tag == "qrlc"   ? syntax::parse_code(code)
                                  : tag == "qrlm" ? syntax::parse_math(code)
                                                  : syntax::parse(code);
        return OwnHighlighter(lines, std::move(code), theme, colored, foreground).run(root);
    }

    RawSyntaxList syntaxes =
        resolved_field<RawElem, element_field_id<RawElem>("syntaxes")>(raw, chain);
    // The user's syntaxes are asked in list order and the first that knows the tag wins, so they
    // can replace a built-in one for the same tag.
    for (const RawSyntax& syntax : syntaxes.derived)
        if (const hl::SyntaxDefinition* found = syntax.syntaxes().find_by_token(tag))
            return highlight_with_definition(lines, *found, theme, foreground, colored);
    if (const hl::SyntaxDefinition* found = hl::SyntaxSet::builtin().find_by_token(tag))
        return highlight_with_definition(lines, *found, theme, foreground, colored);
    return {plain_lines(lines)};
}

}  // namespace

// Built on the first call and held in a static, so that callers get a reference to one shared
// theme.
const hl::Theme& built_in_raw_theme() {
    static NoDestructor<hl::Theme> theme([] {
        hl::Theme made;
        made.name = "Quorel Light";
        made.items.reserve(std::size(built_in_items));
        for (const ThemeItemData& data : built_in_items) made.items.push_back(raw_theme_item(data));
        return made;
    }());
    return *theme;
}

// Wraps from the inside out: text, then offset and fill, then strong, emphasis and underline. A
// style both bold and underlined thus gives an underline around a strong around the text.
Content style_raw_piece(std::string_view piece, const hl::Color& foreground, const hl::Style& style,
                        NodeSpan span, uint64_t span_offset, ColoredSpanFn colored) {
    Content c = text_piece(piece, span);
    const hl::Color& fg = style.foreground;
    std::optional<Color> color;
    // Text in the theme's default foreground gets no fill and keeps the colour of its
    // surroundings. Otherwise the channels go from bytes to the range 0 to 1: the 0xd7 of
    // "#d73948" is 215 and becomes about 0.843.
    if (fg != foreground)
        color = Color::rgb(fg.r / 255.0f, fg.g / 255.0f, fg.b / 255.0f, fg.a / 255.0f);
    // A code block has a piece or more a token: room for exactly its styles.
    Styles styles;
    styles.entries.reserve(std::size_t(span_offset > 0) + std::size_t(color && !colored));
    // The offset is set only when the piece begins after the start of its line.
    if (span_offset > 0) push_style_text_span_offset(styles, span_offset);
    if (color && !colored) push_style_text_fill(styles, Paint(*color));
    c = content_with_styles(std::move(c), std::move(styles));
    // A given `colored` takes the place of the fill property: the colour goes through one or the
    // other, not both.
    if (color && colored) c = colored(std::move(c), *color);
    if (style.font_style & hl::font_bold)
        c = make_content(StrongElem{{}, std::move(c)}).spanned(span);
    if (style.font_style & hl::font_italic) c = make_content(EmphElem{std::move(c)}).spanned(span);
    if (style.font_style & hl::font_underline) {
        UnderlineElem u;
        u.body = std::move(c);
        c = make_content(std::move(u)).spanned(span);
    }
    return c;
}

// The caller keeps `position` and `yielded` between calls, so lines can be made one at a time.
// `count` is only written into the line as its total. At the end both counters stay as they are.
std::optional<Content> next_plain_raw_line(const RawLines& lines, std::size_t& position,
                                           std::size_t& yielded, std::size_t count) {
    if (position >= lines.size()) return std::nullopt;
    const auto& [text, span] = lines[position];
    Content line = raw_line(position, count, text, text_piece(text.view(), span), span);
    ++position;
    ++yielded;
    return line;
}

uint64_t raw_highlight_runs() {
    return highlight_runs.load(std::memory_order_relaxed);
}

SharedVector<Content> highlight_raw(const Content& raw, const StyleChain& styles) {
    return highlight_raw_lines(raw, styles).lines;
}

// Memoized under a hash of what the result is built from: the content, its spans, the style chain
// and whether `colored` is given.
HighlightedRaw highlight_raw_lines(const Content& raw, const StyleChain& styles,
                                   ColoredSpanFn colored) {
    static NoDestructor<MemoCache<HighlightedRaw>> cache;
    Hasher128 h;
    hash_content(h, raw);
    // The fill property and the span function give different content for the same code, so the two
    // cases need separate entries.
    h.write_u64(colored != nullptr);
    // Equal texts compare alike whatever their spans, but the lines carry them.
    h.write_u64(raw.span().bits);
    for (const auto& line : content_as<RawElem>(raw)->text.lines) h.write_u64(line.second.bits);
    // Each link's length goes in front of its entries, so that links holding [a] and [b] do not
    // hash like a single link holding [a, b].
    for (const StyleChain* link = &styles; link; link = link->tail) {
        h.write_length_prefix(link->len);
        for (std::size_t i = 0; i < link->len; ++i) {
            const Hash128 entry = link->entries[i].hash();
            h.write_bytes(&entry, sizeof entry);
        }
    }
    return cache->call(h.finish128(), [&] { return highlight_raw_impl(raw, styles, colored); });
}

}  // namespace quorel
