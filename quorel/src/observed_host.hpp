#pragma once
// The host a whole compilation sees when its result is kept for the next
// request: it answers as the request's host and records on the
// compilation's handle each distinct question that reaches it, so that the
// kept result is reused only while every answer it rests on holds.
//
// It is no tracking host of the memoised calls inside the compilation: they
// take it as their root, as they took the request's host, so their own logs
// and lookups cost what they did. Whatever they ask reaches it (their roots'
// answers are per call, their bodies ask it directly), once at least.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "quorel/foundations/tracked_inputs.hpp"

namespace quorel {

class ObservedHost final : public CompileHost {
  public:
    // `handle` records into the compilation's log; its input is the host.
    explicit ObservedHost(const Tracked<CompileHost>& handle);
    ~ObservedHost() override;

    const StandardLibrary& library() const override;
    FileId main_file() const override;
    FileLoadResult<syntax::SourceFile> source(FileId id) const override;
    FileLoadResult<Bytes> file(FileId id) const override;
    std::optional<HostDate> today(std::optional<int64_t> offset_hours) const override;
    const FontBook& font_book() const override;
    std::optional<Font> font(std::size_t index) const override;

  private:
    // Which questions were recorded already: a host answers each question
    // alike for a whole compilation, so the first answer is the one to keep.
    // One bit per file id for sources and for files, one per face index.
    struct Seen {
        static constexpr std::size_t kWords = 65536 / 64;
        std::array<std::atomic<uint64_t>, kWords> sources{};
        std::array<std::atomic<uint64_t>, kWords> files{};
        std::array<std::atomic<uint64_t>, kWords> fonts{};
        std::atomic<bool> library{false}, main_file{false}, font_book{false};
    };
    // Whether this is the first time bit `index` of `words` is asked for.
    static bool first(std::array<std::atomic<uint64_t>, Seen::kWords>& words, std::size_t index);
    static bool first(std::atomic<bool>& flag);

    const Tracked<CompileHost>& handle_;
    const CompileHost& host_;
    std::unique_ptr<Seen> seen_;
};

}  // namespace quorel
