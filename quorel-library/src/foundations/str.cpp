/*
 * Implements the text operations in two layers: plain functions over a string_view, whose failures
 * are bare messages, and native entries that unpack arguments, call those functions and attach a
 * source span to the message. Positions are byte offsets that must fall on code point boundaries,
 * while first, last, at, clusters and reverse cut the text by grapheme cluster through
 * ClusterBreaks. The casts near the top check and convert single arguments for the entries. A
 * native entry takes its parameters in order and runs finish_arguments before it returns a value.
 */
#include "quorel/foundations//str.hpp"
#include "quorel/foundations/cast.hpp"

#include <fmt/format.h>
#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>
#include <string>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/array_ops.hpp"
#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/list_format.hpp"
#include "quorel/foundations/messages.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/str_casts.hpp"

namespace quorel {

// --- Casts -----------------------------------------------------------------

HintedMessageResult<SharedString> TextCast::cast_from_value(Value value) {
    // A string is returned as it is and a symbol is replaced by its text, so parameters read
    // through TextCast take symbols as well.
    if (const auto* text = value.get_if<SharedString>()) return *text;
    if (const auto* symbol = value.get_if<Symbol>()) return SharedString(symbol_text(*symbol));
    const NativeTypeId accepted[] = {NativeTypeId::str};
    return std::unexpected(describe_types_cast_error(accepted, value));
}

HintedMessageResult<uint64_t> NonNegativeInt::cast_from_value(Value value) {
    const auto* n = value.get_if<int64_t>();
    if (!n) {
        const NativeTypeId accepted[] = {NativeTypeId::int_};
        return std::unexpected(describe_types_cast_error(accepted, value));
    }
    if (*n < 0) return std::unexpected(hinted_message_from_text("number must be at least zero"));
    // Past the sign check the number lies between 0 and INT64_MAX, so the change to unsigned keeps
    // its value.
    return static_cast<uint64_t>(*n);
}

HintedMessageResult<uint32_t> UnsignedInt32::cast_from_value(Value value) {
    auto n = NonNegativeInt::cast_from_value(std::move(value));
    if (!n) return std::unexpected(std::move(n).error());
    // The comparison happens in 64 bits, before narrowing: 4294967296 would otherwise turn into 0
    // and pass as a small number.
    if (*n > UINT32_MAX) return std::unexpected(hinted_message_from_text("number too large"));
    return static_cast<uint32_t>(*n);
}

// There are two levels here: the outer result fails for a wrong type, while an empty inner
// optional means that none was passed, which is a valid answer.
HintedMessageResult<std::optional<int64_t>> IntOrNone::cast_from_value(Value value) {
    if (const auto* n = value.get_if<int64_t>()) return std::optional<int64_t>(*n);
    if (value.is<NoneValue>()) return std::optional<int64_t>();
    const NativeTypeId accepted[] = {NativeTypeId::int_, NativeTypeId::none};
    return std::unexpected(describe_types_cast_error(accepted, value));
}

namespace {

bool is_continuation(unsigned char byte) {
    // A continuation byte has 10 as its top two bits: 0xA9 & 0xC0 is 0x80, while the lead byte
    // 0xC3 gives 0xC0 and the ASCII byte 0x65 gives 0x40.
    return (byte & 0xC0) == 0x80;
}

// Grapheme segmentation over the UTF-8 text itself, so that break positions
// are byte offsets. One iterator per thread; each call re-targets it.
class ClusterBreaks {
  public:
    // The text is referenced, not copied, so it must outlive this object. Because the thread
    // shares one iterator, a second ClusterBreaks made while this one is in use would redirect it;
    // each function here makes a single one and is done with it on return.
    explicit ClusterBreaks(std::string_view text) {
        UErrorCode status = U_ZERO_ERROR;
        // The length is passed explicitly because a string_view need not end in a null byte.
        utext_ = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
        iterator_ = thread_iterator();
        if (U_FAILURE(status) || !iterator_)
            throw InternalError("grapheme segmentation is unavailable");
        iterator_->setText(utext_, status);
        if (U_FAILURE(status)) throw InternalError("grapheme segmentation is unavailable");
    }
    ~ClusterBreaks() { utext_close(utext_); }
    ClusterBreaks(const ClusterBreaks&) = delete;
    ClusterBreaks& operator=(const ClusterBreaks&) = delete;

