#pragma once

// Tracked inputs of memoised routines.
//
// A memoised routine (see memo.hpp) is keyed by a hash of its plain arguments.
// Its tracked arguments are not hashed: the routine's body reads them through
// handles that record what it asked, and a cached result is reused only when
// every recorded question, asked again of the caller's input, still answers
// the same. A mutable tracked input (the diagnostic sink) records its calls
// instead, and a hit replays them, in order, onto the caller's input.
//
// An input type T takes part by specialising a traits struct:
//
//     template <> struct TrackTraits<Host> {
//         using Call = HostCall;                       // one query with its arguments
//         static Hash128 answer(const Host&, const HostCall&);  // ask it, hash the answer
//     };
//     void hash(Hasher128&, const HostCall&);          // the call's digest
//
//     template <> struct TrackMutTraits<Sink> {
//         using Call = SinkCall;                       // one mutation with its arguments
//         static void apply(Sink&, const SinkCall&);
//     };
//
// The owner of T then offers tracked reads, typically:
//
//     Source source(const Tracked<Host>& host, FileId id) {
//         Source s = host.get().source(id);
//         host.record(HostCall::source(id), hash128_of(s));
//         return s;
//     }
//
// The answer hash given to `record` must be what TrackTraits::answer returns
// for the same call: answers are remembered per root handle and reused when
// cached runs are validated. So an input must not change while handles over
// it are in use; a changed input gets a new root handle. An input made afresh
// for every memoised call, and cheap to ask, keeps no answers: its traits say
// `static constexpr bool keeps_answers = false;`.
//
// Handles are cheap to copy and must not outlive the input they view; the
// handles a body receives must not outlive the body. They borrow the answers
// of the caller's handle instead of sharing them: bodies run on every pool
// thread at once, and a shared count written on every copy would move its
// line between the cores.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "quorel/utils/hash128.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/memo_storage.hpp"
#include "quorel/utils/rc.hpp"
#include "quorel/utils/spin_lock.hpp"

namespace quorel {

template <class T>
struct TrackTraits;  // specialise for each immutable tracked input
template <class T>
struct TrackMutTraits;  // specialise for each mutable tracked input

namespace memo_detail {

// Every root handle gets its own number, for debugging and to tell inputs apart.
uint64_t next_track_id() noexcept;

template <class T>
Hash128 call_digest(const T& call) {
    Hasher128 h;
    hash(h, call);
    return h.finish128();
}

struct Hash128Hasher {
    size_t operator()(const Hash128& h) const noexcept { return h.lo ^ h.hi; }
};

// The answers already known for one input, so that validating many cached
// runs against it asks each question once. Most inputs are asked one or two
// questions in their life: the first few answers sit inline, without a table.
// Internally synchronised, so usable through the shared (const) handle.
struct AnswerCache : RcObject {
    static constexpr size_t kInline = 4;

    AnswerCache() noexcept;
    ~AnswerCache() override;

    bool find(const Hash128& digest, Hash128& answer) const;
    void insert(const Hash128& digest, const Hash128& answer) const;

    // Finds the answers to a stored run's questions under one hold of the
    // lock instead of one a question: a hit of a run with hundreds of
    // questions took the lock as often. Let go before a missing answer is
    // worked out (which may ask this input again) and every so many finds,
    // so that an insert on another thread waits for a short stretch only.
    class Reader {
      public:
        explicit Reader(const AnswerCache* cache) noexcept : cache_(cache) {}
        ~Reader() { release(); }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

        bool find(const Hash128& digest, Hash128& answer) noexcept {
            if (!cache_) return false;
            if (held_ == kHeldFinds) release();
            if (held_ == 0) cache_->lock.lock_shared();
            ++held_;
            return cache_->find_locked(digest, answer);
        }
        void release() noexcept {
            if (held_ == 0) return;
            cache_->lock.unlock_shared();
            held_ = 0;
        }

      private:
        static constexpr unsigned kHeldFinds = 64;
        const AnswerCache* cache_;
        unsigned held_ = 0;  // finds since the lock was taken; 0: not held
    };

