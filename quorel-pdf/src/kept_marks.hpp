#pragma once
// The marking of the last tagged export through a page cache, kept up to the
// first page that export recorded anew: an edit changes a page or two, and
// the next keystroke most likely falls on the same page, so the next export
// marks the pages before it as the last one did. It takes their marks and
// the tagging state at that page where its own pages before it are the same
// recordings, marked against a copy of the same tree, whose links lead where
// they led; otherwise it marks them itself.
//
// From that page on, the last export's marks are kept too, with the state
// once its last page was marked. Starting from the same state at that page,
// an export whose pages from there read the same under the marking (the
// changed page itself most often: another word on the same lines) and whose
// links lead where they led makes those marks and that state again: it
// takes them. At the first page that reads otherwise it marks the pages it
// took once more, from the state at the change, and goes on marking.
//
// What an export does with the state after its last page is resolve the
// structure from it; the rest of its use is the writing of that structure.
// So of the end, the resolution made from it is kept (before the
// annotations are numbered), not the state: an export that takes every page
// from the change on would resolve the same, and takes a copy of it instead
// of a copy of the state to resolve once more. The kept one is shared by
// the exports that take it in turn and never written: each export's finish
// numbers and hands on a copy of its own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "quorel/utils/memo.hpp"

namespace pdfw {
struct StructureNumbering;
}  // namespace pdfw

namespace quorel::pdf {

struct PageRecord;
struct PageMarks;
namespace tags {
struct TreeState;
struct ResolvedAhead;
}  // namespace tags

struct KeptMarks {
    uint64_t tree = 0;      // the origin of the tree they were marked against
    std::size_t pages = 0;  // of the export's document
    // The first pages, their recordings and their marks.
    std::vector<std::shared_ptr<const PageRecord>> records;
    std::vector<std::shared_ptr<const PageMarks>> marks;
    // The tagging state once they are marked.
    std::shared_ptr<const tags::TreeState> state;
    uint32_t spans_begun = 0;
    std::size_t annotations = 0;  // slots handed out
    // The pages from the first one above on, and the structure resolved
    // from the state after the last (none where the export did not mark
    // them all or did not resolve the structure ahead of its finish).
    std::vector<std::shared_ptr<const PageRecord>> later_records;
    std::vector<std::shared_ptr<const PageMarks>> later_marks;
    std::shared_ptr<const tags::ResolvedAhead> end_resolved;
    // Its tree's numbering, where the export worked one out beside it.
    std::shared_ptr<const pdfw::StructureNumbering> end_numbering;
    uint32_t end_spans_begun = 0;
    std::size_t end_annotations = 0;
};

// Dropped by the eviction step like a memoised result that no compilation
// used for as long.
class KeptMarking final : public memo_detail::CacheBase {
  public:
    KeptMarking();
    ~KeptMarking() override;
    KeptMarking(const KeptMarking&) = delete;
    KeptMarking& operator=(const KeptMarking&) = delete;

    // Safe to call from several threads.
    std::shared_ptr<const KeptMarks> last();
    void keep(std::shared_ptr<const KeptMarks> marks);

    // A copy of the structure resolved after the last page of `marks` (which
    // has one), for an export that takes it: the copy made on the pool
    // after the export before (start_end_copy) where it has begun, else one
    // made here.
    std::shared_ptr<tags::ResolvedAhead> end_copy(const KeptMarks& marks);
    // Starts, on the pool, the copy of the last marks' end resolution that
    // the next export taking them takes: called once the export that kept
    // or took them is done, so that the copy (a millisecond or two at 400
    // pages) runs beside neither that export's pages nor the next one's.
    void start_end_copy();
    // For the tests: the copies still queued for the pool, made on this
    // thread, so that the next export takes the one made beside.
    static void make_queued_end_copies();

    void evict(uint64_t generation, uint64_t max_age) override;

    struct EndCopy;  // kept_marks.cpp's

  private:
    static bool make_end_copy();
    std::mutex lock_;
    std::shared_ptr<const KeptMarks> last_;
    std::shared_ptr<EndCopy> end_copy_;  // of last_'s end resolution, where started
    uint64_t last_used_ = 0;             // the eviction generation of the last export
};

}  // namespace quorel::pdf
