// The page tree, the outline, the page labels and the name trees.

#include <algorithm>

#include "finish.hpp"
#include "identifier.hpp"

namespace pdfw::finishing {

// A page number out of range gives "null" in place of an array. The y coordinate is turned over:
// 100 below the top of a page 842 high becomes 742. The closing 0 is the zoom, which in PDF leaves
// the viewer's zoom as it is.
std::string dest_array(const DocState& d, const detail::Syntax& syn, const XyzDestination& dst) {
    if (dst.page >= d.pages.size()) return "null";
    const auto& p = d.pages[dst.page];
    std::string s = "[" + std::to_string(p.page_id) + " 0 R /XYZ ";
    syn.real(s, dst.x);
    s += ' ';
    syn.real(s, p.settings.size.height - dst.y);
    return s + " 0]";
}

namespace {

// What a destination's array is written from: its page's number and
// height, and its point.
void put_raw_dest(std::string& out, const DocState& d, const XyzDestination& dst) {
    const bool on_page = dst.page < d.pages.size();
    put_raw(out, std::uint8_t(on_page));
    // Off the page the text is "null" whatever the point is, so the point must not make two such
    // signatures differ.
    if (!on_page) return;
    put_raw(out, d.pages[dst.page].page_id);
    put_raw(out, d.pages[dst.page].settings.size.height);
    put_raw(out, dst.x);
    put_raw(out, dst.y);
}

using KeptList =
    std::vector<std::shared_ptr<const KeptStructure::Elements::Object>> KeptStructure::Elements::*;

// Whether objects of this finish are kept or may be taken: only then are
// their signatures made.
bool keeps_objects(const Run& run) {
    return run.keep_elements || run.kept_before;
}

// Object `id`, the `at`-th of its kind: taken from the last document's
// where that one was written from the same `signature`, otherwise written
// by `write`; kept for the next one where the caller keeps them.
template <class Write>
void keep_or_write(Run& run, KeptList list, std::size_t KeptStructure::Elements::*reused,
                   std::size_t at, std::uint32_t id, const std::string& signature, Write&& write) {
    // `now` collects objects for the next document and `before` holds the last one's; either can
    // be null without the other, so objects may be taken without being kept again.
    DocState& d = run.d;
    KeptStructure::Elements* now = run.keep_elements ? run.elements.get() : nullptr;
    // Slots can be filled out of order: an outline item at 0 is written after its child at 1, so
    // the child's call makes the list two long and leaves slot 0 null until the parent's turn.
    // Hence also the null check on the earlier list.
    if (now && (now->*list).size() <= at) (now->*list).resize(at + 1);
    if (const KeptStructure::Elements* before = run.kept_before.get();
        before && at < (before->*list).size() && (before->*list)[at] &&
        (before->*list)[at]->signature == signature) {
        const auto& kept = (before->*list)[at];
        d.set_kept_object(id, kept->object);
        if (now) {
            (now->*list)[at] = kept;
            ++(now->*reused);
        }
        return;
    }
    // `write` runs only on this path, so whatever its calls check or record does not happen for an
    // object that is taken.
    std::string body = write();
    if (!now) {
        d.set_object(id, std::move(body));
        return;
    }
    auto object = std::make_shared<DeflatedPages::Stream>();
    object->body = std::move(body);
    // The digests are made here at once, unlike those of the annotations, which may be made
    // beside.
    object->pieces = detail::piece_digests(object->body);
    auto kept = std::make_shared<KeptStructure::Elements::Object>();
    kept->signature = signature;
    kept->object = object;
    // `kept` has its own pointer to the object by now, so this one can be moved into the document.
    d.set_kept_object(id, std::move(object));
    (now->*list)[at] = std::move(kept);
}

}  // namespace

// Counts the items shown below `it` when it is open; its own `open` is not looked at. With an open
// child that has two leaves and a closed child that has three, the result is (1 + 2) + 1 = 4.
std::uint32_t Finisher::visible(const OutlineItem& it) {
    std::uint32_t n = 0;
    for (const auto& c : it.children) n += 1 + (c.open ? visible(c) : 0);
    return n;
}

// Writes one level of the outline and, through recursion, the levels below it. `first` and `last`
// return the end items of this level for the parent's entry and are left unchanged when `items` is
// empty. `kept_at` runs on through the whole outline.
void Finisher::outline_items(Run& run, const std::vector<OutlineItem>& items, std::uint32_t parent,
                             std::uint32_t& first, std::uint32_t& last, std::size_t& kept_at) {
    std::vector<std::uint32_t> ids;
    // The whole level is numbered before its first item is written, since an item names the
    // sibling after it.
    for (std::size_t i = 0; i < items.size(); ++i) ids.push_back(d.alloc());
    const bool signed_ = keeps_objects(run);
    std::string signature;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& it = items[i];
        if (d.profile.ua && it.title.empty())
            d.validation.add({ValidationKind::MissingHeadingTitle, std::nullopt, {}, {}, 0, {}});
        // The index is taken before the recursion, so a parent comes before its children: an item
        // at 4 with two leaves gives them 5 and 6, and its next sibling gets 7. Adding an item
        // shifts the indices behind it, and those slots are then compared with other items.
        const std::size_t at = kept_at++;
        // 0 stands for no sibling; it cannot be mistaken for one, as object number 0 is reserved
        // in PDF.
        const std::uint32_t prev = i > 0 ? ids[i - 1] : 0;
        const std::uint32_t next = i + 1 < items.size() ? ids[i + 1] : 0;
        std::uint32_t f = 0, l = 0, n = 0;
        if (!it.children.empty()) {
            // The children go first, because this item's text needs the numbers of its first and
            // last child.
            outline_items(run, it.children, ids[i], f, l, kept_at);
            n = it.open ? visible(it) : static_cast<std::uint32_t>(it.children.size());
        }
        auto write = [&] {
            std::string s = "<< /Title ";
            syn.text(s, it.title);
            s += " /Parent " + std::to_string(parent) + " 0 R";
            if (prev) s += " /Prev " + std::to_string(prev) + " 0 R";
            if (next) s += " /Next " + std::to_string(next) + " 0 R";
            if (!it.children.empty())
                s += " /First " + std::to_string(f) + " 0 R /Last " + std::to_string(l) +
                     " 0 R /Count " + (it.open ? "" : "-") + std::to_string(n);
            s += " /Dest " + dest_array(it.destination) + " >>";
            return s;
        };
        if (!signed_) {
            d.set_object(ids[i], write());
            continue;
        }
        signature.clear();
        put_raw_text(signature, it.title);
        // These numbers appear in the text, so an unchanged title is still written again when the
        // objects around it are numbered differently.
        for (const std::uint32_t v : {parent, prev, next, f, l, n}) put_raw(signature, v);
        // A leaf gets 2 whether it is open or not, since it writes no /Count and its text does not
        // depend on that flag.
        put_raw(signature, std::uint8_t(it.children.empty() ? 2 : it.open));
        put_raw_dest(signature, d, it.destination);
        keep_or_write(run, &KeptStructure::Elements::outline,
                      &KeptStructure::Elements::outline_reused, at, ids[i], signature, write);
    }
    if (!ids.empty()) {
        first = ids.front();
        last = ids.back();
    }
}

