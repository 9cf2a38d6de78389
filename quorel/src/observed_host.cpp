/*
 * Passes each question on to the wrapped host and records the question with its answer on the
 * compilation's handle. The host is asked every time; what the marks in seen_ save is building and
 * recording the same answer again. The marks are atomic, so threads that share one object can ask
 * at once.
 */
#include "observed_host.hpp"

#include "quorel/foundations/bytes.hpp"
#include "quorel/syntax/file_id.hpp"
#include "quorel/text/font/font.hpp"
#include "quorel/text/font/font_book.hpp"

namespace quorel {

// The handle and the host are kept as references, so both must outlive this object.
ObservedHost::ObservedHost(const Tracked<CompileHost>& handle)
    : handle_(handle), host_(handle.get()), seen_(std::make_unique<Seen>()) {}

ObservedHost::~ObservedHost() = default;

// Gives true to one caller per index inside the set. Index 130, for example, is bit 2 of word 2.
bool ObservedHost::first(std::array<std::atomic<uint64_t>, Seen::kWords>& words,
                         std::size_t index) {
    // Indices past the set are recorded every time (the log keeps one).
    if (index >= Seen::kWords * 64) return true;
    const uint64_t bit = uint64_t{1} << (index % 64);
    std::atomic<uint64_t>& word = words[index / 64];
    // The plain load spares repeated questions an atomic write. If two threads both get past it,
    // fetch_or shows the old word to each, and only one finds the bit clear. Relaxed order is
    // enough, as the bit only decides who records.
    if (word.load(std::memory_order_relaxed) & bit) return false;
    return !(word.fetch_or(bit, std::memory_order_relaxed) & bit);
}

// The same scheme for a single question: exchange returns the old value, so one thread wins.
bool ObservedHost::first(std::atomic<bool>& flag) {
    return !flag.load(std::memory_order_relaxed) && !flag.exchange(true, std::memory_order_relaxed);
}

const StandardLibrary& ObservedHost::library() const {
    const StandardLibrary& library = host_.library();
    if (first(seen_->library))
        handle_.record(HostCall{.kind = HostCall::Kind::library, .file = 0, .offset = std::nullopt},
                       answer_library(library));
    return library;
}

FileId ObservedHost::main_file() const {
    const FileId id = host_.main_file();
    if (first(seen_->main_file))
        handle_.record(
            HostCall{.kind = HostCall::Kind::main_file, .file = 0, .offset = std::nullopt},
            answer_main_file(id));
    return id;
}

FileLoadResult<syntax::SourceFile> ObservedHost::source(FileId id) const {
    auto result = host_.source(id);
    // The whole result is recorded, so a failed load counts as an answer too.
    if (first(seen_->sources, id.value))
        handle_.record(
            HostCall{.kind = HostCall::Kind::source, .file = id.value, .offset = std::nullopt},
            answer_source(result));
    return result;
}

FileLoadResult<Bytes> ObservedHost::file(FileId id) const {
    auto result = host_.file(id);
    // Files have their own bits: an id asked for both as source and as file is recorded once for
    // each.
    if (first(seen_->files, id.value))
        handle_.record(
            HostCall{.kind = HostCall::Kind::file, .file = id.value, .offset = std::nullopt},
            answer_file(result));
    return result;
}

std::optional<HostDate> ObservedHost::today(std::optional<int64_t> offset_hours) const {
    // Rarely asked: each question goes to the log, which keeps one of each.
    auto date = host_.today(offset_hours);
    // The offset is part of the question, so different offsets are different entries.
    handle_.record(HostCall{.kind = HostCall::Kind::today, .file = 0, .offset = offset_hours},
                   answer_today(date));
    return date;
}

const FontBook& ObservedHost::font_book() const {
    const FontBook& book = host_.font_book();
    if (first(seen_->font_book))
        handle_.record(
            HostCall{.kind = HostCall::Kind::font_book, .file = 0, .offset = std::nullopt},
            answer_font_book(book));
    return book;
}

std::optional<Font> ObservedHost::font(std::size_t index) const {
    std::optional<Font> font = host_.font(index);
    if (first(seen_->fonts, index))
        handle_.record(
            HostCall{
                .kind = HostCall::Kind::font, .file = 0, .offset = std::nullopt, .index = index},
            answer_font(font));
    return font;
}

}  // namespace quorel
