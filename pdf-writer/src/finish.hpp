#pragma once
// A document's finish, in stages written in units of their own (the
// structure tree, its elements, the annotations, the page tree and
// catalog, the metadata, the file), and what the stages share.

#include <atomic>
#include <bit>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kept_structure.hpp"
#include "quorel/utils/stage_clock.hpp"
#include "quorel/utils/timing.hpp"
#include "state.hpp"

namespace pdfw::finishing {

using detail::format_real;

// Appends with a known length: no strlen, no replace.
inline void put(std::string& out, std::string_view text) {
    out.append(text.data(), text.size());
}

inline void append_uint(std::string& out, std::uint64_t v) {
    char buf[24];
    auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    out.append(buf, std::size_t(end - buf));
}

// "n 0 R"
inline void append_ref(std::string& out, std::uint32_t id) {
    append_uint(out, id);
    put(out, " 0 R");
}

// What a kept piece is compared by: values as their bytes, texts after their
// length.
template <class T>
void put_raw(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

inline void put_raw_text(std::string& out, std::string_view text) {
    put_raw(out, std::uint64_t(text.size()));
    out.append(text);
}

// A short piece of an object, formatted on the stack and appended at once.
struct Piece {
    char buf[96];
    char* end = buf;
    void lit(std::string_view text) {
        std::memcpy(end, text.data(), text.size());
        end += text.size();
    }
    void num(std::uint64_t v) { end = std::to_chars(end, buf + sizeof buf, v).ptr; }
    void ref(std::uint32_t id) {
        num(id);
        lit(" 0 R");
    }
    std::string_view view() const { return {buf, std::size_t(end - buf)}; }
};

// An element of the structure tree as it is written: its entry (none for
// the wrapper of a loose leaf), its children's entries, its parent and its
// object number.
struct ElemJob {
    std::optional<std::size_t> at;
    std::size_t first = 0, last = 0;
    std::uint32_t parent = 0, id = 0;
};

inline const StructEntry& wrapper_entry() {
    static const StructEntry wrapper = [] {
        StructEntry e;
        e.kind = StructKind::NonStruct;
        return e;
    }();
    return wrapper;
}

// The entry after the one at `i` and its subtree.
inline std::size_t next_entry(const StructurePool& pool, std::size_t i) {
    const StructEntry& c = pool.entries[i];
    return i + 1 + (c.type == StructEntry::Type::Element ? c.size : 0);
}

std::string dest_array(const DocState& d, const detail::Syntax& syn, const XyzDestination& dst);

// Writes link annotations up to their parent-tree key, which the structure
// tree decides, and their object numbers, which its numbering may give
// them. Each writer has its own checks and reads only what the tree's
// numbering does not change, so that shares of the annotations can be
// written beside it; what they found joins the document's in the order of
// the annotations.
// Where the caller keeps annotations, each one's signature is made first:
// one equal to that of the kept annotation of its place is taken, neither
// written nor hashed again.
struct AnnotWriter {
    using Kept = KeptStructure::Elements::Annotation;
    AnnotWriter(const DocState& d, const KeptStructure::Elements* kept, bool keeping)
        : d(d), syn(d.profile, validation), kept(kept), keeping(keeping) {}
    AnnotWriter(const AnnotWriter&) = delete;
    AnnotWriter& operator=(const AnnotWriter&) = delete;

    // The annotation at `i`: its body up to the parent-tree key, or the
    // kept one taken; its signature where it is written to be kept.
    void write(std::size_t i, const detail::AnnotRec& rec, std::string& s, std::string& signed_,
               std::shared_ptr<const Kept>& taken);
    void write(const detail::AnnotRec& rec, std::string& s);
    // Everything the annotation's body up to its key is written from, as bytes.
    void signature(const detail::AnnotRec& rec, std::string& out) const;

    const DocState& d;
    detail::Validation validation;
    detail::Syntax syn;
    const KeptStructure::Elements* kept = nullptr;
    bool keeping = false;

  private:
    std::string signature_;
};

// One share of the structure tree's numbering: whole top-level subtrees
// (`tops[first_top, last_top)`), their elements' jobs, and what they note
// for the rest of the document, joined in share order.
struct NumberShare {
    std::size_t first_top = 0, last_top = 0;
    std::vector<ElemJob> jobs;
    std::vector<std::pair<std::string, const char*>> roles;
    std::vector<ValidationError> missing_alt;
    bool has_heading = false;
    std::exception_ptr failure;
};

struct ElemNumbering {
    std::vector<std::size_t> tops;  // pool entries
    std::vector<std::uint32_t> top_ids;
    std::vector<NumberShare> shares;
    // By annotation: the last entry that holds it, which gives its parent
    // (SIZE_MAX: none).
    std::vector<std::size_t> annot_last;
    std::uint32_t doc_elem = 0;
    std::uint32_t end = 0;  // the last number taken
    // Shares are taken in turn by the finishing thread and jobs beside it.
    std::atomic<std::size_t> next_share{0};
    std::mutex lock;
    std::condition_variable changed;
    std::size_t numbered = 0;  // under the lock
    // Shares numbered before their writers were made, written once they
    // are (under the lock).
    bool writers_made = false;
    std::vector<std::size_t> unwritten;
};

struct Run;

}  // namespace pdfw::finishing

namespace pdfw {

// The numbering worked out ahead (number_structure), its numbers counted
// from the document element's, 0: `count_elements` and the shares'
// numbering as they would run, but for what they read of the document,
// which the finish reads from the lists below.
struct StructureNumbering {
    std::size_t entries = 0;  // of the tree numbered
    bool failed = false;      // nothing of it is taken
    std::vector<std::size_t> tops;
    std::vector<std::uint32_t> top_ids;
    std::vector<std::uint32_t> id_of;  // by pool entry (0: not an element)
    std::uint32_t end = 0;
    // Every annotation entry, in the tree's order: its parent, and its
    // number where the tree first holds it (0 elsewhere).
    struct Annotation {
        std::size_t at = 0;
        std::uint32_t id = 0, parent = 0;
    };
    std::vector<Annotation> annotations;
    // The elements with a tag id, in the tree's order.
    struct Named {
        std::string name;
        std::uint32_t id = 0;
        std::optional<std::uint64_t> location;
    };
    std::vector<Named> named;
    struct Share {
        std::size_t first_top = 0, last_top = 0;
        std::vector<finishing::ElemJob> jobs;
        // Each marked content's leaf and parent, in the walk's order.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> marked;
        // Elements whose type the role map or the alt text checks may name.
        std::vector<std::size_t> notable;
        bool has_heading = false;
    };
    std::vector<Share> shares;
};

}  // namespace pdfw

namespace pdfw::finishing {

struct Finisher {
    DocState& d;
    const detail::Syntax& syn;
    std::uint32_t pages_id = 0;

