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

std::string content_identifier(std::span<const IdentifierObject> objects, Beside* beside) {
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
    if (beside) {
        std::size_t from = 0, bytes = 0;
        for (std::size_t k = 0; k < to_hash.size(); ++k) {
            bytes += to_hash[k].length;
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
    all.write_usize(count);
    std::size_t next = 0;
    for (const IdentifierObject& object : objects) {
        const std::size_t size = object.body.size();
        const std::span<const DeflatedPages::Digest> given = object.known;
        all.write_usize(size);
        std::size_t offset = 0, n = 0;
        do {
            offset += std::min(kPieceBytes, size - offset);
            if (n < given.size())
                all.write_hash(quorel::Hash128{given[n][0], given[n][1]});
            else
                all.write_hash(hashed[next++]);
            ++n;
        } while (offset < size);
    }
    const quorel::Hash128 id = all.finish128();
    char text[40];
    std::snprintf(text, sizeof text, "%016llX%016llX", static_cast<unsigned long long>(id.hi),
                  static_cast<unsigned long long>(id.lo));
    return text;
}

}  // namespace pdfw::detail
