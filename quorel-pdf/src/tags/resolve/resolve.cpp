#include "tags/resolve/resolve.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/stage_clock.hpp"
#include "tags/reads.hpp"
#include "tags/resolve/captions.hpp"
#include "tags/resolve/nesting.hpp"
#include "tags/resolve/tables.hpp"
#include "tags/tree/build.hpp"
#include "tags/tree/close.hpp"
#include "tags/tree/convert.hpp"
#include "util.hpp"

namespace quorel::pdf::tags {

namespace {

using K = GroupKind;
using pdfw::AttrName;
using pdfw::TagNode;

enum class Category : uint8_t { Grouping, Block, Table, Inline };

Category category_of(StructureKind kind) {
    using S = StructureKind;
    switch (kind) {
        case S::Part:
        case S::Art:
        case S::Section:
        case S::Div:
        case S::BlockQuote:
        case S::Caption:
        case S::Toc:
        case S::Toci:
        case S::Index:
        case S::NonStruct:
        case S::Terms:
            return Category::Grouping;
        case S::P:
        case S::Heading:
        case S::L:
        case S::LI:
        case S::Lbl:
        case S::LBody:
        case S::Table:
        case S::Title:
            return Category::Block;
        case S::TR:
        case S::TH:
        case S::TD:
        case S::THead:
        case S::TBody:
        case S::TFoot:
            return Category::Table;
        default:
            return Category::Inline;
    }
}

pdfw::NameValue block() {
    return pdfw::NameValue{"Block"};
}

// Where the resolved children of one output parent go. Everything lands at
// the end of the pool in document order, so the parent is the element open
// there; a grouping parent's loose leaves are gathered in a Span, open while
// they come.
struct Collector {
    std::optional<std::size_t> run;  // the pending Span under a grouping parent
    Category category;
};

// Ends the pending run with the entries before `end`.
void flush(pdfw::StructurePool& pool, Collector& out, std::size_t end) {
    if (!out.run) return;
    // Closed as if the pool ended at `end`: a tag child may already follow.
    pdfw::StructEntry& span = pool.entries[*out.run];
    span.size = uint32_t(end - *out.run - 1);
    span.first_attribute = uint32_t(pool.attributes.size());
    span.attribute_count = 1;
    pool.attributes.push_back({AttrName::Placement, block()});
    out.run.reset();
}

template <class Leaf>
void push_leaf(pdfw::StructurePool& pool, Collector& out, Leaf leaf) {
    if (out.category == Category::Grouping && !out.run)
        out.run = pool.open(StructureKind::Span, 1, std::nullopt);
    pool.leaf(leaf);
}

// Closes the element at `at`, the last one opened at this level, as a child
// of `out`: a run pending before it ends there, and an inline element below a
// grouping one is placed as a block.
void push_element(pdfw::StructurePool& pool, Collector& out, std::size_t at, TagNode& tag) {
    if (out.category == Category::Grouping) {
        flush(pool, out, at);
        if (category_of(tag.kind) == Category::Inline) tag.set(AttrName::Placement, block());
    }
    pool.close(at, std::move(tag.attributes));
}

// A language slot: not applicable, unknown (none) or a language.
struct Lang {
    bool applicable = true;
    std::optional<Locale> locale;
};

using Bounds = std::optional<StructureBBox>;  // none: not tracked

void merge(Bounds& into, const Bounds& from) {
    if (!into || !from) return;
    into->dropped = into->dropped || from->dropped;
    if (into->dropped) {
        *into = StructureBBox{};
        into->dropped = true;
        return;
    }
    if (!from->page) return;
    if (into->page) {
        if (*into->page != *from->page) {
            *into = StructureBBox{};
            into->dropped = true;
            return;
        }
        into->min_x = std::min(into->min_x, from->min_x);
        into->min_y = std::min(into->min_y, from->min_y);
        into->max_x = std::max(into->max_x, from->max_x);
        into->max_y = std::max(into->max_y, from->max_y);
    } else {
        *into = *from;
    }
}

std::optional<pdfw::BBoxValue> bounds_to_bbox(const Bounds& bounds) {
    if (!bounds || bounds->dropped || !bounds->page) return std::nullopt;
    auto pt = [](double raw) { return float(raw / 127.0); };
    return pdfw::BBoxValue{*bounds->page, pdfw::Rect{pt(bounds->min_x), pt(bounds->min_y),
                                                     pt(bounds->max_x), pt(bounds->max_y)}};
}

pdfw::Color rgb(const TextAttrColor& color) {
    return pdfw::Color::rgb(color.r, color.g, color.b);
}

TagNode node_of(StructureTag tag, NodeSpan span) {
    TagNode node;
    node.kind = tag.kind;
    node.heading_level = tag.heading_level;
    node.attributes = std::move(tag.attributes);
    if (tag.title && !tag.title->empty()) node.set(AttrName::Title, *tag.title);
    if (!span.is_detached()) node.location = span.bits;
    return node;
}

// Whether a table's plan may be read: none is being made on another thread.
using PlanReady = bool (*)(const void* resolution, TableIdx table);

// Before the group's tag is made and its children read: a figure's outcome
// and captions are settled at its wrapper, a table's rows and a grid's cells
// are put in. False, placing nothing, at a table whose plan is not ready.
bool place_early(TreeState& state, PlacedEarly& early, GroupId id, PlanReady ready = nullptr,
                 const void* resolution = nullptr) {
    auto first = [](std::vector<char>& placed, std::size_t i) {
        if (placed.size() <= i) placed.resize(i + 1, 0);
        return !placed[i];
    };
    const GroupKind& kind = state.groups.groups.get(id).kind;
    if (const auto* k = kind.as<K::FigureWrapper>()) {
        const FigureIdx figure = k->context;
        if (!first(early.figures, figure.index())) return true;
        place_figure_captions(state, figure);
        early.figures[figure.index()] = 1;
    } else if (const auto* t = kind.as<K::Table>()) {
        const TableIdx table = t->context;
        if (!first(early.tables, table.index())) return true;
        if (ready && !ready(resolution, table)) return false;
        place_table_early(state, table);
        early.tables[table.index()] = 1;
    } else if (const auto* g = kind.as<K::Grid>()) {
        const GridIdx grid = g->context;
        if (!first(early.grids, grid.index())) return true;
        place_grid_early(state, grid);
        early.grids[grid.index()] = 1;
    }
    return true;
}

// What the walk would place, in the order it would: each group is placed
// before its children are read, an artifact's children are not walked, and
// each list is read afresh for each child, up to the size it had. False
// where it stopped at a table whose plan is not ready; taken up again, it
// passes over what it placed and goes on in the same order.
bool place_within(TreeState& state, PlacedEarly& early, GroupId id, PlanReady ready,
                  const void* resolution) {
    if (!place_early(state, early, id, ready, resolution)) return false;
    if (state.groups.groups.get(id).kind.is<K::Artifact>()) return true;
    const std::size_t count = state.groups.groups.get(id).children.size();
    for (std::size_t i = 0; i < count; ++i)
        if (const auto* g =
                std::get_if<GroupChild::Group>(&state.groups.groups.get(id).children[i].value))
            if (!place_within(state, early, g->id, ready, resolution)) return false;
    return true;
}

class Resolver {
  public:
    // Without `annotations`, each annotation's leaf is left to be numbered
    // and listed in `pending`.
    // With `early`, each figure, table and grid is put into the tree as the
    // walk comes to it, and listed there.
    Resolver(TreeState& state, PdfValidator validator,
             const std::vector<std::optional<pdfw::AnnotationId>>* annotations,
             pdfw::StructurePool& pool, std::vector<std::pair<std::size_t, uint32_t>>* pending,
             PlacedEarly* early = nullptr)
        : state_(state),
          validator_(validator),
          annotations_(annotations),
          pool_(pool),
          pending_(pending),
          early_(early) {}