// Writes the page objects and the one /Pages node above them. Annotations must have their numbers
// by now, because /Annots names them; write_pages_and_fonts sees to that before the call. The
// contents are set here too, except those still pending.
void write_page_tree(Run& run) {
    DocState& d = run.d;
    const detail::Profile& prof = run.prof;
    const detail::Syntax& syn = run.syn;
    Finisher& fin = run.fin;
    auto& step = run.step;
    bool& tree_written = run.tree_written;
    step.emplace("pdf: finish pages");
    std::string kids;
    const bool signed_ = keeps_objects(run);
    std::string signature;
    for (std::size_t p = 0; p < d.pages.size(); ++p) {
        auto& pg = d.pages[p];
        // The content is numbered in each case, even when the page object is then taken, so the
        // numbering does not depend on what was kept. The number is part of the page's signature.
        std::uint32_t content_id = d.alloc();
        if (pg.pending)
            run.pending_contents.emplace_back(content_id, p);  // deflated beside
        else if (pg.stream)
            d.set_kept_object(content_id, std::move(pg.stream));
        else
            d.set_stream(content_id, "", pg.content, prof.compress);
        // Swapping with an empty string gives the memory back page by page; clear() would keep the
        // capacity until the document goes.
        std::string().swap(pg.content);
        auto write = [&] {
            std::string s =
                "<< /Type /Page /Parent " + std::to_string(fin.pages_id) + " 0 R /MediaBox ";
            syn.rect(s, 0, 0, pg.settings.size.width, pg.settings.size.height);
            s += " /Resources " + pg.resources.dict(syn) + " /Contents " +
                 std::to_string(content_id) + " 0 R";
            // The field holds the page's parent-tree key plus one at this point: 5 writes
            // /StructParents 4, and 0 writes no entry.
            if (pg.mcid_count) s += " /StructParents " + std::to_string(pg.mcid_count - 1);
            if (!pg.annots.empty()) {
                s += " /Annots [";
                for (auto a : pg.annots) s += std::to_string(d.annots[a].id) + " 0 R ";
                s += "]";
                syn.array_size(pg.annots.size());
                // /S makes the tab key follow the structure order, which needs a structure tree to
                // follow.
                if (tree_written) s += " /Tabs /S";
            }
            s += " >>";
            return s;
        };
        // Added before the paths part, so a page that is taken is still listed in /Kids.
        kids += std::to_string(pg.page_id) + " 0 R ";
        if (!signed_) {
            d.set_object(pg.page_id, write());
            continue;
        }
        signature.clear();
        // The content counts by its number only, as the page object does not hold its bytes: a
        // page with new text but the same numbers, size, resources and annotations can still be
        // taken.
        for (const std::uint32_t v : {fin.pages_id, pg.page_id, content_id, pg.mcid_count})
            put_raw(signature, v);
        put_raw(signature, pg.settings.size.width);
        put_raw(signature, pg.settings.size.height);
        put_raw(signature, std::uint8_t(tree_written));
        // Each map is led by its size. Without it, a name and number moved from the fonts to the
        // next map would give the same bytes although the dictionary differs.
        for (const auto* m : {&pg.resources.font, &pg.resources.xobject, &pg.resources.extgstate,
                              &pg.resources.pattern, &pg.resources.colorspace}) {
            put_raw(signature, std::uint64_t(m->size()));
            for (const auto& [name, id] : *m) {
                put_raw_text(signature, name);
                put_raw(signature, id);
            }
        }
        put_raw(signature, std::uint64_t(pg.annots.size()));
        for (auto a : pg.annots) put_raw(signature, d.annots[a].id);
        keep_or_write(run, &KeptStructure::Elements::pages, &KeptStructure::Elements::pages_reused,
                      p, pg.page_id, signature, write);
    }
    syn.array_size(d.pages.size());
    // The node is written anew on each finish and is not kept. The tree is flat, so /Count, which
    // counts leaf pages, equals the number of kids.
    d.set_object(fin.pages_id, "<< /Type /Pages /Kids [" + kids + "] /Count " +
                                   std::to_string(d.pages.size()) + " >>");
}

