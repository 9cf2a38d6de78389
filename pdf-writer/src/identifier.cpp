#include "identifier.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string_view>
#include <thread>

#include "quorel/utils/hasher128.hpp"

namespace pdfw::detail {

namespace {

// Long bodies (fonts, images, page content) are cut so that one of them
// does not leave the others waiting; the cut depends only on the length.
constexpr std::size_t kPieceBytes = std::size_t(64) << 10;
// A share of pieces handed beside: large enough to be worth a job, small
// enough that the few megabytes of a long tagged file spread over the pool.
constexpr std::size_t kShareBytes = std::size_t(128) << 10;

// A piece to hash: where it starts and its length.
struct Piece {
    const char* data;
    std::size_t length;
};

quorel::Hash128 piece_digest(const char* data, std::size_t length) {
    quorel::Hasher128 h;
    h.write(data, length);
    return h.finish128();
}

}  // namespace

std::vector<DeflatedPages::Digest> piece_digests(std::string_view body) {
    std::vector<DeflatedPages::Digest> out;
    std::size_t offset = 0;
    do {
        const std::size_t length = std::min(kPieceBytes, body.size() - offset);
        const quorel::Hash128 d = piece_digest(body.data() + offset, length);
        out.push_back({d.lo, d.hi});
        offset += length;
    } while (offset < body.size());
    return out;
}

bool single_piece_digest(std::string_view body, DeflatedPages::Digest& digest) {
    if (body.size() > kPieceBytes) return false;
    const quorel::Hash128 d = piece_digest(body.data(), body.size());
    digest = {d.lo, d.hi};
    return true;
}

std::string content_identifier(std::span<const IdentifierObject> objects, Beside* beside,
                               const IdentifierJoin* last, IdentifierJoin* join,
                               const std::function<void()>& meanwhile) {
    // Only the pieces without a digest are listed: most of a long file's
    // objects are kept page streams and structure elements.
    std::vector<Piece> to_hash;
    const std::size_t count = objects.size();
    for (const IdentifierObject& object : objects) {
        const std::string_view body = object.body;
        const std::size_t given = object.known.size();
        std::size_t offset = 0, n = 0;
        do {
            const std::size_t length = std::min(kPieceBytes, body.size() - offset);
            if (n >= given) to_hash.push_back({body.data() + offset, length});
            offset += length;
            ++n;
        } while (offset < body.size());
    }
    std::vector<quorel::Hash128> hashed(to_hash.size());
    auto hash = [&to_hash, &hashed](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k)
            hashed[k] = piece_digest(to_hash[k].data, to_hash[k].length);
    };
    // Beside, the pieces are hashed in shares, each taken by a job or by the
    // join below, whichever comes to it first: the join goes on through the
    // objects as their shares are hashed, and hashes those no job has taken
    // yet itself. By share: where it ends among the pieces, and 0 untaken, 1
    // taken, 2 hashed.
    std::vector<std::size_t> share_end;
    std::unique_ptr<std::atomic<int>[]> share_state;
    auto take = [&hash, &share_end, &share_state](std::size_t k) {
        int untaken = 0;
        if (!share_state[k].compare_exchange_strong(untaken, 1, std::memory_order_acquire))
            return false;
        hash(k ? share_end[k - 1] : 0, share_end[k]);
        share_state[k].store(2, std::memory_order_release);
        return true;
    };
    // Whatever way this is left, no job beside reads the lists above then.
    struct Waiting {
        Beside* beside = nullptr;
        ~Waiting() {
            if (!beside) return;
            try {
                beside->wait();
            } catch (...) {
                // Only a way out that is already failing gets here.
            }
        }
    } waiting;
    std::size_t ready = 0;  // the pieces known, from the first
    if (beside) {
        std::size_t bytes = 0;
        for (std::size_t k = 0; k < to_hash.size(); ++k) {
            bytes += to_hash[k].length;
            if (bytes < kShareBytes && k + 1 < to_hash.size()) continue;
            share_end.push_back(k + 1);
            bytes = 0;
        }
        share_state = std::make_unique<std::atomic<int>[]>(share_end.size());
        waiting.beside = beside;
        for (std::size_t k = 0; k < share_end.size(); ++k) beside->start([&take, k] { take(k); });
        if (meanwhile) meanwhile();
    } else {
        if (meanwhile) meanwhile();
        hash(0, to_hash.size());
        ready = to_hash.size();
    }
    // Piece `k` once it is hashed. A share taken by a job is being hashed:
    // waited for without sleeping.
    std::size_t share = 0;
    auto hashed_piece = [&](std::size_t k) {
        while (k >= ready) {
            if (share_state[share].load(std::memory_order_acquire) != 2 && !take(share))
                while (share_state[share].load(std::memory_order_acquire) != 2)
                    std::this_thread::yield();
            ready = share_end[share++];
        }
        return hashed[k];
    };
    // Each object as its length and the digests of its pieces: bodies that
    // differ only in where one ends and the next begins differ here. The
    // words are listed a block of objects at a time and compared with the
    // last file's block: up to the first block that differs the last
    // file's state serves, and a block that is the same is shared. A
    // piece's count follows from its object's length, so equal words mean
    // equal objects.
    constexpr std::size_t step = IdentifierJoin::kBlockObjects;
    const std::size_t blocks = (count + step - 1) / step;
    IdentifierJoin own;
    IdentifierJoin& now = join ? *join : own;
    now = {};
    now.count = count;
    if (join) {
        now.blocks.reserve(blocks);
        now.states.reserve(blocks);
    }
    const bool comparable = last && last->count == count && last->blocks.size() == blocks &&
                            last->states.size() == blocks;
    bool prefix = comparable;  // every block so far is the last file's
    quorel::Hasher128 all;
    if (!prefix) all.write_usize(count);
    std::vector<std::uint64_t> words;
    words.reserve(3 * step);
    std::size_t next = 0;
    for (std::size_t block = 0; block < blocks; ++block) {
        words.clear();
        for (std::size_t i = block * step; i < std::min(count, (block + 1) * step); ++i) {
            const IdentifierObject& object = objects[i];
            // Kept digests are read out of their objects' allocations, apart
            // from each other: those a few objects on are fetched ahead.
            if (i + 16 < count && !objects[i + 16].known.empty())
                __builtin_prefetch(objects[i + 16].known.data());
            const std::size_t size = object.body.size();
            const std::span<const DeflatedPages::Digest> given = object.known;
            words.push_back(size);
            std::size_t offset = 0, n = 0;
            do {
                offset += std::min(kPieceBytes, size - offset);
                const quorel::Hash128 d = n < given.size()
                                              ? quorel::Hash128{given[n][0], given[n][1]}
                                              : hashed_piece(next++);
                words.push_back(d.lo);
                words.push_back(d.hi);
                ++n;
            } while (offset < size);
        }
        const bool same = comparable && *last->blocks[block] == words;
        if (prefix && !same) {
            all = last->states[block];
            prefix = false;
        }
        if (join) {
            now.states.push_back(prefix ? last->states[block] : all);
            now.blocks.push_back(same ? last->blocks[block]
                                      : std::make_shared<const std::vector<std::uint64_t>>(words));
        }
        if (!prefix)
            for (const std::uint64_t w : words) all.write_u64(w);
    }
    // What the jobs beside threw (those started meanwhile too) comes out here.
    if (waiting.beside) {
        waiting.beside = nullptr;
        beside->wait();
    }
    now.result = prefix ? last->result : all.finish128();
    const quorel::Hash128 id = now.result;
    char text[40];
    std::snprintf(text, sizeof text, "%016llX%016llX", static_cast<unsigned long long>(id.hi),
                  static_cast<unsigned long long>(id.lo));
    return text;
}

}  // namespace pdfw::detail