    // A child group's id is read before the group is resolved, so the entry
    // need not outlive the call.
    void child(const GroupChild& child, Lang& lang, Bounds& bounds, Collector& out) {
        if (const auto* mc = std::get_if<GroupChild::MarkedContent>(&child.value)) {
            push_leaf(pool_, out, mc->id);
        } else if (const auto* annot = std::get_if<GroupChild::Annotation>(&child.value)) {
            if (!annotations_) {
                push_leaf(pool_, out, pdfw::AnnotationId{0});
                pending_->emplace_back(pool_.entries.size() - 1, annot->slot);
                return;
            }
            if (annot->slot >= annotations_->size() || !(*annotations_)[annot->slot])
                throw_internal_error("initialized annotation node");
            push_leaf(pool_, out, *(*annotations_)[annot->slot]);
        } else if (const auto* text = std::get_if<GroupChild::Text>(&child.value)) {
            styled_run(state_.groups.text_pieces.get(text->piece), out);
        } else {
            group(std::get<GroupChild::Group>(child.value).id, lang, bounds, out);
        }
    }

    // The children the group has now, in order. The list is read afresh for
    // each child, not held: resolving a child group could add groups and
    // move it.
    void children_of(GroupId id, Lang& lang, Bounds& bounds, Collector& out) {
        const std::size_t count = state_.groups.groups.get(id).children.size();
        for (std::size_t i = 0; i < count; ++i)
            child(state_.groups.groups.get(id).children[i], lang, bounds, out);
    }

