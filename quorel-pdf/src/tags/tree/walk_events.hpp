#pragma once
// The events of the build walk, read off the pages' frames apart from what
// the build makes of them: the reads of the frames are most of the walk's
// time, and they can be made for many pages at once.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <vector>

#include "quorel/foundations/content.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/layout/laid_out_document.hpp"
#include "quorel/query/location.hpp"

namespace quorel::pdf::tags {

// One event of the build walk, as the walk meets it.
struct WalkEvent {
    enum class Kind : uint8_t { start, end, logical_start, logical_end };
    Kind kind = Kind::start;
    uint8_t logical_kind = 0;                     // of a frame's logical parent
    const Content* element = nullptr;             // of a start tag
    const ElementRecord* record = nullptr;        // of a start tag
    const PackedElementHeader* header = nullptr;  // of a start tag's element, to fetch ahead
    uint64_t span = 0;
    Location location;
};

// Appends the events of one page in the walk's order: the frames with a
// logical parent entered, the others only where they hold tags or such
// frames, and the tagged start and end tags. False where a start tag's
// element has no location: the events before it are appended, not it.
bool page_events(const Frame& page, std::vector<WalkEvent>& out);

// The events of every page of a document, gathered by whichever threads
// take its pages: workers of the pool ahead of the build, and the build
// itself where it reaches a page nobody has taken yet. The build never
// waits for a worker: a page taken and not yet gathered it gathers again
// itself, since the worker may be held up by other work.
class PageGathering {
  public:
    explicit PageGathering(const LaidOutDocument& document);
    PageGathering(const PageGathering&) = delete;
    PageGathering& operator=(const PageGathering&) = delete;

    // Gathers the next page nobody has taken; false once every page is taken.
    bool gather_next();
    struct Page {
        std::span<const WalkEvent> events;
        bool complete = false;  // false: it stops at a start tag without a location
    };
    // Page `index`'s events, for one thread taking the pages in order; they
    // hold until the next call.
    Page page(std::size_t index);

  private:
    void gather(std::size_t index);

    const LaidOutDocument& document_;
    std::vector<std::vector<WalkEvent>> events_;
    std::unique_ptr<bool[]> complete_;
    std::vector<std::exception_ptr> failed_;
    std::unique_ptr<std::atomic<uint8_t>[]> ready_;
    std::atomic<std::size_t> next_{0};
    std::vector<WalkEvent> own_;  // a page the build gathered again itself
};

}  // namespace quorel::pdf::tags