void write_pages_and_fonts(Run& run) {
    DocState& d = run.d;
    run.next_stage("pages and fonts");
    // In the annotations' order, as their finish numbered them after the
    // tree's (nothing is numbered between them).
    for (detail::AnnotRec& rec : d.annots)
        if (!rec.id) rec.id = d.alloc();
    // What is found here is kept apart, and joins after the jobs beside.
    std::swap(d.validation, run.pages_validation);
    std::swap(d.errors, run.pages_errors);
    write_page_tree(run);
    run.step.emplace("pdf: finish fonts");
    d.write_fonts();
    d.write_images();
    // The second swap puts the earlier findings back into the document and leaves those of the
    // pages, fonts and images in `run`, where take_pages_and_fonts picks them up.
    std::swap(d.validation, run.pages_validation);
    std::swap(d.errors, run.pages_errors);
}

// Completes what write_pages_and_fonts left open. It must run after the jobs that fill the pending
// streams have ended, since it moves those streams into the document under the numbers reserved
// for them.
void take_pages_and_fonts(Run& run) {
    DocState& d = run.d;
    for (const auto& [id, page] : run.pending_contents)
        d.set_kept_object(id, std::move(d.pages[page].pending->stream));
    run.pending_contents.clear();
    for (ValidationError& e : run.pages_validation.take()) d.validation.add(std::move(e));
    for (Error& e : run.pages_errors) d.fail(std::move(e));
    run.pages_errors.clear();
}

