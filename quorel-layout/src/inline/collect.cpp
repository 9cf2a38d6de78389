/*
 * Flattens a paragraph's children into one UTF-8 string and a list of segments over it, where text
 * segments carry a length and a style chain and items stand in the string by their replacement
 * text. Children are taken in order, because smart quotes look back at the text collected so far
 * and weak spacing merges with the item before it. Boxes and inline elements are laid out on the
 * way, except for boxes of fractional width. Beside the text, `spans` records how many bytes each
 * step added and which source span they belong to.
 */
#include "quorel/layout/inline/collect.hpp"

#include <unicode/utf8.h>

#include <cmath>

#include "../flow/fields.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/frames/modifiers.hpp"
#include "quorel/layout/inline/box.hpp"
#include "quorel/layout/shapes/decoration.hpp"
#include "quorel/layout/spacing_elements.hpp"
#include "quorel/query/locator_split.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/text/case.hpp"
#include "quorel/text/default_ignorable.hpp"
#include "quorel/text/smartquote.hpp"
#include "quorel/text/text_direction.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel::layout {

namespace {

constexpr FieldId h_weak_id = element_field_id<HElem>("weak");
constexpr FieldId linebreak_justify_id = element_field_id<LinebreakElem>("justify");

double finite(double v) {
    return std::isfinite(v) ? v : 0.0;
}

// The key depends on the span alone, so children with equal spans ask `split_` with the same key.
Hash128 span_key(NodeSpan span) {
    Hasher128 h;
    h.write_u64(span.bits);
    return h.finish128();
}

// Whether two chains are the same chain (not merely equal ones).
bool same_chain(const StyleChain& a, const StyleChain& b) {
    // Comparing identity is cheap, and a miss costs little: equal but separate chains merely end
    // up in separate segments.
    return a.entries == b.entries && a.len == b.len && a.tail == b.tail;
}

// Keeps the segments in step with the string: their lengths, with the replacement text counted for
// items, add up to the bytes of `out_.text`. Code that appends to the text must therefore also add
// or extend a segment.
class Collector {
  public:
    Collector(PassContext& engine, const Locator& locator, Dimensions region, std::size_t children)
        : engine_(engine), split_(locator), region_(region) {
        // Room for the children and the two possible indents. It is only a hint, as an inline
        // element pushes several items.
        out_.segments.reserve(children + 2);
    }

    void push_text(std::string_view text, const StyleChain& styles) {
        out_.text += text;
        grow_text(text.size(), styles);
    }

    // The bytes appended since `start` as one piece of text.
    void grow_text(std::size_t length, const StyleChain& styles) {
        // Neighbouring text under the same chain becomes one segment: "Hello" followed by a space
        // gives a single segment of 6 bytes.
        if (!out_.segments.empty()) {
            if (TextSegment* last = std::get_if<TextSegment>(&out_.segments.back());
                last && same_chain(last->styles, styles)) {
                last->length += length;
                return;
            }
        }
        out_.segments.push_back(TextSegment{length, styles});
    }

    void push_item(InlineItem item) {
        // Two weak spacings in direct succession collapse to the larger: 5pt then 8pt leaves one
        // of 8pt. With text or another item between them both stay.
        if (const SpacingItem* s = item.spacing(); s && s->weak && !out_.segments.empty()) {
            if (InlineItem* last = std::get_if<InlineItem>(&out_.segments.back())) {
                if (SpacingItem* prev = last->spacing_mut(); prev && prev->weak) {
                    prev->amount = length_max(prev->amount, s->amount);
                    // Returning here adds no text, so the merged spacing counts zero bytes for its
                    // child.
                    return;
                }
            }
        }
        out_.text += item.replacement_text();
        out_.segments.push_back(std::move(item));
    }

    // The last character collected that is not default-ignorable.
    std::optional<char32_t> last_visible() const {
        const std::string& text = out_.text;
        int32_t i = int32_t(text.size());
        while (i > 0) {
            // `U8_PREV` steps `i` back over one character and gives a negative value for
            // ill-formed bytes. Those count as U+FFFD, which is visible and so ends the search.
            UChar32 c;
            U8_PREV(text.data(), 0, i, c);
            if (c < 0) c = 0xFFFD;
            // Embedding and isolate marks are default-ignorable, so a quote after them still sees
            // the real character before it.
            if (!is_default_ignorable(uint32_t(c))) return char32_t(c);
        }
        return std::nullopt;
    }

    Locator next_locator(NodeSpan span) { return locator_derive_next(split_, span_key(span)); }

