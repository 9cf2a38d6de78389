#include "quorel/utils/tracked.hpp"

#include "absl/container/flat_hash_map.h"
#include "absl/container/flat_hash_set.h"

namespace quorel::memo_detail {

struct AnswerCache::Table {
    absl::flat_hash_map<Hash128, Hash128, Hash128Hasher> map;
};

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
    answers->map.emplace(digest, answer);
}

bool AnswerCache::find_locked(const Hash128& digest, Hash128& answer) const noexcept {
    for (size_t i = 0; i < inline_count; ++i)
        if (inline_answers[i].first == digest) {
            answer = inline_answers[i].second;
            return true;
        }
    if (!answers) return false;
    auto it = answers->map.find(digest);
    if (it == answers->map.end()) return false;
    answer = it->second;
    return true;
}

struct DigestSet::Table {
    absl::flat_hash_set<Hash128, Hash128Hasher> set;
};

DigestSet::DigestSet() noexcept = default;
DigestSet::~DigestSet() = default;

bool DigestSet::empty() const noexcept {
    return !table_ || table_->set.empty();
}

bool DigestSet::insert(const Hash128& digest) {
    if (!table_) table_ = std::make_unique<Table>();
    return table_->set.insert(digest).second;
}

void DigestSet::clear() noexcept {
    table_.reset();
}

}  // namespace quorel::memo_detail
