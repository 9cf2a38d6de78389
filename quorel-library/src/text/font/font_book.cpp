/*
 * Indexes the descriptions of available faces and picks the one that best fits a request. Pushing
 * a face gives it the next id and files that id under its lowercased family name. Selection by
 * family ranks the faces of one name, while fallback selection scans the whole book for faces that
 * cover the text's first visible character. Both compare tuples in which earlier fields outweigh
 * later ones, and ties go to the face pushed first. Word matching between family names runs on ICU
 * iterators kept per thread.
 */
#include "quorel/text/font/font_book.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>
#include <tuple>

#include "quorel/foundations/pass_context.hpp"
#include "quorel/text/font/font.hpp"
#include "quorel/text/font/unicode_case.hpp"

namespace quorel {

// The default host has no fonts. The book is static so that the returned reference stays valid for
// any caller.
const FontBook& CompileHost::font_book() const {
    static const FontBook empty;
    return empty;
}

std::optional<Font> CompileHost::font(std::size_t) const {
    return std::nullopt;
}

namespace {

bool is_blank(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) ||
           u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

// The first character that is neither white space nor default-ignorable.
std::optional<uint32_t> probe_character(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    int64_t length = int64_t(text.size());
    int64_t i = 0;
    while (i < length) {
        UChar32 c;
        // Moves `i` past the whole character and gives a negative value for ill-formed bytes, so
        // the loop always advances.
        U8_NEXT(s, i, length, c);
        if (c < 0) c = 0xFFFD;  // strings are valid UTF-8; stay total anyway
        if (!is_blank(c)) return uint32_t(c);
    }
    return std::nullopt;
}

bool is_word_character(UChar32 c) {
    // The mask takes in decimal digits, letter numbers and other numerals alike.
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
}

// Walks the word segments of one name that hold a letter or a digit.
class WordWalk {
  public:
    // Borrows both the iterator and the text, which must outlive the walk. An iterator serves one
    // walk at a time, because setText points it at the new text. If opening or attaching the text
    // fails, next() yields nothing.
    WordWalk(icu::BreakIterator& iterator, std::string_view text)
        : iterator_(iterator), text_(text) {
        UErrorCode status = U_ZERO_ERROR;
        utext_openUTF8(&utext_, text.data(), int64_t(text.size()), &status);
        if (U_SUCCESS(status)) iterator_.setText(&utext_, status);
        ok_ = U_SUCCESS(status);
        start_ = ok_ ? iterator_.first() : icu::BreakIterator::DONE;
    }
    ~WordWalk() { utext_close(&utext_); }
    WordWalk(const WordWalk&) = delete;
    WordWalk& operator=(const WordWalk&) = delete;

    std::optional<std::string_view> next() {
        while (ok_ && start_ != icu::BreakIterator::DONE) {
            int32_t end = iterator_.next();
            if (end == icu::BreakIterator::DONE) break;
            // Boundaries over a UTF-8 UText are byte offsets, so they can cut the string view
            // directly.
            std::string_view segment = text_.substr(std::size_t(start_), std::size_t(end - start_));
            start_ = end;
            // Spaces and punctuation are segments too: "Noto Sans" splits into "Noto", " " and
            // "Sans", and the middle one is passed over.
            if (holds_word_character(segment)) return segment;
        }
        return std::nullopt;
    }

  private:
    static bool holds_word_character(std::string_view segment) {
        const auto* s = reinterpret_cast<const uint8_t*>(segment.data());
        int32_t length = int32_t(segment.size());
        for (int32_t i = 0; i < length;) {
            UChar32 c;
            U8_NEXT(s, i, length, c);
            if (c >= 0 && is_word_character(c)) return true;
        }
        return false;
    }