    // Gives the first cluster boundary after offset, which may itself lie inside a cluster. The
    // offset must be below the text size: at the end ICU answers DONE, which is -1 and would
    // become a huge size_t.
    std::size_t following(std::size_t offset) {
        return static_cast<std::size_t>(iterator_->following(static_cast<int32_t>(offset)));
    }
    // The mirror of following: it gives the last boundary before offset, which must be above zero,
    // since nothing precedes the start and ICU would answer DONE there too.
    std::size_t preceding(std::size_t offset) {
        return static_cast<std::size_t>(iterator_->preceding(static_cast<int32_t>(offset)));
    }

  private:
    static icu::BreakIterator* thread_iterator() {
        // The initializer runs once per thread. If ICU cannot make the iterator, the null pointer
        // is kept, so later constructions on that thread fail as well. The root locale keeps the
        // segmentation independent of the user's language settings.
        thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::BreakIterator> made(
                icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
            if (U_FAILURE(status)) made.reset();
            return made;
        }();
        return iterator.get();
    }

    UText* utext_ = nullptr;
    icu::BreakIterator* iterator_ = nullptr;
};

// Lengths beyond what ICU's 32-bit offsets address are segmented no further
// than the engine can; texts that long never come out of a document.
void check_segmentable(std::string_view text) {
    // following and preceding cast offsets to int32_t, so each user of ClusterBreaks runs this
    // check before constructing one.
    if (text.size() > static_cast<std::size_t>(INT32_MAX))
        throw InternalError("text too long for grapheme segmentation");
}

Value text_value(std::string_view text) {
    return Value(SharedString(text));
}

// Extracts the diagnostic list from error_at_span, for callers that wrap it in std::unexpected
// under their own result type.
DiagnosticList message_at(NodeSpan span, SharedString message) {
    return error_at_span(span, std::move(message)).error();
}

}  // namespace

// --- Index rule and extraction ---------------------------------------------

MessageResult<std::size_t> resolve_string_index(std::string_view text, int64_t index) {
    // Negative indices count back from the end: in a text of 5 bytes, -1 becomes 4 and -5 becomes
    // 0, while -6 becomes -1 and is rejected. The errors carry the index as the caller gave it,
    // not the adjusted position.
    const auto len = static_cast<int64_t>(text.size());
    int64_t position = index;
    if (index < 0 && (__builtin_add_overflow(index, len, &position) || position < 0))
        return std::unexpected(string_index_out_of_bounds(index, text.size()));
    // A position equal to len is accepted, because a slice needs the place just after the last
    // byte as its end.
    if (position > len) return std::unexpected(string_index_out_of_bounds(index, text.size()));
    // Both ends of the text are boundaries already, and reading text[len] would leave the view. In
    // a text made of the bytes C3 A9, index 1 lands on A9 and fails.
    if (position > 0 && position < len &&
        is_continuation(static_cast<unsigned char>(text[static_cast<std::size_t>(position)])))
        return std::unexpected(string_not_char_boundary(index));
    return static_cast<std::size_t>(position);
}

MessageResult<SharedString> string_slice(std::string_view text, int64_t start,
                                         std::optional<int64_t> end, std::optional<int64_t> count) {
    // A start equal to the text size is valid and leads to an empty slice. The resolved offset,
    // not the raw start, is what count is added to below.
    std::size_t from = QTRY(resolve_string_index(text, start));
    int64_t raw_end = static_cast<int64_t>(text.size());
    // An end wins over a count when both are given; with neither, the slice runs to the end of the
    // text.
    if (end) {
        raw_end = *end;
    } else if (count) {
        // A sum beyond 64 bits saturates, which then reads as out of bounds.
        if (__builtin_add_overflow(static_cast<int64_t>(from), *count, &raw_end))
            raw_end = *count < 0 ? INT64_MIN : INT64_MAX;
    }
    // The computed end passes through the same index rule as the start, so a slice cannot split a
    // code point, though it can split a grapheme cluster.
    std::size_t to = QTRY(resolve_string_index(text, raw_end));
    // An end that lies before the start gives an empty string instead of an error: start 4 with
    // end 2 sets to back to 4, and the length is 0. Without this the unsigned subtraction below
    // would wrap.
    if (to < from) to = from;
    return SharedString(text.substr(from, to - from));
}

MessageResult<Value> string_at(std::string_view text, int64_t index,
                               std::optional<Value> fallback) {
    // The index arithmetic of resolve_string_index is repeated here because being out of range is
    // no error when a fallback exists. A position inside a code point still fails, with or without
    // a fallback.
    const auto len = static_cast<int64_t>(text.size());
    int64_t position = index;
    bool in_range = true;
    if (index < 0 && (__builtin_add_overflow(index, len, &position) || position < 0))
        in_range = false;
    if (position > len) in_range = false;
    // A position equal to len is in range but has no cluster after it, so it ends up at the
    // fallback like an index beyond the text.
    if (in_range && position < len) {
        auto at = static_cast<std::size_t>(position);
        if (position > 0 && is_continuation(static_cast<unsigned char>(text[at])))
            return std::unexpected(string_not_char_boundary(index));
        check_segmentable(text);
        ClusterBreaks breaks(text);
        // The cut starts at the index even in the middle of a cluster: for e followed by U+0301
        // (bytes 65 CC 81), index 1 gives next = 3 and returns the accent alone.
        std::size_t next = breaks.following(at);
        return text_value(text.substr(at, next - at));
    }
    if (fallback) return std::move(*fallback);
    return std::unexpected(string_index_no_default(index, text.size()));
}

MessageResult<SharedString> string_first(std::string_view text,
                                         std::optional<SharedString> fallback) {
    // Empty text is settled before segmentation, because following(0) needs at least one byte
    // ahead of it.
    if (text.empty()) {
        if (fallback) return std::move(*fallback);
        return std::unexpected(SharedString("string is empty"));
    }
    check_segmentable(text);
    ClusterBreaks breaks(text);
    return SharedString(text.substr(0, breaks.following(0)));
}

MessageResult<SharedString> string_last(std::string_view text,
                                        std::optional<SharedString> fallback) {
    if (text.empty()) {
        if (fallback) return std::move(*fallback);
        return std::unexpected(SharedString("string is empty"));
    }
    check_segmentable(text);
    ClusterBreaks breaks(text);
    // The last boundary before the end is where the final cluster starts: for a, e and U+0301, 4
    // bytes in all, preceding(4) is 1, so the accent stays with its letter.
    std::size_t start = breaks.preceding(text.size());
    return SharedString(text.substr(start));
}

Array string_clusters(std::string_view text) {
    SharedVector<Value> items;
    if (text.empty()) return Array::from_items(std::move(items));
    check_segmentable(text);
    ClusterBreaks breaks(text);
    // Each boundary ends one item and starts the next, so the items joined together give back the
    // text. A carriage return followed by a line feed is one cluster, so it makes one item.
    for (std::size_t at = 0; at < text.size();) {
        std::size_t next = breaks.following(at);
        items.push_back(text_value(text.substr(at, next - at)));
        at = next;
    }
    return Array::from_items(std::move(items));
}

Array string_codepoints(std::string_view text) {
    if (text.empty()) return Array::from_items(SharedVector<Value>());
    // A code point takes at most 4 bytes, so this is the smallest possible count: 5 bytes hold at
    // least (5 + 3) / 4 = 2 code points. Text with shorter encodings has more items, and the
    // vector grows.
    auto items = SharedVector<Value>::with_capacity((text.size() + 3) / 4);
    // A string is valid UTF-8, so each code point is a lead byte and its
    // continuation bytes.
    for (std::size_t at = 0; at < text.size();) {
        std::size_t next = at + 1;
        while (next < text.size() && is_continuation(static_cast<unsigned char>(text[next])))
            ++next;
        items.push_back(text_value(text.substr(at, next - at)));
        at = next;
    }
    return Array::from_items(std::move(items));
}

SharedString string_reverse(std::string_view text) {
    if (text.empty()) return SharedString();
    check_segmentable(text);
    ClusterBreaks breaks(text);
    std::string out;
    if (text.size() >= 16) out.reserve(text.size());
    // Walks back from the end and appends whole clusters, so a combining mark still follows its
    // own letter: e, U+0301, x becomes x, e, U+0301. Reversing bytes or code points would break
    // such pairs.
    for (std::size_t end = text.size(); end > 0;) {
        std::size_t start = breaks.preceding(end);
        out.append(text.substr(start, end - start));
        end = start;
    }
    return SharedString(out);
}

MessageResult<SharedString> repeat_string(std::string_view text, uint64_t count) {
    uint64_t total = 0;
    // The product is tested for overflow before it is compared with the limit, since a wrapped
    // total could look small enough. Nothing is allocated until both tests pass.
    if (__builtin_mul_overflow(static_cast<uint64_t>(text.size()), count, &total) ||
        total > max_repeated_string_bytes)
        return std::unexpected(
            SharedString(fmt::format("cannot repeat this string {} times", count)));
    std::string out;
    out.reserve(static_cast<std::size_t>(total));
    // Empty text has a total of 0 for whatever count, so it passes the limit; the second condition
    // keeps a huge count from spinning through the loop without adding anything.
    for (uint64_t i = 0; i < count && !text.empty(); ++i) out.append(text);
    return SharedString(out);
}

// --- Conversion to text ----------------------------------------------------

HintedMessageResult<StrInput> cast_to_str_input(Value value) {
    // Integers stay integers so that construct_string can still write them in another base. The
    // other accepted kinds become text here.
    switch (value.kind()) {
        case ValueKind::int_:
            return StrInput(value.get<int64_t>());
        case ValueKind::float_:
            return StrInput(display_float(value.get<double>()));
        case ValueKind::decimal:
            return StrInput(SharedString(value.get<Decimal>().display()));
        case ValueKind::version: {
            std::string out;
            const auto& parts = value.get<Version>().components;
            for (std::size_t i = 0; i < parts.size(); ++i) {
                // The dot goes before each component but the first, so the components 1, 2 and 0
                // give 1.2.0, and a version with no components gives empty text.
                if (i) out += '.';
                out += std::to_string(parts[i]);
            }
            return StrInput(SharedString(out));
        }
        case ValueKind::bytes: {
            auto text = bytes_to_string(value.get<Bytes>());
            // Bytes are the one accepted kind whose conversion can fail; the plain message is
            // wrapped to fit the hinted result type.
            if (!text) return std::unexpected(hinted_message_from_text(std::move(text).error()));
            return StrInput(std::move(*text));
        }
        case ValueKind::label:
            return StrInput(SharedString(value.get<Label>().name.resolve().view()));
        case ValueKind::type:
            return StrInput(SharedString(value.get<Type>().long_name()));
        case ValueKind::str:
            return StrInput(value.get<SharedString>());
        case ValueKind::symbol:
            return StrInput(SharedString(symbol_text(value.get<Symbol>())));
        default: {
            const NativeTypeId accepted[] = {NativeTypeId::int_,    NativeTypeId::float_,
                                             NativeTypeId::decimal, NativeTypeId::version,
                                             NativeTypeId::bytes,   NativeTypeId::label,
                                             NativeTypeId::type,    NativeTypeId::str};
            return std::unexpected(describe_types_cast_error(accepted, value));
        }
    }
}

MessageResult<SharedString> construct_string(StrInput input, int64_t base) {
    if (const auto* n = std::get_if<int64_t>(&input)) {
        // The range matters only for integers: text combined with base 40 gets the message about
        // integers below instead of this one.
        if (base < 2 || base > 36)
            return std::unexpected(SharedString("base must be between 2 and 36"));
        return format_int_radix(*n, static_cast<unsigned>(base));
    }
    // Base 10 doubles as the default, so text given together with an explicit base of 10 is
    // accepted too.
    if (base != 10) return std::unexpected(SharedString("base is only supported for integers"));
    return std::get<SharedString>(std::move(input));
}

HintedMessageResult<char32_t> cast_char(const Value& value) {
    auto text = TextCast::cast_from_value(value);
    if (!text) return std::unexpected(std::move(text).error());
    std::string_view view = text->view();
    const auto* bytes = reinterpret_cast<const uint8_t*>(view.data());
    const auto length = static_cast<int32_t>(std::min<std::size_t>(view.size(), 8));
    // One code point takes 1 to 4 bytes in UTF-8, so other sizes are refused without decoding. The
    // decoder must then use up the whole text: ab decodes a and stops at 1 of 2 bytes, so it is
    // rejected, as is a letter followed by a separate combining accent.
    if (!view.empty() && view.size() <= 4) {
        int32_t at = 0;
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        if (c >= 0 && static_cast<std::size_t>(at) == view.size()) return static_cast<char32_t>(c);
    }
    return std::unexpected(hinted_message_from_text("expected exactly one character"));
}

// --- Code points, normal forms, blind text ---------------------------------

MessageResult<SharedString> string_from_code_point(uint32_t code) {
    // Code points end at 0x10FFFF, and 0xD800 to 0xDFFF are surrogates, which UTF-8 may not
    // encode. The append macro below checks neither the value nor the buffer, so this test must
    // come first; it also caps the encoding at the 4 bytes of the buffer.
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return std::unexpected(SharedString(fmt::format("{:#x} is not a valid codepoint", code)));
    char buffer[4];
    int32_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, static_cast<UChar32>(code));
    return SharedString(std::string_view(buffer, static_cast<std::size_t>(length)));
}