    std::string dest_array(const XyzDestination& dst) { return finishing::dest_array(d, syn, dst); }

    // Outline -------------------------------------------------------------------
    std::uint32_t visible(const OutlineItem& it);

    // Items are kept by their place in the outline's order, `kept_at`.
    void outline_items(Run& run, const std::vector<OutlineItem>& items, std::uint32_t parent,
                       std::uint32_t& first, std::uint32_t& last, std::size_t& kept_at);

    // Structure tree ---------------------------------------------------------------
    std::vector<std::vector<std::uint32_t>> parent_of_mcid;  // per page: mcid → element
    // By annotation index: the element that holds it (0: none; numbers
    // start at 1), once the parent tree is written its key + 1.
    std::vector<std::uint32_t> annot_parent;
    std::map<std::string, std::uint32_t> ids;       // tag id → element
    std::map<std::string, std::string> role_types;  // non-standard type → standard one
    bool has_heading = false;

    void number_share(const StructurePool& pool, ElemNumbering& numbering, NumberShare& share,
                      const std::vector<std::uint32_t>& id_of);

    void count_elements(const StructurePool& pool, ElemNumbering& numbering, std::uint32_t first,
                        std::vector<std::uint32_t>& id_of);
    // Whether the numbering worked out ahead fits this tree and the
    // document's annotations as they are now.
    bool fits(const StructurePool& pool, const StructureNumbering& ahead) const;
    // What `count_elements` and every share's numbering would do, from the
    // numbering worked out ahead, with numbers after `first`; but the
    // shares' jobs and the elements' numbers stay the numbering's, which
    // the element writers read with `first` added.
    void take_numbering(const StructurePool& pool, const StructureNumbering& ahead,
                        ElemNumbering& numbering, std::uint32_t first);

    void join_shares(ElemNumbering& numbering);
};

// Writes the parent tree's arrays and the ID tree's names once the elements
// are numbered, with checks of its own, beside the annotations' numbering.
struct TreeObjectsWriter {
    explicit TreeObjectsWriter(const DocState& d) : syn(d.profile, validation) {}
    TreeObjectsWriter(const TreeObjectsWriter&) = delete;
    TreeObjectsWriter& operator=(const TreeObjectsWriter&) = delete;