    icu::BreakIterator& iterator_;
    std::string_view text_;
    UText utext_ = UTEXT_INITIALIZER;
    bool ok_ = false;
    int32_t start_ = 0;
};

// Two word iterators per thread, made once: the comparison allocates nothing.
icu::BreakIterator* thread_word_iterator(int which) {
    thread_local std::unique_ptr<icu::BreakIterator> iterators[2];
    if (!iterators[which]) {
        UErrorCode status = U_ZERO_ERROR;
        iterators[which].reset(
            icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        // An empty slot makes the caller see null and lets the next call on this thread try again.
        if (U_FAILURE(status)) iterators[which].reset();
    }
    return iterators[which].get();
}

}  // namespace

void font_book_push(FontBook& book, FaceDescription description) {
    // The id is the position the description is about to take, so it must be read before the push
    // below.
    std::size_t id = book.descriptions.size();
    std::string key = unicode_lowercase(description.family);
    auto it = book.families.find(key);
    if (it == book.families.end())
        it = book.families.emplace(std::move(key), std::vector<std::size_t>{}).first;
    it->second.push_back(id);
    // Must come before the move on the next line, which empties the description.
    hash(book.fed, description);
    book.descriptions.push_back(std::move(description));
    // The digest is finished on a copy, so `fed` stays open for later faces. A push therefore
    // costs one description, not a rehash of the book.
    Hasher128 counted = book.fed;
    counted.write_usize(book.descriptions.size());
    book.digest = counted.finish128();
}

// `family` must already be lowercase: keys were lowercased on push and nothing is folded here.
std::optional<std::size_t> font_book_select_family(const FontBook& book, std::string_view family,
                                                   const FaceVariant& variant) {
    auto it = book.families.find(family);
    if (it == book.families.end()) return std::nullopt;
    const std::vector<std::size_t>& ids = it->second;
    if (ids.size() == 1) return ids.front();
    auto key_of = [&](std::size_t id) {
        const FaceVariant& face = book.descriptions[id].variant;
        // Style outweighs stretch, and stretch outweighs weight. A face of the right style and
        // stretch but 300 off in weight beats one of the exact weight in the wrong style.
        return std::tuple(style_distance(face.style, variant.style),
                          stretch_distance(face.stretch, variant.stretch),
                          weight_distance(face.weight, variant.weight));
    };
    std::size_t best = ids.front();
    auto best_key = key_of(best);
    for (std::size_t k = 1; k < ids.size(); ++k) {
        auto key = key_of(ids[k]);
        // Strictly less, so the earlier face stays on a tie: for a request of 400, weights 300 and
        // 500 are both 100 away and the first pushed wins.
        if (key < best_key) {
            best = ids[k];
            best_key = key;
        }
    }
    return best;
}

// Counts equal words from the start and stops at the first difference: "Noto Sans Mono" and "Noto
// Sans Display" share 2. The comparison is case-sensitive. Without iterators the count is 0, so
// ranking goes on by the other fields.
std::size_t shared_leading_words(std::string_view a, std::string_view b) {
    icu::BreakIterator* first = thread_word_iterator(0);
    icu::BreakIterator* second = thread_word_iterator(1);
    if (!first || !second) return 0;
    WordWalk left(*first, a);
    WordWalk right(*second, b);
    std::size_t count = 0;
    for (;;) {
        auto x = left.next();
        auto y = right.next();
        if (!x || !y || *x != *y) return count;
        ++count;
    }
}

std::optional<std::size_t> font_book_select_fallback(const FontBook& book,
                                                     const FaceDescription* like,
                                                     const FaceVariant& variant,
                                                     std::string_view text) {
    std::optional<uint32_t> probe = probe_character(text);
    // Text with nothing visible gives no character to test coverage with, so no face is chosen.
    if (!probe) return std::nullopt;

    // Keys compare lexicographically, smaller is better; the shared word
    // count is negated so that more words come first.
    using Key = std::tuple<bool, bool, int64_t, std::size_t, uint16_t, double, uint16_t>;
    auto key_of = [&](const FaceDescription& face) {
        Key key{};
        // Without a face to resemble, the first four fields stay zero for each candidate, and
        // style, stretch and weight decide alone.
        if (like) {
            // False sorts before true, so faces that agree with `like` on this trait come first.
            std::get<0>(key) =
                (face.flags & face_flag_monospace) != (like->flags & face_flag_monospace);
            std::get<1>(key) = (face.flags & face_flag_serif) != (like->flags & face_flag_serif);
            std::get<2>(key) = -int64_t(shared_leading_words(face.family, like->family));
            // Among names sharing equally many words the shorter wins, which favours a plain
            // family over one with extra words: "Noto Sans" before "Noto Sans Display".
            std::get<3>(key) = face.family.size();
        }
        std::get<4>(key) = style_distance(face.variant.style, variant.style);
        std::get<5>(key) = stretch_distance(face.variant.stretch, variant.stretch);
        std::get<6>(key) = weight_distance(face.variant.weight, variant.weight);
        return key;
    };

    std::optional<std::size_t> best;
    Key best_key{};
    for (std::size_t id = 0; id < book.descriptions.size(); ++id) {
        const FaceDescription& face = book.descriptions[id];
        // Coverage is tested for the probe character alone; the chosen face may lack others in the
        // text.
        if (!coverage_contains(face.coverage, *probe)) continue;
        Key key = key_of(face);
        if (!best || key < best_key) {
            best = id;
            best_key = key;
        }
    }
    return best;
}

void hash(Hasher128& hasher, const FontBook& book) {
    // The digest already sums up the faces and their count, so hashing a book costs the same
    // whatever its size.
    hasher.write_hash(book.digest);
}

}  // namespace quorel
