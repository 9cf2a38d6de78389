/*
 * Tracks how deeply work is nested, as a chain of segments that each link to the one enclosing
 * them. A depth question takes this segment's share off the limit and passes the rest outwards; a
 * file question walks the chain until a segment holds the file. Questions put to an outer segment
 * are recorded with a hash of the answer. Known bounds are cached in atomics, so const methods can
 * lower them from several threads.
 */
#include "quorel/diag/route.hpp"

#include <limits>

namespace quorel {

namespace {

Hash128 answer_bool(bool answer) {
    Hasher128 h;
    h.write_u8(answer ? 1 : 0);
    return h.finish128();
}

}  // namespace

// The kind goes in first, so a file number and a depth of equal value give different input.
void hash(Hasher128& hasher, const RouteCall& call) {
    hasher.write_u8(static_cast<uint8_t>(call.kind));
    if (call.kind == RouteCall::Kind::contains) {
        hasher.write_u16(call.file);
    } else {
        hasher.write_u64(call.depth);
    }
}

// Asks the given route a recorded question and hashes the answer just as the recording methods do,
// so equal answers give equal hashes.
Hash128 TrackTraits<NestingRoute>::answer(const NestingRoute& route, const RouteCall& call) {
    if (call.kind == RouteCall::Kind::contains)
        return answer_bool(route.contains_file(FileId{call.file}));
    if (call.kind == RouteCall::Kind::measures_within)
        return answer_bool(route.measures_within(call.depth));
    return answer_bool(route.within(call.depth));
}

NestingRoute::NestingRoute(const NestingRoute* outer, std::optional<FileId> file, std::size_t len,
                           std::size_t measures)
    : file_(file), measures_(measures), len_(len) {
    if (outer) outer_ = track(*outer);
}

NestingRoute::NestingRoute(const Tracked<NestingRoute>& outer, std::optional<FileId> file,
                           std::size_t len)
    : outer_(outer), file_(file), len_(len) {}

Tracked<NestingRoute> NestingRoute::track(const NestingRoute& segment) {
    // A segment that adds no file, length or measures would only lengthen the chain, so its outer
    // link is handed out instead.
    if (segment.outer_ && !segment.file_ && segment.len() == 0 && segment.measures_ == 0)
        return *segment.outer_;
    return Tracked<NestingRoute>(segment);
}

bool NestingRoute::within(std::size_t limit) const {
    // upper_ is a limit the outer chain is known to satisfy. With len 2 and limit 10 the outer
    // chain is asked for 8; a yes lowers a larger upper_ to 8, so a later limit of 12 passes at 8
    // + 2 without asking, while 9 asks again for 7. The sum saturates, since a wrapped one would
    // look small and pass.
    std::size_t upper = upper_.load(std::memory_order_relaxed);
    std::size_t len = this->len();
    std::size_t total;
    if (__builtin_add_overflow(upper, len, &total)) total = std::numeric_limits<std::size_t>::max();
    if (total <= limit) return true;
    // The outermost segment counts too: its own length alone can exceed the
    // limit, and realization outside any layout counts its show rules there.
    if (!outer_) return len <= limit;
    // Keeps the unsigned subtraction below from wrapping.
    if (limit < len) return false;
    std::size_t rest = limit - len;
    bool answer = outer_->get().within(rest);
    outer_->record(RouteCall{RouteCall::Kind::within, 0, rest}, answer_bool(answer));
    // Only ever lowered; a lost race keeps what another thread stored.
    if (answer && rest < upper)
        upper_.compare_exchange_strong(upper, rest, std::memory_order_relaxed);
    return answer;
}

// As `within`: an answer of the enclosing chain settles every larger limit
// on this segment, so the many measurements inside one ask outwards once.
bool NestingRoute::measures_within(std::size_t limit) const {
    if (limit < measures_) return false;
    if (!outer_) return true;
    std::size_t rest = limit - measures_;
    std::size_t upper = measures_upper_.load(std::memory_order_relaxed);
    // Compares with the remainder, so there is no sum that could overflow.
    if (upper <= rest) return true;
    bool answer = outer_->get().measures_within(rest);
    outer_->record(RouteCall{RouteCall::Kind::measures_within, 0, rest}, answer_bool(answer));
    if (answer) measures_upper_.compare_exchange_strong(upper, rest, std::memory_order_relaxed);
    return answer;
}

bool NestingRoute::contains_file(FileId file) const {
    if (file_ && *file_ == file) return true;
    if (!outer_) return false;
    return contains(*outer_, file);
}

// Records an answer on each tracked link it visits, the outermost one reached first. A match in
// the segment itself ends the walk, so links further out are neither asked nor recorded.
bool NestingRoute::contains(const Tracked<NestingRoute>& route, FileId file) {
    const NestingRoute& segment = route.get();
    bool answer = (segment.file_ && *segment.file_ == file) ||
                  (segment.outer_ && contains(*segment.outer_, file));
    route.record(RouteCall{RouteCall::Kind::contains, file.value, 0}, answer_bool(answer));
    return answer;
}

MessageResult<void> NestingRoute::check_call_depth() const {
    if (within(max_call_depth)) return {};
    return std::unexpected(SharedString("maximum function call depth exceeded"));
}

HintedMessageResult<void> NestingRoute::check_show_depth() const {
    if (within(max_show_depth)) return {};
    HintedMessage message;
    // The first entry is the message and the rest are hints; hinted_error_at_span relies on this
    // order.
    message.push_back(SharedString("maximum show rule depth exceeded"));
    message.push_back(SharedString("maybe a show rule matches its own output"));
    message.push_back(SharedString("maybe there are too deeply nested elements"));
    return std::unexpected(std::move(message));
}

HintedMessage layout_depth_exceeded() {
    HintedMessage message;
    message.push_back(SharedString("maximum layout depth exceeded"));
    message.push_back(SharedString("try to reduce the amount of nesting in your layout"));
    return message;
}

HintedMessageResult<void> NestingRoute::check_layout_depth() const {
    if (within(max_layout_depth)) return {};
    return std::unexpected(layout_depth_exceeded());
}

HintedMessage measure_depth_exceeded() {
    HintedMessage message;
    message.push_back(SharedString("measure is nested too deeply (more than 16 levels)"));
    message.push_back(
        SharedString("each level lays its content out twice, to measure it and to "
                     "place it, so the work doubles with every level"));
    return message;
}

HintedMessageResult<void> NestingRoute::check_measure_depth() const {
    if (measures_within(max_measure_depth)) return {};
    return std::unexpected(measure_depth_exceeded());
}

}  // namespace quorel
