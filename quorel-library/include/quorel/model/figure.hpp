#pragma once
// Figures and their captions: `figure` (a body with an optional caption, a
// kind that picks its counter, a supplement word and a number, optionally
// floating) and `figure.caption` (the caption, which carries what the
// figure's synthesis gives it to show the number).
#include <optional>
#include <string_view>
#include <tuple>
#include <variant>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/library_routines.hpp"
#include "quorel/foundations/numbering.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/layout/placement_elements.hpp"
#include "quorel/model/supplement.hpp"
#include "quorel/query/counter.hpp"
#include "quorel/text/lang.hpp"

namespace quorel {

// What a figure counts as: the kind of element it shows (`image`, `table`,
// `raw`, …) or a name of the document's own.
struct FigureKind {
    std::variant<const ElementRecord*, SharedString> repr;
};
// The element function, or the name as a string.
Value figure_kind_value(const FigureKind& kind);
bool figure_kinds_equal(const FigureKind& a, const FigureKind& b);

// A symbol, function or type as an element ("expected element" for other
// functions); a string as a name; anything else: "expected function or
// string, found …".
HintedMessageResult<FigureKind> cast_figure_kind(Value value);
// auto, or a kind; anything else: "expected function, string, or auto,
// found …".
HintedMessageResult<Smart<FigureKind>> cast_figure_kind_or_auto(Value value);

// Where a figure goes: in the flow (none), floating wherever fits (auto), or
// floating at the top, middle or bottom.
enum class FigurePlacement : uint8_t { none, automatic, top, horizon, bottom };
// none, auto, or a purely vertical alignment ("expected `top`, `horizon`, or
// `bottom`, found …" for another alignment).
HintedMessageResult<FigurePlacement> cast_figure_placement(Value value);

// A figure's caption: always a `figure.caption` element, or none.
struct FigureCaptionValue {
    std::optional<Content> caption;
};
// none; a caption element as it is; other content, a string or a symbol as
// the body of a new caption; anything else: "expected content or none,
// found …".
HintedMessageResult<FigureCaptionValue> cast_figure_caption(Value value);

struct FigureElem {
    static constexpr ElementInfo info{
        "figure", "Figure",
        "A figure with an optional caption.\n\nAutomatically detects its kind to select the "
        "correct counting track. For example, figures containing images will be numbered "
        "separately from figures containing tables.",
        "FigureElem"};
    Content body;
    Settable<std::optional<SharedString>> alt;
    Settable<FigurePlacement> placement;
    Settable<PlacementScope> scope_;
    Settable<FigureCaptionValue> caption;
    Settable<Smart<FigureKind>> kind;
    Settable<SupplementValue> supplement;
    Settable<std::optional<NumberingSpec>> numbering;
    Settable<Length> gap;
    Settable<bool> outlined;
    Settable<std::optional<Counter>> counter;
    // The text language and region where the figure was synthesized, for
    // assistive technology; no document can read it.
    Settable<Locale> locale;
    static constexpr auto fields();
    static Scope scope();
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

struct FigureCaptionElem {
    static constexpr ElementInfo info{"caption", "Caption", "The caption of a figure.",
                                      "FigureCaption"};
    Settable<TopOrBottom> position;
    Settable<Smart<Content>> separator;
    Content body;
    Settable<FigureKind> kind;
    Settable<std::optional<Content>> supplement;
    Settable<std::optional<NumberingSpec>> numbering;
    Settable<std::optional<Counter>> counter;
    // The figure the caption belongs to, written by the figure's synthesis.
    Settable<Location> figure_location;
    static constexpr auto fields();
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// The pattern "1", parsed once.
const NumberingSpec& default_figure_numbering();
// The counter of the figures of one kind: `figure.where(kind: …)`.
Counter figure_kind_counter(const FigureKind& kind);

// The chain's readers of the figure's kind and caption.
Smart<FigureKind> style_get_figure_kind(const StyleChain& styles);
std::optional<Content> style_get_figure_caption(const StyleChain& styles);
// What a figure's layout reads: each field from the figure, else the chain,
// else its default. An explicit none caption is no caption.
struct FigureLayoutSettings {
    FigurePlacement placement;
    PlacementScope scope;
    std::optional<Content> caption;
    Length gap;
};
FigureLayoutSettings figure_layout_settings(const FigureElem& figure, const StyleChain& styles);
std::optional<Content> figure_caption_in(const FigureElem& figure, const StyleChain& styles);
// The caption's position, likewise.
TopOrBottom caption_position_in(const FigureCaptionElem& caption, const StyleChain& styles);

// Unbreakable and horizontally centred.
Styles figure_show_set(const Content& content, const StyleChain& styles);
// A numbered figure steps its kind's counter.
std::optional<CounterUpdate> figure_counter_update(const Content& content);
// Fixes the kind (detected from the body for auto), the supplement, the
// counter and the caption (completed with what it needs to show the
// number), and records the locale. Fails for a numbered kind without a
// localized name and no supplement given, or with a supplement function's
// error.
DiagResult<void> synthesize_figure(Content& content, PassContext& engine, const StyleChain& styles);

// The chain's caption separator when it is content, else the one of the text
// language: an em space for Chinese, ".\u00A0– " for French, ". " for
// Russian, ": " otherwise.
Content caption_separator(const StyleChain& styles);
// The separator a figure's caption shows.
Content resolve_figure_separator(const Content& figure, const StyleChain& styles);
// The caption's own separator when it is content, else `caption_separator`.
DiagResult<void> synthesize_figure_caption(Content& content, PassContext& engine,
                                           const StyleChain& styles);
// What a caption shows: the supplement, a no-break space, the number at the
// figure, the separator and the body; the body alone for a caption that
// cannot show a number.
DiagResult<Content> show_figure_caption(const Content& caption, PassContext& engine,
                                        const StyleChain& styles);

constexpr auto FigureElem::fields() {
    return std::tuple{
        field<&FigureElem::body>("body", "The content of the figure. Often, an image.",
                                 field_flag::positional | field_flag::required),
        field<&FigureElem::alt>("alt", "An alternative description of the figure.",
                                field_flag::settable, [] { return std::optional<SharedString>(); }),
        field<&FigureElem::placement>("placement", "The figure's placement on the page.",
                                      field_flag::settable, [] { return FigurePlacement::none; }),
        field<&FigureElem::scope_>("scope",
                                   "Relative to which containing scope the figure is placed.",
                                   field_flag::settable, [] { return PlacementScope::Column; }),
        field<&FigureElem::caption>("caption", "The figure's caption.", field_flag::settable,
                                    [] { return FigureCaptionValue{}; }),
        field<&FigureElem::kind>("kind", "The kind of figure this is.", field_flag::settable,
                                 [] { return Smart<FigureKind>::automatic(); }),
        field<&FigureElem::supplement>("supplement", "The figure's supplement.",
                                       field_flag::settable,
                                       [] { return SupplementValue::automatic(); }),
        field<&FigureElem::numbering>(
            "numbering", "How to number the figure.", field_flag::settable,
            [] { return std::optional<NumberingSpec>(default_figure_numbering()); }),
        field<&FigureElem::gap>("gap", "The vertical gap between the body and caption.",
                                field_flag::settable, [] { return Length::ems(0.65); }),
        field<&FigureElem::outlined>("outlined", "Whether the figure should appear in an outline.",
                                     field_flag::settable, [] { return true; }),
        field<&FigureElem::counter>("counter", "The figure's counter.", field_flag::synthesized),
        internal_field<&FigureElem::locale>("locale")};
}

constexpr auto FigureCaptionElem::fields() {
    return std::tuple{
        field<&FigureCaptionElem::position>("position", "The caption's position in the figure.",
                                            field_flag::settable,
                                            [] { return TopOrBottom::bottom; }),
        field<&FigureCaptionElem::separator>(
            "separator", "The separator which will appear between the number and body.",
            field_flag::settable, [] { return Smart<Content>::automatic(); }),
        field<&FigureCaptionElem::body>("body", "The caption's body.",
                                        field_flag::positional | field_flag::required),
        field<&FigureCaptionElem::kind>("kind", "The figure's kind.", field_flag::synthesized),
        field<&FigureCaptionElem::supplement>("supplement", "The figure's supplement.",
                                              field_flag::synthesized),
        field<&FigureCaptionElem::numbering>("numbering", "How to number the figure.",
                                             field_flag::synthesized),
        field<&FigureCaptionElem::counter>("counter", "The counter for the figure.",
                                           field_flag::synthesized),
        internal_field<&FigureCaptionElem::figure_location>("figure_location")};
}

}  // namespace quorel
