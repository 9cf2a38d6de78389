#pragma once
// How memoised computations of a pass track the compile host, the trace
// target and the diagnostic sink (memo.hpp, tracked.hpp). Evaluation,
// counter and state sequences and layout share them, so that a computation
// called inside another fills the outer run's records too.
//
// - The compile host is wrapped in a `TrackingHost` that records every call;
//   a computation called inside another finds the wrapper and records into
//   the outer run's log as well.
// - The trace target is asked for the span it inspects in one file at a time.
// - The sink: a body writes into a fresh sink whose contents are handed to
//   the caller's sink as one recorded call, replayed onto the caller's sink
//   on a hit.
#include <cstdint>
#include <optional>

#include "quorel/diag/sink.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/syntax/source_file.hpp"
#include "quorel/utils/hash128.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/tracked.hpp"

namespace quorel {

// One question to the compile host.
struct HostCall {
    enum class Kind : uint8_t { library, main_file, source, file, today, font_book, font };
    Kind kind = Kind::library;
    uint16_t file = 0;              // for source and file
    std::optional<int64_t> offset;  // for today
    uint64_t index = 0;             // for font: the face's id in the book
};
void hash(Hasher128& hasher, const HostCall& call);

// Which span is inspected in a file.
struct TraceCall {
    uint16_t file = 0;
};
void hash(Hasher128& hasher, const TraceCall& call);

// The hash of whether `trace` inspects a span in `file`, and which.
Hash128 answer_trace(const TraceTarget& trace, uint16_t file);

// What a body left in its fresh sink, handed on to the caller's sink.
struct SinkCall {
    DiagnosticList delayed;
    DiagnosticList warnings;
    SharedVector<TracedValue> values;
};

template <>
struct TrackTraits<CompileHost> {
    using Call = HostCall;
    static Hash128 answer(const CompileHost& host, const HostCall& call);
};

template <>
struct TrackTraits<TraceTarget> {
    using Call = TraceCall;
    static Hash128 answer(const TraceTarget& trace, const TraceCall& call) {
        return answer_trace(trace, call.file);
    }
};

template <>
struct TrackMutTraits<DiagnosticSink> {
    using Call = SinkCall;
    static void apply(DiagnosticSink& sink, const SinkCall& call) {
        sink.extend(call.delayed, call.warnings, call.values);
    }
};

// The hashes of the host's answers, shared by recording and revalidation.
Hash128 answer_source(const FileLoadResult<syntax::SourceFile>& result);
Hash128 answer_file(const FileLoadResult<Bytes>& result);
Hash128 answer_library(const StandardLibrary& library);
Hash128 answer_main_file(FileId id);
Hash128 answer_today(const std::optional<HostDate>& date);
Hash128 answer_font_book(const FontBook& book);
Hash128 answer_font(const std::optional<Font>& font);

// A source by its file id, the hash of its text and the hash of its tree.
void hash_source(Hasher128& hasher, const syntax::SourceFile& source);

// A host whose every answer is recorded on its tracked handle.
class TrackingHost final : public CompileHost {
  public:
    explicit TrackingHost(const Tracked<CompileHost>& handle) : handle_(handle) {}

    const StandardLibrary& library() const override;
    FileId main_file() const override;
    FileLoadResult<syntax::SourceFile> source(FileId id) const override;
    FileLoadResult<Bytes> file(FileId id) const override;
    std::optional<HostDate> today(std::optional<int64_t> offset_hours) const override;
    const FontBook& font_book() const override;
    std::optional<Font> font(std::size_t index) const override;

    const Tracked<CompileHost>& handle() const { return handle_; }

  private:
    Tracked<CompileHost> handle_;
};

// The caller's handle on `host`: the recording wrapper's own handle when the
// host is one, so that nested runs fill the outer log; else a new root.
Tracked<CompileHost> host_handle(const CompileHost& host);

// The handle of the innermost running body on this thread that tracks
// `trace`, or a new root.
Tracked<TraceTarget> trace_handle(const TraceTarget& trace);
// The same handle itself, or null when nothing here tracks `trace`: work
// handed to pool threads takes it along in a frame there.
const Tracked<TraceTarget>* tracking_handle(const TraceTarget* trace);

// While alive, the body on this thread tracks `trace` through `handle`.
class TraceFrame {
  public:
    TraceFrame(const TraceTarget* trace, const Tracked<TraceTarget>* handle) noexcept;
    ~TraceFrame();
    TraceFrame(const TraceFrame&) = delete;
    TraceFrame& operator=(const TraceFrame&) = delete;

  private:
    friend const Tracked<TraceTarget>* tracking_handle(const TraceTarget* trace);
    friend void record_trace_lookup(const TraceTarget* trace, uint16_t file);
    const TraceTarget* trace_;
    const Tracked<TraceTarget>* handle_;
    TraceFrame* below_;
};

// Records that an evaluator state looked up the span inspected in `file`.
void record_trace_lookup(const TraceTarget* trace, uint16_t file);

// Hands what a body left in its own sink to the caller's. A body that left
// nothing records nothing: its run and every run around it keep no entry.
void hand_on_sink(const TrackedMut<DiagnosticSink>& sink, const DiagnosticSink& local);

}  // namespace quorel
