#include "identifier.hpp"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "quorel/utils/hasher128.hpp"

namespace pdfw::detail {

namespace {

// Long bodies (fonts, images, page content) are cut so that one of them
// does not leave the others waiting; the cut depends only on the length.
constexpr std::size_t kPieceBytes = std::size_t(64) << 10;
// A share of pieces handed beside: large enough to be worth a job, small
// enough that the few megabytes of a long tagged file spread over the pool.
constexpr std::size_t kShareBytes = std::size_t(128) << 10;

struct Piece {
    std::size_t object;
    std::size_t offset;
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

std::string content_identifier(std::span<const std::string_view> bodies,
                               std::span<const std::vector<DeflatedPages::Digest>* const> known,
                               Beside* beside) {
    std::vector<Piece> pieces;
    pieces.reserve(bodies.size());
    std::vector<quorel::Hash128> digests;
    digests.reserve(bodies.size());
    std::vector<std::size_t> to_hash;  // pieces without a known digest
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const std::size_t size = bodies[i].size();
        const std::vector<DeflatedPages::Digest>* given = i < known.size() ? known[i] : nullptr;
        std::size_t offset = 0, n = 0;
        do {
            const std::size_t length = std::min(kPieceBytes, size - offset);
            if (given && n < given->size()) {
                digests.push_back({(*given)[n][0], (*given)[n][1]});
            } else {
                to_hash.push_back(pieces.size());
                digests.emplace_back();
            }
            pieces.push_back({i, offset, length});
            offset += length;
            ++n;
        } while (offset < size);
    }
    auto hash = [&bodies, &pieces, &digests, &to_hash](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            const Piece& piece = pieces[to_hash[k]];
            digests[to_hash[k]] =
                piece_digest(bodies[piece.object].data() + piece.offset, piece.length);
        }
    };
    if (beside) {
        std::size_t from = 0, bytes = 0;
        for (std::size_t k = 0; k < to_hash.size(); ++k) {
            bytes += pieces[to_hash[k]].length;
            if (bytes < kShareBytes && k + 1 < to_hash.size()) continue;
            beside->start([&hash, from, to = k + 1] { hash(from, to); });
            from = k + 1;
            bytes = 0;
        }
        beside->wait();
    } else {
        hash(0, to_hash.size());
    }
    // Each object as its length and the digests of its pieces: bodies that
    // differ only in where one ends and the next begins differ here.
    quorel::Hasher128 all;
    all.write_usize(bodies.size());
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        if (pieces[p].offset == 0) all.write_usize(bodies[pieces[p].object].size());
        all.write_hash(digests[p]);
    }
    const quorel::Hash128 id = all.finish128();
    char text[40];
    std::snprintf(text, sizeof text, "%016llX%016llX", static_cast<unsigned long long>(id.hi),
                  static_cast<unsigned long long>(id.lo));
    return text;
}

}  // namespace pdfw::detail