    std::vector<Diagnostic>& errors() { return errors_; }
    void set_pending(std::vector<std::pair<std::size_t, uint32_t>>* pending) { pending_ = pending; }
    void stop_placing() { early_ = nullptr; }

  private:
    void styled_run(const GroupChild::TextPiece& text, Collector& out) {
        const ResolvedTextAttrs& a = text.attrs;
        auto plain = [&] {
            // Nothing to wrap the pieces in: they are plain leaves.
            for (pdfw::MarkedContentId id : text.ids) push_leaf(pool_, out, id);
        };
        if (a.baseline_marker != 2 && a.background.tag != 1 && a.decoration_state == 2 &&
            a.strong != 1 && a.emph != 1)
            return plain();
        TagNode span;
        span.kind = StructureKind::Span;
        if (a.baseline_marker == 2) {
            span.set(AttrName::LineHeight, double(a.script_size));
            span.set(AttrName::BaselineShift, double(a.baseline_shift));
        }
        if (a.background.tag == 1) span.set(AttrName::BackgroundColor, rgb(a.background));
        if (a.decoration_state != 2) {
            static constexpr const char* kTypes[] = {"Underline", "Overline", "LineThrough"};
            span.set(AttrName::TextDecorationType, pdfw::NameValue{kTypes[a.decoration_type % 3]});
            if (a.decoration_color.tag == 1)
                span.set(AttrName::TextDecorationColor, rgb(a.decoration_color));
            if (a.decoration_state == 1)
                span.set(AttrName::TextDecorationThickness, double(a.decoration_thickness));
        }
        const bool styled = !span.attributes.empty();
        if (!styled && a.strong != 1 && a.emph != 1) return plain();
        // Em around Strong around the styled Span, the outermost one a child
        // of `out`.
        TagNode wrappers[3];
        std::size_t count = 0;
        if (a.emph == 1) wrappers[count++].kind = StructureKind::Em;
        if (a.strong == 1) wrappers[count++].kind = StructureKind::Strong;
        if (styled) wrappers[count++] = std::move(span);
        std::size_t at[3];
        if (out.category == Category::Grouping) flush(pool_, out, pool_.entries.size());
        for (std::size_t i = 0; i < count; ++i)
            at[i] = pool_.open(wrappers[i].kind, wrappers[i].heading_level, std::nullopt);
        for (pdfw::MarkedContentId id : text.ids) pool_.leaf(id);
        for (std::size_t i = count; i-- > 1;) pool_.close(at[i], std::move(wrappers[i].attributes));
        push_element(pool_, out, at[0], wrappers[0]);
    }