    DiagResult<std::monostate> child(const Content& c, const StyleChain& s,
                                     const ParagraphSettings& settings) {
        if (content_as<SpaceElem>(c)) {
            push_text(" ", s);
        } else if (const TextElem* t = content_as<TextElem>(c)) {
            text(*t, s, settings);
        } else if (const LinebreakElem* br = content_as<LinebreakElem>(c)) {
            bool justify = resolved_field<LinebreakElem, linebreak_justify_id>(*br, s);
            // Both characters break the line; U+2028 takes three bytes and tells a justified break
            // apart from a plain one.
            push_text(justify ? "\u2028" : "\n", s);
        } else if (const SmartQuoteElem* q = content_as<SmartQuoteElem>(c)) {
            smartquote(*q, s);
        } else if (const HElem* h = content_as<HElem>(c)) {
            spacing(*h, s);
        } else if (const InlineElem* e = content_as<InlineElem>(c)) {
            QTRY(inline_element(*e, c, s));
        } else if (const BoxElem* box = content_as<BoxElem>(c)) {
            QTRY(box_child(*box, c, s));
        } else if (const TagElem* tag = content_as<TagElem>(c)) {
            // Holds a pointer into the child's content, which must therefore outlive the collected
            // paragraph.
            push_item(InlineItem(TagItem{&tag->tag}));
        } else {
            Diagnostic warning;
            warning.span = c.span();
            warning.severity = Severity::warning;
            warning.message = SharedString(std::string(c.element().name) +
                                           " may not occur inside of a paragraph and was ignored");
            if (engine_.sink) engine_.sink->warn(std::move(warning));
        }
        return std::monostate{};
    }

    // A zero `h` leaves no trace at all.
    static bool is_zero_h(const Content& c) {
        const HElem* h = content_as<HElem>(c);
        if (!h) return false;
        // The parts are tested unresolved: 0pt + 0em + 0% counts as zero, but 10pt - 1em does not,
        // even where the text size is 10pt.
        if (const Fraction* fr = h->amount.as_fr()) return fr->get() == 0.0;
        const Relative* rel = h->amount.as_rel();
        return rel && rel->ratio.is_zero() && rel->length.abs.is_zero() && rel->length.em.is_zero();
    }

    CollectedParagraph& out() { return out_; }

  private:
    void text(const TextElem& t, const StyleChain& s, const ParagraphSettings& settings) {
        const std::size_t start = out_.text.size();
        const Direction dir = text_dir_or_lang_dir(text_dir_in(s), s);
        // Text running against the paragraph's direction is wrapped in an embedding mark and its
        // closing U+202C. Each takes three bytes, so a word of 5 bytes adds 11.
        const bool embed = dir != settings.dir;
        if (embed) out_.text += dir == Direction::RTL ? "\u202B" : "\u202A";
        std::optional<LetterCase> letter_case = text_letter_case_in(s);
        if (letter_case) {
            MessageResult<std::string> mapped = string_in_case(t.text.view(), *letter_case);
            // If the case mapping fails, the text is kept unchanged.
            out_.text += mapped ? std::string_view(*mapped) : t.text.view();
        } else {
            out_.text += t.text.view();
        }
        if (embed) out_.text += "\u202C";
        // The length is measured from `start` and not taken from the element, since marks and case
        // mapping change the number of bytes.
        grow_text(out_.text.size() - start, s);
    }

    void smartquote(const SmartQuoteElem& q, const StyleChain& s) {
        const bool double_quote =
            resolved_field<SmartQuoteElem, SmartQuoteElem::double_field>(q, s);
        const bool enabled = resolved_field<SmartQuoteElem, SmartQuoteElem::enabled_field>(q, s);
        // Straight quotes return before `quotes_` is touched, so they do not affect the nesting of
        // smart ones.
        if (!enabled) {
            push_text(double_quote ? "\"" : "'", s);
            return;
        }
        const SmartQuotes quotes =
            resolved_field<SmartQuoteElem, SmartQuoteElem::quotes_field>(q, s);
        const bool alternative =
            resolved_field<SmartQuoteElem, SmartQuoteElem::alternative_field>(q, s);
        const QuoteMarks marks =
            smart_quotes_for_locale(quotes, text_lang_in(s), text_region_in(s), alternative);
        // The choice depends on the character before the quote and on the quotes already open, so
        // it must be made before the new mark is pushed.
        const std::string choice(quotes_.quote(last_visible(), marks, double_quote));
        push_text(choice, s);
    }

    void spacing(const HElem& h, const StyleChain& s) {
        if (const Fraction* fr = h.amount.as_fr()) {
            // Fractional spacing never merges, as it is not a `SpacingItem`; its weakness is not
            // even read.
            push_item(InlineItem(FractionalSpacingItem{*fr, std::nullopt}));
            return;
        }
        const Relative& rel = *h.amount.as_rel();
        const bool weak = resolved_field<HElem, h_weak_id>(h, s);
        const double size = text_size_in(s).to_raw();
        // At a text size of 10pt and a region width of 200pt, 1em + 10% gives 10pt + 20pt = 30pt.
        // Each step drops a non-finite result, so one bad part does not spread.
        double amount = finite(rel.length.abs.to_raw() + finite(rel.length.em.get() * size));
        // A ratio of an unbounded width counts for nothing.
        amount = finite(amount + finite(rel.ratio.get() * region_.width.to_raw()));
        push_item(InlineItem(SpacingItem{AbsoluteLength::raw(amount), weak}));
    }

