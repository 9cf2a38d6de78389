#pragma once
// Realization: styled content into the flat, ordered (content, style chain)
// pairs that layout consumes. Sequences and styled content are dissolved,
// inline content is gathered into paragraphs, list items into lists, and
// redundant spaces are removed.
//
// The output refers into the realized content and into the caller's arenas;
// it stays valid while the caller keeps both.
#include <cstdint>
#include <memory_resource>
#include <new>
#include <span>
#include <variant>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/foundations/styles.hpp"
#include "quorel/query/locator.hpp"
#include "quorel/utils/rc.hpp"

namespace quorel {
struct DocumentMetadata;  // what `set document` rules fill
}

namespace quorel::realize {

// What a container's body turned out to be. The caller sets `HasBlocks`;
// realization writes `InlineOnly` for a body of inline content only.
enum class ContainerContentKind : uint8_t { InlineOnly = 0, HasBlocks = 1 };

// Whether content counts as inline for the paragraph rule of HTML output.
using InlineTest = bool (*)(const Content& content);

// Told of a paged root's pairs while the rest is realized. A page break at
// the top level, with no group open, settles every pair up to it: nothing
// after can change them. Each call hands on the pairs settled since the last
// (a view that lasts for the call); the realization's result still holds all
// pairs, those told first.
class SettledPairs {
  public:
    // The first `plain` pairs are blocks that went to the output as they
    // stand: no tag and no break among them.
    virtual void settled(std::span<const ContentWithChain> pairs, std::size_t plain) = 0;
    // The pairs output since the last call, up to one outside any group:
    // none of them changes any more, though a break may yet end a run
    // before them. Told as realization goes, for work started early.
    virtual void realized_so_far(std::span<const ContentWithChain> pairs) { (void)pairs; }

  protected:
    ~SettledPairs() = default;
};

struct PagedRoot {
    DocumentMetadata* metadata = nullptr;
    SettledPairs* settled = nullptr;
};
struct PagedContainer {
    ContainerContentKind* content_kind = nullptr;
};
struct PagedParagraph {};
struct HtmlRoot {
    DocumentMetadata* metadata = nullptr;
    InlineTest is_inline = nullptr;
};
struct HtmlContainer {
    ContainerContentKind* content_kind = nullptr;
    InlineTest is_inline = nullptr;
};
struct MathBody {};

// Where content is realized; the alternative index is the kind's tag. A
// record, not an alias, so that the routine table can name it undefined.
struct RealizationKind {
    std::variant<PagedRoot, PagedContainer, PagedParagraph, HtmlRoot, HtmlContainer, MathBody>
        variant;
    template <class K>
    RealizationKind(K kind) : variant(kind) {}  // NOLINT: every kind converts
};

// One output pair: a content that outlives the output and the chain that
// applies to it. The same record the style helpers take for runs of pairs.
using RealizedPair = ContentWithChain;

// The stores the output refers to. Nothing stored moves or is freed before
// the arenas are dropped.
class RealizationArenas {
  public:
    RealizationArenas() = default;
    RealizationArenas(const RealizationArenas&) = delete;
    RealizationArenas& operator=(const RealizationArenas&) = delete;
    ~RealizationArenas() {
        destroy(styles_);
        destroy(contents_);
    }

    const Content& store(Content content) {
        ++stored_contents_;
        return emplace(contents_, std::move(content));
    }
    const Styles& store(Styles styles) { return emplace(styles_, std::move(styles)); }
    // A stable copy of one chain link.
    const StyleChain* store(StyleChain chain) {
        void* raw = bump_.allocate(sizeof(StyleChain), alignof(StyleChain));
        return new (raw) StyleChain(chain);
    }
    // Raw storage for temporary copies of runs of pairs.
    std::pmr::memory_resource* bump() noexcept { return &bump_; }

    std::size_t stored_contents() const noexcept { return stored_contents_; }

    // Keeps what the output refers into beyond these stores (a reused run of
    // pairs) for as long as the arenas.
    void keep(Rc<RcObject> kept) { kept_.push_back(std::move(kept)); }

  private:
    // What is stored lies in the bump store, newest first: most containers'
    // realizations store a few things or none, and are kept by the memo.
    template <class T>
    struct Node {
        Node* next;
        T value;
    };
    template <class T>
    const T& emplace(Node<T>*& head, T value) {
        void* raw = bump_.allocate(sizeof(Node<T>), alignof(Node<T>));
        head = new (raw) Node<T>{head, std::move(value)};
        return head->value;
    }
    template <class T>
    static void destroy(Node<T>* node) {
        while (node) {
            Node<T>* next = node->next;
            node->~Node<T>();
            node = next;
        }
    }

    // A small first block, grown as the realization stores more.
    static constexpr std::size_t kFirstBlock = 256;

    std::vector<Rc<RcObject>> kept_;
    Node<Content>* contents_ = nullptr;
    Node<Styles>* styles_ = nullptr;
    std::size_t stored_contents_ = 0;
    std::pmr::monotonic_buffer_resource bump_{kFirstBlock};
};

// Realizes `content` under `styles`. The output points into `content` as well
// as into the arenas: both must outlive it. Errors of show rules are delayed into
// the pass context's sink; errors of set-rule restrictions, regex rules and
// the grouping limit end the call.
DiagResult<std::vector<RealizedPair>> realize(const RealizationKind& kind, PassContext& engine,
                                              const Locator& locator, RealizationArenas& arenas,
                                              const Content& content, StyleChain styles);

// How often a native show rule of a located element ran instead of being
// reused (for tests and benchmarks).
uint64_t native_rule_runs();

// How often a run of a paged root's block-level children was taken from an
// earlier realization, and how often one was realized and stored (for tests
// and benchmarks).
uint64_t reused_segments();
uint64_t stored_segments();
// How often a run of breaks, spaces and plain blocks was visited without
// reading its blocks, from what an earlier visit found of the same nodes.
uint64_t quiet_segments();
// Whether such runs are reused at all (on by default; for tests and
// benchmarks that compare).
void set_segment_reuse(bool on) noexcept;
// How often a stretch of such runs was taken as one, and whether stretches
// are looked up at all (on by default; the runs inside are looked up one by
// one when off).
uint64_t reused_stretches();
void set_stretch_reuse(bool on) noexcept;
// How many stretches' ends and digests an edited sequence's first visit
// took over from the visits of the sequence it was edited from.
uint64_t stretch_ends_taken_over();

// Removes spaces at the start and end, repeated spaces and spaces next to
// line breaks and weak or fractional horizontal spacing, from `start` on.
void collapse_space_runs(std::vector<RealizedPair>& output, std::size_t start);

}  // namespace quorel::realize
