// A native rule, and the synthesis before it, read the element, the styles
// and what the pass context answers: a heading's number comes from the
// counter at its location, an outline entry's page from the previous pass's
// introspector, a context block's output from whatever its function asks.
// The element (with its location) and the styles key the call; the rest is
// asked through tracked handles, so an edit that moves a counter or a page
// shows again exactly the elements that read it, and the next pass or
// compilation takes the others as they were.
#include "native_memo.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <optional>

#include "quorel/diag/route.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/context.hpp"
#include "quorel/foundations/tracked_inputs.hpp"
#include "quorel/model/bibliography.hpp"
#include "quorel/model/cite.hpp"
#include "quorel/model/figure.hpp"
#include "quorel/model/footnote_elements.hpp"
#include "quorel/model/heading.hpp"
#include "quorel/model/outline.hpp"
#include "quorel/model/reference.hpp"
#include "quorel/query/counter.hpp"
#include "quorel/query/memo_body_context.hpp"
#include "quorel/query/query_functions.hpp"
#include "quorel/query/tracked_index.hpp"
#include "quorel/realize/realize.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel::realize {

namespace {

using RuleCache =
    MemoCache<DiagResult<Content>, Tracked<CompileHost>, TrackedIntrospector, Tracked<TraceTarget>,
              Tracked<NestingRoute>, TrackedMut<DiagnosticSink>>;

// Runs of either step's body.
std::atomic<uint64_t> rule_runs{0};

// Looks the step up in `cache` under `identity`, the element and the styles;
// on a miss runs `step(const Content&, PassContext&)` in a context of its own.
template <class Step>
DiagResult<Content> memoized(RuleCache& cache, uint64_t identity, const Content& element,
                             PassContext& engine, const StyleChain& styles, Step&& step) {
    if (!engine.host || !engine.trace || !engine.sink || !engine.route) {
        rule_runs.fetch_add(1, std::memory_order_relaxed);
        return step(element, engine);
    }
    Hasher128 hasher;
    hasher.write_u64(identity);
    // The rules a step calls back into (layout, evaluation) come from here.
    hasher.write_address(engine.routines);
    hash_content(hasher, element);
    hash_style_chain(hasher, styles);
    auto body = [&](const Tracked<CompileHost>& host, const TrackedIntrospector& introspector,
                    const Tracked<TraceTarget>& trace, const Tracked<NestingRoute>& route,
                    const TrackedMut<DiagnosticSink>& sink) -> DiagResult<Content> {
        rule_runs.fetch_add(1, std::memory_order_relaxed);
        MemoBodyContext context(engine, host, introspector, trace, route);
        DiagResult<Content> result = step(element, context.engine);
        context.hand_on(sink);
        return result;
    };
    return cache.call(hasher.finish128(), body, host_handle(*engine.host),
                      engine_introspector(engine), trace_handle(*engine.trace),
                      NestingRoute::track(*engine.route), TrackedMut<DiagnosticSink>(*engine.sink));
}

}  // namespace

// Link by link, innermost first: the entry count, each entry's cached hash,
// then whether another link follows (as layout keys chains).
void hash_style_chain(Hasher128& hasher, const StyleChain& styles) {
    for (const StyleChain* link = &styles; link; link = link->tail) {
        hasher.write_length_prefix(link->len);
        for (std::size_t i = 0; i < link->len; ++i) hasher.write_hash(link->entries[i].hash());
        hasher.write_u64(link->tail != nullptr ? 1 : 0);
    }
}

bool shows_from_the_pass(const ElementRecord& record) {
    static const std::array<const ElementRecord*, 12> kinds{
        &HeadingElem::record(),  &OutlineElem::record(),       &OutlineEntryElem::record(),
        &FigureElem::record(),   &FigureCaptionElem::record(), &RefElem::record(),
        &FootnoteElem::record(), &FootnoteEntryElem::record(), &BibliographyElem::record(),
        &CiteGroup::record(),    &ContextElem::record(),       &CounterDisplayElem::record()};
    return std::find(kinds.begin(), kinds.end(), &record) != kinds.end();
}

uint64_t native_rule_runs() {
    return rule_runs.load(std::memory_order_relaxed);
}

DiagResult<Content> apply_native_rule_memoized(const NativeRule& rule, const Content& element,
                                               PassContext& engine, const StyleChain& styles) {
    static NoDestructor<RuleCache> cache;
    return memoized(*cache, std::bit_cast<uintptr_t>(rule.rule), element, engine, styles,
                    [&](const Content& shown, PassContext& context) {
                        return apply_native_rule(rule, shown, context, styles);
                    });
}

DiagResult<void> synthesize_memoized(const SynthesizeCapability& synthesis, Content& element,
                                     PassContext& engine, const StyleChain& styles) {
    static NoDestructor<RuleCache> cache;
    element = QTRY(memoized(*cache, std::bit_cast<uintptr_t>(synthesis.synthesize), element, engine,
                            styles,
                            [&](const Content& given, PassContext& context) -> DiagResult<Content> {
                                Content synthesized = given;
                                QTRY(synthesis.synthesize(synthesized, context, styles));
                                return synthesized;
                            }));
    return {};
}

}  // namespace quorel::realize
