// Hashing, equality and debug text of text decorations.
#include "quorel/text/decoration.hpp"

#include "quorel/foundations/repr.hpp"

namespace quorel {

namespace {

// The flag goes in before the value, so a missing offset and an offset of 0 feed the hasher
// different input: one bool against a bool and a number.
void hash_offset(Hasher128& h, const std::optional<AbsoluteLength>& offset) {
    h.write_bool(offset.has_value());
    if (offset) h.write_f64(offset->to_raw());
}

void hash_relative(Hasher128& h, const Relative& v) {
    h.write_f64(v.ratio.get());
    h.write_f64(v.length.abs.to_raw());
    h.write_f64(v.length.em.get());
}

void hash_line(Hasher128& h, const DecorationLine& line) {
    // The variant index comes first because underline and overline write the same sequence of
    // fields. Without it, an underline and an overline with equal strokes, offsets and flags would
    // hash alike and so compare equal.
    h.write_u8(uint8_t(line.index()));
    if (const auto* u = std::get_if<UnderlineDecoration>(&line)) {
        hash_stroke_parts(u->stroke, h);
        hash_offset(h, u->offset);
        h.write_bool(u->evade);
        h.write_bool(u->background);
    } else if (const auto* s = std::get_if<StrikethroughDecoration>(&line)) {
        hash_stroke_parts(s->stroke, h);
        hash_offset(h, s->offset);
        h.write_bool(s->background);
    } else if (const auto* o = std::get_if<OverlineDecoration>(&line)) {
        hash_stroke_parts(o->stroke, h);
        hash_offset(h, o->offset);
        h.write_bool(o->evade);
        h.write_bool(o->background);
    } else {
        // This branch takes whatever the three tests above did not match. If DecorationLine gains
        // another alternative, std::get throws std::bad_variant_access here and in
        // debug_decoration until both have a branch for it.
        const auto& hl = std::get<HighlightDecoration>(line);
        h.write_bool(hl.fill.has_value());
        if (hl.fill) hash_paint(*hl.fill, h);
        for (const auto* side :
             {&hl.stroke.left, &hl.stroke.top, &hl.stroke.right, &hl.stroke.bottom}) {
            // A flag is written for absent sides too, which ties each stroke to its position: a
            // stroke on the left alone and the same stroke on top alone give different hashes.
            h.write_bool(side->has_value());
            if (*side) hash_fixed_stroke(**side, h);
        }
        hash(h, hl.top_edge);
        hash(h, hl.bottom_edge);
        for (const auto* corner : {&hl.radius.top_left, &hl.radius.top_right,
                                   &hl.radius.bottom_right, &hl.radius.bottom_left})
            hash_relative(h, *corner);
    }
}

void debug_offset(std::string& out, const std::optional<AbsoluteLength>& offset) {
    if (!offset) {
        out += "None";
        return;
    }
    out += "Some(" + offset->debug() + ")";
}

void debug_line_stroke(std::string& out, const Stroke& stroke) {
    debug_stroke(out, stroke, false);
}

}  // namespace

// Equality means that the two 128-bit digests match. A new field must therefore also be written by
// hash_line or by the hash below, or decorations that differ only in that field will count as
// equal.
bool decorations_equal(const Decoration& a, const Decoration& b) {
    // Strokes, paints and edges are compared through their full hashes.
    Hasher128 x, y;
    hash(x, a);
    hash(y, b);
    return x.finish128() == y.finish128();
}

// Feeds the caller's hasher without finishing it, so a decoration can be one part of a larger
// hash, as in the list overload below.
void hash(Hasher128& hasher, const Decoration& decoration) {
    hash_line(hasher, decoration.line);
    hasher.write_f64(decoration.extent.to_raw());
}

void hash(Hasher128& hasher, const DecorationList& list) {
    // The length marks where the list ends, so its items cannot run together with whatever the
    // caller hashes next. Order counts as well: the same decorations in another order hash
    // differently.
    hasher.write_length_prefix(list.items.size());
    for (const Decoration& d : list.items) hash(hasher, d);
}

// Appends to the string without clearing it. Each branch closes only the brace of its own line
// kind; the brace of the decoration itself is closed after the extent.
void debug_decoration(std::string& out, const Decoration& decoration) {
    out += "Decoration { line: ";
    const DecorationLine& line = decoration.line;
    if (const auto* u = std::get_if<UnderlineDecoration>(&line)) {
        out += "Underline { stroke: ";
        debug_line_stroke(out, u->stroke);
        out += ", offset: ";
        debug_offset(out, u->offset);
        out += u->evade ? ", evade: true" : ", evade: false";
        out += u->background ? ", background: true }" : ", background: false }";
    } else if (const auto* s = std::get_if<StrikethroughDecoration>(&line)) {
        out += "Strikethrough { stroke: ";
        debug_line_stroke(out, s->stroke);
        out += ", offset: ";
        debug_offset(out, s->offset);
        out += s->background ? ", background: true }" : ", background: false }";
    } else if (const auto* o = std::get_if<OverlineDecoration>(&line)) {
        out += "Overline { stroke: ";
        debug_line_stroke(out, o->stroke);
        out += ", offset: ";
        debug_offset(out, o->offset);
        out += o->evade ? ", evade: true" : ", evade: false";
        out += o->background ? ", background: true }" : ", background: false }";
    } else {
        const auto& hl = std::get<HighlightDecoration>(line);
        out += "Highlight { fill: ";
        out += hl.fill ? "Some(" + repr_paint(*hl.fill) + ")" : std::string("None");
        out += ", stroke: Sides { ";
        // The separators are part of the labels, which is why the first one has no comma. This
        // array and the next are read with the same index and must keep the same order.
        const char* names[] = {"left: ", ", top: ", ", right: ", ", bottom: "};
        const std::optional<FixedStroke>* sides[] = {&hl.stroke.left, &hl.stroke.top,
                                                     &hl.stroke.right, &hl.stroke.bottom};
        for (int i = 0; i < 4; ++i) {
            out += names[i];
            // One dereference gives the optional, two give the stroke inside it, which may be read
            // only after this test.
            if (!*sides[i]) {
                out += "None";
                continue;
            }
            out += "Some(";
            debug_fixed_stroke(out, **sides[i]);
            out += ')';
        }
        out += " }";
        out += ", top_edge: ";
        out += repr_value(top_edge_into_value(hl.top_edge)).view();
        out += ", bottom_edge: ";
        out += repr_value(bottom_edge_into_value(hl.bottom_edge)).view();
        out += ", radius: Corners { top_left: " + hl.radius.top_left.debug() +
               ", top_right: " + hl.radius.top_right.debug() +
               ", bottom_right: " + hl.radius.bottom_right.debug() +
               ", bottom_left: " + hl.radius.bottom_left.debug() + " } }";
    }
    out += ", extent: " + decoration.extent.debug() + " }";
}

}  // namespace quorel
