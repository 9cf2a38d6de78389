// The `raw` and `raw.line` elements: the constructor and set rule of `raw`,
// which load its syntaxes and theme when the arguments are read, the field
// types they store, and the capabilities (synthesis, show-set styles, plain
// text, local name).
#include <fmt/format.h>

#include <string>

#include "quorel/diag/sink.hpp"
#include "quorel/foundations/array_ops.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/foundations/target.hpp"
#include "quorel/layout/layout_field_types.hpp"
#include "quorel/model/par_field_ops.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/text/font/font_family_casts.hpp"
#include "quorel/text/lang.hpp"
#include "quorel/text/lang/terms.hpp"
#include "quorel/text/raw/field_ops.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel {

namespace {

// Wraps whichever alternative is held, path or bytes, so that converting, hashing and comparing
// can treat both alike.
Value value_of(const PathOrBytes& source) {
    return std::visit([](const auto& v) { return Value(v); }, source.source);
}

bool same_value(const Value& a, const Value& b) {
    return FieldOps<Value>::eq(a, b);
}

}  // namespace

// Gives back the sources as the user wrote them; the loaded syntaxes stay internal.
Value FieldOps<RawSyntaxList>::into(const RawSyntaxList& v) {
    return Value(Array::from_items(v.sources));
}
void FieldOps<RawSyntaxList>::hash(Hasher128& h, const RawSyntaxList& v) {
    // The length prefix marks where the sources end, so lists of different length cannot run
    // together in the hash.
    h.write_length_prefix(v.sources.size());
    for (const Value& source : v.sources) hash_value(source, h);
    for (const RawSyntax& syntax : v.derived) quorel::hash(h, syntax);
}
// Equality rests on the sources alone, compared pair by pair, so the same sources in another order
// count as different.
bool FieldOps<RawSyntaxList>::eq(const RawSyntaxList& a, const RawSyntaxList& b) {
    if (a.sources.size() != b.sources.size()) return false;
    for (size_t i = 0; i < a.sources.size(); ++i)
        if (!same_value(a.sources[i], b.sources[i])) return false;
    return true;
}
void FieldOps<RawSyntaxList>::debug(std::string& out, const RawSyntaxList& v) {
    out += "Derived { source: ";
    FieldOps<Value>::debug(out, into(v));
    out += fmt::format(", derived: {} syntaxes }}", v.derived.size());
}

// A loaded theme shows itself as its source and `none` as `none`; what remains is `auto`.
Value FieldOps<RawThemeValue>::into(const RawThemeValue& v) {
    if (const auto* loaded = std::get_if<RawThemeSource>(&v)) return value_of(loaded->source);
    if (std::holds_alternative<NoneValue>(v)) return Value(NoneValue{});
    return Value(AutoValue{});
}
void FieldOps<RawThemeValue>::hash(Hasher128& h, const RawThemeValue& v) {
    // The index of the alternative goes in first, since `none` and `auto` add nothing else that
    // would tell them apart.
    h.write_length_prefix(v.index());
    if (const auto* loaded = std::get_if<RawThemeSource>(&v)) {
        hash_value(value_of(loaded->source), h);
        quorel::hash(h, loaded->derived);
    }
}
bool FieldOps<RawThemeValue>::eq(const RawThemeValue& a, const RawThemeValue& b) {
    if (a.index() != b.index()) return false;
    const auto* x = std::get_if<RawThemeSource>(&a);
    const auto* y = std::get_if<RawThemeSource>(&b);
    // With equal indices, `x` and `y` are either both null or both set, so testing one is enough.
    // Two `none` or two `auto` values are equal without further comparison.
    return !x || same_value(value_of(x->source), value_of(y->source));
}
void FieldOps<RawThemeValue>::debug(std::string& out, const RawThemeValue& v) {
    if (!std::holds_alternative<RawThemeSource>(v)) {
        FieldOps<Value>::debug(out, into(v));
        return;
    }
    out += "Derived { source: ";
    FieldOps<Value>::debug(out, into(v));
    out += ", derived: theme }";
}

