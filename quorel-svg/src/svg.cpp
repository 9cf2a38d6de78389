// The entry, the root, the page background and the walk over a frame's
// items; the definitions of glyphs and clip paths at the end of the page.
#include "quorel/svg/svg.hpp"

#include <variant>

#include "quorel/foundations/hash.hpp"
#include "quorel/layout/laid_out_document.hpp"
#include "quorel/utils/timing.hpp"
#include "quorel/visualize/page_fill.hpp"
#include "writer.hpp"

namespace quorel::svg {

namespace {

Transform translation(Point p) {
    return Transform::translate(p.x, p.y);
}

// Expects item.transform to include the group's position already. A hard frame starts a coordinate
// system of its own, while other frames pass their placement down to their items.
void write_group(SvgPageWriter& writer, const SvgWriteState& item, const GroupEntry& group) {
    XmlWriter& xml = writer.xml;
    xml.start_element("g");
    xml.write_attribute("class", "quorel-group");
    const Transform combined = transform_concat(item.transform, group.transform);
    SvgWriteState inner;
    if (group.frame.kind() == FrameMode::hard) {
        // The g element takes the whole transform, so the items inside start again from identity.
        // The frame's own size becomes the one that parent-relative paints refer to.
        if (!combined.is_identity()) xml.write_attribute("transform", matrix_text(combined));
        inner = {Transform::identity(), group.frame.size()};
    } else {
        // Nothing is written on the g element. The transform travels on in the state and ends up
        // on the items, and paints keep referring to the enclosing frame's size.
        inner = {combined, item.size};
    }
    if (group.label) xml.write_attribute("data-quorel-label", group.label->name.resolve().view());
    if (group.clip) {
        // For a hard frame both are 0, as the g element already carries the placement. Otherwise
        // the g has no transform and the shift has to go into the path itself: a group moved by 10
        // and 20 pt gets a clip path that opens at 10 20.
        const AbsoluteLength tx = inner.transform.tx, ty = inner.transform.ty;
        const Hash128 key = key_hash([&](Hasher128& h) {
            hash(h, *group.clip);
            // The shift is part of the path data, so it must be part of the key; otherwise the
            // same clip at two places would share one definition.
            h.write_f64(tx.to_raw());
            h.write_f64(ty.to_raw());
        });
        DedupId id = writer.clip_paths.insert(key, [&] {
            return SharedString(curve_to_path(Point{tx, ty}, *group.clip));
        });
        xml.write_attribute("clip-path", id.url());
    }
    write_frame(writer, inner, group.frame);
    xml.end_element();
}

void write_image(SvgPageWriter& writer, const SvgWriteState& item, const ImageItem& image) {
    XmlWriter& xml = writer.xml;
    const SharedString url = image_data_url(*image.image);
    // Collected in the writer, since the drawing goes on regardless; svg passes the list to its
    // caller at the end.
    if (std::optional<Diagnostic> warning = image_data_url_warning(*image.image, image.span))
        writer.warnings.warn(std::move(*warning));
    xml.start_element("image");
    if (!item.transform.is_identity())
        xml.write_attribute("transform", matrix_text(item.transform));
    xml.write_attribute("xlink:href", url.view());
    xml.write_attribute("width", format_pt(image.size.width));
    xml.write_attribute("height", format_pt(image.size.height));
    // Stretches the picture to exactly the given width and height instead of fitting it inside
    // them at its own ratio.
    xml.write_attribute("preserveAspectRatio", "none");
    // Without an explicit hint no style is written, and the viewer chooses how to scale.
    if (const auto& hint = image.image->scaling().custom) {
        xml.write_attribute("style", *hint == ImageScalingHint::pixelated
                                         ? "image-rendering: pixelated"
                                         : "image-rendering: smooth");
    }
    xml.end_element();
}

// Lays a clickable area over the page. The link item holds no content of its own, just a size, so
// a rectangle stands in for it inside the anchor.
void write_link(SvgPageWriter& writer, const SvgWriteState& item, const LinkItem& link) {
    XmlWriter& xml = writer.xml;
    xml.start_element("a");
    if (!item.transform.is_identity())
        xml.write_attribute("transform", matrix_text(item.transform));
    if (const LinkUrl* url = std::get_if<LinkUrl>(&link.destination)) {
        xml.write_attribute("href", url->url.view());
        xml.write_attribute("xlink:href", url->url.view());
    }
    xml.start_element("rect");
    xml.write_attribute("width", format_pt(link.size.width));
    xml.write_attribute("height", format_pt(link.size.height));
    // With a transparent fill the rectangle still receives clicks by SVG's default pointer rules;
    // a fill of none would let them fall through.
    xml.write_attribute("fill", "transparent");
    xml.write_attribute("stroke", "none");
    xml.end_element();
    xml.end_element();
}

void write_glyph_defs(SvgPageWriter& writer) {
    XmlWriter& xml = writer.xml;
    xml.start_element("defs");
    xml.write_attribute("id", "glyph");
    for (const auto& [id, definition] : writer.glyphs.entries()) {
        xml.start_element("symbol");
        xml.write_attribute("id", id.text());
        // A symbol is clipped to its viewport by default, which would cut off the parts of a glyph
        // that reach outside it.
        xml.write_attribute("overflow", "visible");
        // A glyph is stored either as an outline or as an image. Both go inside a symbol, so that
        // a use of the glyph need not know which one it is.
        if (const GlyphPath* path = std::get_if<GlyphPath>(&definition)) {
            xml.start_element("path");
            xml.write_attribute("d", path->path.view());
            xml.end_element();
        } else {
            const GlyphImage& image = std::get<GlyphImage>(definition);
            xml.start_element("image");
            xml.write_attribute("xlink:href", image.url.view());
            xml.write_attribute("width", format_number(image.width));
            xml.write_attribute("height", format_number(image.height));
            if (!image.transform.is_identity())
                xml.write_attribute("transform", matrix_text(image.transform));
            xml.write_attribute("preserveAspectRatio", "none");
            xml.end_element();
        }
        xml.end_element();
    }
    xml.end_element();
}

void write_clip_path_defs(SvgPageWriter& writer) {
    XmlWriter& xml = writer.xml;
    xml.start_element("defs");
    xml.write_attribute("id", "clip-path");
    // The stored path already contains the group's shift, and clipPath reads its coordinates in
    // the user space of the element that refers to it, so the text is written unchanged.
    for (const auto& [id, path] : writer.clip_paths.entries()) {
        xml.start_element("clipPath");
        xml.write_attribute("id", id.text());
        xml.start_element("path");
        xml.write_attribute("d", path.view());
        xml.end_element();
        xml.end_element();
    }
    xml.end_element();
}

}  // namespace

// Draws one page with a writer of its own, so ids and definitions are shared within a page but not
// between pages. The content has to come before finish_svg_defs, because drawing is what fills the
// tables of definitions.
std::string svg(const DocumentPage& page, DiagnosticList* warnings) {
    TimingScope timing("svg");
    SvgPageWriter writer;
    const Dimensions size = page.frame.size();
    write_svg_root(writer, size.width, size.height);
    write_page_frame(writer, SvgWriteState{Transform::identity(), size}, page);
    // Replaces what the list held. Writing the definitions afterwards draws tiling bodies once
    // more, but their warnings were already collected when the tilings were first used.
    if (warnings) *warnings = writer.warnings.warnings();
    return finish_svg_defs(writer);
}

void write_svg_root(SvgPageWriter& writer, AbsoluteLength width, AbsoluteLength height) {
    XmlWriter& xml = writer.xml;
    // The viewBox takes the plain numbers and the outer size takes the same numbers in pt, which
    // makes one user unit equal to one point. A page of 200 by 100 pt has the viewBox 0 0 200 100.
    // Coordinates elsewhere rely on this and carry no unit.
    const std::string w = format_pt(width), h = format_pt(height);
    // The root is left open, since the page content and the definitions are written inside it.
    xml.start_element("svg");
    xml.write_attribute("class", "quorel-doc");
    xml.write_attribute("viewBox", "0 0 " + w + " " + h);
    xml.write_attribute("width", w + "pt");
    xml.write_attribute("height", h + "pt");
    xml.write_attribute("xmlns", "http://www.w3.org/2000/svg");
    xml.write_attribute("xmlns:xlink", "http://www.w3.org/1999/xlink");
    xml.write_attribute("xmlns:h5", "http://www.w3.org/1999/xhtml");
}

void write_page_frame(SvgPageWriter& writer, const SvgWriteState& state, const DocumentPage& page) {
    // The background is drawn as an ordinary shape of the page's size, so gradients and tilings
    // work here too. It comes before the frame because SVG paints in document order. A page
    // without a fill gets no shape.
    if (std::optional<Paint> fill = page_fill_for_svg(page.fill)) {
        Shape background;
        background.geometry = page.frame.size();
        background.fill = std::move(*fill);
        background.fill_rule = FillRuleMode::NonZero;
        write_shape(writer, state, background);
    }
    write_frame(writer, state, page.frame);
}

// Draws the items in their stored order, which is also the order of painting. Groups call back
// into this function, and so do tiling bodies, with a state of their own.
void write_frame(SvgPageWriter& writer, const SvgWriteState& state, const Frame& frame) {
    writer.xml.start_element("g");
    for (const auto& [position, entry] : frame.items()) {
        // The item's position is applied inside the transform inherited so far: under a shift of
        // (10, 0), an item at (5, 5) lands at (15, 5). The size stays that of the enclosing frame,
        // not of the item.
        const SvgWriteState item{transform_concat(state.transform, translation(position)),
                                 state.size};
        switch (entry.kind()) {
            case FrameEntry::Kind::group:
                write_group(writer, item, *entry.group());
                break;
            case FrameEntry::Kind::text:
                write_text(writer, item, *entry.text());
                break;
            case FrameEntry::Kind::shape:
                write_shape(writer, item, *entry.shape()->shape);
                break;
            case FrameEntry::Kind::image:
                write_image(writer, item, *entry.image());
                break;
            case FrameEntry::Kind::link:
                write_link(writer, item, *entry.link());
                break;
            // Tags draw nothing and leave no trace in the output.
            case FrameEntry::Kind::tag:
                break;
        }
    }
    writer.xml.end_element();
}

// To be called once the page content is complete. Empty tables are skipped, so a plain page ends
// without unused defs elements.
std::string finish_svg_defs(SvgPageWriter& writer) {
    if (!writer.glyphs.empty()) write_glyph_defs(writer);
    if (!writer.clip_paths.empty()) write_clip_path_defs(writer);
    if (!writer.gradients.empty()) write_gradient_defs(writer);
    if (!writer.gradient_refs.empty()) write_gradient_ref_defs(writer);
    // Must follow the gradients: writing a conic gradient is what registers its wedges, and tested
    // any earlier this table would look empty.
    if (!writer.subgradients.empty()) write_subgradient_defs(writer);
    // Writes the bodies again, which looks up glyphs, clip paths and gradients whose definitions
    // are already in the text above.
    if (!writer.tilings.empty()) write_tiling_defs(writer);
    if (!writer.tiling_refs.empty()) write_tiling_ref_defs(writer);
    return writer.xml.finish();
}

}  // namespace quorel::svg
