// Link annotations: written in shares beside the structure tree's
// numbering, then given their numbers and parent-tree keys.

#include <cmath>

#include "finish.hpp"
#include "identifier.hpp"

namespace pdfw::finishing {

namespace {

// Link annotations are written in shares of this many.
constexpr std::size_t kAnnotShare = 128;

}  // namespace

// Packs into `out` the annotation's own inputs to the text of `write(rec, s)`, so that equal
// signatures mean equal text and bytes can be compared instead of formatted. The object number and
// the parent-tree key stay out, since that text ends before them. An input newly used by
// `write(rec, s)` has to be added here too, or an outdated annotation would be taken.
void AnnotWriter::signature(const detail::AnnotRec& rec, std::string& out) const {
    const auto& a = rec.annot;
    out.clear();
    put_raw(out, d.pages[rec.page].settings.size.height);
    // The count goes before the rectangles so that their bytes cannot run into those of the fields
    // behind them.
    put_raw(out, std::uint64_t(a.rects.size()));
    for (const auto& q : a.rects) {
        put_raw(out, q.left);
        put_raw(out, q.top);
        put_raw(out, q.right);
        put_raw(out, q.bottom);
    }
    // A presence byte keeps an absent text apart from an empty one: the empty one still writes
    // /Contents, the absent one does not.
    put_raw(out, std::uint8_t(bool(a.alt)));
    if (a.alt) put_raw_text(out, *a.alt);
    // The index of the alternative is needed because a URI and a named destination both add just a
    // text; with the same text they would otherwise look alike.
    put_raw(out, std::uint8_t(a.target.index()));
    if (const auto* u = std::get_if<UriTarget>(&a.target)) {
        put_raw_text(out, u->uri);
    } else if (const auto* x = std::get_if<XyzDestination>(&a.target)) {
        // The destination names its page by number and places its point
        // from the page's height.
        const bool on_page = x->page < d.pages.size();
        put_raw(out, std::uint8_t(on_page));
        if (on_page) {
            put_raw(out, d.pages[x->page].page_id);
            put_raw(out, d.pages[x->page].settings.size.height);
            put_raw(out, x->x);
            put_raw(out, x->y);
        }
    } else if (const auto* n = std::get_if<NamedDestination>(&a.target)) {
        put_raw_text(out, n->name);
    }
}

void AnnotWriter::write(std::size_t i, const detail::AnnotRec& rec, std::string& s,
                        std::string& signed_, std::shared_ptr<const Kept>& taken) {
    if (keeping || kept) {
        signature(rec, signature_);
        // Taken from a finish without errors under the same settings: the
        // annotation written now would be the same, and find nothing.
        if (kept && i < kept->annotations.size() && kept->annotations[i] &&
            kept->annotations[i]->signature == signature_) {
            // `s` stays untouched here. write_annotations rebuilds or reuses the object from
            // `taken`, which also carries the signature, so `signed_` is not filled either.
            taken = kept->annotations[i];
            return;
        }
        if (keeping) signed_ = signature_;
    }
    write(rec, s);
}

namespace {

// " /StructParent ", a key of up to ten digits and " >>".
constexpr std::size_t kAnnotTailRoom = 28;

}  // namespace

// Writes the dictionary up to, but without, its /StructParent entry and closing " >>";
// write_annotations appends both. Rectangles come with y growing downwards and are turned over
// with the page height `h`.
void AnnotWriter::write(const detail::AnnotRec& rec, std::string& s) {
    const auto& a = rec.annot;
    float h = d.pages[rec.page].settings.size.height;
    // Infinities let the first valid rectangle set all four bounds. On a page 800 high, rectangles
    // with left, top, right, bottom of 10, 100, 50, 120 and 10, 120, 30, 140 give l=10, t=100,
    // r=50, b=140, so /Rect spans 10, 660 to 50, 700.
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
    // With no valid rectangle the bounds are still infinite and l > r holds; zeros keep infinities
    // out of the file.
    if (l > r) l = r = t = b = 0;
    s = "<< /Type /Annot /Subtype /Link /Rect ";
    syn.rect(s, l, h - b, r, h - t);
    if (quadrilaterals) s += " /QuadPoints [" + quads + "]";
    s += " /Border [0 0 0] /F 4";
    if (a.alt) {
        s += " /Contents ";
        syn.text(s, *a.alt);
    } else if (d.profile.ua) {
        // The finding goes to this writer's own list, because shares may run at the same time;
        // write_annotations joins the lists after its wait.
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
    // The parent-tree key and the end are appended once the tree is
    // numbered, on the finishing thread: given room here, they move no body.
    s.reserve(s.size() + kAnnotTailRoom);
}

// Splits the annotations into shares and writes them beside, or at once on the calling thread
// where nothing runs beside. The flag makes a second call do nothing, so bodies are written once
// per run.
void start_annotations(Run& run) {
    DocState& d = run.d;
    auto& annot_bodies = run.annot_bodies;
    auto& annot_writers = run.annot_writers;
    bool& annotations_started = run.annotations_started;
    if (annotations_started) return;
    annotations_started = true;
    const KeptStructure::Elements* kept = run.kept_before.get();
    const bool keeping = run.keep_elements;
    // Both lists get their full size before a share starts: the shares then write to separate
    // elements, and no list grows under them.
    if (keeping) run.annot_signatures.resize(d.annots.size());
    if (kept) run.annot_taken.resize(d.annots.size());
    // With 300 annotations beside, the shares are 0 to 128, 128 to 256 and 256 to 300. Otherwise
    // one share covers the whole; with no annotations the share is 0, but the loop is not entered.
    const std::size_t share = d.settings.beside ? kAnnotShare : d.annots.size();
    for (std::size_t from = 0; from < d.annots.size(); from += share) {
        const std::size_t to = std::min(d.annots.size(), from + share);
        // The writer is held by pointer, so its address stays good for the running job when
        // `annot_writers` grows.
        AnnotWriter* writer =
            annot_writers.emplace_back(std::make_unique<AnnotWriter>(d, kept, keeping)).get();
        auto write = [writer, &d, &run, &annot_bodies, from, to] {
            quorel::StageScope stage("write annotations");
            std::string unsigned_;
            std::shared_ptr<const AnnotWriter::Kept> none;
            for (std::size_t i = from; i < to; ++i)
                writer->write(i, d.annots[i], annot_bodies[i],
                              writer->keeping ? run.annot_signatures[i] : unsigned_,
                              writer->kept ? run.annot_taken[i] : none);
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
    // A number of 0 means that the document has no parent tree. The 16 extra bytes reserved below
    // cover the 14 of "<< /Nums [" and "] >>".
    if (parent_tree_id) {
        std::size_t size = tree_objects->nums.size();
        for (const auto& writer : run.tree_page_writers) size += writer->nums.size();
        std::string body;
        body.reserve(size + 16);
        body += "<< /Nums [";
        // The page writers' pairs go first and the tree's own after them. The keys of a PDF number
        // tree must ascend, so this order has to be kept.
        for (const auto& writer : run.tree_page_writers) {
            for (const ValidationError& e : writer->validation.errors()) d.validation.add(e);
            body += writer->nums;
        }
        for (const ValidationError& e : tree_objects->validation.errors()) d.validation.add(e);
        body += tree_objects->nums;
        body += "] >>";
        d.set_object(parent_tree_id, std::move(body));
        if (id_tree_id) d.set_object(id_tree_id, "<< /Names [" + tree_objects->names + "] >>");
    }
    // Released only now, when the numbers, names and findings have been read out of them.
    tree_objects.reset();
    run.tree_page_writers.clear();
    for (const auto& writer : annot_writers)
        for (const ValidationError& e : writer->validation.errors()) d.validation.add(e);
    annot_writers.clear();
    // Where they are kept, each annotation's object goes into the kept ones:
    // one taken whose parent-tree key is the same is taken whole, with its
    // digest; the others' digests are made beside, before the identifier.
    KeptStructure::Elements* keeping = run.keep_elements ? run.elements.get() : nullptr;
    if (keeping) keeping->annotations.assign(d.annots.size(), nullptr);
    std::vector<std::shared_ptr<DeflatedPages::Stream>> to_digest;
    for (std::size_t i = 0; i < d.annots.size(); ++i) {
        auto& rec = d.annots[i];
        if (!rec.id) rec.id = d.alloc();
        // `annot_parent` holds the key plus one, with 0 for no key: 8 writes /StructParent 7.
        const std::uint32_t parent = i < fin.annot_parent.size() ? fin.annot_parent[i] : 0;
        const std::shared_ptr<const AnnotWriter::Kept> taken =
            i < run.annot_taken.size() ? std::move(run.annot_taken[i]) : nullptr;
        if (taken && taken->parent == parent) {
            d.set_kept_object(rec.id, taken->object);
            if (keeping) {
                keeping->annotations[i] = taken;
                ++keeping->annotations_reused;
            }
            continue;
        }
        // Where only the parent-tree key differs, the first `head` bytes of the kept body are
        // still right and just the tail is written anew.
        std::string s =
            taken ? std::string(taken->object->body, 0, taken->head) : std::move(annot_bodies[i]);
        const std::size_t head = s.size();
        if (parent) {
            put(s, " /StructParent ");
            append_uint(s, parent - 1);
        }
        put(s, " >>");
        if (!keeping) {
            d.set_object(rec.id, std::move(s));
            continue;
        }
        auto object = std::make_shared<DeflatedPages::Stream>();
        object->body = std::move(s);
        auto kept = std::make_shared<AnnotWriter::Kept>();
        kept->signature = taken ? taken->signature : std::move(run.annot_signatures[i]);
        kept->parent = parent;
        kept->head = head;
        kept->object = object;
        // The document, the kept annotation and `to_digest` share this one object, so digests
        // filled in later through one pointer are seen by the others.
        d.set_kept_object(rec.id, object);
        keeping->annotations[i] = std::move(kept);
        to_digest.push_back(std::move(object));
    }
    // Read by the identifier only, after the finish waits beside.
    auto digest = [](std::span<const std::shared_ptr<DeflatedPages::Stream>> objects) {
        for (const auto& object : objects) object->pieces = detail::piece_digests(object->body);
    };
    if (!d.settings.beside || to_digest.size() <= kAnnotShare) {
        digest(to_digest);
        return;
    }
    // The jobs can still run after this function has returned, so they share ownership of the list
    // instead of referring to a local one.
    auto shared =
        std::make_shared<std::vector<std::shared_ptr<DeflatedPages::Stream>>>(std::move(to_digest));
    for (std::size_t from = 0; from < shared->size(); from += kAnnotShare)
        d.settings.beside->start([shared, from, digest] {
            digest(std::span(*shared).subspan(from, std::min(kAnnotShare, shared->size() - from)));
        });
}

}  // namespace pdfw::finishing