    std::optional<TagNode> tag_of(GroupId id) {
        Group& group = state_.groups.groups.get_mut(id);
        const NodeSpan span = group.span;
        auto made = [&](StructureKind kind) {
            StructureTag tag;
            tag.kind = kind;
            return std::optional<TagNode>(node_of(std::move(tag), span));
        };
        auto of = [&](std::optional<StructureTag> tag) -> std::optional<TagNode> {
            if (!tag) return std::nullopt;
            return node_of(std::move(*tag), span);
        };
        GroupKind::Variant& kind = group.kind.value;
        if (std::holds_alternative<K::Root>(kind)) throw_internal_error("a second root");
        if (std::holds_alternative<K::CellArtifact>(kind))
            throw_internal_error("an unsettled cell reached the resolution");
        if (std::holds_alternative<K::Outline>(kind)) return made(StructureKind::Toc);
        if (std::holds_alternative<K::OutlineEntry>(kind)) return made(StructureKind::Toci);
        if (const auto* k = std::get_if<K::Table>(&kind))
            return of(table_tag(state_.tables.get(k->context)));
        if (const auto* k = std::get_if<K::TableCell>(&kind))
            return of(take_tag(state_.groups, k->tag));
        if (const auto* k = std::get_if<K::Standard>(&kind))
            return of(take_tag(state_.groups, k->tag));
        if (std::holds_alternative<K::Grid>(kind) || std::holds_alternative<K::GridCell>(kind))
            return made(StructureKind::Div);
        if (const auto* k = std::get_if<K::List>(&kind)) {
            std::optional<TagNode> node = made(StructureKind::L);
            const char* numbering = k->numbering == 2   ? "Circle"
                                    : k->numbering == 4 ? "Decimal"
                                                        : "None";
            node->set(AttrName::ListNumbering, pdfw::NameValue{numbering});
            return node;
        }
        if (std::holds_alternative<K::ListItemLabel>(kind) ||
            std::holds_alternative<K::TermsItemLabel>(kind))
            return made(StructureKind::Lbl);
        if (std::holds_alternative<K::ListItemBody>(kind) ||
            std::holds_alternative<K::TermsItemBody>(kind))
            return made(StructureKind::LBody);
        if (std::holds_alternative<K::BibEntry>(kind)) return made(StructureKind::BibEntry);
        if (const auto* k = std::get_if<K::FigureWrapper>(&kind))
            return of(figure_wrapper_structure_tag(state_.figures.get(k->context)));
        if (const auto* k = std::get_if<K::Figure>(&kind))
            return of(figure_structure_tag(state_.figures.get(k->context)));
        if (std::holds_alternative<K::Caption>(kind)) return made(StructureKind::Caption);
        if (const auto* k = std::get_if<K::Image>(&kind)) {
            std::optional<TagNode> node = made(StructureKind::Figure);
            if (std::optional<std::string> alt = image_alt(k->element))
                node->set(AttrName::Alt, *alt);
            node->set(AttrName::Placement, block());
            return node;
        }
        if (const auto* k = std::get_if<K::Formula>(&kind)) {
            std::optional<TagNode> node = made(StructureKind::Formula);
            if (std::optional<std::string> alt = equation_alt(k->element))
                node->set(AttrName::Alt, *alt);
            if (equation_block(k->element)) node->set(AttrName::Placement, block());
            return node;
        }
        if (std::holds_alternative<K::Link>(kind)) return made(StructureKind::Link);
        if (std::holds_alternative<K::CodeBlock>(kind)) {
            std::optional<TagNode> node = made(StructureKind::Code);
            node->set(AttrName::Placement, block());
            return node;
        }
        if (std::holds_alternative<K::CodeBlockLine>(kind) || std::holds_alternative<K::Par>(kind))
            return made(StructureKind::P);
        return std::nullopt;  // artifacts, logical wrappers, text attributes, transparent groups
    }

    void check_heading(const TagNode& tag) {
        if (tag.kind != StructureKind::Heading) return;
        const uint16_t level = tag.heading_level;
        const uint16_t last = last_heading_;
        last_heading_ = level;
        if (validator_ != PdfValidator::PdfUa1 || level < last + 2) return;
        const NodeSpan span = tag.location ? NodeSpan{*tag.location} : NodeSpan::detached();
        const std::string validator(pdf_validator_name(validator_));
        if (last == 0) {
            errors_.push_back(hinted_diagnostic(
                validator + " error: the first heading must be of level 1", {}, span));
        } else {
            errors_.push_back(hinted_diagnostic(validator + " error: skipped from heading level " +
                                                    std::to_string(last) + " to " +
                                                    std::to_string(level),
                                                {"heading levels must be consecutive"}, span));
        }
    }

    void collect_artifact_bounds(GroupId id, Bounds& bounds) {
        for (const GroupChild& child : state_.groups.groups.get(id).children) {
            const auto* g = std::get_if<GroupChild::Group>(&child.value);
            if (!g) continue;
            const std::optional<BBoxIdx> box = group_bbox(state_.groups.groups.get(g->id).kind);
            if (box) {
                Bounds own = state_.bboxes.get(*box);
                collect_artifact_bounds(g->id, own);
                merge(bounds, own);
            } else {
                collect_artifact_bounds(g->id, bounds);
            }
        }
    }

