#pragma once
// The chain of nested evaluations that bounds depth and finds cyclic imports.
//
// Each segment holds a tracked handle on the one it nests in, so that a
// memoised computation records the two questions it asked of its route
// (whether a file is on it, whether it stays within a depth) with their
// answers, and is reused on any route that answers the same.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/syntax/file_id.hpp"
#include "quorel/utils/hash128.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/tracked.hpp"

namespace quorel {

using syntax::FileId;

class NestingRoute;

// One question to a route: kind 0 `contains` of a file, kind 1 `within` a
// depth, kind 2 `measures_within` a depth.
struct RouteCall {
    enum class Kind : uint8_t { contains = 0, within = 1, measures_within = 2 };
    Kind kind = Kind::within;
    uint16_t file = 0;
    std::size_t depth = 0;
};
void hash(Hasher128& hasher, const RouteCall& call);

template <>
struct TrackTraits<NestingRoute> {
    using Call = RouteCall;
    static Hash128 answer(const NestingRoute& route, const RouteCall& call);
};

// The deepest nesting of user function calls, show rules and memoised layouts.
inline constexpr std::size_t max_call_depth = 80;
inline constexpr std::size_t max_show_depth = 64;
inline constexpr std::size_t max_layout_depth = 72;
// The deepest nesting of `measure` calls inside content being measured. Each
// level lays its content out once to measure it and once more where it is
// placed, under other locations, so the work doubles with every level.
inline constexpr std::size_t max_measure_depth = 16;

// "maximum layout depth exceeded" with its hint, for nesting that is
// counted outside a route as well.
HintedMessage layout_depth_exceeded();
// "measure is nested too deeply (more than 16 levels)" with its hint.
HintedMessage measure_depth_exceeded();

class NestingRoute {
  public:
    // A segment inside `outer` (none: the outermost segment), tracked
    // through a fresh handle of its own; `measures` is 1 for the segment of
    // a measurement.
    NestingRoute(const NestingRoute* outer, std::optional<FileId> file, std::size_t len,
                 std::size_t measures = 0);
    // A segment inside the segment `outer` views; its questions record there.
    NestingRoute(const Tracked<NestingRoute>& outer, std::optional<FileId> file, std::size_t len);
    NestingRoute(const NestingRoute&) = delete;
    NestingRoute& operator=(const NestingRoute&) = delete;

    // The handle to pass on as an enclosing segment or into a memoised
    // routine. An empty link (inside another, no file, no length) hands on
    // its enclosing handle itself.
    static Tracked<NestingRoute> track(const NestingRoute& segment);

    // Whether the total length of the route stays within `limit`.
    bool within(std::size_t limit) const;
    // Whether the measurements on the route nest at most `limit` deep.
    bool measures_within(std::size_t limit) const;
    // Whether a segment began the evaluation of `file`.
    bool contains_file(FileId file) const;
    // `contains_file` asked through a handle, recorded on it.
    static bool contains(const Tracked<NestingRoute>& route, FileId file);

    // "maximum function call depth exceeded".
    MessageResult<void> check_call_depth() const;
    // "maximum show rule depth exceeded", with two hints.
    HintedMessageResult<void> check_show_depth() const;
    // "maximum layout depth exceeded", with a hint.
    HintedMessageResult<void> check_layout_depth() const;
    // "measure is nested too deeply (more than 16 levels)", with a hint.
    HintedMessageResult<void> check_measure_depth() const;

    // One show rule's application is counted in place on the current
    // segment; only the thread that realizes on the segment changes it.
    void raise_show_count() const noexcept { len_.fetch_add(1, std::memory_order_relaxed); }
    void lower_show_count() const noexcept { len_.fetch_sub(1, std::memory_order_relaxed); }

    const std::optional<Tracked<NestingRoute>>& outer() const { return outer_; }
    std::optional<FileId> file() const { return file_; }
    std::size_t len() const { return len_.load(std::memory_order_relaxed); }

  private:
    std::optional<Tracked<NestingRoute>> outer_;
    std::optional<FileId> file_;
    std::size_t measures_ = 0;
    mutable std::atomic<std::size_t> len_;
    // An upper bound on the length of the enclosing chain; only ever lowered.
    mutable std::atomic<std::size_t> upper_{static_cast<std::size_t>(-1)};
    // An upper bound on the measurements of the enclosing chain; likewise.
    mutable std::atomic<std::size_t> measures_upper_{static_cast<std::size_t>(-1)};
};

}  // namespace quorel