HintedMessageResult<NormalForm> cast_normal_form(const Value& value) {
    // One table serves both the lookup and the list of names in the error, so a form added here
    // shows up in both. Names must match exactly, in lower case.
    static constexpr std::pair<std::string_view, NormalForm> forms[] = {{"nfc", NormalForm::nfc},
                                                                        {"nfd", NormalForm::nfd},
                                                                        {"nfkc", NormalForm::nfkc},
                                                                        {"nfkd", NormalForm::nfkd}};
    if (const auto* text = value.get_if<SharedString>())
        for (const auto& [name, form] : forms)
            if (text->view() == name) return form;
    std::vector<SharedString> names;
    for (const auto& entry : forms) names.push_back(repr_string(entry.first));
    return std::unexpected(hinted_message_from_text(
        SharedString(fmt::format("expected {}, found {}", join_with_conjunction(names, "or"),
                                 value_type(value).long_name))));
}

SharedString string_normalize(std::string_view text, NormalForm form) {
    if (text.empty()) return SharedString();
    // The status is shared by every ICU call below. ICU functions do nothing when handed a failed
    // status, so it is tested after the instance is fetched and again after the conversion.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = nullptr;
    switch (form) {
        case NormalForm::nfc:
            normalizer = icu::Normalizer2::getNFCInstance(status);
            break;
        case NormalForm::nfd:
            normalizer = icu::Normalizer2::getNFDInstance(status);
            break;
        case NormalForm::nfkc:
            normalizer = icu::Normalizer2::getNFKCInstance(status);
            break;
        case NormalForm::nfkd:
            normalizer = icu::Normalizer2::getNFKDInstance(status);
            break;
    }
    if (U_FAILURE(status) || !normalizer)
        throw InternalError("Unicode normalisation is unavailable");
    // StringPiece and the sink take 32-bit lengths, so longer text has to be refused before the
    // casts below.
    if (text.size() > static_cast<std::size_t>(INT32_MAX))
        throw InternalError("text too long for normalisation");
    std::string out;
    // The sink appends straight to out. The input size is only a first guess at the capacity,
    // because decomposition can make the text longer.
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
    normalizer->normalizeUTF8(0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())),
                              sink, nullptr, status);
    if (U_FAILURE(status)) throw InternalError("Unicode normalisation failed");
    return SharedString(out);
}

