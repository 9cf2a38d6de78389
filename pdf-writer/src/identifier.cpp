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
// A share of pieces handed beside: large enough to be worth a job.
constexpr std::size_t kShareBytes = std::size_t(512) << 10;

struct Piece {
    std::size_t object;
    std::size_t offset;
    std::size_t length;
};

}  // namespace

std::string content_identifier(const std::vector<std::string>& objects, Beside* beside) {
    std::vector<Piece> pieces;
    pieces.reserve(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const std::size_t size = objects[i].size();
        std::size_t offset = 0;
        do {
            const std::size_t length = std::min(kPieceBytes, size - offset);
            pieces.push_back({i, offset, length});
            offset += length;
        } while (offset < size);
    }
    std::vector<quorel::Hash128> digests(pieces.size());
    auto hash = [&objects, &pieces, &digests](std::size_t from, std::size_t to) {
        for (std::size_t p = from; p < to; ++p) {
            const Piece& piece = pieces[p];
            quorel::Hasher128 h;
            h.write(objects[piece.object].data() + piece.offset, piece.length);
            digests[p] = h.finish128();
        }
    };
    if (beside) {
        std::size_t from = 0, bytes = 0;
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            bytes += pieces[p].length;
            if (bytes < kShareBytes && p + 1 < pieces.size()) continue;
            beside->start([&hash, from, to = p + 1] { hash(from, to); });
            from = p + 1;
            bytes = 0;
        }
        beside->wait();
    } else {
        hash(0, pieces.size());
    }
    // Each object as its length and the digests of its pieces: bodies that
    // differ only in where one ends and the next begins differ here.
    quorel::Hasher128 all;
    all.write_usize(objects.size());
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        if (pieces[p].offset == 0) all.write_usize(objects[pieces[p].object].size());
        all.write_hash(digests[p]);
    }
    const quorel::Hash128 id = all.finish128();
    char text[40];
    std::snprintf(text, sizeof text, "%016llX%016llX", static_cast<unsigned long long>(id.hi),
                  static_cast<unsigned long long>(id.lo));
    return text;
}

}  // namespace pdfw::detail
