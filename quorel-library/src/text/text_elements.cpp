// Text, symbol, smart quote and raw elements.
#include "quorel/text/text_elements.hpp"

#include "quorel/diag/sink.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/text/font/font_book.hpp"
#include "quorel/text/font/font_family_casts.hpp"
#include "quorel/text/lang.hpp"
#include "quorel/text/text_casts.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/visualize/gradient.hpp"
#include "quorel/visualize/paint.hpp"
#include "quorel/visualize/stroke.hpp"
#include "quorel/visualize/tiling.hpp"

namespace quorel {

// Defines the text, symbol and smart quote elements and turns the arguments of `text` into styles.
// TextElem::set takes the named arguments one at a time; each is cast, checked where a check is
// given, and appended to a Styles list through the setter of its property. TextElem::construct
// runs the same set step first and then applies the resulting styles to its body. Plain text is
// reached through capability lookups, which hand out pointers to small constant tables holding one
// function each.
QUOREL_DEFINE_ELEMENT(TextElem)
QUOREL_DEFINE_ELEMENT(SymbolElem)
QUOREL_DEFINE_ELEMENT(SmartQuoteElem)

namespace {

void text_plain_text(const Content& content, std::string& out) {
    out += content_as<TextElem>(content)->text.view();
}
// TextElem::capability returns the address of this table as a `const void*`, so it needs static
// storage, and a caller has to cast it back to the type that belongs to the id it asked for.
constexpr PlainTextCapability text_plain{&text_plain_text};

void symbol_plain_text(const Content& content, std::string& out) {
    out += content_as<SymbolElem>(content)->text.view();
}
constexpr PlainTextCapability symbol_plain{&symbol_plain_text};

// A straight quote of its kind; an unset `double` is a double quote.
void smartquote_plain_text(const Content& content, std::string& out) {
    const SmartQuoteElem& quote = *content_as<SmartQuoteElem>(content);
    // The condition groups as (not set, or set and true), so `get()` is reached only when the
    // field has a value.
    out += !quote.double_.is_set() || quote.double_.get() ? '"' : '\'';
}
constexpr PlainTextCapability smartquote_plain{&smartquote_plain_text};

// Takes the named argument `name`; when present, casts it and appends the
// property with the argument value's span. A failed cast ends the set rule.
// `check` sees the cast value and its span before it is appended.
template <class T, class Cast, class Push, class Check>
DiagResult<void> set_named(Arguments& args, std::string_view name, Cast cast, Push push,
                           Styles& styles, Check check) {
    // An absent argument counts as success and appends nothing, which leaves the property to
    // whatever the surrounding styles say.
    auto taken = element_take_named(args, name);
    if (!taken) return {};
    // The cast knows nothing of the source, so its error is given the span of the argument here.
    T value = QTRY(hinted_result_at_span(cast(std::move(taken->value)), taken->span));
    QTRY(check(value, taken->span));
    push(styles, std::move(value), taken->span);
    return {};
}

template <class T, class Cast, class Push>
DiagResult<void> set_named(Arguments& args, std::string_view name, Cast cast, Push push,
                           Styles& styles) {
    return set_named<T>(args, name, cast, push, styles,
                        [](const T&, NodeSpan) -> DiagResult<void> { return {}; });
}

template <class T>
HintedMessageResult<T> cast_plain(Value value) {
    return Castable<T>::cast_from_value(std::move(value));
}

HintedMessageResult<FontList> cast_font(Value value) {
    return cast_font_list(value);
}

// The em part is kept as written. It can only be worked out against an outer size, which happens
// when the styles are folded on reading.
HintedMessageResult<TextSize> cast_text_size(Value value) {
    return TextSize{QTRY(Castable<Length>::cast_from_value(std::move(value)))};
}

HintedMessageResult<TextSpacing> cast_text_spacing(Value value) {
    return TextSpacing{QTRY(Castable<Relative>::cast_from_value(std::move(value)))};
}

HintedMessageResult<TextStroke> cast_text_stroke(Value value) {
    // `none` is a value of its own: it appends an empty stroke, whereas leaving the argument out
    // appends no property at all.
    if (value.is<NoneValue>()) return TextStroke{};
    return TextStroke{QTRY(cast_stroke(std::move(value)))};
}

Diagnostic warning_at(NodeSpan span, std::string message) {
    Diagnostic warning;
    warning.span = span;
    warning.message = SharedString(message);
    warning.severity = Severity::warning;
    return warning;
}

// Warns about families the host has no faces for, and about families whose
// first face is variable. Never fails and never changes the list.
DiagResult<void> check_font_families(PassContext& engine, const FontList& list, NodeSpan span) {
    // The warnings are the sole result of this check, so without a sink there is no point in
    // looking anything up.
    if (!engine.sink) return {};
    static const FontBook no_fonts;
    const FontBook& book = engine.host ? engine.host->font_book() : no_fonts;
    for (const FontFamily& family : list.families) {
        std::string_view name = family.name.view();
        auto found = book.families.find(name);
        // A family that is listed but has no faces is reported as unknown too; this also
        // guarantees that `front()` below has an element to return.
        if (found == book.families.end() || found->second.empty()) {
            engine.sink->warn(warning_at(span, "unknown font family: " + std::string(name)));
            continue;
        }
        // The family's entries are indices into `descriptions`. One that lies past the end is
        // passed over silently instead of being read.
        std::size_t first = found->second.front();
        if (first >= book.descriptions.size() ||
            !(book.descriptions[first].flags & face_flag_variable))
            continue;
        Diagnostic warning = warning_at(
            span, "variable fonts are not currently supported and may render incorrectly");
        warning.hints.push_back(SharedString("try installing a static version of \"" +
                                             std::string(name) + "\" instead"));
        engine.sink->warn(std::move(warning));
    }
    return {};
}

// Paints on text are sized against the text's parent: a gradient or tiling
// set relative to "self" is refused.
DiagResult<void> check_text_fill(const Paint& paint, NodeSpan span) {
    Smart<RelativePlacement> relative;
    if (const auto* gradient = std::get_if<Gradient>(&paint))
        relative = gradient_relative(*gradient);
    else if (const auto* tiling = std::get_if<Tiling>(&paint))
        relative = tiling_relative(*tiling);
    // For a paint that is neither gradient nor tiling, `relative` keeps its default, and an empty
    // `custom` never equals Self_. Only an explicit "self" goes on to the error; auto and parent
    // pass.
    if (relative.custom != RelativePlacement::Self_) return {};
    HintedMessage error;
    error.push_back(SharedString("gradients and tilings on text must be relative to the parent"));
    error.push_back(SharedString("make sure to set `relative: auto` on your text fill"));
    return hinted_error_at_span(span, std::move(error));
}

}  // namespace

DiagResult<Styles> TextElem::set(PassContext& engine, Arguments& args) {
    Styles styles;
    // set_named gives a check just the value and its span, so the lambda brings the engine along.
    // It holds the engine by reference and must not be kept beyond this call.
    auto check_font = [&engine](const FontList& list, NodeSpan span) {
        return check_font_families(engine, list, span);
    };
// `name` is the spelling in the language and `ident` selects the setter, so "top-edge" goes with
// push_style_text_top_edge. QTRY leaves `set` at the first failure, dropping the styles gathered
// so far. __VA_OPT__ adds the comma only when a check follows, which picks between the two
// set_named overloads.
#define QUOREL_SET(T, name, cast, ident, ...)                     \
    QTRY(set_named<T>(args, name, cast, &push_style_text_##ident, \
                      styles __VA_OPT__(, ) __VA_ARGS__))
    // Arguments are handled in the order of this list, not in the order the caller wrote them.
    // With both a bad "style" and a bad "size", the error for "style" is the one returned. A new
    // property needs a line here, or its argument stays untaken in `args`.
    QUOREL_SET(FontList, "font", &cast_font, font, check_font);
    QUOREL_SET(bool, "fallback", &cast_plain<bool>, fallback);
    QUOREL_SET(FontStyle, "style", &cast_plain<FontStyle>, style);
    QUOREL_SET(FontWeight, "weight", &cast_plain<FontWeight>, weight);
    QUOREL_SET(FontStretch, "stretch", &cast_plain<FontStretch>, stretch);
    QUOREL_SET(TextSize, "size", &cast_text_size, size);
    QUOREL_SET(Paint, "fill", &cast_paint, fill, &check_text_fill);
    QUOREL_SET(TextStroke, "stroke", &cast_text_stroke, stroke);
    QUOREL_SET(Length, "tracking", &cast_plain<Length>, tracking);
    QUOREL_SET(TextSpacing, "spacing", &cast_text_spacing, spacing);
    QUOREL_SET(CjkLatinSpacing, "cjk-latin-spacing", &cast_cjk_latin_spacing, cjk_latin_spacing);
    QUOREL_SET(Length, "baseline", &cast_plain<Length>, baseline);
    QUOREL_SET(bool, "overhang", &cast_plain<bool>, overhang);
    QUOREL_SET(TopEdge, "top-edge", &cast_top_edge, top_edge);
    QUOREL_SET(BottomEdge, "bottom-edge", &cast_bottom_edge, bottom_edge);
    QUOREL_SET(Lang, "lang", &cast_lang, lang);
    QUOREL_SET(std::optional<Region>, "region", &cast_optional_region, region);
    QUOREL_SET(Smart<WritingScript>, "script", &cast_smart_writing_script, script);
    QUOREL_SET(TextDir, "dir", &cast_text_dir, dir);
    QUOREL_SET(Smart<bool>, "hyphenate", &cast_plain<Smart<bool>>, hyphenate);
    QUOREL_SET(Costs, "costs", &cast_costs, costs);
    QUOREL_SET(bool, "kerning", &cast_plain<bool>, kerning);
    QUOREL_SET(bool, "alternates", &cast_plain<bool>, alternates);
    QUOREL_SET(StylisticSets, "stylistic-set", &cast_stylistic_sets, stylistic_set);
    QUOREL_SET(bool, "ligatures", &cast_plain<bool>, ligatures);
    QUOREL_SET(bool, "discretionary-ligatures", &cast_plain<bool>, discretionary_ligatures);
    QUOREL_SET(bool, "historical-ligatures", &cast_plain<bool>, historical_ligatures);
    QUOREL_SET(Smart<NumberType>, "number-type", &cast_smart_number_type, number_type);
    QUOREL_SET(Smart<NumberWidth>, "number-width", &cast_smart_number_width, number_width);
    QUOREL_SET(bool, "slashed-zero", &cast_plain<bool>, slashed_zero);
    QUOREL_SET(bool, "fractions", &cast_plain<bool>, fractions);
    QUOREL_SET(FontFeatures, "features", &cast_font_features, features);
#undef QUOREL_SET
    return styles;
}

DiagResult<Content> TextElem::construct(PassContext& engine, Arguments& args) {
    // Named arguments are dealt with before the body, so a bad one is reported even when the body
    // is missing as well.
    Styles styles = QTRY(set(engine, args));
    auto body = element_take_positional(args);
    if (!body) return std::unexpected(single_diagnostic_list(missing_argument_error(args, "body")));
    Content content = QTRY(result_at_span(content_from_value(body->value), body->span));
    // The result is the given body carrying the styles; no TextElem is made at this point.
    return content_with_styles(std::move(content), std::move(styles));
}

const void* TextElem::capability(CapabilityId id) {
    return id == capability::plain_text ? &text_plain : nullptr;
}

// Compares the characters alone; nothing else about the two contents takes part.
bool TextElem::eq(const Content& a, const Content& b) {
    return content_as<TextElem>(a)->text.view() == content_as<TextElem>(b)->text.view();
}

// Puts the text in square brackets without escaping it: the text `a]b` comes out as `[a]b]`.
std::string TextElem::repr(const Content& content, const ReprHooks&) {
    return "[" + content_as<TextElem>(content)->text.str() + "]";
}

const void* SymbolElem::capability(CapabilityId id) {
    return id == capability::plain_text ? &symbol_plain : nullptr;
}

const void* SmartQuoteElem::capability(CapabilityId id) {
    return id == capability::plain_text ? &smartquote_plain : nullptr;
}

std::string SymbolElem::repr(const Content& content, const ReprHooks&) {
    return "[" + content_as<SymbolElem>(content)->text.str() + "]";
}

Content text_content_from_string(SharedString text) {
    return make_content(TextElem{std::move(text)});
}

}  // namespace quorel

// The field readers that other files call.
namespace quorel {
QUOREL_FIELD_READER(SmartQuoteElem, "alternative");
QUOREL_FIELD_READER(SmartQuoteElem, "double");
QUOREL_FIELD_READER(SmartQuoteElem, "enabled");
QUOREL_FIELD_READER(SmartQuoteElem, "quotes");
QUOREL_STYLE_READER(TextElem, "size");
QUOREL_STYLE_SETTER(TextElem, "size");
}  // namespace quorel
