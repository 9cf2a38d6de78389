#pragma once

// Alignments: where something sits along one axis or both.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quorel/layout/abs.hpp"
#include "quorel/layout/axes.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/shared_string.hpp"

namespace quorel {

// Start and End follow the text direction; the others are absolute.
enum class HAlignment : std::uint8_t { Start, Left, Center, Right, End };
enum class VAlignment : std::uint8_t { Top, Horizon, Bottom };

// The alignments that fields accepting only outer edges allow.
enum class OuterHAlignment : std::uint8_t { Start, Left, Right, End };
enum class OuterVAlignment : std::uint8_t { Top, Bottom };

// An alignment along one axis in absolute terms: the left or top edge, the
// middle, or the right or bottom edge.
enum class FixedAlignment : std::uint8_t { Start, Center, End };

// 0, extent / 2 or extent.
constexpr AbsoluteLength fixed_alignment_position(FixedAlignment align,
                                                  AbsoluteLength extent) noexcept {
    switch (align) {
        case FixedAlignment::Start:
            return AbsoluteLength::zero();
        case FixedAlignment::Center:
            return extent / 2.0;
        case FixedAlignment::End:
            break;
    }
    return extent;
}

// The language names: "start", "horizon", ...
std::string_view h_alignment_name(HAlignment align) noexcept;
std::string_view v_alignment_name(VAlignment align) noexcept;
std::string_view outer_h_alignment_name(OuterHAlignment align) noexcept;
std::string_view outer_v_alignment_name(OuterVAlignment align) noexcept;
// Start, Left, ... (the implementation's debug names)
std::string_view h_alignment_debug_name(HAlignment align) noexcept;
std::string_view v_alignment_debug_name(VAlignment align) noexcept;

HAlignment h_alignment_inv(HAlignment align) noexcept;
VAlignment v_alignment_inv(VAlignment align) noexcept;

// Horizontal only, vertical only, or both.
class Alignment {
  public:
    enum class Kind : std::uint8_t { H, V, Both };

    static constexpr Alignment h(HAlignment x) noexcept { return {Kind::H, x, VAlignment::Top}; }
    static constexpr Alignment v(VAlignment y) noexcept { return {Kind::V, HAlignment::Start, y}; }
    static constexpr Alignment both(HAlignment x, VAlignment y) noexcept {
        return {Kind::Both, x, y};
    }

    constexpr Kind kind() const noexcept { return kind_; }
    constexpr std::optional<HAlignment> x() const noexcept {
        if (kind_ == Kind::V) return std::nullopt;
        return h_;
    }
    constexpr std::optional<VAlignment> y() const noexcept {
        if (kind_ == Kind::H) return std::nullopt;
        return v_;
    }
    // The axis of a one-axis alignment; nothing for both.
    constexpr std::optional<Axis> axis() const noexcept {
        if (kind_ == Kind::H) return Axis::X;
        if (kind_ == Kind::V) return Axis::Y;
        return std::nullopt;
    }

    // start ↔ end, left ↔ right, top ↔ bottom; center and horizon stay.
    Alignment inv() const noexcept;

    friend constexpr bool operator==(Alignment a, Alignment b) noexcept {
        return a.kind_ == b.kind_ && a.x() == b.x() && a.y() == b.y();
    }

    // H(Left), V(Top), Both(Left, Top)
    std::string debug() const;

  private:
    constexpr Alignment(Kind kind, HAlignment x, VAlignment y) noexcept
        : kind_(kind), h_(x), v_(y) {}

    Kind kind_;
    HAlignment h_;  // meaningless for V
    VAlignment v_;  // meaningless for H
};

// A horizontal and a vertical alignment, in either order, make one of both;
// any other pair fails ("cannot add two horizontal alignments", ...).
std::expected<Alignment, SharedString> add_alignments(Alignment a, Alignment b);

// left, horizon, left + top
std::string repr_alignment(Alignment align);

// The variant's index (H 0, V 1, Both 2), then the component indices,
// horizontal first, each as a 64-bit integer.
void hash(Hasher128& hasher, Alignment align);

// The constants of the type's scope, in their order: start, left, center,
// right, end, top, horizon, bottom.
struct AlignmentConstant {
    std::string_view name;
    Alignment value;
};
inline constexpr std::array<AlignmentConstant, 8> kAlignmentConstants = {{
    {"start", Alignment::h(HAlignment::Start)},
    {"left", Alignment::h(HAlignment::Left)},
    {"center", Alignment::h(HAlignment::Center)},
    {"right", Alignment::h(HAlignment::Right)},
    {"end", Alignment::h(HAlignment::End)},
    {"top", Alignment::v(VAlignment::Top)},
    {"horizon", Alignment::v(VAlignment::Horizon)},
    {"bottom", Alignment::v(VAlignment::Bottom)},
}};

// Component conversions for fields that accept only some alignments; the
// message names the rejected alignment by its repr.
std::expected<HAlignment, SharedString> cast_horizontal_alignment(Alignment align);
std::expected<OuterHAlignment, SharedString> cast_outer_horizontal_alignment(Alignment align);
std::expected<VAlignment, SharedString> cast_vertical_alignment(Alignment align);
std::expected<OuterVAlignment, SharedString> cast_outer_vertical_alignment(Alignment align);

// An alignment restricted per axis: horizontal only, vertical only or both
// (never neither).
template <class H, class V>
struct SpecificAlignment {
    std::optional<H> x;
    std::optional<V> y;

    friend constexpr bool operator==(const SpecificAlignment&, const SpecificAlignment&) = default;
};

// The number alignment of pages (any horizontal; top or bottom) and of block
// equations (an outer horizontal; any vertical). A two-axis alignment is
// checked horizontally first; the first failing part is named alone.
std::expected<SpecificAlignment<HAlignment, OuterVAlignment>, SharedString>
to_page_number_alignment(Alignment align);
std::expected<SpecificAlignment<OuterHAlignment, VAlignment>, SharedString>
to_equation_number_alignment(Alignment align);

}  // namespace quorel
