#include "quorel/layout/pages/pages.hpp"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>

#include <atomic>
#include <optional>

#include "quorel/diag/sink.hpp"
#include "quorel/foundations/tracked_inputs.hpp"
#include "quorel/layout/pages/finalize.hpp"
#include "quorel/model/document_metadata.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/realize/realize.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/thread_checker.hpp"
#include "quorel/utils/timing.hpp"
#include "tag_summary.hpp"

namespace quorel::layout {

namespace {

// Runs lay out as deeply nested content as the compile thread does, so the
// pool's workers get the same large reserved stack.
void reserve_worker_stacks() {
    static const tbb::global_control control(tbb::global_control::thread_stack_size,
                                             std::size_t{256} << 20);
    (void)control;
}

std::atomic<bool> runs_reversed{false};

}  // namespace

void set_page_runs_reversed(bool reversed) { runs_reversed.store(reversed); }

namespace {

// Every run of the items on the pool, each followed on its thread by
// `finish(run index, result)`; the results in item order, the runs'
// diagnostics merged into the caller's sink in that order.
template <class Finish>
std::vector<DiagResult<std::vector<LaidOutPage>>> lay_out_runs(PassContext& engine,
                                                               std::span<const PageItem> items,
                                                               Finish&& finish) {
    std::vector<const PageRunItem*> work;
    for (const PageItem& item : items)
        if (const auto* run = std::get_if<PageRunItem>(&item)) work.push_back(run);

    struct Slot {
        std::optional<DiagResult<std::vector<LaidOutPage>>> result;
        DiagnosticSink sink;
    };
    std::vector<Slot> slots(work.size());
    // A task may run on a pool worker: it takes over all written before the
    // loop and hands its slot back when done. The start is announced on a
    // fixed address, since a worker can read nothing of ours before it.
    static const char start_edge = 0;
    // The runs record what they ask of the trace target into this thread's
    // handle on it, from whichever thread they run on.
    const Tracked<TraceTarget>* trace = engine.trace ? tracking_handle(engine.trace) : nullptr;
    auto lay_out = [&](std::size_t i) {
        taken_over(&start_edge);
        std::optional<TraceFrame> frame;
        if (trace) frame.emplace(engine.trace, trace);
        PassContext context = engine;
        context.sink = &slots[i].sink;
        const PageRunItem& run = *work[i];
        {
            TimingScope timing("page run");
            slots[i].result.emplace(page_run(context, run.pairs, run.locator, run.styles));
        }
        finish(i, *slots[i].result);
        handed_over(&slots[i]);
    };
    if (runs_reversed.load()) {
        for (std::size_t i = work.size(); i-- > 0;) lay_out(i);
    } else if (work.size() == 1) {
        lay_out(0);
    } else if (!work.empty()) {
        reserve_worker_stacks();
        handed_over(&start_edge);
        tbb::parallel_for(std::size_t{0}, work.size(), lay_out);
    }

    std::vector<DiagResult<std::vector<LaidOutPage>>> results;
    results.reserve(slots.size());
    for (Slot& slot : slots) {
        taken_over(&slot);
        if (engine.sink) engine.sink->extend(std::move(slot.sink));
        results.push_back(std::move(*slot.result));
    }
    return results;
}

}  // namespace

std::vector<DiagResult<std::vector<LaidOutPage>>> layout_runs_parallel(
    PassContext& engine, std::span<const PageItem> items) {
    return lay_out_runs(engine, items, [](std::size_t, DiagResult<std::vector<LaidOutPage>>&) {});
}

namespace {

// The pages, and for each whether its frame is known to hold no tag. What
// follows from the pages before is decided page by page in document order.
// A page's frame needs nothing of the others: where its side cannot change
// and no tags from between pages can come first, it is composed on its run's
// thread as soon as the run is done; the others are composed on the pool
// once placed.
DiagResult<std::vector<DocumentPage>> lay_out_pages(PassContext& engine,
                                                    std::span<ContentWithChain> pairs,
                                                    const Locator& locator, StyleChain styles,
                                                    std::vector<bool>& tag_free) {
    std::vector<PageItem> items = collect_page_items(pairs, locator, styles);

    // Whether tags from between pages may open a run's first page.
    std::vector<bool> tags_before;
    bool tags_since_run = false;
    for (const PageItem& item : items) {
        if (std::holds_alternative<PageRunItem>(item)) {
            tags_before.push_back(tags_since_run);
            tags_since_run = false;
        } else if (std::holds_alternative<PageTagsItem>(item)) {
            tags_since_run = true;
        }
    }
    std::vector<std::vector<std::optional<DocumentPage>>> early(tags_before.size());
    auto compose_early = [&](std::size_t i, DiagResult<std::vector<LaidOutPage>>& run) {
        if (!run) return;
        early[i].resize(run->size());
        for (std::size_t k = 0; k < run->size(); ++k) {
            LaidOutPage& page = (*run)[k];
            if (page.two_sided || (k == 0 && tags_before[i])) continue;
            // Placement reads the tags after the layers went into the frame.
            page.tags = known_page_tags(page);
            PagePlacement placement;
            placement.x = page.margin.left;
            early[i][k] = compose_placed_page(page, {}, placement);
        }
    };
    std::vector<DiagResult<std::vector<LaidOutPage>>> runs =
        lay_out_runs(engine, items, compose_early);

    struct Placed {
        LaidOutPage page;
        std::vector<Tag> pending;
        PagePlacement placement;
        std::optional<DocumentPage> composed;
    };
    std::vector<Placed> placed;
    std::vector<Tag> pending;
    PageNumberTracker tracker;
    auto place = [&](LaidOutPage page, std::optional<DocumentPage> composed) -> DiagResult<void> {
        if (composed && !pending.empty())
            throw_internal_error("a page composed early opens with tags from between pages");
        const PagePlacement placement = QTRY(
            place_page(engine, tracker, pending, page, composed ? &composed->frame : nullptr));
        if (composed) composed->number = placement.number;
        tag_free.push_back(pending.empty() && !placement.holds_tags);
        placed.push_back(Placed{std::move(page), std::move(pending), placement, std::move(composed)});
        pending.clear();
        return {};
    };
    std::size_t next_run = 0;
    for (const PageItem& item : items) {
        if (std::holds_alternative<PageRunItem>(item)) {
            const std::size_t i = next_run++;
            DiagResult<std::vector<LaidOutPage>>& run = runs[i];
            if (!run) return std::unexpected(std::move(run).error());
            for (std::size_t k = 0; k < run->size(); ++k)
                QTRY(place(std::move((*run)[k]), std::move(early[i][k])));
        } else if (const auto* parity = std::get_if<PageParityItem>(&item)) {
            bool even = placed.size() % 2 == 0;
            if (even == (parity->parity == Parity::Even)) {
                LaidOutPage blank = QTRY(blank_page(engine, parity->locator, parity->styles));
                QTRY(place(std::move(blank), std::nullopt));
            }
        } else {
            for (const ContentWithChain& pair : std::get<PageTagsItem>(item).pairs)
                if (const Tag* tag = content_tag(*pair.content)) pending.push_back(*tag);
        }
    }

    std::vector<DocumentPage> pages(placed.size());
    std::vector<std::size_t> later;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (placed[i].composed) {
            pages[i] = std::move(*placed[i].composed);
        } else {
            later.push_back(i);
        }
    }
    static const char start_edge = 0;
    auto compose = [&](std::size_t n) {
        taken_over(&start_edge);
        Placed& one = placed[later[n]];
        pages[later[n]] = compose_placed_page(one.page, std::move(one.pending), one.placement);
        handed_over(&pages[later[n]]);
    };
    if (later.size() < 2 || runs_reversed.load()) {
        for (std::size_t n = 0; n < later.size(); ++n) compose(n);
    } else {
        handed_over(&start_edge);
        tbb::parallel_for(std::size_t{0}, later.size(), compose);
    }
    for (std::size_t i : later) taken_over(&pages[i]);