namespace {

// Each entry starts with a lowercase ASCII letter, which blind_text relies on to capitalise it.
// Words are picked by index modulo the table size, so adding, removing or moving entries changes
// the generated text.
constexpr std::string_view kLoremWords[] = {
    "lorem",       "ipsum",        "dolor",
    "sit",         "amet",         "consectetur",
    "adipiscing",  "elit",         "sed",
    "do",          "eiusmod",      "tempor",
    "incididunt",  "ut",           "labore",
    "et",          "dolore",       "magna",
    "aliqua",      "enim",         "ad",
    "minim",       "veniam",       "quis",
    "nostrud",     "exercitation", "ullamco",
    "laboris",     "nisi",         "aliquip",
    "ex",          "ea",           "commodo",
    "consequat",   "duis",         "aute",
    "irure",       "in",           "reprehenderit",
    "voluptate",   "velit",        "esse",
    "cillum",      "fugiat",       "nulla",
    "pariatur",    "excepteur",    "sint",
    "occaecat",    "cupidatat",    "non",
    "proident",    "sunt",         "culpa",
    "qui",         "officia",      "deserunt",
    "mollit",      "anim",         "id",
    "est",         "laborum",      "perspiciatis",
    "unde",        "omnis",        "iste",
    "natus",       "error",        "voluptatem",
    "accusantium", "doloremque",   "laudantium",
    "totam",       "rem",          "aperiam",
    "eaque",       "ipsa",         "quae",
    "ab",          "illo",         "inventore",
    "veritatis",   "quasi",        "architecto",
    "beatae",      "vitae",        "dicta",
    "explicabo",   "nemo",         "ipsam",
    "quia",        "voluptas",     "aspernatur",
    "aut",         "odit",         "fugit",
};

// A fixed generator (SplitMix64) so that the text is the same on every machine.
struct WordRandom {
    // Every new generator starts from this same state, so the sequence depends only on how many
    // numbers have been drawn.
    uint64_t state = 0x6c6f72656d697073;
    uint64_t next() {
        // The state advances by a fixed odd step and wraps modulo 2^64, which is well defined for
        // unsigned integers; the lines after it scramble a copy, so the output never feeds back
        // into the state.
        uint64_t z = (state += 0x9e3779b97f4a7c15);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
        z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
        return z ^ (z >> 31);
    }
    // The result lies in 0 to n - 1, and n must not be zero. The remainder favours small values
    // very slightly, which does not matter for ranges as short as those used here.
    uint64_t below(uint64_t n) { return next() % n; }
};

}  // namespace

