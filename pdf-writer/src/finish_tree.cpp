// The structure tree: its elements numbered in shares, written beside
// where a Beside is given; the document element, the parent tree's keys and
// the tree's root; its elements taken in once written.

#include <algorithm>
#include <thread>

#include "finish.hpp"

namespace pdfw::finishing {

// Lists the jobs of a share of the top-level subtrees, numbered by
// `count_elements`, and notes what the rest of the document needs of
// them: the parents of their marked content and annotations, written in
// place, and their role mappings and alt text checks, joined in share
// order afterwards. No native recursion: the tree is as deep as the
// document nests.
namespace {

// The parent tree's arrays of a long document are written in shares of this
// many pages.
constexpr std::size_t kKeyedPageShare = 32;

// Notes what the rest of the document needs of an element of a share: the
// role mapping of a type outside the standard set of PDF 1.7, and a missing
// alternate text where the profile asks for one.
void note_element(NumberShare& share, const StructurePool& pool, const StructEntry& t,
                  const detail::Profile& profile) {
    const bool pdf20 = profile.version == PdfVersion::Pdf20;
    if (t.kind == StructKind::Heading && t.heading_level > 6)
        share.roles.emplace_back(structure_type(t.kind, t.heading_level, pdf20), "H6");
    if (t.kind == StructKind::Title)
        share.roles.emplace_back(structure_type(t.kind, t.heading_level, pdf20), "P");
    if (pdf20 && (t.kind == StructKind::Strong || t.kind == StructKind::Em))
        share.roles.emplace_back(structure_type(t.kind, t.heading_level, pdf20), "Span");
    const bool has_alt = pool.get(t, AttrName::Alt) || pool.get(t, AttrName::ActualText);
    if (profile.accessible && !has_alt &&
        (t.kind == StructKind::Figure || t.kind == StructKind::Formula))
        share.missing_alt.push_back(
            {ValidationKind::MissingAltText, t.location_or_none(), {}, {}, 0, {}});
}

}  // namespace

void Finisher::number_share(const StructurePool& pool, ElemNumbering& numbering, NumberShare& share,
                            const std::vector<std::uint32_t>& id_of) {
    struct Level {
        std::size_t job, next;
    };
    std::vector<Level> stack;
    std::vector<ElemJob>& jobs = share.jobs;
    auto begin = [&](ElemJob job) {
        const StructEntry& t = job.at ? pool.entries[*job.at] : wrapper_entry();
        if (t.kind == StructKind::Heading) share.has_heading = true;
        note_element(share, pool, t, d.profile);
        stack.push_back({jobs.size(), job.first});
        jobs.push_back(job);
    };
    for (std::size_t top = share.first_top; top < share.last_top; ++top) {
        const std::size_t i = numbering.tops[top];
        const StructEntry& c = pool.entries[i];
        const std::uint32_t top_id = numbering.top_ids[top];
        if (c.type == StructEntry::Type::Element)
            begin({i, i + 1, i + 1 + c.size, numbering.doc_elem, top_id});
        else
            begin({std::nullopt, i, i + 1, numbering.doc_elem, top_id});
        while (!stack.empty()) {
            Level& level = stack.back();
            const ElemJob& job = jobs[level.job];
            if (level.next >= job.last) {
                stack.pop_back();
                continue;
            }
            const std::size_t at = level.next;
            const StructEntry& kid = pool.entries[at];
            level.next = next_entry(pool, at);
            const std::uint32_t id = job.id;
            if (kid.type == StructEntry::Type::Element) {
                begin({at, at + 1, at + 1 + kid.size, id, id_of[at]});
            } else if (kid.type == StructEntry::Type::MarkedContent) {
                if (kid.leaf >= d.mcs.size() || d.mcs[kid.leaf].page == UINT32_MAX) continue;
                auto [page, mcid] = d.mcs[kid.leaf];
                // Sized to the page's count: a larger one is never written.
                auto& v = parent_of_mcid[page];
                if (mcid < v.size()) v[mcid] = id;
            } else if (kid.leaf < d.annots.size() && numbering.annot_last[kid.leaf] == at) {
                annot_parent[kid.leaf] = id;
            }
        }
    }
}

// Numbers the structure tree's elements, and the annotations not yet
// numbered where writing the tree in document order first meets them,
// in that order after `first` (each loose leaf at the top gets a wrapper
// element before it); lists every element's ID in document order
// before any is written (a Headers entry may name a later cell); and
// cuts the top-level subtrees into shares.
void Finisher::count_elements(const StructurePool& pool, ElemNumbering& numbering,
                              std::uint32_t first, std::vector<std::uint32_t>& id_of) {
    numbering.annot_last.assign(d.annots.size(), SIZE_MAX);
    annot_parent.assign(d.annots.size(), 0);
    id_of.assign(pool.entries.size(), 0);
    // Shares of whole subtrees, of some thousand entries each.
    const std::size_t share_entries = std::max<std::size_t>(1024, pool.entries.size() / 16);
    std::uint32_t count = first;
    std::size_t share_from = 0;
    for (std::size_t i = 0; i < pool.entries.size(); i = next_entry(pool, i)) {
        if (numbering.shares.empty() || i - share_from >= share_entries) {
            NumberShare& share = numbering.shares.emplace_back();
            share.first_top = share.last_top = numbering.tops.size();
            share_from = i;
        }
        numbering.tops.push_back(i);
        ++numbering.shares.back().last_top;
        if (pool.entries[i].type != StructEntry::Type::Element) ++count;  // its wrapper
        numbering.top_ids.push_back(pool.entries[i].type == StructEntry::Type::Element ? count + 1
                                                                                       : count);
        const std::size_t end = next_entry(pool, i);
        for (std::size_t at = i; at < end; ++at) {
            const StructEntry& e = pool.entries[at];
            if (e.type == StructEntry::Type::Element) {
                id_of[at] = ++count;
                if (const auto* v = pool.get(e, AttrName::Id)) {
                    if (const auto* s = std::get_if<std::string>(v)) {
                        auto [it, fresh] = ids.emplace(*s, count);
                        if (!fresh) {
                            d.fail(errors::DuplicateTagId{e.location_or_none()});
                            it->second = count;  // the last one is named
                        }
                    }
                }
            } else if (e.type == StructEntry::Type::Annotation && e.leaf < d.annots.size()) {
                numbering.annot_last[e.leaf] = at;
                if (d.annots[e.leaf].id == 0) d.annots[e.leaf].id = ++count;
            }
        }
    }
    numbering.end = count;
}

bool Finisher::fits(const StructurePool& pool, const StructureNumbering& ahead) const {
    if (ahead.failed || ahead.entries != pool.entries.size()) return false;
    // Each annotation numbered where it was first held, and by nothing else.
    std::vector<bool> held(d.annots.size(), false);
    for (const StructureNumbering::Annotation& a : ahead.annotations) {
        if (a.at >= pool.entries.size()) return false;
        const StructEntry& e = pool.entries[a.at];
        if (e.type != StructEntry::Type::Annotation || e.leaf >= d.annots.size() ||
            d.annots[e.leaf].id != 0 || held[e.leaf] != (a.id == 0))
            return false;
        held[e.leaf] = true;
    }
    return true;
}

void Finisher::take_numbering(const StructurePool& pool, const StructureNumbering& ahead,
                              ElemNumbering& numbering, std::uint32_t first) {
    numbering.annot_last.assign(d.annots.size(), SIZE_MAX);
    annot_parent.assign(d.annots.size(), 0);
    for (const StructureNumbering::Named& n : ahead.named) {
        auto [it, fresh] = ids.emplace(n.name, n.id + first);
        if (!fresh) {
            d.fail(errors::DuplicateTagId{n.location});
            it->second = n.id + first;  // the last one is named
        }
    }
    for (const StructureNumbering::Annotation& a : ahead.annotations) {
        const std::uint32_t leaf = pool.entries[a.at].leaf;
        if (a.id) d.annots[leaf].id = a.id + first;
        numbering.annot_last[leaf] = a.at;
        annot_parent[leaf] = a.parent + first;  // the last entry's
    }
    numbering.tops = ahead.tops;
    numbering.top_ids.resize(ahead.top_ids.size());
    for (std::size_t i = 0; i < ahead.top_ids.size(); ++i)
        numbering.top_ids[i] = ahead.top_ids[i] + first;
    numbering.end = ahead.end + first;
    numbering.shares.resize(ahead.shares.size());
    for (std::size_t k = 0; k < ahead.shares.size(); ++k) {
        const StructureNumbering::Share& from = ahead.shares[k];
        NumberShare& share = numbering.shares[k];
        share.first_top = from.first_top;
        share.last_top = from.last_top;
        share.has_heading = from.has_heading;
        for (const auto& [leaf, parent] : from.marked) {
            if (leaf >= d.mcs.size() || d.mcs[leaf].page == UINT32_MAX) continue;
            auto [page, mcid] = d.mcs[leaf];
            auto& v = parent_of_mcid[page];
            if (mcid < v.size()) v[mcid] = parent + first;
        }
        // As the shares' numbering notes them.
        for (const std::size_t at : from.notable)
            note_element(share, pool, pool.entries[at], d.profile);
    }
}

// Joins what the shares noted, in their order.
void Finisher::join_shares(ElemNumbering& numbering) {
    for (NumberShare& share : numbering.shares) {
        if (share.failure) std::rethrow_exception(share.failure);
        has_heading = has_heading || share.has_heading;
        for (auto& [from, to] : share.roles) role_types[std::move(from)] = to;
        for (ValidationError& error : share.missing_alt) d.validation.add(std::move(error));
    }
}

void TreeObjectsWriter::write(const Finisher& fin) {
    write_pages(fin, keyed_pages, 0, keyed_pages.size());
    write_rest(fin);
}

void TreeObjectsWriter::write_pages(const Finisher& fin, const std::vector<std::size_t>& keyed,
                                    std::size_t from, std::size_t to) {
    quorel::StageScope stage("write parent tree");
    // Pages are keyed in order from 0.
    auto key = std::uint32_t(from);
    for (std::size_t k = from; k < to; ++k) {
        const auto& v = fin.parent_of_mcid[keyed[k]];
        append_uint(nums, key++);
        nums += " [";
        for (auto e : v) {
            if (e) {
                append_ref(nums, e);
                nums += ' ';
            } else {
                nums += "null ";
            }
        }
        nums += "] ";
        syn.array_size(v.size());
    }
}

void TreeObjectsWriter::write_rest(const Finisher& fin) {
    quorel::StageScope stage("write parent tree");
    for (const auto& [k, e] : annotations) {
        append_uint(nums, k);
        nums += ' ';
        append_ref(nums, e);
        nums += ' ';
    }
    for (const auto& [k, e] : fin.ids) {
        if (!e) continue;
        syn.bytes(names, k);
        names += " " + std::to_string(e) + " 0 R ";
    }
}

void start_keeping(Run& run) {
    DocState& d = run.d;
    KeptStructure* keep = d.settings.kept_structure;
    if (!keep) return;
    run.keep_elements = true;
    run.kept_before = keep->last();
    if (run.kept_before && run.kept_before->settings != element_settings(d.settings))
        run.kept_before.reset();
    run.elements = std::make_shared<KeptStructure::Elements>();
    run.elements->settings = element_settings(d.settings);
}

void write_structure_tree(Run& run) {
    DocState& d = run.d;
    const detail::Profile& prof = run.prof;
    const detail::Syntax& syn = run.syn;
    Finisher& fin = run.fin;
    auto& elem_ids = run.elem_ids;
    auto& elem_writers = run.elem_writers;
    auto& tree_objects = run.tree_objects;
    ElemNumbering& numbering = run.numbering;
    std::string& struct_root = run.struct_root;
    std::uint32_t& parent_tree_id = run.parent_tree_id;
    std::uint32_t& id_tree_id = run.id_tree_id;
    bool& tree_written = run.tree_written;
    fin.parent_of_mcid.resize(d.pages.size());
    if (d.tree && !d.tree->entries.empty() && prof.tagged) {
        const StructurePool& pool = *d.tree;
        // Each page's parents, one for each of its marked contents.
        for (std::size_t p = 0; p < d.pages.size(); ++p)
            fin.parent_of_mcid[p].assign(d.pages[p].mcid_count, 0);
        std::uint32_t root_id = d.alloc();
        std::uint32_t doc_elem = d.alloc();
        numbering.doc_elem = doc_elem;
        // The annotations' bodies are written from what the numbering does not
        // change: their writing starts first, beside the whole numbering.
        start_annotations(run);
        // The numbering worked out ahead is taken where it fits: every share
        // is then numbered, and is written once the writers are made.
        const StructureNumbering* ahead = d.numbering.get();
        const bool planned = ahead && fin.fits(pool, *ahead);
        if (planned) {
            fin.take_numbering(pool, *ahead, numbering, doc_elem);
            numbering.next_share = numbering.shares.size();
            numbering.numbered = numbering.shares.size();
            for (std::size_t k = 0; k < numbering.shares.size(); ++k)
                numbering.unwritten.push_back(k);
        } else {
            fin.count_elements(pool, numbering, doc_elem, elem_ids);
        }
        // The jobs of a share are the numbering's worked out ahead, where taken.
        const StructureNumbering* taken = planned ? ahead : nullptr;
        auto write_share = [&pool, &numbering, &elem_writers, taken](std::size_t k) {
            quorel::StageScope stage("write elements");
            for (const ElemJob& job : taken ? taken->shares[k].jobs : numbering.shares[k].jobs)
                elem_writers[k]->write(pool, job);
            elem_writers[k]->place();
        };
        // The shares are taken in turn, beside where a Beside is given: each
        // is written as soon as it is numbered and the writers are made,
        // while the rest of the tree goes on once every share is numbered.
        Beside* beside = d.settings.beside;
        auto take_shares = [&fin, &pool, &numbering, &elem_ids, write_share, beside](bool here) {
            for (;;) {
                const std::size_t k = numbering.next_share.fetch_add(1);
                if (k >= numbering.shares.size()) return;
                NumberShare& share = numbering.shares[k];
                {
                    quorel::StageScope stage("number share");
                    try {
                        fin.number_share(pool, numbering, share, elem_ids);
                    } catch (...) {
                        share.failure = std::current_exception();
                    }
                }
                const bool failed = bool(share.failure);
                bool write_now = false;
                {
                    std::lock_guard hold(numbering.lock);
                    if (++numbering.numbered == numbering.shares.size())
                        numbering.changed.notify_all();
                    if (!failed && numbering.writers_made)
                        write_now = true;
                    else if (!failed)
                        numbering.unwritten.push_back(k);
                }
                if (!write_now) continue;
                if (here || !beside)
                    write_share(k);
                else
                    beside->start([write_share, k] { write_share(k); });
            }
        };
        // The pool's threads number shares while the writers and tables are
        // made here: none of that is read by the numbering.
        if (beside && !planned)
            for (std::size_t k = 1; k < numbering.shares.size(); ++k)
                beside->start([take_shares] { take_shares(true); });
        // The elements' objects, by number, as the shares write or take them;
        // elements kept under other settings are not taken.
        if (!run.elements) {
            run.elements = std::make_shared<KeptStructure::Elements>();
            run.elements->settings = element_settings(d.settings);
        }
        run.elements->slots.resize(std::size_t(numbering.end) + 1);
        // Each share is written by a writer of its own, joined in share order
        // once the pages' content is waited for.
        for (std::size_t k = 0; k < numbering.shares.size(); ++k) {
            elem_writers.push_back(std::make_unique<ElemWriter>(
                d, fin.ids, taken ? taken->id_of : elem_ids, run.kept_before.get(),
                run.keep_elements, *run.elements));
            if (taken) elem_writers.back()->base = doc_elem;
        }
        // The elements' and annotations' numbers follow the document element's;
        // the table is given room for what the finish numbers after them (the
        // parent tree, outline items, metadata), so that no later number
        // moves its thousands of bodies again.
        d.objects.reserve(std::size_t(numbering.end) + numbering.end / 8 + 1024);
        d.objects.resize(numbering.end);
        // The document element holds the top-level nodes; it is written by hand
        // because its type is Document, which no kind names.
        std::string kids;
        kids.reserve(numbering.top_ids.size() * 12);
        for (const std::uint32_t id : numbering.top_ids) {
            append_ref(kids, id);
            kids += ' ';
        }
        std::vector<std::size_t> unwritten;
        {
            std::lock_guard hold(numbering.lock);
            numbering.writers_made = true;
            unwritten.swap(numbering.unwritten);
        }
        for (const std::size_t k : unwritten) {
            if (beside)
                beside->start([write_share, k] { write_share(k); });
            else
                write_share(k);
        }
        take_shares(false);
        {
            std::unique_lock hold(numbering.lock);
            numbering.changed.wait(hold,
                                   [&] { return numbering.numbered == numbering.shares.size(); });
        }
        fin.join_shares(numbering);
        run.next_stage("parent tree");
        std::string de = "<< /Type /StructElem /S /Document /P " + std::to_string(root_id) + " 0 R";
        if (d.metadata.language) {
            de += " /Lang ";
            syn.text(de, *d.metadata.language);
        }
        put(de, " /K [");
        de += kids;
        put(de, "] >>");
        d.set_object(doc_elem, de);
        // Parent tree: pages first (by StructParents), then annotations. The
        // keys are given here; the tree's arrays and the ID tree's names are
        // written beside where a Beside is given.
        std::uint32_t key = 0;
        for (std::size_t p = 0; p < d.pages.size(); ++p) {
            if (d.pages[p].mcid_count == 0) continue;
            fin.parent_of_mcid[p].resize(d.pages[p].mcid_count, 0);
            tree_objects->keyed_pages.push_back(p);
            d.pages[p].mcid_count = key + 1;  // reused below as StructParents + 1
            ++key;
        }
        for (std::uint32_t& e : fin.annot_parent) {
            if (!e) continue;
            tree_objects->annotations.emplace_back(key, e);
            e = key + 1;  // from now on: the annotation's parent-tree key + 1
            ++key;
        }
        parent_tree_id = d.alloc();
        std::string role;
        for (const auto& [from, to] : fin.role_types) role += " /" + from + " /" + to;
        std::string idtree;
        if (!fin.ids.empty()) {
            id_tree_id = d.alloc();
            idtree = " /IDTree " + std::to_string(id_tree_id) + " 0 R";
        }
        auto write_tree_objects = [writer = tree_objects.get(), &fin] { writer->write(fin); };
        const std::vector<std::size_t>& keyed = tree_objects->keyed_pages;
        if (d.settings.beside && keyed.size() > kKeyedPageShare) {
            for (std::size_t from = 0; from < keyed.size(); from += kKeyedPageShare) {
                TreeObjectsWriter* writer =
                    run.tree_page_writers.emplace_back(std::make_unique<TreeObjectsWriter>(d))
                        .get();
                const std::size_t to = std::min(keyed.size(), from + kKeyedPageShare);
                d.settings.beside->start([writer, &fin, &keyed, from, to] {
                    writer->write_pages(fin, keyed, from, to);
                });
            }
            d.settings.beside->start(
                [writer = tree_objects.get(), &fin] { writer->write_rest(fin); });
        } else if (d.settings.beside) {
            d.settings.beside->start(write_tree_objects);
        } else {
            write_tree_objects();
        }
        const std::uint32_t pt = parent_tree_id;
        d.set_object(root_id, "<< /Type /StructTreeRoot /K [" + std::to_string(doc_elem) +
                                  " 0 R] /ParentTree " + std::to_string(pt) +
                                  " 0 R /ParentTreeNextKey " + std::to_string(key) +
                                  (role.empty() ? "" : " /RoleMap <<" + role + " >>") + idtree +
                                  " >>");
        struct_root =
            " /StructTreeRoot " + std::to_string(root_id) + " 0 R /MarkInfo << /Marked true >>";
        tree_written = true;
    } else {
        for (auto& p : d.pages) p.mcid_count = 0;
    }
}

void take_elements(Run& run) {
    DocState& d = run.d;
    auto& step = run.step;
    auto& elem_writers = run.elem_writers;
    // What was done beside is taken in: the structure elements, with what
    // their writing found (in the order of the tree), and the pages' content.
    run.next_stage("wait beside");
    step.emplace("pdf: finish wait beside");
    if (d.settings.beside) d.settings.beside->wait();
    run.next_stage("elements taken");
    step.emplace("pdf: finish elements taken");
    // The elements' objects stay in their shares' texts, or in those of the
    // elements taken from the last document; the next one is given both.
    KeptStructure::Elements* elements = run.elements.get();
    if (elements && run.kept_before) {
        elements->storage = run.kept_before->storage;
        elements->stored_bytes = run.kept_before->stored_bytes;
    }
    for (const auto& writer : elem_writers) {
        for (std::shared_ptr<std::string>* text : {&writer->bodies, &writer->signatures}) {
            if ((*text)->empty()) continue;
            elements->stored_bytes += (*text)->size();
            elements->storage.push_back(std::move(*text));
        }
        elements->reused += writer->reused;
        elements->written += writer->written;
        elements->used_bytes += writer->used_bytes;
        for (const ValidationError& e : writer->validation.errors()) d.validation.add(e);
        if (writer->error) d.fail(std::move(*writer->error));
    }
    elem_writers.clear();
    if (elements) d.elements = run.elements;
}

}  // namespace pdfw::finishing