    void write(const Finisher& fin);
    // The arrays of the keyed pages [from, to) of `keyed`, into `nums`: a
    // long document's are written in shares, joined in their order.
    void write_pages(const Finisher& fin, const std::vector<std::size_t>& keyed, std::size_t from,
                     std::size_t to);
    // The annotations' keys, after the pages', and the ID tree's names.
    void write_rest(const Finisher& fin);

    detail::Validation validation;
    detail::Syntax syn;
    std::vector<std::size_t> keyed_pages;                              // pages with marked content
    std::vector<std::pair<std::uint32_t, std::uint32_t>> annotations;  // key, element
    std::string nums, names;
};

// Writes numbered structure elements. Each writer has its own checks and
// reads the document only, so that shares of the elements can be written at
// once; what they found joins the document's in the order of the shares.
// Each element's object goes into the document's elements under its
// number, written into the share's text or, where its signature is that of
// the kept element of its number, taken from the last document.
struct ElemWriter {
    const DocState& d;
    const std::map<std::string, std::uint32_t>& ids;
    const std::vector<std::uint32_t>& id_of;
    // Added to the numbers of `id_of` and of the jobs: those of a numbering
    // worked out ahead count from the document element's, 0.
    std::uint32_t base = 0;
    const KeptStructure::Elements* kept = nullptr;  // the last document's
    bool keeping = false;                           // signatures made for the next one
    KeptStructure::Elements& elements;              // this one's, sized to the numbers
    detail::Validation validation;
    detail::Syntax syn{d.profile, validation};
    std::optional<Error> error;

    // The share's texts, and where in them each element written went: they
    // are viewed once the share is written and no longer grows.
    std::shared_ptr<std::string> bodies = std::make_shared<std::string>();
    std::shared_ptr<std::string> signatures = std::make_shared<std::string>();
    struct Placed {
        std::uint32_t id = 0;
        std::size_t from = 0, length = 0;
        std::size_t signature_from = 0, signature_length = 0;
    };
    std::vector<Placed> placed;
    std::size_t reused = 0, written = 0, used_bytes = 0;

    ElemWriter(const DocState& d, const std::map<std::string, std::uint32_t>& ids,
               const std::vector<std::uint32_t>& id_of, const KeptStructure::Elements* kept,
               bool keeping, KeptStructure::Elements& elements)
        : d(d), ids(ids), id_of(id_of), kept(kept), keeping(keeping), elements(elements) {}
    ElemWriter(const ElemWriter&) = delete;
    ElemWriter& operator=(const ElemWriter&) = delete;

    void fail(Error e) {
        if (!error) error = std::move(e);
    }

    // The same few numbers (border widths, colour components) come back in
    // thousands of elements, and formatting one is slow: each distinct value is
    // written once and its text reused. Its checks ran the first time; a repeat
    // would only report the same limit again.
    using NumberTexts = std::vector<std::pair<std::uint64_t, std::string>>;
    NumberTexts real_texts, colour_texts;
    template <class Write>
    const std::string& repeated(NumberTexts& texts, double v, Write write) {
        const auto bits = std::bit_cast<std::uint64_t>(v);
        for (const auto& [key, text] : texts)
            if (key == bits) return text;
        std::string text;
        write(text, v);
        if (texts.size() == 32) texts.pop_back();  // many distinct values: the first ones stay
        texts.emplace_back(bits, std::move(text));
        return texts.back().second;
    }

    void attr_value(std::string& s, const AttrValue& v, std::uint32_t page_hint);

    // The texts of an element's owned attributes, gathered in `values_`
    // (reused from element to element) until their owners are written.
    struct Slot {
        std::uint32_t from = 0, to = 0;
        bool set = false;
    };
    std::string values_;

    [[gnu::noinline]] void attributes(std::string& s, std::span<const Attribute> attrs,
                                      std::optional<std::uint64_t> location,
                                      std::optional<std::uint32_t> first_page);

    void write(const StructurePool& pool, const ElemJob& job);
    // Gives the elements written their views, once the share is written.
    void place();

    // Everything the element's object is written from, as bytes: false
    // where the object depends on more (the tag ids a Headers entry names).
    bool signature(const StructurePool& pool, const ElemJob& job, std::string& out) const;

