#include "quorel/layout/pages/page_run.hpp"

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <exception>

#include "../flow/fields.hpp"
#include "../memo_support.hpp"
#include "../pool_tasks.hpp"
#include "page_fields.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/tracked_inputs.hpp"
#include "quorel/layout/flow/flow.hpp"
#include "quorel/layout/flow/fragment.hpp"
#include "quorel/layout/memo.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/pdf/artifact.hpp"
#include "quorel/query/counter.hpp"
#include "quorel/query/locator_split.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/thread_checker.hpp"
#include "tag_summary.hpp"

namespace quorel::layout {

namespace {

// 2.5/21 of the smaller side, or 25mm when neither side is bounded.
AbsoluteLength default_margin_of(AbsoluteLength width, AbsoluteLength height) {
    AbsoluteLength smaller = length_min(width, height);
    if (!smaller.is_finite()) return AbsoluteLength::raw(9000);
    return AbsoluteLength::raw(smaller.to_raw() * (2.5 / 21.0));
}

AbsoluteLength page_extent(const Smart<Length>& length, const StyleChain& styles) {
    if (length.is_auto()) return AbsoluteLength::inf();
    return fields::resolve_length(*length.custom, styles);
}

bool counts_twice(const NumberingSpec& numbering) {
    if (const auto* pattern = std::get_if<NumberingPattern>(&numbering.form))
        return pattern->pieces.size() >= 2;
    return true;
}

// The page number as the header or footer shows it by default.
Content numbering_marginal(const NumberingSpec& numbering, const PageNumberAlignment& align) {
    CounterDisplayElem display;
    display.counter = Counter(CounterKey::page());
    display.numbering = CounterNumbering{numbering};
    display.both = counts_twice(numbering);
    Content content = make_content(std::move(display));
    if (align.x)
        content =
            content_with_styles(std::move(content), fields::align_styles(Alignment::h(*align.x)));
    return content;
}

std::optional<Content> explicit_marginal(const Smart<std::optional<Content>>& setting) {
    if (setting.is_auto()) return std::nullopt;
    return *setting.custom;
}

Hash128 span_key(NodeSpan span) {
    Hasher128 hasher;
    hasher.write_u64(span.bits);
    return hasher.finish128();
}

struct PageGeometry {
    Dimensions size;
    Sides<AbsoluteLength> margins;
    bool two_sided = false;
};

// The page's size and margins under a run's page-wide styles.
PageGeometry page_geometry(const StyleChain& styles) {
    AbsoluteLength width = page_extent(page_fields::width(styles), styles);
    AbsoluteLength height = page_extent(page_fields::height(styles), styles);
    const AbsoluteLength default_margin = default_margin_of(width, height);
    if (page_fields::flipped(styles)) std::swap(width, height);
    const Dimensions size{width, height};

    Margin margin = page_fields::margin(styles);
    auto side = [&](const std::optional<Smart<Relative>>& setting) {
        if (setting && !setting->is_auto())
            return fields::resolve_relative(*setting->custom, styles);
        return ResolvedRelative{Ratio(), default_margin};
    };
    const Sides<AbsoluteLength> margins =
        sides_rel_resolve(SidesResolved{side(margin.sides.left), side(margin.sides.top),
                                        side(margin.sides.right), side(margin.sides.bottom)},
                          size);
    return PageGeometry{size, margins, margin.two_sided.value_or(false)};
}

// The regions of the page's body: the page less its margins.
LayoutRegions body_regions(const PageGeometry& geometry) {
    const Dimensions area{geometry.size.width - (geometry.margins.left + geometry.margins.right),
                          geometry.size.height - (geometry.margins.top + geometry.margins.bottom)};
    LayoutRegions regions;
    regions.size = area;
    regions.full = area.height;
    regions.last = area.height;
    regions.expand = {area.width.is_finite(), area.height.is_finite()};
    return regions;
}

}  // namespace

namespace {

// One marginal of a page: its content (none for no marginal) under the
// locator derived for it, and once laid out (or found) what that gave.
struct Marginal {
    const std::optional<Content>* content = nullptr;
    Locator locator;
    Dimensions size;
    Alignment alignment = Alignment::v(VAlignment::Top);
    // Made where the marginal was looked for beforehand, for its call.
    std::optional<Content> aligned;
    Hash128 key;
    // Whether `result` or `failure` is set, what it reported kept in `sink`.
    bool ready = false;
    std::optional<DiagResult<std::optional<Frame>>> result;
    DiagnosticSink sink;
    std::exception_ptr failure;
};

LayoutRegions marginal_regions(const Marginal& marginal) {
    return regions_from_region(LayoutRegion{marginal.size, {true, true}});
}

DiagResult<std::optional<Frame>> marginal_frame(DiagResult<Fragment> fragment) {
    if (!fragment) return std::unexpected(std::move(fragment).error());
    return std::optional<Frame>(fragment_into_frame(std::move(*fragment)));
}

DiagResult<std::optional<Frame>> layout_marginal_at(PassContext& engine, StyleChain styles,
                                                    Marginal& marginal) {
    if (!marginal.aligned)
        return marginal_frame(layout_fragment_at_place_memoized(
            engine,
            content_with_styles(**marginal.content, fields::align_styles(marginal.alignment)),
            marginal.locator, styles, marginal_regions(marginal)));
    return marginal_frame(
        layout_fragment_at_place_memoized(engine, *marginal.aligned, marginal.locator, styles,
                                          marginal_regions(marginal), marginal.key));
}

// The aligned content and the key of a run's marginals. The pages of a run
// share their header, footer, background and foreground (one content each
// for the run) and mostly their sizes, and the key follows from the content,
// its alignment, its area and the run's styles alone: it is made once for
// each of them, not once a page. Only the locator is the page's own.
class MarginalKeys {
  public:
    void prepare(Marginal& marginal, StyleChain styles) {
        for (const Made& made : made_) {
            if (made.content == marginal.content && made.size == marginal.size &&
                made.alignment == marginal.alignment) {
                marginal.aligned = made.aligned;
                marginal.key = made.key;
                return;
            }
        }
        marginal.aligned =
            content_with_styles(**marginal.content, fields::align_styles(marginal.alignment));
        marginal.key =
            fragment_at_place_memo_key(*marginal.aligned, styles, marginal_regions(marginal));
        // A run's marginals come in few kinds; past a handful the search
        // would cost more than it saves.
        if (made_.size() < kMost)
            made_.push_back(Made{marginal.content, marginal.size, marginal.alignment,
                                 *marginal.aligned, marginal.key});
    }