namespace {

// Stores a named argument when it is given and leaves the setting unset otherwise, which
// `push_setting` later relies on. A failed conversion is reported at the span of the argument.
template <class T>
DiagResult<void> take_setting(Arguments& args, std::string_view name, Settable<T>& into) {
    if (auto taken = element_take_named(args, name))
        into.set(QTRY(result_at_span(FieldOps<T>::from(taken->value), taken->span)));
    return {};
}

// Asked for only when syntaxes or a theme are being loaded, so a `raw` call without them works
// without a host.
const CompileHost& host_of(const PassContext& engine) {
    if (!engine.host) throw_internal_error("raw: loading without a compile host");
    return *engine.host;
}

// The named settings in their order; the syntaxes and the theme are loaded
// as they are read, so that a bad file is an error of this call.
DiagResult<void> read_settings(PassContext& engine, Arguments& args, RawElem& e) {
    // Each step returns at its first error, so with several bad arguments this order decides which
    // one the user hears about.
    QTRY(take_setting(args, "block", e.block));
    QTRY(take_setting(args, "lang", e.lang));
    QTRY(take_setting(args, "align", e.align));
    if (auto taken = element_take_named(args, "syntaxes"))
        e.syntaxes.set(QTRY(load_raw_syntax_list({taken->value, taken->span}, host_of(engine))));
    if (auto taken = element_take_named(args, "theme"))
        e.theme.set(QTRY(load_raw_theme({taken->value, taken->span}, host_of(engine))));
    // Converted here by hand because a tab size must not be negative, a rule carried by this cast.
    if (auto taken = element_take_named(args, "tab-size"))
        e.tab_size.set(
            QTRY(hinted_result_at_span(cast_non_negative_int(taken->value), taken->span)));
    return {};
}

template <class T>
void push_setting(Styles& styles, FieldId field, const Settable<T>& value) {
    // Unset settings are skipped; pushing them would let a set rule override properties it did not
    // mention.
    if (value.is_set()) push_style_property(styles, RawElem::record(), field, value.get());
}

}  // namespace

// The text is the one required argument and is read before the settings, so a missing text is
// reported ahead of a bad setting.
DiagResult<Content> RawElem::construct(PassContext& engine, Arguments& args) {
    RawElem e;
    auto text = element_take_positional(args);
    if (!text) return std::unexpected(single_diagnostic_list(missing_argument_error(args, "text")));
    e.text = QTRY(result_at_span(FieldOps<RawContent>::from(text->value), text->span));
    QTRY(read_settings(engine, args, e));
    return make_content(std::move(e));
}

// Uses a temporary element just to collect the settings, then turns those that were given into
// style properties. The text is not read, as it belongs to a single element.
DiagResult<Styles> RawElem::set(PassContext& engine, Arguments& args) {
    RawElem e;
    QTRY(read_settings(engine, args, e));
    Styles styles;
    push_setting(styles, element_field_id<RawElem>("block"), e.block);
    push_setting(styles, element_field_id<RawElem>("lang"), e.lang);
    push_setting(styles, element_field_id<RawElem>("align"), e.align);
    push_setting(styles, element_field_id<RawElem>("syntaxes"), e.syntaxes);
    push_setting(styles, element_field_id<RawElem>("theme"), e.theme);
    push_setting(styles, element_field_id<RawElem>("tab-size"), e.tab_size);
    return styles;
}

QUOREL_DEFINE_ELEMENT(RawElem)
QUOREL_DEFINE_ELEMENT(RawLineElem)

RawContent raw_text_from_lines(SharedVector<std::pair<SharedString, NodeSpan>> lines) {
    // A single line shares its string instead of building a joined copy. The order inside the
    // braces matters: they are evaluated left to right, so the string is read before `lines` is
    // moved away.
    if (lines.size() == 1) return RawContent{lines[0].first, std::move(lines)};
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The newline goes before each line but the first, so "a" and "b" give "a\nb" with no
        // newline at the end, and an empty list gives an empty text.
        if (i) joined += '\n';
        joined += lines[i].first.view();
    }
    return RawContent{SharedString(joined), std::move(lines)};
}

