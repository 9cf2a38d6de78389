// Link annotations: written in shares beside the structure tree's
// numbering, then given their numbers and parent-tree keys.

#include <cmath>

#include "finish.hpp"

namespace pdfw::finishing {

namespace {

// Link annotations are written in shares of this many.
constexpr std::size_t kAnnotShare = 128;

}  // namespace

void AnnotWriter::write(const detail::AnnotRec& rec, std::string& s) {
    const auto& a = rec.annot;
    float h = d.pages[rec.page].settings.size.height;
    float l = INFINITY, t = INFINITY, r = -INFINITY, b = -INFINITY;
    std::string quads;
    // Only a link over several rectangles writes its quadrilaterals.
    const bool quadrilaterals = a.rects.size() > 1;
    for (const auto& q : a.rects) {
        if (!q.valid()) continue;
        l = std::min(l, q.left), r = std::max(r, q.right), t = std::min(t, q.top),
        b = std::max(b, q.bottom);
        if (!quadrilaterals) continue;
        for (float v :
             {q.left, h - q.bottom, q.right, h - q.bottom, q.right, h - q.top, q.left, h - q.top})
            quads += format_real(v) + " ";
    }
    if (l > r) l = r = t = b = 0;
    s = "<< /Type /Annot /Subtype /Link /Rect ";
    syn.rect(s, l, h - b, r, h - t);
    if (quadrilaterals) s += " /QuadPoints [" + quads + "]";
    s += " /Border [0 0 0] /F 4";
    if (a.alt) {
        s += " /Contents ";
        syn.text(s, *a.alt);
    } else if (d.profile.ua) {
        validation.add({ValidationKind::MissingAnnotationAltText, a.location, {}, {}, 0, {}});
    }
    if (const auto* u = std::get_if<UriTarget>(&a.target)) {
        s += " /A << /S /URI /URI ";
        syn.bytes(s, u->uri);
        s += " >>";
    } else if (const auto* x = std::get_if<XyzDestination>(&a.target)) {
        s += " /Dest " + dest_array(d, syn, *x);
    } else if (const auto* n = std::get_if<NamedDestination>(&a.target)) {
        s += " /A << /S /GoTo /D ";
        syn.bytes(s, n->name);
        s += " >>";
    }
}

void start_annotations(Run& run) {
    DocState& d = run.d;
    auto& annot_bodies = run.annot_bodies;
    auto& annot_writers = run.annot_writers;
    bool& annotations_started = run.annotations_started;
    if (annotations_started) return;
    annotations_started = true;
    const std::size_t share = d.settings.beside ? kAnnotShare : d.annots.size();
    for (std::size_t from = 0; from < d.annots.size(); from += share) {
        const std::size_t to = std::min(d.annots.size(), from + share);
        AnnotWriter* writer = annot_writers.emplace_back(std::make_unique<AnnotWriter>(d)).get();
        auto write = [writer, &d, &annot_bodies, from, to] {
            quorel::StageScope stage("write annotations");
            for (std::size_t i = from; i < to; ++i) writer->write(d.annots[i], annot_bodies[i]);
        };
        if (d.settings.beside)
            d.settings.beside->start(write);
        else
            write();
    }
}

void write_annotations(Run& run) {
    DocState& d = run.d;
    Finisher& fin = run.fin;
    auto& annot_bodies = run.annot_bodies;
    auto& annot_writers = run.annot_writers;
    auto& tree_objects = run.tree_objects;
    auto& step = run.step;
    std::uint32_t& parent_tree_id = run.parent_tree_id;
    std::uint32_t& id_tree_id = run.id_tree_id;
    run.next_stage("annotations");
    step.emplace("pdf: finish annotations");
    // Annotations: numbered where the tree did not number them, given
    // their parent-tree keys and set, with what their writing found.
    if (d.settings.beside) d.settings.beside->wait();
    if (parent_tree_id) {
        for (const ValidationError& e : tree_objects->validation.errors()) d.validation.add(e);
        d.set_object(parent_tree_id, "<< /Nums [" + tree_objects->nums + "] >>");
        if (id_tree_id) d.set_object(id_tree_id, "<< /Names [" + tree_objects->names + "] >>");
    }
    tree_objects.reset();
    for (const auto& writer : annot_writers)
        for (const ValidationError& e : writer->validation.errors()) d.validation.add(e);
    annot_writers.clear();
    for (std::size_t i = 0; i < d.annots.size(); ++i) {
        auto& rec = d.annots[i];
        if (!rec.id) rec.id = d.alloc();
        std::string& s = annot_bodies[i];
        if (i < fin.annot_parent.size() && fin.annot_parent[i])
            s += " /StructParent " + std::to_string(fin.annot_parent[i] - 1);
        s += " >>";
        d.set_object(rec.id, std::move(s));
    }
}

}  // namespace pdfw::finishing