    void group(GroupId id, Lang& parent_lang, Bounds& parent_bounds, Collector& out) {
        if (early_) place_early(state_, *early_, id);
        std::optional<TagNode> tag = tag_of(id);
        const Group& group = state_.groups.groups.get(id);
        if (inside_alt_ && !group.kind.is<K::Link>()) tag.reset();
        if (tag) check_heading(*tag);
        Lang own{false, std::nullopt};
        if (const LangSlot* slot = group_lang(group.kind); tag && slot) own = Lang{true, *slot};
        Bounds own_bounds;
        const std::optional<BBoxIdx> box = group_bbox(group.kind);
        if (box) own_bounds = state_.bboxes.get(*box);

        // The element opens now, before its children; it is dropped again
        // when it ends empty and may be omitted.
        std::optional<std::size_t> at;
        if (tag) at = pool_.open(tag->kind, tag->heading_level, tag->location);
        Collector inner = tag ? Collector{std::nullopt, category_of(tag->kind)}
                              : Collector{out.run, out.category};
        // Without a tag, the children land in the parent's list: its pending
        // run continues.
        if (!tag) out.run.reset();
        const bool outer_alt = inside_alt_;
        if (tag && tag->get(AttrName::Alt)) inside_alt_ = true;
        Lang& lang = own.applicable ? own : parent_lang;
        Bounds& bounds = box ? own_bounds : parent_bounds;
        if (group.kind.is<K::Artifact>()) {
            collect_artifact_bounds(id, bounds);
        } else {
            children_of(id, lang, bounds, inner);
        }
        inside_alt_ = outer_alt;

        std::optional<std::string> lang_attr;
        if (own.applicable && own.locale) {
            if (!parent_lang.locale) {
                if (parent_lang.applicable) parent_lang.locale = own.locale;
            } else if (!(*parent_lang.locale == *own.locale)) {
                lang_attr = locale_tag(*own.locale).str();
            }
        }
        if (box) merge(parent_bounds, own_bounds);
        if (!tag) {
            out.run = std::move(inner.run);
            return;
        }
        flush(pool_, inner, pool_.entries.size());
        if (state_.groups.groups.get(id).omit_when_empty && pool_.entries.size() == *at + 1) {
            pool_.entries.pop_back();
            return;
        }
        if (lang_attr) {
            tag->set(AttrName::Lang, *lang_attr);
        } else {
            tag->remove(AttrName::Lang);
        }
        const StructureKind kind = tag->kind;
        if (box && (kind == StructureKind::Table || kind == StructureKind::Figure ||
                    kind == StructureKind::Formula)) {
            if (std::optional<pdfw::BBoxValue> bbox = bounds_to_bbox(own_bounds)) {
                tag->set(AttrName::BBox, *bbox);
            } else {
                tag->remove(AttrName::BBox);
            }
        }
        push_element(pool_, out, *at, *tag);
        if (validator_ == PdfValidator::PdfUa1)
            check_structure_nesting(errors_, validator_, pool_, *at);
    }

    TreeState& state_;
    PdfValidator validator_;
    const std::vector<std::optional<pdfw::AnnotationId>>* annotations_;
    pdfw::StructurePool& pool_;
    std::vector<std::pair<std::size_t, uint32_t>>* pending_;
    PlacedEarly* early_;
    std::vector<Diagnostic> errors_;
    uint16_t last_heading_ = 0;
    bool inside_alt_ = false;
};

}  // namespace

namespace {

// A fault of ours met in the walk, made in one place for the walk after the
// last page and the one taken up between pages, so that it reads the same.
DiagnosticList bug_of(const InternalError& error) {
    return single_diagnostic_list(internal_bug_diagnostic(error.what()));
}

// The rest is resolved once every page is marked: a traversal left partway
// is a fault of ours.
DiagResult<void> traversal_complete(const TreeState& state) {
    if (replay_complete(state)) return {};
    return std::unexpected(single_diagnostic_list(hinted_diagnostic(
        "tree traversal didn't complete properly", {"please report this as a bug"})));
}

DiagResult<ResolvedTree> resolve(TreeState& state, PdfValidator validator,
                                 const std::vector<std::optional<pdfw::AnnotationId>>* annotations,
                                 std::vector<std::pair<std::size_t, uint32_t>>* pending) {
    if (DiagResult<void> complete = traversal_complete(state); !complete)
        return std::unexpected(std::move(complete.error()));
    // Every page is marked: the groups are all made.
    remember_tree_sizes(state);
    try {
        {
            StageScope stage("resolve tables");
            resolve_tables(state);
        }
        const Group& root = state.groups.groups.get(GroupId{0});
        const auto* root_kind = root.kind.as<K::Root>();
        if (!root_kind) throw_internal_error("the first tag group is not the root");
        Lang lang{true, root_kind->lang};
        ResolvedTree out;
        Resolver resolver(state, validator, annotations, out.tree, pending);
        Collector top{std::nullopt, Category::Grouping};
        Bounds untracked;
        resolver.children_of(GroupId{0}, lang, untracked, top);
        flush(out.tree, top, out.tree.entries.size());
        std::vector<Diagnostic> errors = std::move(state.collected_errors);
        for (Diagnostic& error : resolver.errors()) errors.push_back(std::move(error));
        if (!errors.empty()) {
            DiagnosticList list;
            for (Diagnostic& error : errors) list.push_back(std::move(error));
            return std::unexpected(std::move(list));
        }
        out.lang = lang.locale;
        return out;
    } catch (const InternalError& error) {
        return std::unexpected(bug_of(error));
    }
}

}  // namespace

namespace {

class MutexGrowthLock final : public GrowthLock {
  public:
    void lock() override { mutex_.lock(); }
    void unlock() override { mutex_.unlock(); }