  private:
    // The rest, in open addressing: a document's pages ask their inputs
    // hundreds of thousands of questions, and a node each was a large part
    // of the cost of asking. Defined out of line, so that the many units
    // that only name a tracked input do not compile the table.
    struct Table;
    bool find_locked(const Hash128& digest, Hash128& answer) const noexcept;

    // Found under a shared hold, many threads at once: pool threads check
    // runs against the pass's inputs side by side.
    mutable SpinSharedLock lock;
    mutable size_t inline_count = 0;
    mutable std::pair<Hash128, Hash128> inline_answers[kInline];  // digest, answer
    mutable std::unique_ptr<Table> answers;                       // made when needed
};

// The digests a long call log has seen, in open addressing: the logs of the
// outer runs see every new call of the inner ones.
class DigestSet {
  public:
    DigestSet() noexcept;
    DigestSet(const DigestSet&) = delete;
    DigestSet& operator=(const DigestSet&) = delete;
    ~DigestSet();

    bool empty() const noexcept;
    // False when the digest was there already.
    bool insert(const Hash128& digest);
    // Room for `digests` in all, so that the set need not grow on its way
    // there: made at the first insert, or now for a set that holds some.
    void reserve(size_t digests);
    void clear() noexcept;

  private:
    struct Table;
    std::unique_ptr<Table> table_;  // made at the first insert
    size_t room_ = 0;               // asked for before the first insert
};

template <class Traits>
constexpr bool keeps_answers() {
    if constexpr (requires { Traits::keeps_answers; }) {
        return Traits::keeps_answers;
    } else {
        return true;
    }
}

}  // namespace memo_detail

// One recorded question: what was asked (and its digest) and the answer's hash.
template <class Call>
struct RecordedCall {
    Call call;
    Hash128 digest;
    Hash128 answer;
};

// The questions one run asked of one input: each distinct call once, in the
// order first asked. New calls are passed on to the enclosing run's log, so a
// memoised call made inside another fills the outer log too. Pool threads may
// record at the same time.
template <class Call>
class CallLog {
  public:
    explicit CallLog(CallLog* outer) noexcept : outer_(outer) {}
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;

    void record(const Call& call, const Hash128& digest, const Hash128& answer) {
        {
            memo_detail::WriteGuard guard(lock_);
            if (!first_time(digest)) return;
            calls_.push_back(RecordedCall<Call>{call, digest, answer});
        }
        if (outer_) outer_->record(call, digest, answer);
    }
    // Records many questions at once (a stored run's, checked again) under
    // one lock of each log: the new ones are passed on while this log's lock
    // is held, so that they need not be copied out first. Logs are locked
    // inner first, never the other way round.
    void record_all(std::span<const RecordedCall<Call>> calls) {
        if (calls.empty()) return;
        memo_detail::WriteGuard guard(lock_);
        const size_t before = calls_.size();
        // Room for all of them made at once, and fourfold: the logs that
        // take checked runs' questions grow from empty to tens of thousands
        // of them a pass, and each doubling moved every question held. The
        // room is given back when the log is taken.
        if (calls_.capacity() - before < calls.size()) {
            const size_t grown = 4 * calls_.capacity();
            calls_.reserve(before + calls.size() > grown ? before + calls.size() : grown);
        }
        for (const RecordedCall<Call>& c : calls)
            if (first_time(c.digest)) calls_.push_back(c);
        if (outer_ && calls_.size() > before)
            outer_->record_all(std::span<const RecordedCall<Call>>(calls_).subspan(before));
    }
    // Room for `more` questions beyond those held, here and in the logs
    // above, which are passed on every new one: a run whose last form asked
    // tens of thousands (the document's, a pass after the one before) then
    // grows no log on the way. A log that already holds as many is left to
    // grow as it fills, and those above it too: room made there for
    // questions it may hold already would only move what it holds sooner.
    // Only room: what is recorded is the same.
    void reserve(size_t more) {
        if (more == 0) return;
        {
            memo_detail::WriteGuard guard(lock_);
            if (calls_.size() >= more) return;
            const size_t wanted = calls_.size() + more;
            // At least doubled when it must grow: the logs above are asked
            // for a little more room by many runs one after another.
            const size_t doubled = 2 * calls_.capacity();
            if (calls_.capacity() < wanted) calls_.reserve(wanted > doubled ? wanted : doubled);
            if (wanted > kScanned) seen_.reserve(wanted);
        }
        if (outer_) outer_->reserve(more);
    }
    // Everything recorded so far; the log is left as a new one, so a call
    // taken out is recorded again when it is asked again.
    std::vector<RecordedCall<Call>> take() {
        memo_detail::WriteGuard guard(lock_);
        std::vector<RecordedCall<Call>> taken = std::move(calls_);
        calls_.clear();
        seen_.clear();
        return taken;
    }