    DiagResult<std::monostate> inline_element(const InlineElem& e, const Content& c,
                                              const StyleChain& s) {
        // The isolate pair keeps the element's pieces in left-to-right order and apart from the
        // direction of the text around it. The closing mark at the end must stay matched to this
        // one.
        push_item(InlineItem(InvisibleItem{kLeftToRightIsolate}));
        Locator locator = next_locator(c.span());
        if (!e.body.f) throw_internal_error("inline element without a layout routine");
        std::vector<InlinePiece> pieces =
            QTRY(e.body.f(e.body.captured, engine_, locator, s, region_));
        const FrameModifierSet modifiers = link_hide_modifiers_from_styles(s);
        for (InlinePiece& piece : pieces) {
            if (const InlineSpace* space = std::get_if<InlineSpace>(&piece.piece)) {
                push_item(InlineItem(SpacingItem{space->amount, space->weak}));
                continue;
            }
            Frame frame = std::move(std::get<Frame>(piece.piece));
            // Modifiers go on each frame separately, before the shift; spaces between the pieces
            // carry none.
            apply_frame_modifiers(frame, modifiers, std::nullopt);
            shift_inline_frame(engine_, frame, s);
            push_item(InlineItem(InlineFrameItem{std::move(frame)}));
        }
        push_item(InlineItem(InvisibleItem{kPopDirectionalIsolate}));
        return std::monostate{};
    }

    // A box of fractional width waits for its line's share; any other is
    // laid out now, once.
    DiagResult<std::monostate> box_child(const BoxElem& box, const Content& c,
                                         const StyleChain& s) {
        // Derived ahead of the width check, so a box takes its locator in child order even if its
        // layout is put off.
        Locator locator = next_locator(c.span());
        const SizeSpec width = fields::box_width(box, s);
        if (const Fraction* fr = width.as_fr()) {
            // The content, locator and chain are kept so that the box can be laid out once its
            // width is known.
            push_item(InlineItem(FractionalSpacingItem{*fr, FractionalBox{c, locator, s}}));
            return std::monostate{};
        }
        // The body is laid out under the chain handed to the callback, whereas the shift below
        // uses the box's own chain.
        Frame frame = QTRY(layout_with_modifiers(s, [&](StyleChain styles) {
            return layout_box(c, engine_, locator, styles, region_);
        }));
        shift_inline_frame(engine_, frame, s);
        push_item(InlineItem(InlineFrameItem{std::move(frame)}));
        return std::monostate{};
    }

    PassContext& engine_;
    LocatorSplit split_;
    Dimensions region_;
    // Lives as long as the collector, so that a quote opened in one child can be closed in a later
    // one.
    QuoteNesting quotes_;
    CollectedParagraph out_;
};

}  // namespace

// Indents come first, then the children; the first child that fails ends the collection with its
// error.
DiagResult<CollectedParagraph> inline_collect(std::span<const ContentWithChain> children,
                                              PassContext& engine, const Locator& locator,
                                              const ParagraphSettings& settings,
                                              Dimensions region) {
    TimingScope timing("collect");
    Collector collector(engine, locator, region, children.size());
    if (!settings.first_line_indent.is_zero()) {
        collector.push_item(InlineItem(SpacingItem{settings.first_line_indent, false}));
        // Spacing is recorded as one byte of text, with no source span since no child stands
        // behind it. This length has to agree with the spacing's replacement text.
        collector.out().spans.push(1, NodeSpan::detached());
    }
    if (!settings.hanging_indent.is_zero()) {
        // The negative amount pulls the first line back: a hanging indent of 20pt starts it 20pt
        // before the others.
        collector.push_item(InlineItem(SpacingItem{-settings.hanging_indent, false}));
        collector.out().spans.push(1, NodeSpan::detached());
    }
    for (const ContentWithChain& pair : children) {
        const Content& c = *pair.content;
        // Skipped before anything is pushed, so text on both sides of a zero `h` can still join
        // into one segment.
        if (Collector::is_zero_h(c)) continue;
        const std::size_t before = collector.out().text.size();
        QTRY(collector.child(c, pair.chain, settings));
        // The difference in text length covers whatever the child pushed, be it text, marks or
        // several items.
        collector.out().spans.push(collector.out().text.size() - before, c.span());
    }
    return std::move(collector.out());
}

}  // namespace quorel::layout