namespace {

// A count with its thousands separated, as the other limits' texts print them.
std::string grouped(std::size_t n) {
    std::string digits = std::to_string(n);
    // Commas go in from the right, which leaves the positions still to be visited unchanged:
    // 1234567 becomes "1234,567" and then "1,234,567", while 999 has no more than three digits and
    // stays as it is.
    for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

// Highlights the code, reports what had to stay plain, and stores the resulting lines in the
// element. Plain lines are a warning and not an error, so the document still gets its code.
DiagResult<void> raw_synthesize(Content& content, PassContext& engine, const StyleChain& styles) {
    // HTML output colours pieces with spans, paged output with fills.
    const ColoredSpanFn colored = target_of_chain(styles) == Target::Html && engine.routines
                                      ? engine.routines->html_colored_span
                                      : nullptr;
    HighlightedRaw highlighted = highlight_raw_lines(content, styles, colored);
    // Counts lines that could not be highlighted, apart from those cut off by the piece budget
    // below; both warnings can appear for one element. Without a sink they are dropped.
    if (highlighted.plain > 0 && engine.sink) {
        Diagnostic warning;
        warning.span = content.span();
        warning.severity = Severity::warning;
        warning.message = SharedString(
            highlighted.plain == 1
                ? std::string("one line of this code could not be highlighted and is shown plain")
                : fmt::format("{} lines of this code could not be highlighted and are shown plain",
                              grouped(highlighted.plain)));
        engine.sink->warn(std::move(warning));
    }
    // Here the piece budget ran out, so it is the tail of the code that stays plain; the singular
    // and plural forms are built separately to keep the sentence grammatical.
    if (highlighted.unhighlighted > 0 && engine.sink) {
        Diagnostic warning;
        warning.span = content.span();
        warning.severity = Severity::warning;
        warning.message = SharedString(fmt::format(
            "this code is too long to highlight in full: highlighting stops after {} pieces, and "
            "{} shown plain",
            grouped(raw_highlight_piece_budget),
            highlighted.unhighlighted == 1
                ? std::string("its last line is")
                : fmt::format("its last {} lines are", grouped(highlighted.unhighlighted))));
        engine.sink->warn(std::move(warning));
    }
    // The lines are moved out last, after the counts in `highlighted` have been read.
    content_fields_mut<RawElem>(content).lines.set(std::move(highlighted.lines));
    return {};
}
constexpr SynthesizeCapability raw_synthesis{&raw_synthesize};

// The styles that apply to `raw` by default: a monospaced font at 0.8em, so 8pt inside 10pt text,
// with hyphenation, overhang and the extra CJK-Latin spacing turned off, since each of these would
// disturb the columns of code. Justification is switched off just for block code, which is why the
// `block` field is resolved against the styles first.
Styles raw_show_set(const Content& content, const StyleChain& styles) {
    Styles out;
    push_style_text_overhang(out, false);
    // Resets the text language to the default, so the language of the surrounding prose does not
    // carry over into the code.
    push_style_text_lang(out, Lang{});
    push_style_text_hyphenate(out, Smart<bool>::of(false));
    push_style_text_size(out, TextSize{Length::ems(0.8)});
    static constexpr std::string_view mono[] = {"DejaVu Sans Mono"};
    push_style_text_font(out, FontList{font_families_from_names(mono)});
    push_style_text_cjk_latin_spacing(out, CjkLatinSpacing::None);
    // Code is never stretched to the line's width.
    if (resolved_field<RawElem, element_field_id<RawElem>("block")>(*content_as<RawElem>(content),
                                                                    styles))
        push_style<ParElem, element_field_id<ParElem>("justify")>(out, false);
    return out;
}
constexpr ShowSetCapability raw_show_set_capability{&raw_show_set};

// Takes the original text and not the highlighted lines, so it does not depend on synthesis having
// run.
void raw_plain_text(const Content& content, std::string& out) {
    out += raw_text_of(content_as<RawElem>(content)->text).view();
}
constexpr PlainTextCapability raw_plain{&raw_plain_text};

void raw_line_plain_text(const Content& content, std::string& out) {
    out += content_as<RawLineElem>(content)->text.view();
}
constexpr PlainTextCapability raw_line_plain{&raw_line_plain_text};

}  // namespace

// Maps a capability id to the object that implements it, or to null when the element lacks it. The
// pointer is untyped, so each id must be paired with the capability type its callers expect. The
// last three ids share one marker, because what matters for them is that the answer is not null.
const void* RawElem::capability(CapabilityId id) {
    if (id == capability::synthesize) return &raw_synthesis;
    if (id == capability::show_set) return &raw_show_set_capability;
    if (id == capability::plain_text) return &raw_plain;
    if (id == capability::locatable || id == capability::tag_bearing || id == capability::figurable)
        return &marker_capability;
    return nullptr;
}

// A single line has plain text and can carry a tag, but has no synthesis or show-set styles of its
// own.
const void* RawLineElem::capability(CapabilityId id) {
    if (id == capability::plain_text) return &raw_line_plain;
    if (id == capability::tag_bearing) return &marker_capability;
    return nullptr;
}

// Makes the line element reachable as `raw.line`. Its function is built in and has no place in a
// source file, hence the detached span.
Scope RawElem::scope() {
    Scope scope;
    scope_define_value(scope, "line",
                       Value(Function{FunctionRepr(&RawLineElem::record()), NodeSpan::detached()}));
    return scope;
}

// Gives the translated name of the element. A language code that does not parse falls back to the
// default language, and a bad region is dropped, so an odd tag still gets a name instead of an
// error.
SharedString RawElem::local_name(std::string_view lang, std::optional<std::string_view> region) {
    Lang parsed = cast_lang(Value(SharedString(lang))).value_or(Lang{});
    std::optional<Region> parsed_region;
    if (region)
        if (auto r = cast_region(Value(SharedString(*region)))) parsed_region = *r;
    return SharedString(localized_term(parsed, parsed_region, "raw"));
}

}  // namespace quorel

// The field readers that other files call.
namespace quorel {
QUOREL_FIELD_READER(RawElem, "align");
QUOREL_FIELD_READER(RawElem, "block");
QUOREL_FIELD_READER(RawElem, "lang");
QUOREL_FIELD_READER(RawElem, "syntaxes");
QUOREL_FIELD_READER(RawElem, "theme");
QUOREL_STYLE_READER(RawElem, "tab-size");
QUOREL_STYLE_SETTER(RawElem, "syntaxes");
QUOREL_STYLE_SETTER(RawElem, "tab-size");
}  // namespace quorel