// The text is a pure function of the word count. Each draw moves the shared generator on, so
// adding, dropping or reordering a call to below changes the text after it. A shorter text has the
// same words as the start of a longer one, since the two differ only from the punctuation after
// its last word. Zero words give an empty string.
SharedString blind_text(uint64_t words) {
    WordRandom random;
    std::string out;
    bool sentence_start = true;
    uint64_t sentence_left = 0;
    for (uint64_t i = 0; i < words; ++i) {
        // below(12) is 0 to 11, so a sentence is planned with 4 to 15 words; the last one may be
        // cut short by the word count.
        if (sentence_left == 0) sentence_left = 4 + random.below(12);
        std::string word(kLoremWords[random.below(std::size(kLoremWords))]);
        // Shifts the letter within ASCII, so l becomes L. No locale is involved.
        if (sentence_start) word[0] = static_cast<char>(word[0] - 'a' + 'A');
        if (i) out += ' ';
        out += word;
        sentence_start = false;
        --sentence_left;
        // The text always closes with a sentence mark, even when the word count runs out in
        // mid-sentence. About one sentence in eight ends in a question mark; otherwise a word
        // inside a sentence has a one in ten chance of a comma.
        if (i + 1 == words || sentence_left == 0) {
            out += random.below(8) == 0 ? '?' : '.';
            sentence_start = true;
            sentence_left = 0;
        } else if (random.below(10) == 0) {
            out += ',';
        }
    }
    // The generator never writes "--"; the rule still holds should its words change.
    std::string dashed;
    dashed.reserve(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '-' && i + 1 < out.size() && out[i + 1] == '-') {
            dashed += "\u2013";
            // Skips the second hyphen of the pair, so three in a row become one dash and one
            // hyphen.
            ++i;
        } else {
            dashed += out[i];
        }
    }
    return SharedString(dashed);
}