  private:
    static constexpr std::size_t kMost = 8;
    struct Made {
        const std::optional<Content>* content;
        Dimensions size;
        Alignment alignment;
        Content aligned;
        Hash128 key;
    };
    std::vector<Made> made_;
};

// The run's marginals the cache holds are taken here, in page order, as the
// page runs it holds are (see RunPool): a header found costs less than
// waking a thread for it. Looking for them stops at the second not found
// (a first layout, or an edit that changes what every page shows: the
// marginals after it are most likely laid out anew too), and a process that
// compiles once, whose kept marginals are often stale, looks for none.
//
// Those left are laid out side by side on the pool. A marginal needs nothing
// of the others: its locator was derived in page order beforehand, and what
// it reports goes to a sink of its own, handed on in page order as the pages
// are put together. Fewer than two left, or no room on the pool, and they are
// laid out one by one as the pages are put together.
void lay_out_marginals_ahead(PassContext& engine, StyleChain styles,
                             std::vector<Marginal>& marginals) {
    std::vector<Marginal*> todo;
    const bool once = memo_single_compilation();
    std::size_t missed = once ? 2 : 0;
    MarginalKeys keys;
    for (Marginal& marginal : marginals) {
        if (!marginal.content || !*marginal.content) continue;
        if (!once && !marginal.aligned) keys.prepare(marginal, styles);
        if (missed < 2) {
            PassContext context = engine;
            context.sink = &marginal.sink;
            try {
                if (std::optional<DiagResult<Fragment>> hit =
                        fragment_at_place_memo_lookup(context, marginal.key, marginal.locator)) {
                    marginal.result.emplace(marginal_frame(std::move(*hit)));
                    marginal.ready = true;
                    continue;
                }
            } catch (...) {
                marginal.failure = std::current_exception();
                marginal.ready = true;
                continue;
            }
            ++missed;
        }
        todo.push_back(&marginal);
    }
    if (todo.size() < 2 || !pages_pool_wanted()) return;
    reserve_pool_worker_stacks();
    const Tracked<TraceTarget>* trace = engine.trace ? tracking_handle(engine.trace) : nullptr;
    static const char start_edge = 0;
    auto lay_out = [&](std::size_t n) {
        taken_over(&start_edge);
        // What the marginal asks of the trace target is the run's, from
        // whichever thread lays it out.
        std::optional<TraceFrame> frame;
        if (trace) frame.emplace(engine.trace, trace);
        Marginal& marginal = *todo[n];
        PassContext context = engine;
        context.sink = &marginal.sink;
        try {
            marginal.result.emplace(layout_marginal_at(context, styles, marginal));
        } catch (...) {
            marginal.failure = std::current_exception();
        }
        handed_over(&marginal);
    };
    handed_over(&start_edge);
    // A thread waiting for the marginals takes up no other work, such as
    // another run's, on top of this one's stack.
    tbb::this_task_arena::isolate([&] { tbb::parallel_for(std::size_t{0}, todo.size(), lay_out); });
    for (Marginal* marginal : todo) {
        taken_over(marginal);
        marginal->ready = true;
    }
}

// A marginal as the page it belongs to takes it, in page order: found or
// laid out beforehand (what it reported handed on now), or laid out here.
DiagResult<std::optional<Frame>> take_marginal(PassContext& engine, StyleChain styles,
                                               Marginal& marginal) {
    if (!marginal.content || !*marginal.content) return std::optional<Frame>();
    if (!marginal.ready) return layout_marginal_at(engine, styles, marginal);
    if (engine.sink) engine.sink->extend(std::move(marginal.sink));
    if (marginal.failure) std::rethrow_exception(marginal.failure);
    return std::move(*marginal.result);
}

// A run's marginals in page order, each under the locator derived for it
// from the run's, found or laid out.
using MarginalFrames = std::vector<std::optional<Frame>>;

DiagResult<MarginalFrames> marginals_in_order(PassContext& engine, const Locator& locator,
                                              StyleChain styles, std::vector<Marginal>& marginals) {
    LocatorSplit locators(locator);
    for (Marginal& marginal : marginals)
        if (marginal.content && *marginal.content)
            marginal.locator = locator_derive_next(locators, span_key((*marginal.content)->span()));
    lay_out_marginals_ahead(engine, styles, marginals);
    MarginalFrames frames;
    frames.reserve(marginals.size());
    for (Marginal& marginal : marginals)
        frames.push_back(QTRY(take_marginal(engine, styles, marginal)));
    return frames;
}

memo::Cache<DiagResult<MarginalFrames>>& marginals_cache() {
    static NoDestructor<memo::Cache<DiagResult<MarginalFrames>>> cache;
    return *cache;
}

// What the marginals are laid out from besides the run's locator and the
// tracked inputs: for each place in page order whether it has a marginal,
// and that marginal's key (its aligned content, area and the run's styles)
// and the span its locator is derived by.
Hash128 marginals_key(std::span<const Marginal> marginals) {
    Hasher128 key;
    key.write_length_prefix(marginals.size());
    for (const Marginal& marginal : marginals) {
        const bool present = marginal.content && *marginal.content;
        key.write_bool(present);
        if (!present) continue;
        key.write_hash(marginal.key);
        key.write_u64((*marginal.content)->span().bits);
    }
    return key.finish128();
}

// The run's marginals. An editor's edit mostly lays a run out anew whose
// marginals show what they showed: their pages keep their numbers and
// headings. Each marginal is then found in the cache on its own, every
// lookup asking its own questions of the route and the host again, which
// all the marginals of a run ask alike. So the marginals are also kept
// together, under the run's place: where every marginal's questions hold
// as they did, the run takes them all at once, asking each question once,
// what they reported replayed in page order. Otherwise they are found or
// laid out one by one as before, and kept together again. Their locators
// are derived from the run's as before, so that they resolve as they do
// when laid out one by one: the place in the key stands for where they
// resolve, and the run asks its own place, as the marginals would. A
// process that compiles once keeps none together.
DiagResult<MarginalFrames> lay_out_marginals(PassContext& engine, const Locator& locator,
                                             StyleChain styles, std::vector<Marginal>& marginals) {
    if (std::none_of(marginals.begin(), marginals.end(), [](const Marginal& marginal) {
            return marginal.content && *marginal.content;
        }))
        return MarginalFrames(marginals.size());
    const std::optional<Hash128> place = memo_single_compilation() || !memo::can_track(engine)
                                             ? std::nullopt
                                             : locator_place(locator);
    if (!place) return marginals_in_order(engine, locator, styles, marginals);
    MarginalKeys keys;
    for (Marginal& marginal : marginals)
        if (marginal.content && *marginal.content) keys.prepare(marginal, styles);
    if (locator.outer) (void)locator.outer->resolve();
    return memo::run(marginals_cache(), LayoutRoutine::marginals,
                     memo::placed_key(marginals_key(marginals), *place), engine, locator,
                     [&](PassContext& inner, const Locator&) {
                         return marginals_in_order(inner, locator, styles, marginals);
                     });
}

}  // namespace

DiagResult<std::optional<Frame>> layout_marginal(PassContext& engine, LocatorSplit& locators,
                                                 StyleChain styles,
                                                 const std::optional<Content>& content,
                                                 Dimensions size, Alignment alignment) {
    if (!content) return std::optional<Frame>();
    Marginal marginal;
    marginal.content = &content;
    marginal.locator = locator_derive_next(locators, span_key(content->span()));
    marginal.size = size;
    marginal.alignment = alignment;
    return layout_marginal_at(engine, styles, marginal);
}

DiagResult<std::vector<LaidOutPage>> page_run_body(PassContext& engine,
                                                   std::span<const ContentWithChain> pairs,
                                                   const Locator& locator, StyleChain initial) {
    // The page-wide styles: what all the run's pairs share and may apply at
    // page level, as one link.
    const Styles root = styles_root(pairs, initial);
    const StyleChain styles{root.entries.data(), root.entries.size(), nullptr};

    const PageGeometry geometry = page_geometry(styles);
    const Sides<AbsoluteLength>& margins = geometry.margins;
    const bool two_sided = geometry.two_sided;

    const PageFill fill = page_fields::fill(styles);
    std::optional<Content> background = page_fields::background(styles);
    std::optional<Content> foreground = page_fields::foreground(styles);

    ResolvedRelative ascent = fields::resolve_relative(page_fields::header_ascent(styles), styles);
    ResolvedRelative descent =
        fields::resolve_relative(page_fields::footer_descent(styles), styles);
    const AbsoluteLength header_height = margins.top - resolve_relative(ascent, margins.top);
    const AbsoluteLength footer_height = margins.bottom - resolve_relative(descent, margins.bottom);

    const std::optional<NumberingSpec> numbering = page_fields::numbering(styles);
    Content supplement;
    if (Smart<std::optional<Content>> setting = page_fields::supplement(styles);
        setting.is_auto()) {
        supplement = text_content_from_string(SharedString(localized_page_word(styles)));
    } else {
        supplement = setting.custom->value_or(empty_content());
    }

    const PageNumberAlignment number_align = page_fields::number_align(styles);
    PageBinding binding;
    if (Smart<PageBinding> setting = page_fields::binding(styles); !setting.is_auto()) {
        binding = *setting.custom;
    } else {
        binding = fields::text_direction(styles) == Direction::LTR ? PageBinding::Left
                                                                   : PageBinding::Right;
    }

    std::optional<Content> marginal;
    if (numbering) marginal = numbering_marginal(*numbering, number_align);
    std::optional<Content> header = explicit_marginal(page_fields::header(styles));
    std::optional<Content> footer = explicit_marginal(page_fields::footer(styles));
    if (number_align.y == OuterVAlignment::Top) {
        if (page_fields::header(styles).is_auto()) header = marginal;
    } else if (page_fields::footer(styles).is_auto()) {
        footer = marginal;
    }

    const LayoutRegions regions = body_regions(geometry);
    const uint64_t columns = page_fields::columns(styles);
    const ResolvedRelative gutter = fields::columns_gutter_in(styles);
    Fragment fragment =
        QTRY(layout_flow(engine, pairs, locator, styles, regions, columns, gutter, FlowMode::Root));

    if (header) header = content_artifact(std::move(*header), ArtifactKind::Header);
    if (footer) footer = content_artifact(std::move(*footer), ArtifactKind::Footer);
    if (background) background = content_artifact(std::move(*background), ArtifactKind::Page);

    std::vector<Frame> frames = std::move(fragment).into_frames();
    const Alignment whole = Alignment::both(HAlignment::Center, VAlignment::Horizon);
    // Each page's header, footer, background and foreground, in this order,
    // page after page: the order their locators are derived in.
    constexpr std::size_t kMarginals = 4;
    std::vector<Marginal> marginals(frames.size() * kMarginals);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const Frame& frame = frames[k];
        const Dimensions page_size{frame.width() + margins.left + margins.right,
                                   frame.height() + margins.top + margins.bottom};
        auto add = [&](std::size_t n, const std::optional<Content>& content, Dimensions area,
                       Alignment alignment) {
            Marginal& marginal = marginals[k * kMarginals + n];
            marginal.content = &content;
            marginal.size = area;
            marginal.alignment = alignment;
        };
        add(0, header, {frame.width(), header_height}, Alignment::v(VAlignment::Bottom));
        add(1, footer, {frame.width(), footer_height}, Alignment::v(VAlignment::Top));
        add(2, background, page_size, whole);
        add(3, foreground, page_size, whole);
    }
    MarginalFrames laid = QTRY(lay_out_marginals(engine, locator, styles, marginals));

