/*
 * Names, inverts, combines and narrows alignments along the horizontal and vertical axes. An
 * Alignment carries a kind that says whether it has a horizontal part, a vertical part or both,
 * and the functions branch on that kind before they read a part. Adding joins one part of each
 * axis into a 2D value, and the casts go the other way, to a narrower type or to an error that
 * quotes the value found. The last two functions apply those casts to each part separately for
 * places that allow different choices per axis.
 */
#include "quorel/layout/align.hpp"

namespace quorel {

// Gives the lowercase spelling used by repr_alignment and so by the cast errors. The switch has no
// default, which lets the compiler warn about an enumerator that is added but not handled. The
// last enumerator leaves the switch, so the final return covers it and every path returns a value;
// the other switches here are built the same way.
std::string_view h_alignment_name(HAlignment align) noexcept {
    switch (align) {
        case HAlignment::Start:
            return "start";
        case HAlignment::Left:
            return "left";
        case HAlignment::Center:
            return "center";
        case HAlignment::Right:
            return "right";
        case HAlignment::End:
            break;
    }
    return "end";
}

std::string_view v_alignment_name(VAlignment align) noexcept {
    switch (align) {
        case VAlignment::Top:
            return "top";
        case VAlignment::Horizon:
            return "horizon";
        case VAlignment::Bottom:
            break;
    }
    return "bottom";
}

std::string_view outer_h_alignment_name(OuterHAlignment align) noexcept {
    switch (align) {
        case OuterHAlignment::Start:
            return "start";
        case OuterHAlignment::Left:
            return "left";
        case OuterHAlignment::Right:
            return "right";
        case OuterHAlignment::End:
            break;
    }
    return "end";
}

std::string_view outer_v_alignment_name(OuterVAlignment align) noexcept {
    return align == OuterVAlignment::Top ? "top" : "bottom";
}

// The capitalised spelling is for Alignment::debug; user messages take h_alignment_name instead.
std::string_view h_alignment_debug_name(HAlignment align) noexcept {
    switch (align) {
        case HAlignment::Start:
            return "Start";
        case HAlignment::Left:
            return "Left";
        case HAlignment::Center:
            return "Center";
        case HAlignment::Right:
            return "Right";
        case HAlignment::End:
            break;
    }
    return "End";
}

std::string_view v_alignment_debug_name(VAlignment align) noexcept {
    switch (align) {
        case VAlignment::Top:
            return "Top";
        case VAlignment::Horizon:
            return "Horizon";
        case VAlignment::Bottom:
            break;
    }
    return "Bottom";
}

// Mirrors along the axis. Start and End swap with each other and so do Left and Right, so no text
// direction is needed, and Center maps to itself. Applying it twice gives back the input.
HAlignment h_alignment_inv(HAlignment align) noexcept {
    switch (align) {
        case HAlignment::Start:
            return HAlignment::End;
        case HAlignment::Left:
            return HAlignment::Right;
        case HAlignment::Center:
            return HAlignment::Center;
        case HAlignment::Right:
            return HAlignment::Left;
        case HAlignment::End:
            break;
    }
    return HAlignment::Start;
}

VAlignment v_alignment_inv(VAlignment align) noexcept {
    switch (align) {
        case VAlignment::Top:
            return VAlignment::Bottom;
        case VAlignment::Horizon:
            return VAlignment::Horizon;
        case VAlignment::Bottom:
            break;
    }
    return VAlignment::Top;
}

// The kind is carried over unchanged, so a one-axis alignment stays one-axis: left + top becomes
// right + bottom, and left alone becomes right.
Alignment Alignment::inv() const noexcept {
    return Alignment(kind_, h_alignment_inv(h_), v_alignment_inv(v_));
}

// Shows the kind around the parts, as in H(Left) or Both(Left, Top). Each case writes its own
// opening and the closing parenthesis is shared.
std::string Alignment::debug() const {
    std::string out;
    switch (kind_) {
        case Kind::H:
            out = "H(";
            out += h_alignment_debug_name(h_);
            break;
        case Kind::V:
            out = "V(";
            out += v_alignment_debug_name(v_);
            break;
        case Kind::Both:
            out = "Both(";
            out += h_alignment_debug_name(h_);
            out += ", ";
            out += v_alignment_debug_name(v_);
            break;
    }
    out += ')';
    return out;
}

// Succeeds only for one horizontal and one vertical operand, in either order: left + top and top +
// left both give the same 2D value, horizontal part first. An axis that is already filled is not
// overwritten but reported.
std::expected<Alignment, SharedString> add_alignments(Alignment a, Alignment b) {
    using K = Alignment::Kind;
    K ka = a.kind();
    K kb = b.kind();
    if (ka == K::H && kb == K::V) return Alignment::both(*a.x(), *b.y());
    if (ka == K::V && kb == K::H) return Alignment::both(*b.x(), *a.y());
    // Stays in place when neither operand is one-axis, since none of the branches below match
    // then.
    const char* message = "cannot add two 2D alignments";
    if (ka == K::H && kb == K::H) {
        message = "cannot add two horizontal alignments";
    } else if (ka == K::V && kb == K::V) {
        message = "cannot add two vertical alignments";
    } else if (ka == K::H || kb == K::H) {
        message = "cannot add a horizontal and a 2D alignment";
    } else if (ka == K::V || kb == K::V) {
        message = "cannot add a vertical and a 2D alignment";
    }
    return std::unexpected(SharedString(message));
}

// Writes a 2D value as a sum, horizontal part first, such as left + top, whichever way round it
// was added.
std::string repr_alignment(Alignment align) {
    switch (align.kind()) {
        case Alignment::Kind::H:
            return std::string(h_alignment_name(*align.x()));
        case Alignment::Kind::V:
            return std::string(v_alignment_name(*align.y()));
        case Alignment::Kind::Both:
            break;
    }
    std::string out(h_alignment_name(*align.x()));
    out += " + ";
    out += v_alignment_name(*align.y());
    return out;
}

void hash(Hasher128& hasher, Alignment align) {
    // The kind goes in first so that a horizontal and a vertical value with the same underlying
    // number do not feed the hasher the same input. Absent parts write nothing, and the kind tells
    // how many words follow.
    hasher.write_u64(static_cast<std::uint64_t>(align.kind()));
    if (auto x = align.x()) hasher.write_u64(static_cast<std::uint64_t>(*x));
    if (auto y = align.y()) hasher.write_u64(static_cast<std::uint64_t>(*y));
}

namespace {

SharedString expected_found(std::string_view expected, Alignment found) {
    std::string out = "expected ";
    out += expected;
    out += ", found ";
    out += repr_alignment(found);
    return SharedString(out);
}

}  // namespace

// Accepts a purely horizontal value; a 2D alignment is refused even though it has a horizontal
// part. to_specific therefore splits the value before calling this.
std::expected<HAlignment, SharedString> cast_horizontal_alignment(Alignment align) {
    if (align.kind() == Alignment::Kind::H) return *align.x();
    return std::unexpected(expected_found("`start`, `left`, `center`, `right`, or `end`", align));
}

std::expected<OuterHAlignment, SharedString> cast_outer_horizontal_alignment(Alignment align) {
    if (align.kind() == Alignment::Kind::H) {
        switch (*align.x()) {
            case HAlignment::Start:
                return OuterHAlignment::Start;
            case HAlignment::Left:
                return OuterHAlignment::Left;
            case HAlignment::Right:
                return OuterHAlignment::Right;
            case HAlignment::End:
                return OuterHAlignment::End;
            // Center has no outer counterpart, so it leaves the switch and shares the error with
            // values of the wrong kind.
            case HAlignment::Center:
                break;
        }
    }
    return std::unexpected(expected_found("`start`, `left`, `right`, or `end`", align));
}

std::expected<VAlignment, SharedString> cast_vertical_alignment(Alignment align) {
    if (align.kind() == Alignment::Kind::V) return *align.y();
    return std::unexpected(expected_found("`top`, `horizon`, or `bottom`", align));
}

// Horizon falls through both tests to the error, as do horizontal and 2D values.
std::expected<OuterVAlignment, SharedString> cast_outer_vertical_alignment(Alignment align) {
    if (align.kind() == Alignment::Kind::V) {
        if (*align.y() == VAlignment::Top) return OuterVAlignment::Top;
        if (*align.y() == VAlignment::Bottom) return OuterVAlignment::Bottom;
    }
    return std::unexpected(expected_found("`top` or `bottom`", align));
}

namespace {

// Each present part through its own component conversion, horizontal first.
template <class H, class V, class CastH, class CastV>
std::expected<SpecificAlignment<H, V>, SharedString> to_specific(Alignment align, CastH cast_h,
                                                                 CastV cast_v) {
    // A part the alignment lacks is skipped, so its field keeps the value it has in a default
    // SpecificAlignment.
    SpecificAlignment<H, V> out;
    if (auto x = align.x()) {
        // The part is wrapped again as a one-axis alignment because the casts refuse 2D values. It
        // also makes the error quote the failing part alone: left + horizon as a page number
        // alignment reports that it found horizon. If both parts are bad, the horizontal error is
        // the one returned.
        auto h = cast_h(Alignment::h(*x));
        if (!h) return std::unexpected(std::move(h.error()));
        out.x = *h;
    }
    if (auto y = align.y()) {
        auto v = cast_v(Alignment::v(*y));
        if (!v) return std::unexpected(std::move(v.error()));
        out.y = *v;
    }
    return out;
}

}  // namespace

// Any horizontal choice is allowed but the vertical part must be top or bottom: center + bottom
// passes, center + horizon fails.
std::expected<SpecificAlignment<HAlignment, OuterVAlignment>, SharedString>
to_page_number_alignment(Alignment align) {
    return to_specific<HAlignment, OuterVAlignment>(align, cast_horizontal_alignment,
                                                    cast_outer_vertical_alignment);
}

// The reverse restriction of the page number case: horizon is allowed and center is not, so right
// + horizon passes and center + top fails.
std::expected<SpecificAlignment<OuterHAlignment, VAlignment>, SharedString>
to_equation_number_alignment(Alignment align) {
    return to_specific<OuterHAlignment, VAlignment>(align, cast_outer_horizontal_alignment,
                                                    cast_vertical_alignment);
}

}  // namespace quorel
