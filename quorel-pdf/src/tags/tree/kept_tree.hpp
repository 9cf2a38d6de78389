#pragma once
// The tree of tag groups of the last tagged export, kept with the frames of
// its pages: an edit changes a page or two, and the build walk of the next
// export would mostly make the same tree again. Where every page gives the
// walk the events it gave before, the next export takes a copy of the kept
// tree instead of walking all its pages.
//
// A page whose frame is the one kept gives the same events. Another page is
// compared event by event with the kept page: each must be of the same kind,
// element kind and span, and the same element where the tree holds it. A
// paragraph, a strong or emphasised span and an element that opens no group
// of its own may come with another location (an edited paragraph is located
// anew), since the tree holds none of theirs: the walk only matches their end
// tags by it. Such a location must then stand for the kept one throughout,
// and neither may occur on a page left as it was.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/layout/laid_out_document.hpp"
#include "quorel/utils/memo.hpp"
#include "tags/tree/state.hpp"

namespace quorel::pdf::tags {

// A copy of a tree as the build walk leaves it, with its child lists in an
// arena of its own.
TreeState copy_tree_state(const TreeState& state);
// A copy of a tree between two pages of its marking (before its structure is
// resolved): the tables closed and not yet planned go with it.
TreeState copy_marked_state(const TreeState& state);

// Dropped by the eviction step like a memoised result that no compilation
// used for as long.
class KeptTree final : public memo_detail::CacheBase {
  public:
    KeptTree();
    ~KeptTree() override;
    KeptTree(const KeptTree&) = delete;
    KeptTree& operator=(const KeptTree&) = delete;

    // The tree of `document`: a copy of the kept one where the walk would
    // make the same, else built (and kept when it could be built). Safe to
    // call from several threads; exports side by side may each build. The
    // copy for the next export is left to `start_spare`.
    DiagResult<TreeState> tree_of(const LaidOutDocument& document, PdfValidator validator);

    // Starts, on the pool, the copy of the kept tree that the next export
    // takes, where the last `tree_of` kept or took it: called once the
    // export that asked is done, so that the copy does not run beside its
    // pages. Without it the next export copies the tree itself.
    void start_spare();

    // For the tests: how many trees were taken from the kept one.
    std::size_t reused() const;
    // For the tests: the copies of kept trees still queued for the pool, made
    // on this thread, so that the next export takes the one made beside.
    static void make_queued_spares();

    void evict(uint64_t generation, uint64_t max_age) override;

  private:
    struct Last;
    DiagResult<TreeState> tree_from(const LaidOutDocument& document, PdfValidator validator,
                                    std::unique_ptr<Last> last);
    mutable std::mutex lock_;
    std::unique_ptr<Last> last_;
    std::size_t reused_ = 0;
    uint64_t last_used_ = 0;  // the eviction generation of the last export
};

}  // namespace quorel::pdf::tags
