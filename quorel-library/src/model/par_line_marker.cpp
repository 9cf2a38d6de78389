/*
 * Defines the element that configures line numbers and the marker element that carries the
 * resolved settings. The `FieldOps` specialisations teach the field machinery to cast, write,
 * hash, compare and print the alignment, margin and scope types. At layout level,
 * `par_line_marker_in` reads the `par.line` styles from a chain and, if a numbering is set, copies
 * them into a marker. `par_line_counter` then selects those markers, so the counter is tied to the
 * marker and not to the configuring element.
 */
#include "quorel/model/par_line_marker.hpp"

#include <string>

#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/layout/page_field_types.hpp"
#include "quorel/model/numbering_field_ops.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

// auto, or an alignment of the horizontal axis only.
template <>
struct FieldOps<Smart<HAlignment>> {
    static Value into(const Smart<HAlignment>& v) {
        return v.is_auto() ? Value(AutoValue{}) : alignment_value(Alignment::h(*v.custom));
    }
    // Auto is settled first, so the later steps deal with alignments only. A value of another type
    // gets an error listing the accepted types, while an alignment that does not fit the
    // horizontal axis gets the message of the inner cast.
    static HintedMessageResult<Smart<HAlignment>> cast(const Value& v) {
        if (v.is<AutoValue>()) return Smart<HAlignment>::automatic();
        std::optional<Alignment> align = alignment_of(v);
        if (!align) return std::unexpected(describe_types_cast_error(accepts(), v));
        auto h = cast_horizontal_alignment(*align);
        if (!h) return std::unexpected(hinted_message_from_text(h.error()));
        return Smart<HAlignment>::of(*h);
    }
    // Goes through `cast`, so both entry points accept the same values; only the form of the error
    // differs.
    static MessageResult<Smart<HAlignment>> from(const Value& v) {
        return layout_fields::message_only(cast(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::alignment, NativeTypeId::auto_};
        return ids;
    }
    // 0xFF stands for auto and stays clear of the alignments, whose values index the five names in
    // `debug` and so run from 0 to 4.
    static void hash(Hasher128& h, const Smart<HAlignment>& v) {
        h.write_u8(v.is_auto() ? 0xFF : static_cast<uint8_t>(*v.custom));
    }
    static bool eq(const Smart<HAlignment>& a, const Smart<HAlignment>& b) {
        return a.custom == b.custom;
    }
    static void debug(std::string& out, const Smart<HAlignment>& v) {
        // Indexed by the enumerator's value, so the order has to follow `HAlignment`; a centred
        // alignment prints as `Custom(Center)`.
        static constexpr const char* names[] = {"Start", "Left", "Center", "Right", "End"};
        out += v.is_auto() ? std::string("Auto")
                           : "Custom(" + std::string(names[static_cast<uint8_t>(*v.custom)]) + ")";
    }
};

// One of the alignments `start`, `left`, `right` and `end`.
template <>
struct FieldOps<LineNumberMargin> {
    static Value into(LineNumberMargin v) {
        // The order has to follow the enumerators of `LineNumberMargin`, since the value is used
        // as index. There is no centre entry, which is why `HAlignment` values cannot be used as
        // indices here.
        static constexpr HAlignment sides[] = {HAlignment::Start, HAlignment::Left,
                                               HAlignment::Right, HAlignment::End};
        // The mask keeps the index within the four entries: 2 selects `Right`, and an out-of-range
        // 5 would wrap to 1, `Left`.
        return alignment_value(Alignment::h(sides[static_cast<uint8_t>(v) & 3]));
    }
    static HintedMessageResult<LineNumberMargin> cast(const Value& v) {
        std::optional<Alignment> align = alignment_of(v);
        if (!align) return std::unexpected(describe_types_cast_error(accepts(), v));
        auto side = cast_outer_horizontal_alignment(*align);
        if (!side) return std::unexpected(hinted_message_from_text(side.error()));
        // Maps by name and not by number, so the two enums need not share an order. `End` leaves
        // the switch and is returned after it, which gives the function a return on every path.
        switch (*side) {
            case OuterHAlignment::Start:
                return LineNumberMargin::Start;
            case OuterHAlignment::Left:
                return LineNumberMargin::Left;
            case OuterHAlignment::Right:
                return LineNumberMargin::Right;
            case OuterHAlignment::End:
                break;
        }
        return LineNumberMargin::End;
    }
    static MessageResult<LineNumberMargin> from(const Value& v) {
        return layout_fields::message_only(cast(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::alignment};
        return ids;
    }
    static void hash(Hasher128& h, const LineNumberMargin& v) {
        h.write_u8(static_cast<uint8_t>(v));
    }
    static bool eq(LineNumberMargin a, LineNumberMargin b) { return a == b; }
    static void debug(std::string& out, const LineNumberMargin& v) {
        static constexpr const char* names[] = {"Start", "Left", "Right", "End"};
        out += names[static_cast<uint8_t>(v) & 3];
    }
};

// "document" or "page", compared exactly.
template <>
struct FieldOps<LineNumberScope> {
    // Supplies the allowed strings for the error in `cast`, whereas `accepts` can only name the
    // string type.
    static AcceptedInput input() {
        return union_of_accepted_inputs(
            AcceptedInput::of_string("document", "Line numbers continue through the document."),
            AcceptedInput::of_string("page", "Line numbers restart on every page."));
    }
    static Value into(LineNumberScope v) {
        return Value(SharedString(v == LineNumberScope::Page ? "page" : "document"));
    }
    // A string other than these two and a value of another type end in the same error, which
    // describes both choices.
    static HintedMessageResult<LineNumberScope> cast(const Value& v) {
        if (const SharedString* s = v.get_if<SharedString>()) {
            if (s->view() == "document") return LineNumberScope::Document;
            if (s->view() == "page") return LineNumberScope::Page;
        }
        return std::unexpected(describe_cast_error(input(), v));
    }
    static MessageResult<LineNumberScope> from(const Value& v) {
        return layout_fields::message_only(cast(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str};
        return ids;
    }
    static void hash(Hasher128& h, LineNumberScope v) { h.write_u8(static_cast<uint8_t>(v)); }
    static bool eq(LineNumberScope a, LineNumberScope b) { return a == b; }
    static void debug(std::string& out, LineNumberScope v) {
        out += v == LineNumberScope::Page ? "Page" : "Document";
    }
};

// Stands after the `FieldOps` specialisations, because C++ requires a specialisation to be
// declared before any use that would instantiate the template for that type.
QUOREL_DEFINE_ELEMENT(ParLineElem)
QUOREL_DEFINE_ELEMENT(ParLineMarkerElem)

namespace {

// A marker never carries a counter update of its own.
std::optional<CounterUpdate> no_update(const Content&) {
    return std::nullopt;
}
// Its address is handed out by `capability`, so it needs static storage and must not become a
// local.
constexpr CountableCapability marker_countable{&no_update};

}  // namespace

// The countable entry is what links markers to `par_line_counter`. Ids other than the three tested
// here yield null.
const void* ParLineMarkerElem::capability(CapabilityId id) {
    if (id == capability::countable) return &marker_countable;
    if (id == capability::locatable || id == capability::query_exempt) return &marker_capability;
    return nullptr;
}

void ParLineElem::debug(const Content&, std::string& out) {
    out += "ParLine";
}

// Unlike the marker, the configuring element offers neither the countable nor the query-exempt
// capability.
const void* ParLineElem::capability(CapabilityId id) {
    if (id == capability::locatable) return &marker_capability;
    return nullptr;
}

namespace {

namespace line_id {
// These ids must be compile-time constants because they are passed as template arguments to
// `style_get` and `push_style`.
inline constexpr FieldId numbering = element_field_id<ParLineElem>("numbering");
inline constexpr FieldId number_align = element_field_id<ParLineElem>("number-align");
inline constexpr FieldId number_margin = element_field_id<ParLineElem>("number-margin");
inline constexpr FieldId number_clearance = element_field_id<ParLineElem>("number-clearance");
inline constexpr FieldId numbering_scope = element_field_id<ParLineElem>("numbering-scope");
}  // namespace line_id

}  // namespace

std::optional<NumberingSpec> style_get_par_line_numbering(const StyleChain& chain) {
    return style_get<ParLineElem, line_id::numbering>(chain);
}

// An empty optional is pushed as well, so a caller can set line numbering explicitly to none.
void push_style_par_line_numbering(Styles& styles, std::optional<NumberingSpec> numbering) {
    push_style<ParLineElem, line_id::numbering>(styles, std::move(numbering));
}

// Read separately from the chain because the scope is not among the settings copied into a marker.
LineNumberScope par_line_numbering_scope(const StyleChain& chain) {
    return style_get<ParLineElem, line_id::numbering_scope>(chain);
}

// Numbering decides whether there is a marker at all, so without it the function returns before
// reading the other styles. The remaining values are copied from the chain, which means the marker
// can be used later without access to these styles.
std::optional<Content> par_line_marker_in(const StyleChain& chain) {
    std::optional<NumberingSpec> numbering = style_get_par_line_numbering(chain);
    if (!numbering) return std::nullopt;
    ParLineMarkerElem marker;
    marker.numbering = std::move(*numbering);
    marker.number_align = style_get<ParLineElem, line_id::number_align>(chain);
    marker.number_margin = style_get<ParLineElem, line_id::number_margin>(chain);
    marker.number_clearance = style_get<ParLineElem, line_id::number_clearance>(chain);
    return make_content(std::move(marker));
}

// Keyed by the marker's record, so the selector matches the elements made by `par_line_marker_in`
// and not `ParLineElem`.
Counter par_line_counter() {
    return Counter(CounterKey::selector(Selector::elem(ParLineMarkerElem::record())));
}

}  // namespace quorel
