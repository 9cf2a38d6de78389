/*
 * Holds what one export can hand to the next: page recordings found by a hash of their content,
 * deflated streams found by a digest of their raw bytes, and the kept structure, tree and marking.
 * All of it lives in one State, and the accessors return references into it, so these must not
 * outlive the cache. The pdf function here runs the conversion with the cache attached.
 */
#include "quorel/pdf/page_cache.hpp"

#include "convert.hpp"
#include "kept_marks.hpp"
#include "page_record.hpp"
#include "pdfw/settings.hpp"
#include "quorel/layout/laid_out_document.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/timing.hpp"
#include "quorel/visualize/page_fill.hpp"
#include "tags/tree/kept_tree.hpp"

namespace quorel::pdf {

namespace {

// Aged out with the pages: a stream no export wrote for a while goes.
class KeptDeflatedPages final : public pdfw::DeflatedPages {
  public:
    explicit KeptDeflatedPages(std::size_t max_pages) : streams_(max_pages) {}
    std::shared_ptr<const Stream> find(const Digest& raw) override {
        std::optional<std::shared_ptr<const Stream>> hit = streams_.lookup(name(raw));
        return hit ? *hit : nullptr;
    }
    void keep(const Digest& raw, std::shared_ptr<const Stream> stream) override {
        streams_.run(name(raw), [&] { return std::move(stream); });
    }

  private:
    // Both find and keep name a stream through this function, so a stream is looked up under the
    // same key it was stored with.
    static Hash128 name(const Digest& raw) { return Hash128{raw[0], raw[1]}; }
    MemoCache<std::shared_ptr<const Stream>> streams_;
};

}  // namespace

struct PageCache::State {
    // The page limit given to the cache is passed to the recordings and to the streams alike.
    explicit State(std::size_t max_pages) : kept(max_pages), deflated(max_pages) {}
    MemoCache<std::shared_ptr<const PageRecord>> kept;
    KeptDeflatedPages deflated;
    pdfw::KeptStructure structure;
    tags::KeptTree tree;
    KeptMarking marking;
};

PageCache::PageCache(std::size_t max_pages) : s_(std::make_unique<State>(max_pages)) {}
// Defined here, where State is complete, as the owning pointer needs the full type to delete it.
PageCache::~PageCache() = default;

// Whatever can change a recording has to be hashed here, or an outdated one would be found. The
// page's position in the document is not an input, so a page pushed back by an insertion before it
// can still be found.
Hash128 PageCache::key(const DocumentPage& page, const PdfExportOptions& options) {
    Hasher128 h;
    hash_frame(page.frame, h);
    hash_page_fill(h, page.fill);
    // What the writer's settings come from (the page ranges, identifier and
    // timestamp reach no page's content).
    h.write_u8(uint8_t(options.conformance.version));
    h.write_u8(uint8_t(options.conformance.validator));
    h.write_bool(options.tagged);
    return h.finish128();
}

std::shared_ptr<const PageRecord> PageCache::find(const Hash128& key) {
    // A miss and a stored null look the same to the caller: both mean that the page has to be
    // recorded.
    std::optional<std::shared_ptr<const PageRecord>> hit = s_->kept.lookup(key);
    return hit ? *hit : nullptr;
}

void PageCache::keep(const Hash128& key, std::shared_ptr<const PageRecord> record) {
    s_->kept.run(key, [&] { return std::move(record); });
}

pdfw::DeflatedPages& PageCache::deflated_pages() {
    return s_->deflated;
}

pdfw::KeptStructure& PageCache::kept_structure() {
    return s_->structure;
}

tags::KeptTree& PageCache::kept_tree() {
    return s_->tree;
}

KeptMarking& PageCache::kept_marking() {
    return s_->marking;
}

void PageCache::give_back_file(std::vector<uint8_t> bytes) {
    s_->structure.give_file(std::move(bytes));
}

DiagResult<std::vector<uint8_t>> pdf(const LaidOutDocument& document,
                                     const PdfExportOptions& options, PageCache& pages,
                                     DiagnosticList* warnings) {
    TimingScope timing("pdf");
    return convert_document(document, options, PageConversion{.cache = &pages}, warnings);
}

}  // namespace quorel::pdf
