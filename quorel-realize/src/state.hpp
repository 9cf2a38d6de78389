#pragma once
// The working record of one realization and the steps that recurse through
// it. Never visible outside realization.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <vector>

#include "quorel/foundations/element.hpp"
#include "quorel/foundations/native_rules.hpp"
#include "quorel/foundations/target.hpp"
#include "quorel/query/locator_split.hpp"
#include "quorel/query/query_functions.hpp"
#include "quorel/query/tracked_index.hpp"
#include "quorel/realize/realize.hpp"

namespace quorel::realize {

struct RealizeState;
struct SegmentRecording;  // segment_memo.hpp

// A static grouping rule; testing an element is a comparison of kinds.
struct GroupRule {
    // Opens a group of this rule (and may join an open one).
    bool (*starts)(const Content& content, const RealizeState& state);
    // May join an open group but opens none.
    bool (*continues)(const Content& content);
    // A setting for this element kind ends an open group.
    bool (*interrupted_by)(const ElementRecord* element);
    // Builds and realizes the grouped element from the pairs from `start` on.
    DiagResult<void> (*finish)(RealizeState& state, std::size_t start);
    // A rule of higher priority nests inside an open group of lower priority.
    uint8_t priority;
    // Tags stay inside the group instead of moving behind it.
    bool keeps_tags;
};

extern const GroupRule textual_rule;
extern const GroupRule paragraph_rule;

// What an element kind says of itself, asked once for the few kinds a
// stretch of a document alternates between instead of once per element.
struct KindAnswers {
    const ElementRecord* record = nullptr;
    const SynthesizeCapability* synthesis = nullptr;
    const ShowSetCapability* show_set = nullptr;
    bool math_layout = false;
    bool tagged = false;
    bool locatable = false;
    // No step of a visit treats the kind apart from any other block: it is
    // no tag, sequence, styled or math content, nothing the filters drop or
    // remember, and no break.
    bool plain = false;
    // Which grouping rules of the realization start with an element of the
    // kind (bit i for rule i), once asked (rules test kinds; only HTML's
    // inline test looks further, and its answers are not kept).
    bool group_known = false;
    uint8_t starting_rules = 0;
    // The kind's native rule for one output target, once looked up.
    bool native_known = false;
    Target native_target = Target::Paged;
    const NativeRule* native = nullptr;
};

// What a chain says of itself, kept for the chain met last: runs of pairs
// share one. Links a visit's chain reaches stay where they are and unchanged
// for the whole realization, so an equal chain gives the same answers.
struct ChainAnswers {
    StyleChain chain;
    bool known = false;
    bool show_rules = false;
    Target target = Target::Paged;
};

struct OpenGroup {
    const GroupRule* rule = nullptr;
    std::size_t start = 0;
    bool interrupted = false;
};

struct RealizeState {
    RealizeState(const RealizationKind& kind, PassContext& engine, const Locator& locator,
                 RealizationArenas& arenas)
        : kind(&kind),
          engine(&engine),
          locator(locator),
          introspector(engine_introspector(engine)),
          arenas(&arenas) {}

    const RealizationKind* kind;
    std::vector<RealizedPair> output;
    PassContext* engine;
    LocatorSplit locator;
    TrackedIntrospector introspector;
    RealizationArenas* arenas;
    std::span<const GroupRule* const> rules;
    // Priorities strictly increase inwards and there are three levels.
    std::array<OpenGroup, 3> groups{};
    std::size_t open = 0;
    bool root = false;
    bool after_paragraph = false;
    bool saw_paragraph_break = false;
    // Of the kinds met last; the oldest gives way to a new kind.
    std::array<KindAnswers, 8> kinds{};
    std::size_t next_kind = 0;
    // The kind asked for last, looked at first.
    std::size_t last_kind = 0;
    // The style lists entered last, which chain links view whole; the
    // oldest gives way to a new one.
    std::array<const Styles*, 8> lists{};
    std::size_t next_list = 0;
    ChainAnswers last_chain;
    // Told of the pairs a page break settles (a paged root's listener), and
    // how many pairs it was told of.
    SettledPairs* settled = nullptr;
    std::size_t told = 0;
    // Where the pairs since the last settle stop being plain blocks sent
    // as they stand. Such pairs are written with no group open, and a
    // group's finish rewrites the output only from its start on (reaching
    // back over tags alone), so they stay as written.
    std::size_t plain_end = 0;
    // How many pairs the listener was told of as realization went.
    std::size_t told_so_far = 0;
    // Show rules applied so far: a rule whose output holds its input twice
    // doubles the content at every level of nesting.
    std::size_t show_applications = 0;
    // The locator's own value where it has no outer link: only there does a
    // run of children locate the same from the same counts.
    std::optional<Hash128> plain_locator;
    // Set while a run of block-level children is realized to be reused.
    SegmentRecording* recording = nullptr;
};

// Notes `count` pairs of plain blocks written at `at`.
inline void note_plain_pairs(RealizeState& state, std::size_t at, std::size_t count) {
    if (at == state.plain_end) state.plain_end += count;
}

// Far beyond the show rule applications of any real document in one realization.
inline constexpr std::size_t kMaxShowApplications = std::size_t(1) << 19;

// The answers for `record`, asked of the kind only when it is not among the
// kinds met last. Stays valid until the next call.
KindAnswers& kind_answers_of(RealizeState& state, const ElementRecord& record);

DiagResult<void> realize_visit(RealizeState& state, const Content& content, StyleChain chain);
// Whether the content is a block that no group takes: its visit finishes
// every open group and opens none.
bool closes_groups(RealizeState& state, const Content& content);
// Whether a visit with no group open sends the content to the output as it
// is (such a block that meets no show step), outside a math body.
bool passes_as_is(RealizeState& state, const Content& content, StyleChain chain);
// The same for a block whose own header is known to ask for no show step
// (it passed as it is in an earlier visit): only its kind and the chain are
// asked, and its header is not read.
bool passes_as_is_quiet(RealizeState& state, const Content& content, StyleChain chain);
// For such a block, the visit's first step without reading its header: sends
// it to the output as `realize_visit` would and answers true, or answers
// false where the visit needs more than that.
bool pass_quiet_block(RealizeState& state, const Content& content, StyleChain chain);
// `owned`: the list is not part of the realized content and is stored first.
DiagResult<void> visit_styled(RealizeState& state, const Content& child, const Styles& list,
                              bool owned, StyleChain outer);
// `answers`: those of the content's kind.
DiagResult<bool> apply_show_rules(RealizeState& state, const Content& content, StyleChain chain,
                                  KindAnswers& answers);
DiagResult<void> finish_grouping(RealizeState& state);
// The pairs from `from` on, copied into the bump region.
std::pmr::vector<RealizedPair> copy_pairs(RealizeState& state, std::size_t from);

}  // namespace quorel::realize