namespace pdfw {

using finishing::ElemJob;
using finishing::next_entry;
using finishing::wrapper_entry;

namespace {

// What the count pass knows of a share before its walk: where its
// annotations start among the numbering's, and how many jobs and marked
// contents its walk lists.
struct SharePlan {
    std::size_t annotations_from = 0, annotations_to = 0;
    std::size_t jobs = 0, marked = 0;
};

// Walks the share as each share's numbering does: its jobs, its marked
// contents' parents, its notable elements and its annotations' parents.
// False where the walk does not meet the share's annotations in the count's
// order (the numbering then fails). Shares are walked apart: each writes
// only its own lists and its own annotations.
bool walk_share(const StructurePool& tree, StructureNumbering& out,
                StructureNumbering::Share& share, const SharePlan& plan) {
    const std::vector<StructEntry>& entries = tree.entries;
    struct Level {
        std::size_t job, next;
    };
    std::vector<Level> stack;
    std::vector<ElemJob>& jobs = share.jobs;
    jobs.reserve(plan.jobs);
    share.marked.reserve(plan.marked);
    std::size_t annotation = plan.annotations_from;
    auto begin = [&](ElemJob job) {
        const StructEntry& t = job.at ? entries[*job.at] : wrapper_entry();
        if (t.kind == StructKind::Heading) share.has_heading = true;
        if ((t.kind == StructKind::Heading && t.heading_level > 6) || t.kind == StructKind::Title ||
            t.kind == StructKind::Strong || t.kind == StructKind::Em ||
            t.kind == StructKind::Figure || t.kind == StructKind::Formula)
            share.notable.push_back(*job.at);
        stack.push_back({jobs.size(), job.first});
        jobs.push_back(job);
    };
    for (std::size_t top = share.first_top; top < share.last_top; ++top) {
        const std::size_t i = out.tops[top];
        const StructEntry& c = entries[i];
        const std::uint32_t top_id = out.top_ids[top];
        if (c.type == StructEntry::Type::Element)
            begin({i, i + 1, i + 1 + c.size, 0, top_id});
        else
            begin({std::nullopt, i, i + 1, 0, top_id});
        while (!stack.empty()) {
            Level& level = stack.back();
            const ElemJob& job = jobs[level.job];
            if (level.next >= job.last) {
                stack.pop_back();
                continue;
            }
            const std::size_t at = level.next;
            const StructEntry& kid = entries[at];
            level.next = next_entry(tree, at);
            const std::uint32_t id = job.id;
            if (kid.type == StructEntry::Type::Element) {
                begin({at, at + 1, at + 1 + kid.size, id, out.id_of[at]});
            } else if (kid.type == StructEntry::Type::MarkedContent) {
                share.marked.emplace_back(kid.leaf, id);
            } else {
                // The walk meets the annotations in the count's order.
                if (annotation >= plan.annotations_to || out.annotations[annotation].at != at)
                    return false;
                out.annotations[annotation++].parent = id;
            }
        }
    }
    return annotation == plan.annotations_to;
}

// The shares' walks, taken in turn by the calling thread and by jobs
// beside. A job holds this alone, and reads the numbering only through a
// share it has taken: one started after the calling thread took the last
// share finds nothing to do, and the numbering may be gone by then.
struct ShareWalks {
    const StructurePool* tree = nullptr;
    StructureNumbering* out = nullptr;
    const std::vector<SharePlan>* plans = nullptr;
    std::size_t count = 0;  // of shares
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::atomic<std::size_t> done{0};