bool is_bottom_accent(char32_t c) {
    // 220 is the Unicode combining class for marks placed below the base. The dot below, U+0323,
    // has it and gives true; the acute accent U+0301 has class 230, and the attached cedilla
    // U+0327 has 202, so both give false.
    return u_getCombiningClass(static_cast<UChar32>(c)) == 220;
}

// --- Native entries --------------------------------------------------------

namespace {

// The receiver is the first positional argument, so an entry calls this before it takes another
// one.
DiagResult<SharedString> take_self(Arguments& args) {
    return expect_positional<TextCast>(args, "self");
}

template <class T>
DiagResult<Value> finish_with(Arguments args, MessageResult<T> result) {
    // The span is copied first because args is moved away on the next line, and the error may
    // still need it.
    NodeSpan span = args.span;
    // The result was already computed by the caller, but a failure from finish_arguments is
    // returned ahead of a failure in the result.
    QTRY(finish_arguments(std::move(args)));
    if (!result) return std::unexpected(message_at(span, std::move(result).error()));
    return Value(std::move(*result));
}

}  // namespace

DiagResult<Value> native_str_construct(Arguments args) {
    // The value is taken as it is, without a type check, so that cast_to_str_input can decide what
    // is accepted; its span is kept so that a failed cast points at this argument.
    auto input = QTRY(expect_positional<Spanned<AnyValue>>(args, "value"));
    auto base = QTRY(take_named<Spanned<ExactKind<int64_t>>>(args, "base"));
    QTRY(finish_arguments(std::move(args)));
    // The value's cast error comes before any base error.
    auto converted = cast_to_str_input(std::move(input.value));
    if (!converted)
        return std::unexpected(args_detail::cast_failure(std::move(converted).error(), input.span));
    auto text = construct_string(std::move(*converted), base ? base->value : 10);
    if (!text) return std::unexpected(message_at(base ? base->span : args.span, text.error()));
    return Value(std::move(*text));
}