  private:
    std::mutex mutex_;
};

void share_groups(TreeState& state, GrowthLock* lock) {
    state.groups.groups.share(lock);
    state.groups.tags.share(lock);
    state.groups.text_pieces.share(lock);
}

}  // namespace

// The walk over the root's children, taken up between pages: what it
// carries from one child to the next is the document's language, the last
// heading level, the root's pending run of loose content and the errors so
// far, all kept here.
//
// Taken by the marking's thread and resolved on another (`taken`): the
// marking reads and writes `taken`, `stopped` and `early`, the resolving
// thread the rest, each handed over with the children taken.
struct RootResolution {
    ~RootResolution() {
        if (shared) share_groups(*shared, nullptr);
    }

    ResolvedTree out;
    std::vector<std::pair<std::size_t, uint32_t>> annotations;  // pool entry, slot
    PlacedEarly early;
    std::optional<Resolver> resolver;
    Lang lang;
    Collector top{std::nullopt, Category::Grouping};
    Bounds untracked;
    std::size_t next = 0;        // the root's first child not yet resolved
    std::exception_ptr failure;  // what a step threw; the resolution stops there
    // Taking for another thread: the state whose groups move only under
    // `moving` meanwhile, the root's first child not yet taken, and what
    // the taking threw (placing, or beginning the walk).
    TreeState* shared = nullptr;
    MutexGrowthLock moving;
    std::size_t taken = 0;
    std::exception_ptr stopped;
    // The tables closed meanwhile are planned by the resolving thread too,
    // and placed here once planned (by table index; the tables are all made
    // before the marking).
    std::vector<char> handed;                         // planned there
    std::unique_ptr<std::atomic<uint8_t>[]> planned;  // set there once the plan is made
};

namespace {

// Resolves the root's children from `r.next` on; the last one is left
// while it is a text child that later marks may still join.
void resolve_root_children(TreeState& state, RootResolution& r, bool all) {
    for (;;) {
        const GroupChildren& children = state.groups.groups.get(GroupId{0}).children;
        if (r.next >= children.size()) return;
        const GroupChild child = children[r.next];  // resolving may move the list
        if (!all && r.next + 1 == children.size() &&
            std::holds_alternative<GroupChild::Text>(child.value))
            return;
        ++r.next;
        r.resolver->child(child, r.lang, r.untracked, r.top);
    }
}

DiagResult<ResolvedTree> resolve_rest(TreeState& state, RootResolution& r,
                                      std::vector<std::pair<std::size_t, uint32_t>>& annotations) {
    // Whatever was taken is resolved by now: the groups are this thread's.
    if (r.shared) share_groups(*r.shared, nullptr);
    r.shared = nullptr;
    if (DiagResult<void> complete = traversal_complete(state); !complete)
        return std::unexpected(std::move(complete.error()));
    remember_tree_sizes(state);
    try {
        {
            StageScope stage("resolve tables");
            resolve_tables(state, &r.early);
        }
        // The children resolved so far listed their annotations before
        // anything the walk met.
        if (r.resolver) {
            annotations = std::move(r.annotations);
            r.resolver->set_pending(&annotations);
            r.resolver->stop_placing();  // the rest is placed now
        }
        if (r.failure) std::rethrow_exception(r.failure);
        if (r.stopped) std::rethrow_exception(r.stopped);
        resolve_root_children(state, r, true);
        flush(r.out.tree, r.top, r.out.tree.entries.size());
        std::vector<Diagnostic> errors = std::move(state.collected_errors);
        for (Diagnostic& error : r.resolver->errors()) errors.push_back(std::move(error));
        if (!errors.empty()) {
            DiagnosticList list;
            for (Diagnostic& error : errors) list.push_back(std::move(error));
            return std::unexpected(std::move(list));
        }
        r.out.lang = r.lang.locale;
        return std::move(r.out);
    } catch (const InternalError& error) {
        return std::unexpected(bug_of(error));
    }
}

}  // namespace

void resolve_ready_children(TreeState& state, PdfValidator validator) {
    if (state.resolving && state.resolving->failure) return;
    // A logical child still open below a closed logical parent may yet add
    // to that parent's root child. Which one that is is not looked for:
    // all wait, for no longer than the child's page.
    std::erase_if(state.waiting_logical,
                  [&](GroupId id) { return logical_child_closed(state, id); });
    if (!state.waiting_logical.empty()) return;
    const Group& root = state.groups.groups.get(GroupId{0});
    if (root.children.size() <= (state.resolving ? state.resolving->next : 0)) return;
    if (!state.resolving) {
        state.resolving = std::make_shared<RootResolution>();
        RootResolution& r = *state.resolving;
        try {
            const auto* root_kind = root.kind.as<K::Root>();
            if (!root_kind) throw_internal_error("the first tag group is not the root");
            r.lang = Lang{true, root_kind->lang};
            r.resolver.emplace(state, validator, nullptr, r.out.tree, &r.annotations, &r.early);
        } catch (...) {
            r.failure = std::current_exception();
            return;
        }
    }
    RootResolution& r = *state.resolving;
    try {
        StageScope stage("resolve root children");
        // The tables closed meanwhile are planned first, as they would be
        // while the marking waits.
        plan_closed_tables(state);
        resolve_root_children(state, r, false);
    } catch (...) {
        r.failure = std::current_exception();
    }
}

namespace {

bool plan_ready(const void* resolution, TableIdx table) {
    const auto& r = *static_cast<const RootResolution*>(resolution);
    return !r.handed[table.index()] ||
           r.planned[table.index()].load(std::memory_order_acquire) != 0;
}

}  // namespace

TakenChildren take_ready_children(TreeState& state, PdfValidator validator) {
    TakenChildren taken;
    if (state.resolving && state.resolving->stopped) return taken;
    if (state.resolving) {
        // Planned beside the resolution rather than here.
        RootResolution& r = *state.resolving;
        for (TableIdx index : state.closed_tables) {
            // One handed before is the resolving thread's until planned.
            if (r.handed[index.index()]) continue;
            const TableContext& context = state.tables.get(index);
            if (context.plan || context.plan_failure) continue;
            r.handed[index.index()] = 1;
            taken.tables.push_back(index);
        }
        state.closed_tables.clear();
        if (!taken.tables.empty()) taken.resolution = state.resolving;
    }
    // Ready as for resolve_ready_children.
    std::erase_if(state.waiting_logical,
                  [&](GroupId id) { return logical_child_closed(state, id); });
    if (!state.waiting_logical.empty()) return taken;
    if (state.groups.groups.get(GroupId{0}).children.size() <=
        (state.resolving ? state.resolving->taken : 0))
        return taken;
    if (!state.resolving) {
        state.resolving = std::make_shared<RootResolution>();
        RootResolution& r = *state.resolving;
        try {
            const auto* root_kind = state.groups.groups.get(GroupId{0}).kind.as<K::Root>();
            if (!root_kind) throw_internal_error("the first tag group is not the root");
            r.lang = Lang{true, root_kind->lang};
            // Nothing is placed where the children are resolved: the taking
            // placed it.
            r.resolver.emplace(state, validator, nullptr, r.out.tree, &r.annotations, nullptr);
            r.handed.assign(state.tables.size(), 0);
            r.planned = std::make_unique<std::atomic<uint8_t>[]>(state.tables.size());
            // Those closed before the first take are planned here.
            plan_closed_tables(state);
        } catch (...) {
            r.stopped = std::current_exception();
            return taken;
        }
        r.shared = &state;
        share_groups(state, &r.moving);
    }
    RootResolution& r = *state.resolving;
    taken.resolution = state.resolving;
    try {
        StageScope stage("take root children");
        for (;;) {
            const GroupChildren& children = state.groups.groups.get(GroupId{0}).children;
            if (r.taken >= children.size()) break;
            const GroupChild child = children[r.taken];
            if (r.taken + 1 == children.size() &&
                std::holds_alternative<GroupChild::Text>(child.value))
                break;
            // A table planned beside but not yet: taken after a later page.
            if (const auto* g = std::get_if<GroupChild::Group>(&child.value))
                if (!place_within(state, r.early, g->id, plan_ready, &r)) break;
            ++r.taken;
            taken.children.push_back(child);
        }
    } catch (...) {
        // The children before this one are resolved; the walk stops here.
        r.stopped = std::current_exception();
    }
    return taken;
}

void resolve_taken_children(const TakenChildren& taken) {
    if (!taken.resolution) return;
    RootResolution& r = *taken.resolution;
    // Nothing leaves here by an exception: the thread that resolves would
    // stay marked busy, and the marking wait for it. A table whose plan
    // could not even be begun fails the resolution, which the end rethrows.
    try {
        for (TableIdx index : taken.tables) {
            // As plan_closed_tables; only this thread reads the context
            // until the plan is marked made.
            {
                StageScope stage("plan tables beside");
                plan_closed_table(r.shared->tables.get_mut(index));
            }
            r.planned[index.index()].store(1, std::memory_order_release);
        }
    } catch (...) {
        std::lock_guard lock(r.moving);
        if (!r.failure) r.failure = std::current_exception();
        return;
    }
    if (taken.children.empty() || r.failure) return;
    StageScope stage("resolve root children");
    for (const GroupChild& child : taken.children) {
        // The marking may append to the groups meanwhile; it moves them only
        // between two children.
        std::lock_guard lock(r.moving);
        try {
            ++r.next;
            r.resolver->child(child, r.lang, r.untracked, r.top);
        } catch (...) {
            r.failure = std::current_exception();
            return;
        }
    }
}

DiagResult<ResolvedTree> resolve_tree(
    TreeState& state, PdfValidator validator,
    const std::vector<std::optional<pdfw::AnnotationId>>& annotations) {
    // Begun while the pages were marked: finished the same way.
    if (state.resolving)
        return finish_tree_ahead(resolve_tree_ahead(state, validator), annotations);
    return resolve(state, validator, &annotations, nullptr);
}

ResolvedAhead resolve_tree_ahead(TreeState& state, PdfValidator validator) {
    ResolvedAhead ahead{ResolvedTree{}, {}, nullptr};
    try {
        if (std::shared_ptr<RootResolution> begun = std::move(state.resolving)) {
            ahead.result = resolve_rest(state, *begun, ahead.annotations);
        } else {
            ahead.result = resolve(state, validator, nullptr, &ahead.annotations);
        }
    } catch (...) {
        ahead.failure = std::current_exception();
    }
    return ahead;
}

DiagResult<ResolvedTree> finish_tree_ahead(
    ResolvedAhead&& ahead, const std::vector<std::optional<pdfw::AnnotationId>>& annotations) {
    if (ahead.failure) std::rethrow_exception(ahead.failure);
    // The walk stops at its first internal error, so every annotation it
    // listed came before it.
    for (const auto& [entry, slot] : ahead.annotations)
        if (slot >= annotations.size() || !annotations[slot])
            return std::unexpected(
                single_diagnostic_list(internal_bug_diagnostic("initialized annotation node")));
    if (!ahead.result) return std::unexpected(std::move(ahead.result.error()));
    // A resolution kept for later exports is copied before it comes here;
    // one taken apart would list leaves its pool no longer holds.
    for (const auto& [entry, slot] : ahead.annotations) {
        if (entry >= ahead.result->tree.entries.size())
            return std::unexpected(single_diagnostic_list(
                internal_bug_diagnostic("an annotation's leaf outside the structure")));
        ahead.result->tree.entries[entry].leaf = annotations[slot]->value;
    }
    return std::move(*ahead.result);
}

}  // namespace quorel::pdf::tags
