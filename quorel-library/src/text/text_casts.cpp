/*
 * Converts dynamic values into the typed settings of text, such as edges, number styles, costs and
 * font features. A cast tests the value for the kinds it accepts, and on a mismatch it builds the
 * error from an AcceptedInput that lists them. The fixed words live in tables that both the
 * matching and the error description read, so the two stay in step. Rules on ranges, directions
 * and dictionary keys are reported as plain messages instead.
 */
#include "quorel/text/text_casts.hpp"

#include <string_view>
#include <utility>

#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/typed_list.hpp"
#include "quorel/layout/diag_glue.hpp"
#include "quorel/layout/geometry_scope.hpp"

namespace quorel {

namespace {

// The inner inputs come first in the union and auto last.
AcceptedInput with_auto(AcceptedInput inner) {
    return union_of_accepted_inputs(std::move(inner), AcceptedInput::of_type(NativeTypeId::auto_));
}

// A fixed string choice of an auto-or cast.
template <class T>
struct Choice {
    // The exact spelling a user must give; find_choice compares it without folding case. The docs
    // text goes along with it into the accepted input.
    std::string_view name;
    T value;
    std::string_view docs;
};

constexpr Choice<NumberType> kNumberTypes[] = {
    {"lining", NumberType::Lining,
     "Numbers that fit well with capital text (the OpenType `lnum`\nfont feature)."},
    {"old-style", NumberType::OldStyle,
     "Numbers that fit well into a flow of upper- and lowercase text (the\nOpenType `onum` font "
     "feature)."},
};

constexpr Choice<NumberWidth> kNumberWidths[] = {
    {"proportional", NumberWidth::Proportional,
     "Numbers with glyph-specific widths (the OpenType `pnum` font feature)."},
    {"tabular", NumberWidth::Tabular, "Numbers of equal width (the OpenType `tnum` font feature)."},
};

constexpr Choice<TopEdgeMetric> kTopMetrics[] = {
    {"ascender", TopEdgeMetric::Ascender,
     "The font's ascender, which typically exceeds the height of all glyphs."},
    {"cap-height", TopEdgeMetric::CapHeight, "The approximate height of uppercase letters."},
    {"x-height", TopEdgeMetric::XHeight,
     "The approximate height of non-ascending lowercase letters."},
    {"baseline", TopEdgeMetric::Baseline, "The baseline on which the letters rest."},
    {"bounds", TopEdgeMetric::Bounds, "The top edge of the glyph's bounding box."},
};

constexpr Choice<BottomEdgeMetric> kBottomMetrics[] = {
    {"baseline", BottomEdgeMetric::Baseline, "The baseline on which the letters rest."},
    {"descender", BottomEdgeMetric::Descender,
     "The font's descender, which typically exceeds the depth of all glyphs."},
    {"bounds", BottomEdgeMetric::Bounds, "The bottom edge of the glyph's bounding box."},
};

template <class T, std::size_t N>
AcceptedInput strings_input(const Choice<T> (&choices)[N]) {
    // Starting from an empty union, the table's rows are added in order. The array size is
    // deduced, so a new row in a table is both accepted and described without another change.
    AcceptedInput out = AcceptedInput::empty_union();
    for (const Choice<T>& choice : choices)
        out = union_of_accepted_inputs(std::move(out),
                                       AcceptedInput::of_string(choice.name, choice.docs));
    return out;
}

template <class T, std::size_t N>
std::optional<T> find_choice(const Value& value, const Choice<T> (&choices)[N]) {
    // Looks at the stored type without converting, so a value that is not a string matches no row
    // and falls through to the caller's next test or error.
    if (const auto* text = value.get_if<SharedString>())
        for (const Choice<T>& choice : choices)
            if (text->view() == choice.name) return choice.value;
    return std::nullopt;
}

HintedMessage one_message(std::string_view text) {
    HintedMessage out;
    out.push_back(SharedString(text));
    return out;
}

template <class T, std::size_t N>
AcceptedInput choices_input(const Choice<T> (&choices)[N]) {
    return with_auto(strings_input(choices));
}

// Only a listed string reaches the choice; any other string is an error that
// names no found type, since the listed values are strings themselves.
template <class T, std::size_t N>
HintedMessageResult<Smart<T>> cast_choice_or_auto(Value value, const Choice<T> (&choices)[N],
                                                  const AcceptedInput& input) {
    // This tests for the auto value itself. The string "auto" is not in the tables and ends in the
    // error below.
    if (value.is<AutoValue>()) return Smart<T>::automatic();
    if (auto choice = find_choice(value, choices)) return Smart<T>::of(*choice);
    return std::unexpected(describe_cast_error(input, value));
}

}  // namespace

AcceptedInput top_edge_metric_input() {
    return strings_input(kTopMetrics);
}

// Accepts the metric names alone; cast_top_edge also takes a length and names both in its error.
HintedMessageResult<TopEdgeMetric> cast_top_edge_metric(Value value) {
    if (auto metric = find_choice(value, kTopMetrics)) return *metric;
    return std::unexpected(describe_cast_error(top_edge_metric_input(), value));
}

// The metric name is tested first; a length comes second.
HintedMessageResult<TopEdge> cast_top_edge(Value value) {
    if (auto metric = find_choice(value, kTopMetrics)) return TopEdge{*metric};
    if (const auto* length = value.get_if<Length>()) return TopEdge{*length};
    return std::unexpected(
        describe_cast_error(union_of_accepted_inputs(top_edge_metric_input(),
                                                     AcceptedInput::of_type(NativeTypeId::length)),
                            value));
}

AcceptedInput bottom_edge_metric_input() {
    return strings_input(kBottomMetrics);
}

HintedMessageResult<BottomEdgeMetric> cast_bottom_edge_metric(Value value) {
    if (auto metric = find_choice(value, kBottomMetrics)) return *metric;
    return std::unexpected(describe_cast_error(bottom_edge_metric_input(), value));
}

// The length is tested first; a metric name comes second.
HintedMessageResult<BottomEdge> cast_bottom_edge(Value value) {
    if (const auto* length = value.get_if<Length>()) return BottomEdge{*length};
    if (auto metric = find_choice(value, kBottomMetrics)) return BottomEdge{*metric};
    return std::unexpected(
        describe_cast_error(union_of_accepted_inputs(bottom_edge_metric_input(),
                                                     AcceptedInput::of_type(NativeTypeId::length)),
                            value));
}

HintedMessageResult<StylisticSets> cast_stylistic_sets(Value value) {
    constexpr std::string_view kRange = "stylistic set must be between 1 and 20";
    StylisticSets sets;
    // None gives the empty set, the same result as an empty array.
    if (value.is<NoneValue>()) return sets;
    if (const auto* n = value.get_if<int64_t>()) {
        // The range is checked on the 64-bit number before it is narrowed. Otherwise -1 would wrap
        // to a large unsigned value, and with a 32-bit unsigned 4294967297 would become 1 and
        // pass.
        if (*n < 1 || *n > 20) return std::unexpected(one_message(kRange));
        sets.insert(unsigned(*n));
        return sets;
    }
    if (const auto* array = value.get_if<Array>()) {
        // Every item is an integer before any is tested against the range.
        SharedVector<int64_t> numbers =
            QTRY(cast_to_typed_list<int64_t>(Value(*array), &Castable<int64_t>::cast_from_value));
        for (int64_t n : numbers) {
            // One number out of range rejects the whole array: (1, 25) gives the range message,
            // and the set already holding 1 is dropped.
            if (n < 1 || n > 20) return std::unexpected(one_message(kRange));
            sets.insert(unsigned(n));
        }
        return sets;
    }
    return std::unexpected(describe_cast_error(
        accepted_types({NativeTypeId::none, NativeTypeId::int_, NativeTypeId::array}), value));
}

HintedMessageResult<TextDir> cast_text_dir(Value value) {
    if (value.is<AutoValue>()) return TextDir::automatic();
    if (Castable<Direction>::can_cast(value)) {
        Direction dir = QTRY(cast_direction(std::move(value)));
        // A vertical direction has the right type but no meaning here, so it gets its own message
        // instead of the type error below.
        if (dir == Direction::LTR || dir == Direction::RTL) return TextDir::of(dir);
        return std::unexpected(one_message("text direction must be horizontal"));
    }
    return std::unexpected(
        describe_cast_error(accepted_types({NativeTypeId::direction, NativeTypeId::auto_}), value));
}

HintedMessageResult<Costs> cast_costs(Value value) {
    const auto* given = value.get_if<Dictionary>();
    if (!given)
        return std::unexpected(
            describe_cast_error(AcceptedInput::of_type(NativeTypeId::dictionary), value));
    // The takes below remove entries, so they work on a private copy and not on the dictionary
    // inside the value.
    Dictionary dict = *given;
    make_dictionary_unique(dict);
    Costs costs;
    // Moves one entry out of the copy into its slot. A missing key is no error and leaves the slot
    // empty, so a cost that was not given stays distinct from one given as 0%. A value that is not
    // a ratio stops the cast.
    auto take = [&](std::string_view key, std::optional<Ratio>& slot) -> HintedMessageResult<void> {
        auto taken = dictionary_take(dict, key);
        if (!taken) return {};
        slot = QTRY(Castable<Ratio>::cast_from_value(std::move(*taken)));
        return {};
    };
    // The calls run in this order, so with several bad values the first one in it is reported.
    QTRY(take("hyphenation", costs.hyphenation));
    QTRY(take("runt", costs.runt));
    QTRY(take("widow", costs.widow));
    QTRY(take("orphan", costs.orphan));
    // A new cost needs both a take call above and an entry here. The check has to come after the
    // takes, when only unknown keys are left in the copy.
    static constexpr std::string_view kKeys[] = {"hyphenation", "runt", "widow", "orphan"};
    if (auto rest = dict_reject_unexpected_keys(dict, std::span<const std::string_view>(kKeys));
        !rest)
        return std::unexpected(one_message(rest.error().view()));
    return costs;
}

// Takes two forms: an array, whose items each go through feature_tag_of_item, and a dictionary,
// whose entries go to font_features_from_entries together. Either way, the first failure rejects
// the whole value.
HintedMessageResult<FontFeatures> cast_font_features(Value value) {
    FontFeatures features;
    if (value.is<Array>()) {
        features.items =
            QTRY(cast_to_typed_list<FontFeature>(std::move(value), &feature_tag_of_item));
        return features;
    }
    if (const auto* dict = value.get_if<Dictionary>()) {
        std::vector<std::pair<SharedString, Value>> entries;
        auto keys = dictionary_key_span(*dict);
        auto values = dictionary_value_span(*dict);
        entries.reserve(keys.size());
        // The two spans run in parallel, so the same index gives a key and its value. The pairs
        // are copies, because the dictionary still belongs to the value.
        for (std::size_t i = 0; i < keys.size(); ++i) entries.emplace_back(keys[i], values[i]);
        std::vector<FontFeature> items = QTRY(font_features_from_entries(std::move(entries)));
        features.items = SharedVector<FontFeature>::with_capacity(items.size());
        for (const FontFeature& item : items) features.items.push_back(item);
        return features;
    }
    return std::unexpected(describe_cast_error(
        accepted_types({NativeTypeId::array, NativeTypeId::dictionary}), value));
}

AcceptedInput cjk_latin_spacing_input() {
    return accepted_types({NativeTypeId::none, NativeTypeId::auto_});
}

HintedMessageResult<CjkLatinSpacing> cast_cjk_latin_spacing(Value value) {
    // Auto and none are two different settings here, and none is a real choice rather than a
    // missing value.
    if (value.is<AutoValue>()) return CjkLatinSpacing::Auto;
    if (value.is<NoneValue>()) return CjkLatinSpacing::None;
    return std::unexpected(describe_cast_error(cjk_latin_spacing_input(), value));
}

AcceptedInput smart_number_type_input() {
    return choices_input(kNumberTypes);
}

HintedMessageResult<Smart<NumberType>> cast_smart_number_type(Value value) {
    return cast_choice_or_auto(std::move(value), kNumberTypes, smart_number_type_input());
}

AcceptedInput smart_number_width_input() {
    return choices_input(kNumberWidths);
}

HintedMessageResult<Smart<NumberWidth>> cast_smart_number_width(Value value) {
    return cast_choice_or_auto(std::move(value), kNumberWidths, smart_number_width_input());
}

HintedMessageResult<Smart<Length>> cast_smart_length(Value value) {
    return cast_auto_or_length(std::move(value));
}

HintedMessageResult<Smart<Stroke>> cast_smart_stroke(Value value) {
    return Castable<Smart<Stroke>>::cast_from_value(std::move(value));
}

AcceptedInput caseable_input() {
    return accepted_types({NativeTypeId::str, NativeTypeId::content});
}

HintedMessageResult<Caseable> cast_caseable(Value value) {
    // Text is tried before content, so a value that both casts accept stays a string.
    if (Castable<SharedString>::can_cast(value)) {
        SharedString text = QTRY(Castable<SharedString>::cast_from_value(std::move(value)));
        return Caseable(std::move(text));
    }
    if (Castable<Content>::can_cast(value)) {
        Content content = QTRY(Castable<Content>::cast_from_value(std::move(value)));
        return Caseable(std::move(content));
    }
    return std::unexpected(describe_cast_error(caseable_input(), value));
}

// Two custom strokes are combined, with the inner one as the first argument. If either side is
// auto, the inner one stands as it is: an inner auto is not filled from a custom outer stroke, and
// an inner custom stroke gains nothing from an outer auto.
Smart<Stroke> fold_smart_stroke(Smart<Stroke> inner, Smart<Stroke> outer) {
    if (inner.is_auto() || outer.is_auto()) return inner;
    return Smart<Stroke>::of(
        fold_stroke_fields(std::move(*inner.custom), std::move(*outer.custom)));
}

}  // namespace quorel
