#pragma once
// Pages converted in earlier exports, kept for the next ones: the compile
// service exports after every pause in typing, and most pages come out as
// they did. A page is kept under what its conversion reads (its frame, its
// fill and the options that set the writer up) and is replayed into the
// next document without being walked again; the file is the one a walk
// gives. Pages whose conversion could not be kept apart from the document,
// failed or found validation errors are not kept. Entries age out with the
// other memoised results (evict_memo_caches), and at most `max_pages` stay.
// The deflated content streams of the pages written are kept beside, by
// their raw bytes, so that a page replayed as before is not deflated again,
// and so are the last export's structure elements, so that an element
// written from the same numbers as before is not written again, its tree of
// tag groups, taken again where the pages give the same one, and the marks of
// its first pages, taken where the next export's first pages are the same.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/pdf/pdf.hpp"
#include "quorel/utils/hash128.hpp"

namespace quorel {
struct DocumentPage;  // layout/laid_out_document.hpp
}  // namespace quorel

namespace pdfw {
class DeflatedPages;  // pdfw/settings.hpp
class KeptStructure;  // pdfw/settings.hpp
}  // namespace pdfw

namespace quorel::pdf {

struct PageRecord;
class KeptMarking;  // kept_marks.hpp
namespace tags {
class KeptTree;  // tags/tree/kept_tree.hpp
}  // namespace tags

class PageCache {
  public:
    explicit PageCache(std::size_t max_pages = 8192);
    ~PageCache();
    PageCache(const PageCache&) = delete;
    PageCache& operator=(const PageCache&) = delete;

    // The key of a page of an export with these options.
    static Hash128 key(const DocumentPage& page, const PdfExportOptions& options);
    // Safe to call from several threads at once.
    std::shared_ptr<const PageRecord> find(const Hash128& key);
    void keep(const Hash128& key, std::shared_ptr<const PageRecord> record);
    // The deflated page contents, for the writer's settings.
    pdfw::DeflatedPages& deflated_pages();
    // The last export's structure elements, for the writer's settings.
    pdfw::KeptStructure& kept_structure();
    // The last tagged export's tree of tag groups, for the next one.
    tags::KeptTree& kept_tree();
    // The last tagged export's marks of its first pages, for the next one.
    KeptMarking& kept_marking();
    // A file this cache's exports made that nothing reads any more: the next
    // export writes its file over the same memory.
    void give_back_file(std::vector<uint8_t> bytes);

  private:
    struct State;
    std::unique_ptr<State> s_;
};

// The file and its warnings, as `pdf` gives them, reusing the pages kept in
// `pages` (a kept page gives its warnings again) and keeping the ones
// converted now.
DiagResult<std::vector<uint8_t>> pdf(const LaidOutDocument& document,
                                     const PdfExportOptions& options, PageCache& pages,
                                     DiagnosticList* warnings = nullptr);

}  // namespace quorel::pdf
