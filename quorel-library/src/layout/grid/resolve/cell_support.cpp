// The family-independent helpers of per-cell resolution: breakability from
// the track lists and the rewriting of resolved strokes into cell fields.
#include <array>
#include <utility>

#include "layout/grid/resolve/resolve_impl.hpp"

namespace quorel::grid_resolve {

// Decides whether a run of tracks touches an automatic one, and turns resolved strokes back into
// the stroke type that cell fields hold. The track check reads the list as if its last entry went
// on for ever: with two entries, a run starting at track 5 depends on entry 1 alone. For strokes,
// sides_from_resolved handles the four sides and calls stroke_from_abs for a source it has not met
// yet. The functions keep no state between calls.
bool any_track_auto(std::span<const SizeSpec> list, std::size_t from, std::size_t count,
                    bool fallback_auto) {
    if (count == 0) return false;
    // An empty list has no last entry to repeat, so the caller's fallback decides; this must come
    // before back() is used.
    if (list.empty()) return fallback_auto;
    // Past its end the list repeats its last entry, so at most the entries
    // up to the end and that last one are looked at.
    if (from >= list.size()) return list.back().is_auto();
    const std::size_t inside = list.size() - from;
    // Comparing count with what is left avoids overflow in from + count. With 3 entries, from 1
    // and count 5, two are left, so stop is 3.
    const std::size_t stop = count < inside ? from + count : list.size();
    for (std::size_t i = from; i < stop; ++i)
        if (list[i].is_auto()) return true;
    return count > inside && list.back().is_auto();
}

Stroke stroke_from_abs(const AbsStroke& stroke) {
    Stroke out;
    out.paint = stroke.paint;
    if (!stroke.thickness.is_auto())
        out.thickness = Smart<Length>::of(Length::from_abs(*stroke.thickness.custom));
    out.cap = stroke.cap;
    out.join = stroke.join;
    // A dash has three states: automatic stays untouched, an explicit "no dash" is carried over as
    // such, and a pattern is converted entry by entry.
    if (!stroke.dash.is_auto()) {
        const auto& dash = *stroke.dash.custom;
        if (!dash) {
            out.dash = Smart<std::optional<DashPattern<Length>>>::of(std::nullopt);
        } else {
            DashPattern<Length> pattern;
            pattern.array.reserve(dash->array.size());
            for (const auto& entry : dash->array) {
                if (const auto* length = std::get_if<AbsoluteLength>(&entry))
                    pattern.array.emplace_back(Length::from_abs(*length));
                else
                    pattern.array.emplace_back(LineWidth{});
            }
            pattern.phase = Length::from_abs(dash->phase);
            out.dash = Smart<std::optional<DashPattern<Length>>>::of(std::move(pattern));
        }
    }
    out.miter_limit = stroke.miter_limit;
    return out;
}

SidesSharedStroke sides_from_resolved(const Sides<std::optional<SharedAbsStroke>>& sides) {
    // Sides that point to the same resolved stroke reuse the one built for the first of them. The
    // match is by address, so equal strokes in separate objects are built separately. Four entries
    // suffice, as side runs once for each of the four sides.
    std::array<std::pair<const AbsStroke*, SharedStroke>, 4> done;
    std::size_t count = 0;
    auto side = [&](const std::optional<SharedAbsStroke>& resolved) -> SideSharedStroke {
        if (!resolved) return SideSharedStroke(std::optional<SharedStroke>());
        const AbsStroke* source = resolved->get();
        for (std::size_t i = 0; i < count; ++i)
            if (done[i].first == source) return SideSharedStroke(done[i].second);
        SharedStroke stroke = SharedStroke::make(stroke_from_abs(*source));
        done[count++] = {source, stroke};
        return SideSharedStroke(std::move(stroke));
    };
    SidesSharedStroke out;
    out.left = side(sides.left);
    out.top = side(sides.top);
    out.right = side(sides.right);
    out.bottom = side(sides.bottom);
    return out;
}

}  // namespace quorel::grid_resolve
