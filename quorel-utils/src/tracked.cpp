#include "quorel/utils/tracked.hpp"

#include <memory>
#include <utility>

namespace quorel::memo_detail {

namespace {

// Open addressing without a hash of its own: a digest is a hash already, so
// its bits pick the slot (mixed once, for digests that are not). Probed
// linearly; the all-zero digest marks a free slot and is kept beside. The
// logs of the outer runs insert every question their inner runs met, tens of
// thousands a pass, and the answers of a pass's index are hundreds of
// thousands: a general table's own hashing and probing were most of the cost.
template <class Slot, size_t kFullNum, size_t kFullDen>
class DigestSlots {
  public:
    // The slot of `digest`, or null when it is not there.
    const Slot* find(const Hash128& digest) const noexcept {
        if (is_free(digest)) return has_zero_ ? &zero_ : nullptr;
        if (!slots_) return nullptr;
        for (size_t i = first_slot(digest);; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.digest == digest) return &s;
            if (is_free(s.digest)) return nullptr;
        }
    }
    // The slot for `digest`, and whether it was made now (its other fields
    // then left for the caller to fill).
    std::pair<Slot*, bool> insert(const Hash128& digest) {
        if (is_free(digest)) {
            const bool made = !has_zero_;
            has_zero_ = true;
            return {&zero_, made};
        }
        if (!slots_) make(kFirstBits);
        size_t i = first_slot(digest);
        for (;;) {
            Slot& s = slots_[i];
            if (s.digest == digest) return {&s, false};
            if (is_free(s.digest)) break;
            i = (i + 1) & mask_;
        }
        if ((count_ + 1) * kFullDen > (mask_ + 1) * kFullNum) {
            grow();
            i = first_slot(digest);
            while (!is_free(slots_[i].digest)) i = (i + 1) & mask_;
        }
        ++count_;
        slots_[i].digest = digest;
        return {&slots_[i], true};
    }

  private:
    static constexpr unsigned kFirstBits = 5;

    static bool is_free(const Hash128& d) noexcept { return (d.lo | d.hi) == 0; }
    size_t first_slot(const Hash128& d) const noexcept {
        return static_cast<size_t>(((d.lo ^ d.hi) * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    void make(unsigned bits) {
        slots_ = std::make_unique<Slot[]>(size_t{1} << bits);  // all free
        mask_ = (size_t{1} << bits) - 1;
        shift_ = 64 - bits;
    }
    void grow() {
        std::unique_ptr<Slot[]> old = std::move(slots_);
        const size_t old_size = mask_ + 1;
        make(64 - shift_ + 1);
        for (size_t j = 0; j < old_size; ++j) {
            if (is_free(old[j].digest)) continue;
            size_t i = first_slot(old[j].digest);
            while (!is_free(slots_[i].digest)) i = (i + 1) & mask_;
            slots_[i] = old[j];
        }
    }

    std::unique_ptr<Slot[]> slots_;
    size_t mask_ = 0;
    unsigned shift_ = 64;
    size_t count_ = 0;
    bool has_zero_ = false;
    Slot zero_{};
};

struct DigestOnly {
    Hash128 digest;
};
struct DigestAnswer {
    Hash128 digest;
    Hash128 answer;
};

}  // namespace

// A log's set lives as long as its run and is at most half full; the
// answers live as long as their input, so they fill three quarters first.
struct DigestSet::Table : DigestSlots<DigestOnly, 1, 2> {};
struct AnswerCache::Table : DigestSlots<DigestAnswer, 3, 4> {};

AnswerCache::AnswerCache() noexcept = default;
AnswerCache::~AnswerCache() = default;

bool AnswerCache::find(const Hash128& digest, Hash128& answer) const {
    SharedGuard guard(lock);
    return find_locked(digest, answer);
}

void AnswerCache::insert(const Hash128& digest, const Hash128& answer) const {
    WriteGuard guard(lock);
    Hash128 known;
    if (find_locked(digest, known)) return;
    if (inline_count < kInline) {
        inline_answers[inline_count++] = {digest, answer};
        return;
    }
    if (!answers) answers = std::make_unique<Table>();
    auto [slot, made] = answers->insert(digest);
    if (made) slot->answer = answer;
}

bool AnswerCache::find_locked(const Hash128& digest, Hash128& answer) const noexcept {
    for (size_t i = 0; i < inline_count; ++i)
        if (inline_answers[i].first == digest) {
            answer = inline_answers[i].second;
            return true;
        }
    if (!answers) return false;
    const DigestAnswer* slot = answers->find(digest);
    if (!slot) return false;
    answer = slot->answer;
    return true;
}

DigestSet::DigestSet() noexcept = default;
DigestSet::~DigestSet() = default;

bool DigestSet::empty() const noexcept {
    return !table_;  // an insert always leaves a digest in
}

bool DigestSet::insert(const Hash128& digest) {
    if (!table_) table_ = std::make_unique<Table>();
    return table_->insert(digest).second;
}

void DigestSet::clear() noexcept {
    table_.reset();
}

}  // namespace quorel::memo_detail