DiagResult<Value> native_str_len(Arguments args) {
    auto self = QTRY(take_self(args));
    QTRY(finish_arguments(std::move(args)));
    // Returns the stored size without any segmentation, so it is not the number of clusters.
    return Value(static_cast<int64_t>(self.size()));
}

DiagResult<Value> native_str_first(Arguments args) {
    auto self = QTRY(take_self(args));
    // The fallback is read through TextCast, so it has to be text; the result of this entry is
    // therefore a string in either case.
    auto fallback = QTRY(take_named<TextCast>(args, "default"));
    return finish_with(std::move(args), string_first(self, std::move(fallback)));
}

DiagResult<Value> native_str_last(Arguments args) {
    auto self = QTRY(take_self(args));
    auto fallback = QTRY(take_named<TextCast>(args, "default"));
    return finish_with(std::move(args), string_last(self, std::move(fallback)));
}

DiagResult<Value> native_str_at(Arguments args) {
    auto self = QTRY(take_self(args));
    auto index = QTRY(expect_positional<ExactKind<int64_t>>(args, "index"));
    // Unlike the fallback for first and last, this one may be a value of whatever type, and it is
    // returned unchanged.
    auto fallback = QTRY(take_named<AnyValue>(args, "default"));
    return finish_with(std::move(args), string_at(self, index, std::move(fallback)));
}

