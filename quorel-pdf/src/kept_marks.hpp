#pragma once
// The marking of the last tagged export through a page cache, kept up to the
// first page that export recorded anew: an edit changes a page or two, and
// the next keystroke most likely falls on the same page, so the next export
// marks the pages before it as the last one did. It takes their marks and
// the tagging state at that page where its own pages before it are the same
// recordings, marked against a copy of the same tree, whose links lead where
// they led; otherwise it marks them itself.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "quorel/utils/memo.hpp"

namespace quorel::pdf {

struct PageRecord;
struct PageMarks;
namespace tags {
struct TreeState;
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

    void evict(uint64_t generation, uint64_t max_age) override;

  private:
    std::mutex lock_;
    std::shared_ptr<const KeptMarks> last_;
    uint64_t last_used_ = 0;  // the eviction generation of the last export
};

}  // namespace quorel::pdf
