// The file's bytes: the objects, the cross-reference table and the trailer.

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

#include "finish.hpp"

namespace pdfw::finishing {

namespace {

// The file's objects are copied into it in shares of at most this many
// objects or bytes.
constexpr std::size_t kCopyShareObjects = 1024;
constexpr std::size_t kCopyShareBytes = std::size_t(1) << 20;
// The pages of the file's buffer are made present in shares of at least
// this size, and in no more than so many shares.
constexpr std::size_t kPresentShareBytes = std::size_t(256) << 10;
constexpr std::size_t kPresentShares = 8;
// Room a file that may be handed back is given beyond its size, besides a
// share of it.
constexpr std::size_t kFileSlackBytes = std::size_t(16) << 10;

// Makes the pages of [from, to) present and writable, as writing to them
// would, without writing. Only a hint: where the system cannot, the first
// write faults them in.
void present_pages(std::uintptr_t from, std::uintptr_t to) {
#ifdef MADV_POPULATE_WRITE
    madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)from;
    (void)to;
#endif
}

}  // namespace

std::vector<std::uint8_t> write_file(Run& run) {
    DocState& d = run.d;
    const detail::Profile& prof = run.prof;
    auto& step = run.step;
    const std::uint32_t catalog_id = run.catalog_id;
    std::uint32_t& info_id = run.info_id;
    std::string& doc_id = run.doc_id;
    run.next_stage("serialise");
    step.emplace("pdf: finish serialise");
    // Serialise.
    static constexpr const char* versions[] = {"1.4", "1.5", "1.6", "1.7", "2.0"};
    // The marker comment tells transfer tools the file is binary; an ASCII-only file has none.
    const std::string header = std::string("%PDF-") + versions[static_cast<int>(prof.version)] +
                               (prof.ascii ? "\n" : "\n%\xE2\xE3\xCF\xD3\n");
    // A tagged document has an object per structure element, thousands of
    // them: each object's place in the file is known from the sizes, so the
    // file is sized once and the objects are copied into it in shares,
    // beside where a Beside is given, while the cross-reference table is
    // written.
    const std::size_t count = d.objects.size();
    auto body_of = [&d](std::size_t i) {
        const std::string_view body = d.body(i);
        return body.empty() ? std::string_view("null") : body;
    };
    auto digits = [](std::uint64_t v) {
        std::size_t n = 1;
        for (; v >= 10; v /= 10) ++n;
        return n;
    };
    static constexpr std::string_view kObj = " 0 obj\n", kEndObj = "\nendobj\n";
    std::vector<std::size_t> offsets(count);
    std::size_t xref = header.size();
    for (std::size_t i = 0; i < count; ++i) {
        offsets[i] = xref;
        xref += digits(i + 1) + kObj.size() + body_of(i).size() + kEndObj.size();
    }
    // Each entry of the cross-reference table takes 20 bytes while the
    // offsets have at most ten digits; it is written with its object.
    const std::string table_head =
        "xref\n0 " + std::to_string(count + 1) + "\n0000000000 65535 f \n";
    const std::size_t table_at = xref + table_head.size();
    auto entry = [](char* at, std::size_t offset) {
        // "%010zu 00000 n \n"
        char buf[32];
        char* end = std::to_chars(buf, buf + sizeof buf, offset).ptr;
        const std::size_t length = std::size_t(end - buf);
        const std::size_t pad = length < 10 ? 10 - length : 0;
        std::memset(at, '0', pad);
        std::memcpy(at + pad, buf, length);
        std::memcpy(at + pad + length, " 00000 n \n", 10);
        return pad + length + 10;
    };
    const bool fixed_entries = xref < 10'000'000'000ull;
    std::size_t table_end = table_at + 20 * count;
    if (!fixed_entries)
        for (auto off : offsets) table_end += std::max<std::size_t>(digits(off), 10) + 10 - 20;
    std::string trailer = "trailer\n<< /Size " + std::to_string(d.objects.size() + 1) + " /Root " +
                          std::to_string(catalog_id) + " 0 R";
    if (info_id) trailer += " /Info " + std::to_string(info_id) + " 0 R";
    trailer += " /ID [<" + doc_id + "> <" + doc_id + ">] >>\nstartxref\n" + std::to_string(xref) +
               "\n%%EOF\n";
    const std::size_t file_size = table_end + trailer.size();
    // A file handed back by the caller is written over: every byte of the
    // new one is written below, and sizing it down, or up within its
    // capacity, writes no zeros over pages it has. One much larger than
    // this file would hold its memory for nothing.
    std::vector<std::uint8_t> out;
    if (d.settings.kept_structure) {
        out = d.settings.kept_structure->take_file();
        if (out.capacity() < file_size || out.capacity() / 2 > file_size + kFileSlackBytes)
            out = {};
    }
    const bool fresh = out.capacity() == 0;
    // A file that may come back is given room to grow by an edit or two.
    if (fresh)
        out.reserve(file_size + (d.settings.kept_structure ? file_size / 32 + kFileSlackBytes : 0));
    // Sizing the vector writes zeros over every page of it, and a buffer of
    // megabytes has pages that the process has not touched yet (the heaps'
    // tops are handed back between requests): a fault each, on this thread.
    // The pages are made present beside first, in shares; sizing then only
    // writes over them.
    if (fresh && d.settings.beside && file_size >= 2 * kPresentShareBytes) {
        const auto begin = reinterpret_cast<std::uintptr_t>(out.data());
        const std::uintptr_t page = 4096;
        const std::uintptr_t from = (begin + page - 1) & ~(page - 1);
        const std::uintptr_t to = (begin + file_size) & ~(page - 1);
        const std::uintptr_t share = std::max<std::uintptr_t>(
            kPresentShareBytes, ((to - from) / kPresentShares + page - 1) & ~(page - 1));
        for (std::uintptr_t at = from; at < to; at += share)
            d.settings.beside->start(
                [at, end = std::min<std::uintptr_t>(to, at + share)] { present_pages(at, end); });
        d.settings.beside->wait();
    }
    out.resize(file_size);
    auto put_at = [&out](std::size_t at, std::string_view text) {
        std::memcpy(out.data() + at, text.data(), text.size());
        return at + text.size();
    };
    auto text_at = [&out](std::size_t at) { return reinterpret_cast<char*>(out.data() + at); };
    auto copy = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            std::size_t at = offsets[i];
            at +=
                std::size_t(std::to_chars(text_at(at), text_at(at) + 24, i + 1).ptr - text_at(at));
            at = put_at(at, kObj);
            at = put_at(at, body_of(i));
            put_at(at, kEndObj);
            if (fixed_entries) entry(text_at(table_at + 20 * i), offsets[i]);
        }
    };
    put_at(0, header);
    put_at(xref, table_head);
    WaitBeside copying{d.settings.beside};  // the shares read `out` and the offsets
    if (d.settings.beside && count > kCopyShareObjects) {
        // Shares of about the same bytes, and not too many objects each.
        std::size_t from = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t end = i + 1 < count ? offsets[i + 1] : xref;
            if (i + 1 < count && end - offsets[from] < kCopyShareBytes &&
                i + 1 - from < kCopyShareObjects)
                continue;
            d.settings.beside->start([&copy, from, to = i + 1] { copy(from, to); });
            from = i + 1;
        }
        d.settings.beside->wait();
    } else {
        copy(0, count);
    }
    if (!fixed_entries) {
        std::size_t at = table_at;
        for (auto off : offsets) at += entry(text_at(at), off);
    }
    put_at(table_end, trailer);
    return out;
}

}  // namespace pdfw::finishing