DiagResult<Value> native_str_slice(Arguments args) {
    auto self = QTRY(take_self(args));
    auto start = QTRY(expect_positional<ExactKind<int64_t>>(args, "start"));
    auto end = QTRY(take_positional<IntOrNone>(args));
    auto count = QTRY(take_named<ExactKind<int64_t>>(args, "count"));
    // end has two levels, one for an argument left out and one for an explicit none. Both collapse
    // to nullopt here, so none together with a count lets the count decide.
    return finish_with(std::move(args),
                       string_slice(self, start, end ? *end : std::nullopt, count));
}

DiagResult<Value> native_str_clusters(Arguments args) {
    auto self = QTRY(take_self(args));
    QTRY(finish_arguments(std::move(args)));
    return Value(string_clusters(self));
}

DiagResult<Value> native_str_codepoints(Arguments args) {
    auto self = QTRY(take_self(args));
    QTRY(finish_arguments(std::move(args)));
    return Value(string_codepoints(self));
}

DiagResult<Value> native_str_rev(Arguments args) {
    auto self = QTRY(take_self(args));
    QTRY(finish_arguments(std::move(args)));
    return Value(string_reverse(self));
}

namespace {
// Adapts cast_char to the shape the argument helpers expect: an Output type, a test and a
// conversion. Being exactly one character is checked in the conversion, not in can_cast.
struct CharCast {
    using Output = char32_t;
    static bool can_cast(const Value& value) { return TextCast::can_cast(value); }
    static HintedMessageResult<char32_t> cast_from_value(Value value) { return cast_char(value); }
};
struct NormalFormCast {
    using Output = NormalForm;
    // Only the type is tested, so an unknown name passes here and is refused by cast_normal_form.
    // Symbols are not accepted, in contrast to TextCast.
    static bool can_cast(const Value& value) { return value.is<SharedString>(); }
    static HintedMessageResult<NormalForm> cast_from_value(Value value) {
        return cast_normal_form(value);
    }
};
}  // namespace

DiagResult<Value> native_str_to_unicode(Arguments args) {
    auto c = QTRY(expect_positional<CharCast>(args, "character"));
    QTRY(finish_arguments(std::move(args)));
    // The code point widens without loss: the letter U+00E9 gives 233.
    return Value(static_cast<int64_t>(c));
}

DiagResult<Value> native_str_from_unicode(Arguments args) {
    // Negative numbers and those above 32 bits fail in this cast; surrogates and values past
    // 0x10FFFF are left to string_from_code_point.
    auto code = QTRY(expect_positional<UnsignedInt32>(args, "value"));
    return finish_with(std::move(args), string_from_code_point(code));
}

DiagResult<Value> native_str_normalize(Arguments args) {
    auto self = QTRY(take_self(args));
    auto form = QTRY(take_named<NormalFormCast>(args, "form"));
    QTRY(finish_arguments(std::move(args)));
    // Leaving out the form means nfc.
    return Value(string_normalize(self, form.value_or(NormalForm::nfc)));
}

DiagResult<Value> native_lorem(Arguments args) {
    // The word count must be an integer of at least zero; zero is valid and leads to empty text.
    auto words = QTRY(expect_positional<NonNegativeInt>(args, "words"));
    QTRY(finish_arguments(std::move(args)));
    // Bounded like an array of that many items, before any text is made.
    if (words > kMaxArrayItems)
        return error_at_span(
            args.span, SharedString(fmt::format("cannot make a blind text of {} words", words)));
    return Value(blind_text(words));
}

}  // namespace quorel
