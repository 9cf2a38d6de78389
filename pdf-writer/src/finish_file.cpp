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

// The marker comment tells transfer tools the file is binary; an ASCII-only file has none.
std::string file_header(const detail::Profile& prof) {
    static constexpr const char* versions[] = {"1.4", "1.5", "1.6", "1.7", "2.0"};
    return std::string("%PDF-") + versions[static_cast<int>(prof.version)] +
           (prof.ascii ? "\n" : "\n%\xE2\xE3\xCF\xD3\n");
}

std::string_view body_of(const DocState& d, std::size_t i) {
    const std::string_view body = d.body(i);
    return body.empty() ? std::string_view("null") : body;
}

std::size_t digits(std::uint64_t v) {
    std::size_t n = 1;
    for (; v >= 10; v /= 10) ++n;
    return n;
}

constexpr std::string_view kObj = " 0 obj\n", kEndObj = "\nendobj\n";

// The bytes of object number i + 1 in the file, framed.
std::size_t framed_size(std::size_t i, std::size_t body) {
    return digits(i + 1) + kObj.size() + body + kEndObj.size();
}

// Each entry of the cross-reference table takes 20 bytes while the offsets
// have at most ten digits: "%010zu 00000 n \n".
std::size_t put_entry(char* at, std::size_t offset) {
    if (offset < 10'000'000'000ull) {
        // Ten digits, two at a time from the last ones: a table has an entry
        // for every object, and this runs tens of thousands of times a file.
        static constexpr char kPairs[] =
            "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
            "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
            "8081828384858687888990919293949596979899";
        for (int k = 8; k >= 0; k -= 2) {
            std::memcpy(at + k, kPairs + 2 * (offset % 100), 2);
            offset /= 100;
        }
        std::memcpy(at + 10, " 00000 n \n", 10);
        return 20;
    }
    char buf[32];
    char* end = std::to_chars(buf, buf + sizeof buf, offset).ptr;
    const std::size_t length = std::size_t(end - buf);
    const std::size_t pad = length < 10 ? 10 - length : 0;
    std::memset(at, '0', pad);
    std::memcpy(at + pad, buf, length);
    std::memcpy(at + pad + length, " 00000 n \n", 10);
    return pad + length + 10;
}

// Makes the pages of the `size` bytes at `data` present beside, in shares,
// where they are many: the jobs are waited for with the others.
void present_beside(Beside& beside, const void* data, std::size_t size) {
    if (size < 2 * kPresentShareBytes) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t page = 4096;
    const std::uintptr_t from = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t to = (begin + size) & ~(page - 1);
    const std::uintptr_t share = std::max<std::uintptr_t>(
        kPresentShareBytes, ((to - from) / kPresentShares + page - 1) & ~(page - 1));
    for (std::uintptr_t at = from; at < to; at += share)
        beside.start(
            [at, end = std::min<std::uintptr_t>(to, at + share)] { present_pages(at, end); });
}

// Copies objects [from, to) into `out` at their offsets, all but object
// index `skip`, and writes their fixed-size entries at `entries` + 20 i
// where `entries` is given.
void copy_objects(const DocState& d, std::uint8_t* out, const std::size_t* offsets,
                  std::size_t from, std::size_t to, char* entries, std::size_t skip) {
    auto put_at = [out](std::size_t at, std::string_view text) {
        std::memcpy(out + at, text.data(), text.size());
        return at + text.size();
    };
    for (std::size_t i = from; i < to; ++i) {
        if (entries) put_entry(entries + 20 * i, offsets[i]);
        if (i == skip) continue;
        std::size_t at = offsets[i];
        char* text = reinterpret_cast<char*>(out + at);
        at += std::size_t(std::to_chars(text, text + 24, i + 1).ptr - text);
        at = put_at(at, kObj);
        at = put_at(at, body_of(d, i));
        put_at(at, kEndObj);
    }
}

// Copies objects [from, to) beside in shares of about the same bytes and
// not too many objects each; `end` is where the last one ends.
void copy_in_shares(Beside& beside, const DocState& d, std::uint8_t* out,
                    const std::size_t* offsets, std::size_t from, std::size_t to, std::size_t end,
                    char* entries, std::size_t skip) {
    std::size_t first = from;
    for (std::size_t i = from; i < to; ++i) {
        const std::size_t until = i + 1 < to ? offsets[i + 1] : end;
        if (i + 1 < to && until - offsets[first] < kCopyShareBytes &&
            i + 1 - first < kCopyShareObjects)
            continue;
        beside.start([&d, out, offsets, first, last = i + 1, entries, skip] {
            copy_objects(d, out, offsets, first, last, entries, skip);
        });
        first = i + 1;
    }
}

}  // namespace

