/*
 * Maps sides, alignments and directions onto each other with switches, and derives the rest by
 * combining those maps, such as the end of a direction from the start of its inverse. Each switch
 * leaves its last enumerator to the return after it, so every path yields a value.
 */
#include "quorel/layout/dir.hpp"
#include "quorel/layout/side.hpp"

namespace quorel {

std::string_view side_name(Side side) noexcept {
    switch (side) {
        case Side::Left:
            return "left";
        case Side::Top:
            return "top";
        case Side::Right:
            return "right";
        case Side::Bottom:
            break;
    }
    return "bottom";
}

Side side_inv(Side side) noexcept {
    switch (side) {
        case Side::Left:
            return Side::Right;
        case Side::Top:
            return Side::Bottom;
        case Side::Right:
            return Side::Left;
        case Side::Bottom:
            break;
    }
    return Side::Top;
}

// Converts just these four exact alignments; anything else falls through to the error. It undoes
// side_to_alignment, so the pairs in the two functions must stay in step.
std::expected<Side, SharedString> alignment_to_side(Alignment align) {
    if (align == Alignment::h(HAlignment::Left)) return Side::Left;
    if (align == Alignment::v(VAlignment::Top)) return Side::Top;
    if (align == Alignment::h(HAlignment::Right)) return Side::Right;
    if (align == Alignment::v(VAlignment::Bottom)) return Side::Bottom;
    return std::unexpected(SharedString("cannot convert this alignment to a side"));
}

Alignment side_to_alignment(Side side) noexcept {
    switch (side) {
        case Side::Left:
            return Alignment::h(HAlignment::Left);
        case Side::Top:
            return Alignment::v(VAlignment::Top);
        case Side::Right:
            return Alignment::h(HAlignment::Right);
        case Side::Bottom:
            break;
    }
    return Alignment::v(VAlignment::Bottom);
}

std::string_view direction_name(Direction dir) noexcept {
    switch (dir) {
        case Direction::LTR:
            return "ltr";
        case Direction::RTL:
            return "rtl";
        case Direction::TTB:
            return "ttb";
        case Direction::BTT:
            break;
    }
    return "btt";
}

// Upper-case spelling for debug output; direction_name gives the lower-case one.
std::string_view direction_debug_name(Direction dir) noexcept {
    switch (dir) {
        case Direction::LTR:
            return "LTR";
        case Direction::RTL:
            return "RTL";
        case Direction::TTB:
            return "TTB";
        case Direction::BTT:
            break;
    }
    return "BTT";
}

Alignment direction_start(Direction dir) noexcept {
    switch (dir) {
        case Direction::LTR:
            return side_to_alignment(Side::Left);
        case Direction::RTL:
            return side_to_alignment(Side::Right);
        case Direction::TTB:
            return side_to_alignment(Side::Top);
        case Direction::BTT:
            break;
    }
    return side_to_alignment(Side::Bottom);
}

Alignment direction_end(Direction dir) noexcept {
    // For LTR the inverse is RTL, which starts at the right, so LTR ends at the right.
    return direction_start(direction_inv(dir));
}

Direction direction_inv(Direction dir) noexcept {
    switch (dir) {
        case Direction::LTR:
            return Direction::RTL;
        case Direction::RTL:
            return Direction::LTR;
        case Direction::TTB:
            return Direction::BTT;
        case Direction::BTT:
            break;
    }
    return Direction::TTB;
}

// The side is where the direction begins, so direction_start of the result gives back the
// alignment of that same side.
Direction direction_from(Side side) noexcept {
    switch (side) {
        case Side::Left:
            return Direction::LTR;
        case Side::Top:
            return Direction::TTB;
        case Side::Right:
            return Direction::RTL;
        case Side::Bottom:
            break;
    }
    return Direction::BTT;
}

Direction direction_to(Side side) noexcept {
    // For Left, direction_from gives LTR, and its inverse RTL is the direction that runs towards
    // the left.
    return direction_inv(direction_from(side));
}

void hash(Hasher128& hasher, Direction dir) {
    // The enumerator's number is what gets hashed, so reordering the enumerators would change the
    // hashes.
    hasher.write_u64(static_cast<std::uint64_t>(dir));
}

}  // namespace quorel