  private:
    // A short log is searched as it stands; a long one also keeps a set.
    static constexpr size_t kScanned = 8;
    bool first_time(const Hash128& digest) {
        if (calls_.size() < kScanned) {
            for (const RecordedCall<Call>& c : calls_)
                if (c.digest == digest) return false;
            return true;
        }
        if (seen_.empty())
            for (const RecordedCall<Call>& c : calls_) seen_.insert(c.digest);
        return seen_.insert(digest);
    }

    CallLog* outer_;
    // Spinning, not sleeping: the pool's workers checking runs at once all
    // record into the pass's log, each for a moment.
    memo_detail::SpinSharedLock lock_;
    memo_detail::DigestSet seen_;
    std::vector<RecordedCall<Call>> calls_;
};

// The mutations one run made of a mutable input, all of them, in order.
template <class Call>
class MutationLog {
  public:
    explicit MutationLog(MutationLog* outer) noexcept : outer_(outer) {}
    MutationLog(const MutationLog&) = delete;
    MutationLog& operator=(const MutationLog&) = delete;

    void record(const Call& call) {
        {
            std::lock_guard guard(lock_);
            calls_.push_back(call);
        }
        if (outer_) outer_->record(call);
    }
    std::vector<Call> take() {
        std::lock_guard guard(lock_);
        return std::move(calls_);
    }

  private:
    MutationLog* outer_;
    std::mutex lock_;
    std::vector<Call> calls_;
};

// A read-only tracked input as a body sees it.
template <class T>
class Tracked {
  public:
    using Traits = TrackTraits<T>;
    using Call = typename Traits::Call;
    using Log = CallLog<Call>;
    // Copied out of the log at its length, into the memo's storage.
    using Record = std::vector<RecordedCall<Call>, MemoStorageAllocator<RecordedCall<Call>>>;

    // A root handle: nothing records above it.
    explicit Tracked(const T& value) : value_(&value), id_(memo_detail::next_track_id()) {
        if constexpr (memo_detail::keeps_answers<Traits>()) {
            owned_ = make_rc<memo_detail::AnswerCache>();
            answers_ = owned_.get();
        }
    }

    // The input itself, bypassing tracking: only to pass it on or to ask a
    // question that is then recorded with `record`.
    const T& get() const noexcept { return *value_; }
    uint64_t id() const noexcept { return id_; }

    // Records a question the body asked of get() with the hash of its answer.
    void record(const Call& call, const Hash128& answer) const {
        Hash128 digest = memo_detail::call_digest(call);
        if (answers_) answers_->insert(digest, answer);
        if (log_) log_->record(call, digest, answer);
    }

    // Asks through the traits (answers known for this input are reused) and records.
    Hash128 ask(const Call& call) const {
        Hash128 digest = memo_detail::call_digest(call);
        Hash128 answer = answer_of(call, digest);
        if (log_) log_->record(call, digest, answer);
        return answer;
    }

    // A handle recording into `log` as well; it shares this one's answers
    // and may outlive it.
    Tracked nested(Log& log) const {
        Tracked t = *this;
        t.log_ = &log;
        return t;
    }