    // Markers after the last page's content, such as the ends of elements
    // closed at the very end, go to that page's bottom left corner.
    if (!pending.empty()) {
        if (pages.empty()) throw_internal_error("a document laid out into no page");
        Frame& last = pages.back().frame;
        Point corner{AbsoluteLength(), last.height()};
        std::vector<FrameItem>& frame_items = last.items_mut();
        frame_items.reserve(frame_items.size() + pending.size());
        for (Tag& tag : pending) frame_items.emplace_back(corner, FrameEntry(std::move(tag)));
        tag_free.back() = false;
    }
    return pages;
}

// A page known to hold no tag gives the index nothing but its numbering and
// supplement, so its frame is not walked.
Introspector introspect_pages_known(std::span<const DocumentPage> pages,
                                    const std::vector<bool>* tag_free) {
    static const Frame tagless = Frame::hard({});
    std::vector<IntrospectedPage> introspected;
    introspected.reserve(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const DocumentPage& page = pages[i];
        const bool skip = tag_free && (*tag_free)[i];
        introspected.push_back(
            IntrospectedPage{skip ? &tagless : &page.frame, page.numbering, page.supplement});
    }
    return introspect_pages(introspected);
}

}  // namespace

DiagResult<std::vector<DocumentPage>> layout_pages(PassContext& engine,
                                                   std::span<ContentWithChain> pairs,
                                                   const Locator& locator, StyleChain styles) {
    std::vector<bool> tag_free;
    return lay_out_pages(engine, pairs, locator, styles, tag_free);
}

Introspector introspect_document_pages(std::span<const DocumentPage> pages) {
    return introspect_pages_known(pages, nullptr);
}

DiagResult<LaidOutDocument> layout_document_body(PassContext& engine, const Content& content,
                                                 StyleChain styles) {
    // Every style the document starts with may apply at page level.
    Styles outer = style_chain_flatten(styles);
    styles_mark_all(outer);
    const StyleChain chain{outer.entries.data(), outer.entries.size(), nullptr};

    DocumentMetadata metadata;
    realize::RealizationArenas arenas;
    const Locator locator;
    auto realize_fn = engine.routines && engine.routines->realize ? engine.routines->realize
                                                                  : &realize::realize;
    std::vector<ContentWithChain> pairs = QTRY(
        realize_fn(realize::PagedRoot{&metadata}, engine, locator, arenas, content, chain));
    std::vector<bool> tag_free;
    std::vector<DocumentPage> pages = QTRY(lay_out_pages(engine, pairs, locator, chain, tag_free));
    Introspector introspector = introspect_pages_known(pages, &tag_free);
    return LaidOutDocument{std::move(pages), std::move(metadata), std::move(introspector)};
}

}  // namespace quorel::layout