// Builds `run.catalog` as an open dictionary: the closing ">>" is not added here, so further
// entries can still be appended.
void write_catalog(Run& run) {
    DocState& d = run.d;
    const detail::Profile& prof = run.prof;
    const detail::Syntax& syn = run.syn;
    Finisher& fin = run.fin;
    std::string& catalog = run.catalog;
    run.next_stage("outline and metadata");
    // Outline.
    catalog = "<< /Type /Catalog /Pages " + std::to_string(fin.pages_id) + " 0 R";
    if (!d.outline.empty()) {
        // The root is numbered before the items because the top level names it as /Parent; its own
        // object follows afterwards, when first and last are known.
        std::uint32_t root = d.alloc(), first = 0, last = 0;
        std::size_t kept_at = 0;
        fin.outline_items(run, d.outline, root, first, last, kept_at);
        std::uint32_t count = 0;
        // The rule of `visible`, applied to the top level: an open item with three leaves and a
        // closed one give (1 + 3) + 1 = 5.
        for (const auto& it : d.outline) count += 1 + (it.open ? fin.visible(it) : 0);
        d.set_object(root, "<< /Type /Outlines /First " + std::to_string(first) + " 0 R /Last " +
                               std::to_string(last) + " 0 R /Count " + std::to_string(count) +
                               " >>");
        catalog += " /Outlines " + std::to_string(root) + " 0 R /PageMode /UseOutlines";
    } else if (prof.ua && fin.has_heading) {
        d.validation.add({ValidationKind::MissingOutline, std::nullopt, {}, {}, 0, {}});
    }

    // Page labels: a new range wherever a page does not continue the previous one.
    {
        std::string nums;
        std::optional<PageLabel> prev;
        std::uint32_t prev_start = 0, prev_index = 0;
        bool any = false;
        for (std::size_t p = 0; p < d.pages.size(); ++p) {
            const auto& lab = d.pages[p].settings.label;
            if (!lab && !prev) continue;
            if (lab) any = true;
            std::uint32_t start = lab ? lab->start.value_or(1) : 0;
            // A page continues the range when style and prefix match and its number is the one the
            // range would give. If a range starts at index 3 with 1, the page at index 5 continues
            // it with 1 + (5 - 3) = 3; any other number there starts a new range.
            bool continues = lab && prev && prev->style == lab->style &&
                             prev->prefix == lab->prefix && start == prev_start + (p - prev_index);
            if (continues) continue;
            // A page without a label that follows a labelled one gets an empty dictionary. This
            // ends the range, which would otherwise number the page too.
            std::string dict = "<<";
            if (lab) {
                // Indexed by the value of the style, so the order has to match the enumeration.
                static constexpr const char* styles[] = {"D", "r", "R", "a", "A"};
                if (lab->style)
                    dict += std::string(" /S /") + styles[static_cast<int>(*lab->style)];
                if (lab->prefix) {
                    dict += " /P ";
                    syn.text(dict, *lab->prefix);
                }
                // A start of 1 is left out, as it is the default in PDF.
                if (lab->start && *lab->start > 1) dict += " /St " + std::to_string(*lab->start);
            }
            dict += " >>";
            nums += std::to_string(p) + " " + dict + " ";
            prev = lab;
            prev_start = start;
            prev_index = static_cast<std::uint32_t>(p);
            if (!lab) prev.reset();
        }
        if (any) catalog += " /PageLabels << /Nums [" + nums + "] >>";
    }

    // Names: destinations and embedded files.
    std::string names;
    if (!d.named_dests.empty()) {
        std::string arr;
        // A PDF name tree needs its keys in order, and they are written as the container yields
        // them.
        for (const auto& [n, dst] : d.named_dests) {
            syn.bytes(arr, n);
            arr += " " + fin.dest_array(dst) + " ";
        }
        // Each destination puts two entries into the array, a name and its target: three
        // destinations count as 6.
        syn.array_size(d.named_dests.size() * 2);
        std::uint32_t id = d.alloc();
        d.set_object(id, "<< /Names [" + arr + "] >>");
        names += " /Dests " + std::to_string(id) + " 0 R";
    }
    std::string af;
    if (!d.files.empty()) {
        bool allowed = !prof.pdfa || prof.pdfa3 || d.settings.validator == Validator::PdfA4f;
        bool strict = prof.pdfa3 || d.settings.validator == Validator::PdfA4f;
        bool write_af = prof.pdfa3 || prof.version == PdfVersion::Pdf20;
        // Pointers are sorted for the name tree, and `d.files` keeps its own order.
        std::vector<const EmbeddedFile*> sorted;
        for (const auto& f : d.files) sorted.push_back(&f);
        std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->name < b->name; });
        std::string arr;
        for (const auto* f : sorted) {
            // Findings are collected in a pass of their own and stop nothing: a forbidden file is
            // reported and still written below.
            auto issue = [&](EmbeddedFileIssue i) {
                d.validation.add({ValidationKind::EmbeddedFile, f->location, {}, {}, 0, i});
            };
            if (!allowed) issue(EmbeddedFileIssue::Forbidden);
            if (strict && !f->modification_date) issue(EmbeddedFileIssue::MissingDate);
            if (strict && !f->description) issue(EmbeddedFileIssue::MissingDescription);
            if (strict && !f->mime_type) issue(EmbeddedFileIssue::MissingMimeType);
        }
        for (const auto* f : sorted) {
            std::uint32_t stream = d.alloc(), spec = d.alloc();
            std::string dict = "/Type /EmbeddedFile";
            if (f->mime_type) {
                dict += " /Subtype ";
                syn.name(dict, *f->mime_type);
            }
            // /Size is the length of the file itself, before the stream is compressed.
            dict += " /Params << /Size " + std::to_string(f->bytes.data.size());
            if (f->modification_date) {
                dict += " /ModDate ";
                syn.bytes(dict, detail::date_string(*f->modification_date));
            }
            dict += " >>";
            d.set_stream(stream, dict,
                         std::string_view(reinterpret_cast<const char*>(f->bytes.data.data()),
                                          f->bytes.data.size()),
                         f->compress);
            std::string s = "<< /Type /Filespec /F ";
            syn.bytes(s, f->name);
            s += " /UF ";
            syn.text(s, f->name);
            if (f->description) {
                s += " /Desc ";
                syn.text(s, *f->description);
            }
            if (write_af) {
                static constexpr const char* rel[] = {"Source", "Data", "Alternative", "Supplement",
                                                      "Unspecified"};
                s += std::string(" /AFRelationship /") + rel[static_cast<int>(f->relationship)];
            }
            // Both names of the file lead to the same stream, so its bytes are stored once.
            s += " /EF << /F " + std::to_string(stream) + " 0 R /UF " + std::to_string(stream) +
                 " 0 R >> >>";
            d.set_object(spec, s);
            syn.text(arr, f->name);
            arr += " " + std::to_string(spec) + " 0 R ";
            af += std::to_string(spec) + " 0 R ";
        }
        std::uint32_t id = d.alloc();
        d.set_object(id, "<< /Names [" + arr + "] >>");
        names += " /EmbeddedFiles " + std::to_string(id) + " 0 R";
        // The list is gathered in either case and dropped where the format does not take
        // associated files, so the check below adds no /AF.
        if (!write_af) af.clear();
    }
    if (!names.empty()) catalog += " /Names <<" + names + " >>";
    if (!af.empty()) catalog += " /AF [" + af + "]";
}

}  // namespace pdfw::finishing