    std::vector<LaidOutPage> pages;
    pages.reserve(frames.size());
    for (std::size_t k = 0; k < frames.size(); ++k) {
        std::optional<Frame>* own = &laid[k * kMarginals];
        LaidOutPage page;
        page.header = std::move(own[0]);
        page.footer = std::move(own[1]);
        page.background = std::move(own[2]);
        page.foreground = std::move(own[3]);
        page.inner = std::move(frames[k]);
        page.fill = fill;
        page.numbering = numbering;
        page.supplement = supplement;
        page.margin = margins;
        page.binding = binding;
        page.two_sided = two_sided;
        page.tags = laid_out_page_tags(page);
        pages.push_back(std::move(page));
    }
    if (pages.empty()) throw_internal_error("a page run laid out no page");
    return pages;
}

RootFlowPlan root_flow_plan(std::span<const ContentWithChain> pairs, const Locator& locator,
                            StyleChain initial) {
    Styles root = styles_root(pairs, initial);
    const StyleChain styles{root.entries.data(), root.entries.size(), nullptr};
    const LayoutRegions regions = body_regions(page_geometry(styles));
    const FlowConfig config = flow_config(styles, regions, page_fields::columns(styles),
                                          fields::columns_gutter_in(styles), FlowMode::Root);
    LocatorSplit split(locator);
    return RootFlowPlan{flow_children_locator(split),
                        Dimensions{config.columns.width, regions.full}, regions.expand.x,
                        std::move(root), footnote_entry_regions(config, regions)};
}

DiagResult<LaidOutPage> blank_page(PassContext& engine, const Locator& locator, StyleChain styles) {
    std::vector<LaidOutPage> pages = QTRY(page_run(engine, {}, locator, styles));
    return std::move(pages.front());
}

}  // namespace quorel::layout
