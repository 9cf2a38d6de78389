// The hashes of what the tracked host, trace target and sink answer, and the
// recording host.
#include "quorel/foundations/tracked_inputs.hpp"

#include "quorel/text/font/font.hpp"

#include <array>
#include <atomic>
#include <variant>

#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/syntax/file_id.hpp"
#include "quorel/text/font/font.hpp"
#include "quorel/text/font/font_book.hpp"

// A source keeps the hashes of its text and of its tree beside them, computed
// the first time a memo key asks.
namespace quorel {
template <>
inline constexpr uint64_t cached_hash_tag<syntax::LineIndex> = 0x71726c2d74657874;
template <>
inline constexpr uint64_t cached_hash_tag<syntax::SyntaxNode> = 0x71726c2d74726565;
}  // namespace quorel

namespace quorel::syntax {
// The index hands over a digest of its text, so the text itself is not read here.
void hash(Hasher128& h, const LineIndex& lines) {
    h.write_hash(lines.text_digest());
}
void hash(Hasher128& h, const SyntaxNode& node) {
    hash_syntax_node(node, h);
}
}  // namespace quorel::syntax

namespace quorel {
namespace {

// The flag keeps a missing text apart from an empty one: no text writes only 0, while an empty
// text writes 1 and then the empty string.
void hash_optional_text(Hasher128& h, const std::optional<SharedString>& text) {
    h.write_u64(text ? 1 : 0);
    if (text) h.write_str(text->view());
}

// The index of the alternative goes in first, so a missing path and a free message that happen to
// spell the same string still hash differently.
void hash_load_error(Hasher128& h, const FileLoadError& error) {
    h.write_u64(error.kind.index());
    std::visit(
        [&](const auto& kind) {
            using K = std::decay_t<decltype(kind)>;
            // An alternative without a branch here compiles and contributes only its index. A new
            // kind that carries data therefore needs its own branch, or two different errors of
            // that kind would hash alike.
            if constexpr (std::is_same_v<K, FileLoadError::NotFound>) {
                h.write_str(kind.path.view());
            } else if constexpr (std::is_same_v<K, FileLoadError::Package>) {
                h.write_u64(static_cast<uint64_t>(kind.error.kind));
                hash_optional_text(h, kind.error.detail);
                h.write_str(kind.error.latest.view());
            } else if constexpr (std::is_same_v<K, FileLoadError::Other>) {
                hash_optional_text(h, kind.message);
            }
        },
        error.kind);
}

// The questions answered without a thread-local frame (entries called on a
// thread where no body runs) still record through root handles.
thread_local TraceFrame* top_trace_frame = nullptr;

}  // namespace

// A source's tree is parsed and numbered from its text under its id alone,
// so the two stand for it: walking the tree would only hash it again.
void hash_source(Hasher128& h, const syntax::SourceFile& source) {
    // The id is part of the hash, so two files with identical text still count as different
    // sources.
    h.write_u16(source.id().value);
    h.write_hash(source.lines_with_hash().hash());
}

// The kind comes first, followed only by the fields that this kind uses. Kinds that end in the
// default branch take no argument, so the kind alone identifies the call. A new kind with an
// argument needs a case here, otherwise calls that differ only in that argument would hash alike.
void hash(Hasher128& h, const HostCall& call) {
    h.write_u8(static_cast<uint8_t>(call.kind));
    switch (call.kind) {
        case HostCall::Kind::source:
        case HostCall::Kind::file:
            h.write_u16(call.file);
            break;
        case HostCall::Kind::today:
            // No offset writes a single 0, while an offset of zero hours writes 1 and then 0, so
            // the two questions stay distinct.
            h.write_u64(call.offset ? 1 : 0);
            if (call.offset) h.write_i64(*call.offset);
            break;
        case HostCall::Kind::font:
            h.write_u64(call.index);
            break;
        default:
            break;
    }
}

void hash(Hasher128& h, const TraceCall& call) {
    h.write_u16(call.file);
}

// Both TrackingHost::source and TrackTraits<CompileHost>::answer hash through this function, so a
// recorded answer and one asked again later can be compared. The leading 0 or 1 separates a loaded
// source from a failed load.
Hash128 answer_source(const FileLoadResult<syntax::SourceFile>& result) {
    Hasher128 h;
    if (result) {
        h.write_u64(0);
        hash_source(h, *result);
    } else {
        h.write_u64(1);
        hash_load_error(h, result.error());
    }
    return h.finish128();
}

Hash128 answer_file(const FileLoadResult<Bytes>& result) {
    Hasher128 h;
    if (result) {
        h.write_u64(0);
        // Uses the hash cached for the bytes, so asking for the same file again need not read its
        // contents anew.
        h.write_hash(hash_bytes_cached(*result));
    } else {
        h.write_u64(1);
        hash_load_error(h, result.error());
    }
    return h.finish128();
}

// Libraries are built once and never changed, so the identity stands for the contents.
Hash128 answer_library(const StandardLibrary& library) {
    Hasher128 h;
    // Only the address is hashed, so a second library object with equal contents counts as a
    // different answer.
    h.write_address(&library);
    return h.finish128();
}

Hash128 answer_main_file(FileId id) {
    Hasher128 h;
    h.write_u16(id.value);
    return h.finish128();
}

// A host without a date writes only the 0, which is an answer of its own and is recorded like a
// real date.
Hash128 answer_today(const std::optional<HostDate>& date) {
    Hasher128 h;
    h.write_u64(date ? 1 : 0);
    if (date) {
        h.write_i32(date->year);
        h.write_u8(date->month);
        h.write_u8(date->day);
    }
    return h.finish128();
}

// The book already carries its digest, so no font is walked here.
Hash128 answer_font_book(const FontBook& book) {
    return book.digest;
}

Hash128 answer_font(const std::optional<Font>& font) {
    Hasher128 h;
    h.write_bool(font.has_value());
    if (font) hash(h, *font);
    return h.finish128();
}

// Answers only whether the trace points into `file`, and if so where. A missing span, a span
// without a file and a span in another file all write just 0: a trace in file 3 asked about file 5
// gives the same hash wherever in file 3 it points.
Hash128 answer_trace(const TraceTarget& trace, uint16_t file) {
    Hasher128 h;
    // The order of the tests matters: the span must exist before its file id is asked for, and the
    // id must exist before its value is read.
    bool here = trace.span && trace.span->file_id() && trace.span->file_id()->value == file;
    h.write_u64(here ? 1 : 0);
    if (here) h.write_u64(trace.span->bits);
    return h.finish128();
}

// Like the other overrides of this class, it asks the wrapped host, records the call together with
// the hash of the answer, and returns the answer unchanged.
const StandardLibrary& TrackingHost::library() const {
    const StandardLibrary& library = handle_.get().library();
    handle_.record(HostCall{.kind = HostCall::Kind::library, .file = 0, .offset = std::nullopt},
                   answer_library(library));
    return library;
}

FileId TrackingHost::main_file() const {
    FileId id = handle_.get().main_file();
    handle_.record(HostCall{.kind = HostCall::Kind::main_file, .file = 0, .offset = std::nullopt},
                   answer_main_file(id));
    return id;
}

FileLoadResult<syntax::SourceFile> TrackingHost::source(FileId id) const {
    auto result = handle_.get().source(id);
    // A failed load is recorded as well, so a file that appears later changes the answer.
    handle_.record(
        HostCall{.kind = HostCall::Kind::source, .file = id.value, .offset = std::nullopt},
        answer_source(result));
    return result;
}

FileLoadResult<Bytes> TrackingHost::file(FileId id) const {
    auto result = handle_.get().file(id);
    handle_.record(HostCall{.kind = HostCall::Kind::file, .file = id.value, .offset = std::nullopt},
                   answer_file(result));
    return result;
}

std::optional<HostDate> TrackingHost::today(std::optional<int64_t> offset_hours) const {
    auto date = handle_.get().today(offset_hours);
    handle_.record(HostCall{.kind = HostCall::Kind::today, .file = 0, .offset = offset_hours},
                   answer_today(date));
    return date;
}

const FontBook& TrackingHost::font_book() const {
    const FontBook& book = handle_.get().font_book();
    handle_.record(HostCall{.kind = HostCall::Kind::font_book, .file = 0, .offset = std::nullopt},
                   answer_font_book(book));
    return book;
}

std::optional<Font> TrackingHost::font(std::size_t index) const {
    std::optional<Font> font = handle_.get().font(index);
    handle_.record(
        HostCall{.kind = HostCall::Kind::font, .file = 0, .offset = std::nullopt, .index = index},
        answer_font(font));
    return font;
}

// A recording host gives back the handle it already records through, so questions asked through
// the result join the same record. Any other host is wrapped in a new handle; the pointer form of
// dynamic_cast yields null for it instead of throwing.
Tracked<CompileHost> host_handle(const CompileHost& host) {
    if (auto* tracking = dynamic_cast<const TrackingHost*>(&host)) return tracking->handle();
    return Tracked<CompileHost>(host);
}

// Links the frame in front of the thread's list. Frames keep plain pointers, so the trace and the
// handle must outlive the frame.
TraceFrame::TraceFrame(const TraceTarget* trace, const Tracked<TraceTarget>* handle) noexcept
    : trace_(trace), handle_(handle), below_(top_trace_frame) {
    top_trace_frame = this;
}

// Restores the frame below without checking what is on top, so frames must end in the reverse
// order of their construction and on the thread that made them.
TraceFrame::~TraceFrame() {
    top_trace_frame = below_;
}

// Traces are matched by address, and the innermost matching frame wins. Null means that no frame
// on this thread covers the trace.
const Tracked<TraceTarget>* tracking_handle(const TraceTarget* trace) {
    for (TraceFrame* frame = top_trace_frame; frame; frame = frame->below_)
        if (frame->trace_ == trace) return frame->handle_;
    return nullptr;
}

Tracked<TraceTarget> trace_handle(const TraceTarget& trace) {
    if (const Tracked<TraceTarget>* tracked = tracking_handle(&trace)) return *tracked;
    return Tracked<TraceTarget>(trace);
}

// Puts the question to the innermost matching frame only, and does nothing if this thread has none
// for the trace.
void record_trace_lookup(const TraceTarget* trace, uint16_t file) {
    for (TraceFrame* frame = top_trace_frame; frame; frame = frame->below_) {
        if (frame->trace_ != trace) continue;
        frame->handle_->ask(TraceCall{file});
        return;
    }
}

// Three empty lists would add nothing, so no call is applied for them. Otherwise one call carries
// all three lists together.
void hand_on_sink(const TrackedMut<DiagnosticSink>& sink, const DiagnosticSink& local) {
    if (local.delayed().empty() && local.warnings().empty() && local.values().empty()) return;
    sink.apply(SinkCall{local.delayed(), local.warnings(), local.values()});
}

// Puts a recorded call to a host again and hashes the reply with the same functions that
// TrackingHost records with. Equal hashes then mean that the host still answers as it did.
Hash128 TrackTraits<CompileHost>::answer(const CompileHost& host, const HostCall& call) {
    using Kind = HostCall::Kind;
    switch (call.kind) {
        case Kind::library:
            return answer_library(host.library());
        case Kind::main_file:
            return answer_main_file(host.main_file());
        case Kind::source:
            return answer_source(host.source(FileId{call.file}));
        case Kind::file:
            return answer_file(host.file(FileId{call.file}));
        case Kind::today:
            return answer_today(host.today(call.offset));
        case Kind::font_book:
            return answer_font_book(host.font_book());
        case Kind::font:
            return answer_font(host.font(std::size_t(call.index)));
    }
    return Hash128{};
}

}  // namespace quorel
