// Padding: the body is laid out into regions shrunk by the padding, and every
// frame it gives grows back around it, the content moved in by the left and
// top padding.
#include "flow/fields.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/layout/block_routines.hpp"
#include "quorel/layout/flow/fragment.hpp"
#include "quorel/layout/flow/region_ops.hpp"
#include "quorel/layout/pad_element.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel::layout {

DiagResult<Fragment> layout_pad(const Content& pad, PassContext& engine, Locator locator,
                                StyleChain styles, LayoutRegions regions) {
    TimingScope timing("layout_pad", pad.span().bits);
    using E = PadElem;
    const E& e = *content_as<E>(pad);
    auto side = [&](const Relative& rel) { return fields::resolve_relative(rel, styles); };
    SidesResolved padding{side(resolved_field<E, element_field_id<E>("left")>(e, styles)),
                          side(resolved_field<E, element_field_id<E>("top")>(e, styles)),
                          side(resolved_field<E, element_field_id<E>("right")>(e, styles)),
                          side(resolved_field<E, element_field_id<E>("bottom")>(e, styles))};

    OwnedRegions shrunk = regions_shrink_by_sides(regions, padding);
    Fragment fragment = QTRY(layout_fragment(engine, e.body, locator, styles, shrunk.view()));
    for (std::size_t i = 0; i < fragment.size(); ++i) {
        Frame& frame = fragment[i];
        Dimensions grown = padded_size(frame.size(), padding);
        Sides<AbsoluteLength> resolved = sides_rel_resolve(padding, grown);
        frame.set_size(grown);
        frame_translate(frame, Point{resolved.left, resolved.top});
    }
    return fragment;
}

}  // namespace quorel::layout
