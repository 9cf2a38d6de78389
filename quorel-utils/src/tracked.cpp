#include "quorel/utils/tracked.hpp"

#include <memory>
#include <utility>

namespace quorel::memo_detail {

namespace {

// Open addressing without a hash of its own: a digest is a hash already, so
// its bits pick the slot (mixed once, for digests that are not). Probed
// linearly; the all-zero digest marks a free slot and is kept beside. The
// logs of the outer runs insert every question their inner runs met, tens of
// thousands a pass: a general table's own hashing and insertion were more
// than half of what a digest cost.
template <class Slot, unsigned kGrowBits>
class DigestSlots {
  public:
    // Slots for `digests` at most half full, moving those held if there are
    // fewer.
    void reserve(size_t digests) {
        unsigned bits = kFirstBits;
        while (bits < kMostBits && (size_t{1} << bits) < 2 * digests + 2) ++bits;
        if (slots_ && mask_ + 1 >= (size_t{1} << bits)) return;
        if (!slots_) {
            make(bits);
            return;
        }
        regrow(bits);
    }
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
        Slot* const slots = slots_.get();
        size_t i = first_slot(digest);
        for (;;) {
            Slot& s = slots[i];
            if (s.digest == digest) return {&s, false};
            if (is_free(s.digest)) break;
            i = (i + 1) & mask_;
        }
        if (++count_ * 2 > mask_ + 1) return {grow_and_place(digest), true};
        slots[i].digest = digest;
        return {&slots[i], true};
    }

  private:
    static constexpr unsigned kFirstBits = 5;
    // Room asked for ahead stops here (2^20 slots); past it the set grows as
    // it fills.
    static constexpr unsigned kMostBits = 20;

    static bool is_free(const Hash128& d) noexcept { return (d.lo | d.hi) == 0; }
    size_t first_slot(const Hash128& d) const noexcept {
        return static_cast<size_t>(((d.lo ^ d.hi) * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    [[gnu::noinline]] void make(unsigned bits) {
        slots_ = std::make_unique<Slot[]>(size_t{1} << bits);  // all free
        mask_ = (size_t{1} << bits) - 1;
        shift_ = 64 - bits;
    }
    Slot* place(const Hash128& digest) noexcept {
        size_t i = first_slot(digest);
        while (!is_free(slots_[i].digest)) i = (i + 1) & mask_;
        slots_[i].digest = digest;
        return &slots_[i];
    }
    // Grows the slots when the table would be more than half full, so that
    // a lookup that misses probes two or three slots.
    [[gnu::noinline]] Slot* grow_and_place(const Hash128& digest) {
        regrow(64 - shift_ + kGrowBits);
        return place(digest);
    }
    void regrow(unsigned bits) {
        const std::unique_ptr<Slot[]> old = std::move(slots_);
        const size_t old_size = mask_ + 1;
        make(bits);
        for (size_t j = 0; j < old_size; ++j)
            if (!is_free(old[j].digest)) *place(old[j].digest) = old[j];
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

// A log's set lives only as long as its run, and the pass's grows to tens of
// thousands of digests: it grows fourfold, to be moved less often. The
// answers live as long as their input and grow twofold.
struct DigestSet::Table : DigestSlots<DigestOnly, 2> {};
struct AnswerCache::Table : DigestSlots<DigestAnswer, 1> {};

AnswerCache::AnswerCache() noexcept = default;
AnswerCache::~AnswerCache() = default;

bool AnswerCache::find(const Hash128& digest, Hash128& answer) const {
    SharedGuard guard(lock);
    return find_locked(digest, answer);
}

void AnswerCache::insert(const Hash128& digest, const Hash128& answer) const {
    WriteGuard guard(lock);
    for (size_t i = 0; i < inline_count; ++i)
        if (inline_answers[i].first == digest) return;
    // The table takes answers only once the inline ones are full.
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
    if (!table_) {
        table_ = std::make_unique<Table>();
        if (room_ != 0) table_->reserve(room_);
    }
    return table_->insert(digest).second;
}

void DigestSet::reserve(size_t digests) {
    if (table_) {
        table_->reserve(digests);
    } else if (digests > room_) {
        room_ = digests;
    }
}

void DigestSet::clear() noexcept {
    table_.reset();
    room_ = 0;
}

}  // namespace quorel::memo_detail