    void take() {
        for (;;) {
            const std::size_t k = next.fetch_add(1);
            if (k >= count) return;
            bool walked = false;
            try {
                walked = walk_share(*tree, *out, out->shares[k], (*plans)[k]);
            } catch (...) {
                // Only running out of memory gets here: the finish numbers
                // the tree itself.
            }
            if (!walked) failed.store(true);
            done.fetch_add(1, std::memory_order_release);
        }
    }
    // Once every share is taken: a share takes some microseconds, so the
    // calling thread does not sleep for one a job is still walking (woken
    // again, it waited far longer on a busy machine), it lets others run.
    void wait_for_taken() const {
        while (done.load(std::memory_order_acquire) < count) std::this_thread::yield();
    }
};

// Jobs started beside the calling thread's own walks: a few, each taking
// shares until none is left.
constexpr std::size_t kWalkHelpers = 3;

}  // namespace

std::shared_ptr<const StructureNumbering> number_structure(
    const StructurePool& tree, std::span<const std::pair<std::size_t, std::uint32_t>> annotations,
    Beside* beside) {
    auto made = std::make_shared<StructureNumbering>();
    StructureNumbering& out = *made;
    try {
        const std::vector<StructEntry>& entries = tree.entries;
        out.entries = entries.size();
        // Each annotation entry's key (the keys are counted from 1 here).
        std::vector<std::uint32_t> key_of(entries.size(), 0);
        std::uint32_t keys = 0;
        for (const auto& [at, key] : annotations) {
            if (at >= entries.size() || key == UINT32_MAX) {
                out.failed = true;
                return made;
            }
            key_of[at] = key + 1;
            keys = std::max(keys, key + 1);
        }
        std::vector<bool> held(keys, false);
        // As `count_elements`, with the document element numbered 0.
        out.id_of.assign(entries.size(), 0);
        const std::size_t share_entries = std::max<std::size_t>(1024, entries.size() / 16);
        std::vector<SharePlan> plans;
        std::uint32_t count = 0;
        std::size_t share_from = 0;
        for (std::size_t i = 0; i < entries.size(); i = next_entry(tree, i)) {
            if (out.shares.empty() || i - share_from >= share_entries) {
                StructureNumbering::Share& share = out.shares.emplace_back();
                share.first_top = share.last_top = out.tops.size();
                share_from = i;
                plans.push_back({out.annotations.size(), 0, 0, 0});
            }
            out.tops.push_back(i);
            ++out.shares.back().last_top;
            SharePlan& plan = plans.back();
            ++plan.jobs;                                                 // the top, or its wrapper
            if (entries[i].type != StructEntry::Type::Element) ++count;  // its wrapper
            out.top_ids.push_back(entries[i].type == StructEntry::Type::Element ? count + 1
                                                                                : count);
            const std::size_t end = next_entry(tree, i);
            for (std::size_t at = i; at < end; ++at) {
                const StructEntry& e = entries[at];
                if (e.type == StructEntry::Type::Element) {
                    out.id_of[at] = ++count;
                    if (at != i) ++plan.jobs;
                    if (const auto* v = tree.get(e, AttrName::Id))
                        if (const auto* s = std::get_if<std::string>(v))
                            out.named.push_back({*s, count, e.location_or_none()});
                } else if (e.type == StructEntry::Type::Annotation) {
                    if (!key_of[at]) {
                        out.failed = true;  // an annotation without a key
                        return made;
                    }
                    StructureNumbering::Annotation& a = out.annotations.emplace_back();
                    a.at = at;
                    if (!held[key_of[at] - 1]) a.id = ++count;
                    held[key_of[at] - 1] = true;
                } else {
                    ++plan.marked;
                }
            }
            plan.annotations_to = out.annotations.size();
        }
        out.end = count;
        // As each share's numbering, the shares walked apart.
        auto walks = std::make_shared<ShareWalks>();
        walks->tree = &tree;
        walks->out = &out;
        walks->plans = &plans;
        walks->count = out.shares.size();
        if (beside) {
            try {
                for (std::size_t k = 1; k < std::min(walks->count, kWalkHelpers + 1); ++k)
                    beside->start([walks] { walks->take(); });
            } catch (...) {
                // The shares left are walked here.
            }
        }
        // Whatever is thrown, no walk beside is left running on the numbering.
        walks->take();
        walks->wait_for_taken();
        if (walks->failed.load()) out.failed = true;
    } catch (...) {
        // The finish numbers the tree itself, and meets what failed here.
        out = StructureNumbering{};
        out.failed = true;
    }
    return made;
}

}  // namespace pdfw