    // --- used by MemoCache ---
    Log* log() const noexcept { return log_; }
    // The handle a body receives: recording into `log`, borrowing this
    // handle's answers, so it must not outlive this one.
    Tracked borrowed(Log& log) const {
        Tracked t(value_, answers_, id_);
        t.log_ = &log;
        return t;
    }
    static Record take(Log& log) {
        std::vector<RecordedCall<Call>> calls = log.take();
        return Record(std::make_move_iterator(calls.begin()), std::make_move_iterator(calls.end()));
    }
    // A body about to run where a stored run of the same key did not hold:
    // it asks about as many questions as that run recorded.
    static void make_room(Log& log, size_t recorded) { log.reserve(recorded); }
    // The recorded questions, asked again of this input (and so recorded in
    // this handle's log): do they all answer the same?
    bool still_valid(const Record& record) const {
        // Asked first, recorded after in one call: pool threads checking
        // runs at once would otherwise meet on the enclosing log's lock once
        // a question. The questions up to a first different answer are
        // recorded, and that one with the answer it has now, as when each
        // was recorded as it was asked.
        memo_detail::AnswerCache::Reader reader(answers_);
        for (size_t i = 0; i < record.size(); ++i) {
            const RecordedCall<Call>& c = record[i];
            Hash128 answer;
            if (!reader.find(c.digest, answer)) {
                reader.release();
                answer = Traits::answer(*value_, c.call);
                if (answers_) answers_->insert(c.digest, answer);
            }
            if (answer == c.answer) continue;
            reader.release();
            if (log_) {
                log_->record_all(std::span<const RecordedCall<Call>>(record).first(i));
                log_->record(c.call, c.digest, answer);
            }
            return false;
        }
        reader.release();
        if (log_) log_->record_all(record);
        return true;
    }
    void replay(const Record&) const noexcept {}
    static void fingerprint(Hasher128& h, const Record& record) {
        h.write_length_prefix(record.size());
        for (const RecordedCall<Call>& c : record) {
            h.write_hash(c.digest);
            h.write_hash(c.answer);
        }
    }

  private:
    Tracked(const T* value, const memo_detail::AnswerCache* answers, uint64_t id) noexcept
        : value_(value), answers_(answers), id_(id) {}

    Hash128 answer_of(const Call& call, const Hash128& digest) const {
        Hash128 answer;
        if (answers_ && answers_->find(digest, answer)) return answer;
        answer = Traits::answer(*value_, call);
        if (answers_) answers_->insert(digest, answer);
        return answer;
    }

    const T* value_;
    Rc<memo_detail::AnswerCache> owned_;                 // empty in borrowed handles
    const memo_detail::AnswerCache* answers_ = nullptr;  // none kept when null
    uint64_t id_;
    Log* log_ = nullptr;
};

// A mutable tracked input as a body sees it: every mutation goes through
// `apply`, which performs it and records it for replay.
template <class T>
class TrackedMut {
  public:
    using Traits = TrackMutTraits<T>;
    using Call = typename Traits::Call;
    using Log = MutationLog<Call>;
    using Record = std::vector<Call, MemoStorageAllocator<Call>>;

    explicit TrackedMut(T& value) noexcept : value_(&value), id_(memo_detail::next_track_id()) {}

    void apply(const Call& call) const {
        Traits::apply(*value_, call);
        if (log_) log_->record(call);
    }
    // Read access; mutating through it would escape the record.
    const T& peek() const noexcept { return *value_; }
    uint64_t id() const noexcept { return id_; }

    // --- used by MemoCache ---
    Log* log() const noexcept { return log_; }
    TrackedMut nested(Log& log) const {
        TrackedMut t = *this;
        t.log_ = &log;
        return t;
    }
    TrackedMut borrowed(Log& log) const { return nested(log); }
    static Record take(Log& log) {
        std::vector<Call> calls = log.take();
        return Record(std::make_move_iterator(calls.begin()), std::make_move_iterator(calls.end()));
    }
    // Mutations are few and not told apart: nothing to make room for.
    static void make_room(Log&, size_t) noexcept {}
    bool still_valid(const Record&) const noexcept { return true; }
    void replay(const Record& record) const {
        for (const Call& call : record) apply(call);
    }
    static void fingerprint(Hasher128&, const Record&) noexcept {}

  private:
    T* value_;
    uint64_t id_;
    Log* log_ = nullptr;
};

}  // namespace quorel