  private:
    std::string text_, signature_;
};

// Waits for the jobs started beside when it goes, whatever way the finish
// is left.
struct WaitBeside {
    Beside* beside;
    ~WaitBeside() {
        if (!beside) return;
        try {
            beside->wait();
        } catch (...) {
            // Only a way out that is already failing gets here.
        }
    }
};

// What the stages of one finish share, in the order the finish makes it
// (and so unmakes it).
struct Run {
    explicit Run(DocState& d) : d(d), prof(d.profile), syn(d.syn), annot_bodies(d.annots.size()) {}
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    DocState& d;
    const detail::Profile& prof;
    const detail::Syntax& syn;
    Finisher fin{d, syn, 0, {}, {}, {}, {}, false};
    std::vector<std::uint32_t> elem_ids;  // by pool entry
    std::vector<std::unique_ptr<ElemWriter>> elem_writers;
    // The elements kept from the last document, which the objects taken
    // from them view, and those of this one, kept once it is written.
    std::shared_ptr<const KeptStructure::Elements> kept_before;
    std::shared_ptr<KeptStructure::Elements> elements;
    bool keep_elements = false;
    std::vector<std::string> annot_bodies;
    // By annotation: its signature where it is written to be kept, the
    // kept annotation where it is taken.
    std::vector<std::string> annot_signatures;
    std::vector<std::shared_ptr<const KeptStructure::Elements::Annotation>> annot_taken;
    std::vector<std::unique_ptr<AnnotWriter>> annot_writers;
    std::unique_ptr<TreeObjectsWriter> tree_objects = std::make_unique<TreeObjectsWriter>(d);
    // Where the pages' arrays are written in shares: the shares, in order,
    // before what `tree_objects` writes.
    std::vector<std::unique_ptr<TreeObjectsWriter>> tree_page_writers;
    ElemNumbering numbering;
    // The file, where its objects made before the identifier are copied
    // into it beside while the identifier is made (see `start_file`): the
    // buffer, those objects' offsets and their entries of the
    // cross-reference table (20 bytes each), which go into the file once the
    // table's place is known. The catalog, whose text is known by then but
    // which is set after the identifier, is copied last.
    struct EarlyFile {
        std::vector<std::uint8_t> out;
        std::vector<std::size_t> offsets;
        std::vector<char> entries;
        std::size_t count = 0;  // objects placed, 0: none
        std::size_t end = 0;    // where the next object goes
        std::uint32_t held = 0;
        std::size_t held_size = 0;
    } file;
    // Jobs read the members above: whatever way the finish is left, they end first.
    WaitBeside waiting{d.settings.beside};
    // The page tree's content objects whose streams are deflated beside
    // (object, page), set once they are waited for; and what the page tree,
    // fonts and images found, joined after the jobs beside.
    std::vector<std::pair<std::uint32_t, std::size_t>> pending_contents;
    detail::Validation pages_validation;
    std::vector<Error> pages_errors;
    // Stages of the finish, for benchmarks that time them.
    std::optional<quorel::StageScope> stage{std::in_place, "number elements"};
    bool annotations_started = false;
    std::uint32_t catalog_id = 0;
    std::optional<quorel::TimingScope> step;
    // The structure tree's, for the catalog.
    std::string struct_root;
    std::uint32_t parent_tree_id = 0, id_tree_id = 0;
    bool tree_written = false;
    // The catalog's text as its stages write it, and the trailer's entries.
    std::string catalog;
    std::uint32_t info_id = 0;
    std::string doc_id;

    void next_stage(std::string_view name) {
        stage.reset();
        stage.emplace(name);
    }
};

// The stages, in the order the finish runs them.
// Takes the last document's kept elements and annotations, where the caller
// keeps them and they were written under the same settings.
void start_keeping(Run& run);
void write_structure_tree(Run& run);  // numbers and writes the tree (beside)
// The annotations are written first, beside the structure tree's
// numbering where a Beside is given (started before it: nothing they are
// written from is numbered).
void start_annotations(Run& run);
void write_annotations(Run& run);
void take_elements(Run& run);
void write_page_tree(Run& run);
// Numbers the annotations the tree does not hold, then writes the page tree,
// the fonts and the images before the jobs beside are waited for: none of
// them reads what those jobs write, nor do the jobs read what they change
// (the objects' table, the fonts). The pages' content deflated beside is
// set once it is waited for, and what their writing found joins the
// document's after what the elements and annotations found, as when they
// were written after them.
void write_pages_and_fonts(Run& run);
void take_pages_and_fonts(Run& run);
void write_catalog(Run& run);   // outline, page labels, names
void write_metadata(Run& run);  // information, identifier, XMP, output intent
// Where the file can be written beside (a Beside, and no caller that hands
// memory back before the file or keeps files), places the objects made so
// far, the first `count`, into a file buffer, the catalog (number `held`)
// given the text it will have; `plan_file` works out their offsets, and
// `start_file` sizes the buffer and starts their copies beside (the caller
// waits for them with the rest of the Beside's jobs).
void plan_file(Run& run, std::size_t count, std::uint32_t held, std::string_view held_body);
void start_file(Run& run);
std::vector<std::uint8_t> write_file(Run& run);

}  // namespace pdfw::finishing