void plan_file(Run& run, std::size_t count, std::uint32_t held, std::string_view held_body) {
    const DocState& d = run.d;
    if (!d.settings.beside || d.settings.before_file || d.settings.kept_structure ||
        count <= kCopyShareObjects || held == 0 || held > count)
        return;
    Run::EarlyFile& f = run.file;
    f.offsets.resize(count);
    std::size_t at = file_header(run.prof).size();
    for (std::size_t i = 0; i < count; ++i) {
        f.offsets[i] = at;
        at += framed_size(i, i + 1 == held ? held_body.size() : body_of(d, i).size());
    }
    f.count = count;
    f.end = at;
    f.held = held;
    f.held_size = held_body.size();
    // What comes after (the objects made after the identifier, the table
    // and the trailer) is given room. Sizing the buffer writes zeros over
    // it, and pages of it the process has not touched yet fault in there:
    // they are made present beside while the identifier lists the objects.
    f.out.reserve(f.end + 20 * (f.count + 64) + 4 * kFileSlackBytes);
    present_beside(*d.settings.beside, f.out.data(), f.end);
}

void start_file(Run& run) {
    Run::EarlyFile& f = run.file;
    if (!f.count) return;
    const DocState& d = run.d;
    // Sizing writes zeros over the whole buffer, given room when planned:
    // done here, beside the identifier's hashing.
    f.out.resize(f.end);
    const std::string header = file_header(run.prof);
    std::memcpy(f.out.data(), header.data(), header.size());
    f.entries.resize(20 * f.count);
    copy_in_shares(*d.settings.beside, d, f.out.data(), f.offsets.data(), 0, f.count, f.end,
                   f.entries.data(), f.held - 1);
}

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
    const std::string header = file_header(prof);
    // A tagged document has an object per structure element, thousands of
    // them: each object's place in the file is known from the sizes, so the
    // file is sized once and the objects are copied into it in shares,
    // beside where a Beside is given, while the cross-reference table is
    // written. Where the objects made before the identifier were placed
    // beside while it was made, only those made since are left, and the
    // catalog, which they were placed around.
    Run::EarlyFile& early = run.file;
    if (early.count) {
        d.settings.beside->wait();
        // Only a catalog of the size planned fits the place left for it.
        if (body_of(d, early.held - 1).size() != early.held_size) early = {};
    }
    const std::size_t count = d.objects.size();
    const std::size_t placed = early.count;
    std::vector<std::size_t> offsets = std::move(early.offsets);
    offsets.resize(count);
    std::size_t xref = placed ? early.end : header.size();
    for (std::size_t i = placed; i < count; ++i) {
        offsets[i] = xref;
        xref += framed_size(i, body_of(d, i).size());
    }
    const std::string table_head =
        "xref\n0 " + std::to_string(count + 1) + "\n0000000000 65535 f \n";
    const std::size_t table_at = xref + table_head.size();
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
    std::vector<std::uint8_t> out = std::move(early.out);
    if (!placed && d.settings.kept_structure) {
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
        present_beside(*d.settings.beside, out.data(), file_size);
        d.settings.beside->wait();
    }
    out.resize(file_size);
    auto put_at = [&out](std::size_t at, std::string_view text) {
        std::memcpy(out.data() + at, text.data(), text.size());
        return at + text.size();
    };
    char* const entries = fixed_entries ? reinterpret_cast<char*>(out.data() + table_at) : nullptr;
    if (placed) {
        // The catalog, then what was made after the identifier; the placed
        // objects' entries as they were written.
        copy_objects(d, out.data(), offsets.data(), early.held - 1, early.held, nullptr, SIZE_MAX);
        if (entries) std::memcpy(entries, early.entries.data(), 20 * placed);
    } else {
        put_at(0, header);
    }
    put_at(xref, table_head);
    WaitBeside copying{d.settings.beside};  // the shares read `out` and the offsets
    if (d.settings.beside && count - placed > kCopyShareObjects) {
        copy_in_shares(*d.settings.beside, d, out.data(), offsets.data(), placed, count, xref,
                       entries, SIZE_MAX);
        d.settings.beside->wait();
    } else {
        copy_objects(d, out.data(), offsets.data(), placed, count, entries, SIZE_MAX);
    }
    if (!fixed_entries) {
        auto at = reinterpret_cast<char*>(out.data() + table_at);
        for (auto off : offsets) at += put_entry(at, off);
    }
    put_at(table_end, trailer);
    return out;
}

}  // namespace pdfw::finishing
