#include "quorel/pdf/export_key.hpp"

#include <tbb/parallel_for.h>

#include <cstddef>
#include <vector>

#include "convert.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/numbering.hpp"
#include "quorel/layout/laid_out_document.hpp"
#include "quorel/text/lang.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/thread_checker.hpp"
#include "quorel/visualize/page_fill.hpp"

namespace quorel::pdf {

namespace {

void hash_string(Hasher128& h, const SharedString& s) {
    h.write_str(s.view());
}

template <class T>
void hash_optional(Hasher128& h, const std::optional<T>& v, void (*each)(Hasher128&, const T&)) {
    h.write_bool(v.has_value());
    if (v) each(h, *v);
}

void hash_datetime(Hasher128& h, const Datetime& d) {
    h.write_u8(uint8_t(d.kind()));
    h.write_i32(d.year().value_or(0));
    for (const std::optional<uint8_t>& part :
         {d.month(), d.day(), d.hour(), d.minute(), d.second()})
        h.write_u8(part.value_or(0));
    h.write_u32(d.nanosecond().value_or(0));
}

void hash_metadata(Hasher128& h, const DocumentMetadata& m) {
    hash_optional(h, m.title, &hash_string);
    h.write_length_prefix(m.author.size());
    for (const SharedString& author : m.author) hash_string(h, author);
    hash_optional(h, m.description, &hash_string);
    h.write_length_prefix(m.keywords.size());
    for (const SharedString& keyword : m.keywords) hash_string(h, keyword);
    h.write_bool(m.date.is_auto());
    if (!m.date.is_auto()) hash_optional(h, *m.date.custom, &hash_datetime);
    h.write_bool(m.locale.is_auto());
    if (!m.locale.is_auto()) hash_locale(h, *m.locale.custom);
}

void hash_options(Hasher128& h, const PdfExportOptions& o) {
    h.write_bool(o.page_ranges.has_value());
    if (o.page_ranges) {
        h.write_length_prefix(o.page_ranges->size());
        for (const PageRange& range : *o.page_ranges) {
            h.write_bool(range.first.has_value());
            h.write_u64(range.first.value_or(0));
            h.write_bool(range.last.has_value());
            h.write_u64(range.last.value_or(0));
        }
    }
    h.write_bool(o.identifier.is_auto());
    if (!o.identifier.is_auto()) hash_string(h, *o.identifier.custom);
    h.write_bool(o.timestamp.has_value());
    if (o.timestamp) {
        hash_datetime(h, o.timestamp->datetime);
        h.write_u64(o.timestamp->zone.index());
        if (const auto* offset = std::get_if<LocalOffset>(&o.timestamp->zone)) {
            h.write_i32(offset->hours);
            h.write_u32(offset->minutes);
        }
    }
    h.write_u8(uint8_t(o.conformance.version));
    h.write_u8(uint8_t(o.conformance.validator));
    h.write_bool(o.tagged);
}

}  // namespace

Hash128 export_key(const LaidOutDocument& document, const PdfExportOptions& options) {
    // A page laid out anew is a new list whose hash walks all its glyphs;
    // the lists keep their hash, which the page conversion reads again. Where
    // two or more are still to hash they are hashed on the pool first, and
    // the key is then fed in page order. After an edit most pages come back
    // as the lists of the last layout, hash and all: one page left to hash is
    // hashed here, as the key is fed, and costs less than the pool's threads
    // woken for every page.
    const std::vector<DocumentPage>& pages = document.pages;
    std::vector<std::size_t> unhashed;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const Rc<FrameItemList>& list = pages[i].frame.item_list();
        if (list && list->cached().is_zero()) unhashed.push_back(i);
    }
    if (unhashed.size() > 1 && pool_usable()) {
        reserve_worker_stacks();
        // The hashes are kept by atomic stores; only the pages themselves
        // are handed to the workers.
        static const char start_edge = 0;
        static const char end_edge = 0;
        const auto hash_page = [&](std::size_t k) {
            taken_over(&start_edge);
            (void)frame_items_hash(pages[unhashed[k]].frame);
            handed_over(&end_edge);
        };
        // The loop holds its body by reference: naming the body in the
        // hand-over makes the compiler build it before, not at the call,
        // where the thread checker would see it written after.
        handed_over(&hash_page);
        handed_over(&start_edge);
        tbb::parallel_for(std::size_t{0}, unhashed.size(), hash_page);
        // What the workers read may be freed or reused once the loop is over.
        taken_over(&end_edge);
    }
    Hasher128 h;
    h.write_length_prefix(document.pages.size());
    for (const DocumentPage& page : document.pages) {
        hash_frame(page.frame, h);
        hash_page_fill(h, page.fill);
        h.write_hash(hash128_optional_numbering(page.numbering));
        hash_content(h, page.supplement);
        h.write_u64(page.number);
    }
    hash_metadata(h, document.metadata);
    hash_options(h, options);
    return h.finish128();
}

}  // namespace quorel::pdf
