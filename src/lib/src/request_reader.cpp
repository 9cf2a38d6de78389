/*
 * Turns the JSON text of one request into a Request, or into a message ending with a line and
 * column. The request may be an object with named fields or an array with the fields in order;
 * both forms use the same field functions, and unknown keys of an object are checked for syntax
 * and dropped. The functions share one cursor, and each starts where the one before it stopped. A
 * failure goes up through early returns as a bare message, and the place is added at the very end,
 * from where the cursor halted.
 */
#include "tarvel/request.hpp"

#include "quorel/utils/utf8.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvel {
namespace {

// Nesting of arrays and objects past this depth is refused, so that a hostile
// request cannot exhaust the stack of the reader.
constexpr int max_depth = 128;

struct ReadError {
    std::string message;
};

// A reader made for exactly one record: it reads the request in one pass
// without building a document tree, keeping line and column for messages.
class RequestReader {
  public:
    // Keeps a view and not a copy, so the text must outlive the reader.
    explicit RequestReader(std::string_view text) : text_(text) {}

    std::expected<Request, std::string> read() {
        Request request;
        if (auto ok = read_request(request); !ok) return std::unexpected(located(ok.error()));
        skip_blanks();
        if (pos_ < text_.size()) {
            // Steps over the offending character so that the column names it: in `{"source":"a"}
            // x` the object ends at column 14 and the message says column 16.
            advance();
            return std::unexpected(located(ReadError{"trailing characters"}));
        }
        return request;
    }

  private:
    using Step = std::expected<void, ReadError>;

    // Uses the current line and column, not a place stored with the error. Code that finds a wrong
    // character therefore advances past it before failing, and nothing may move the cursor between
    // the failure and this call.
    std::string located(const ReadError& error) const {
        return error.message + " at line " + std::to_string(line_) + " column " +
               std::to_string(column_);
    }

    // Returns the bare unexpected value because it converts to a Step as well as to the expected
    // types that carry a bool or a number.
    static std::unexpected<ReadError> fail(std::string message) {
        return std::unexpected(ReadError{std::move(message)});
    }

    bool at_end() const { return pos_ >= text_.size(); }
    // Does not check the end; callers test at_end() first or already know that a character is
    // there. The same holds for advance().
    char peek() const { return text_[pos_]; }

    // Takes one byte and keeps line and column in step with it. The column counts characters, not
    // bytes: a two-byte character adds one for its lead byte and nothing for the second.
    void advance() {
        unsigned char c = static_cast<unsigned char>(text_[pos_++]);
        if (c == '\n') {
            ++line_;
            column_ = 0;
        } else if ((c & 0xC0) != 0x80) {
            ++column_;  // continuation bytes belong to the character before
        }
    }

    void skip_blanks() {
        while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            advance();
    }

    // Called once for each array or object opened, and paired with leave() when it closes. The
    // counter starts at 128 and fails on reaching 0, so 127 levels can be open at once and the
    // 128th is refused. Error paths skip leave(), which does no harm because the first error ends
    // the reading.
    Step enter() {
        if (--depth_left_ == 0) return fail("recursion limit exceeded");
        return {};
    }
    void leave() { ++depth_left_; }

    // --- the record -------------------------------------------------------

    Step read_request(Request& request) {
        skip_blanks();
        if (at_end()) return fail("EOF while parsing a value");
        if (peek() == '{') return read_object_form(request);
        if (peek() == '[') return read_array_form(request);
        return mismatch("struct Request");
    }

    Step read_object_form(Request& request) {
        advance();
        if (auto ok = enter(); !ok) return ok;
        bool has_source = false, has_files = false, has_format = false;
        skip_blanks();
        if (!at_end() && peek() == '}') {
            advance();
        } else {
            for (;;) {
                std::string key;
                if (auto ok = read_key(key); !ok) return ok;
                // Points at the flag of a known field, or is null for an unknown key. Unknown keys
                // may thus repeat, while a known one is refused the second time, even if its first
                // value was null.
                bool* seen = key == "source"   ? &has_source
                             : key == "files"  ? &has_files
                             : key == "format" ? &has_format
                                               : nullptr;
                if (seen != nullptr && *seen) return fail("duplicate field `" + key + "`");
                if (seen != nullptr) *seen = true;
                if (auto ok = read_colon(); !ok) return ok;
                // Starts out as success; the chosen branch overwrites it. Each branch has to
                // consume exactly one value, since next_member() expects a comma or the closing
                // brace right after it.
                Step field;
                if (key == "source")
                    field = read_source(request.source);
                else if (key == "files")
                    field = read_files(request.files);
                else if (key == "format")
                    field = read_format(request.format);
                else
                    field = skip_value();
                if (!field) return field;
                if (auto more = next_member('}'); !more) {
                    return std::unexpected(more.error());
                } else if (!*more) {
                    break;
                }
            }
        }
        leave();
        // Checked after the closing brace, so `{}` fails here too and the column is that of the
        // brace. The other two fields may be absent and then stay as they were in the fresh
        // Request.
        if (!has_source) return fail("missing field `source`");
        return {};
    }

    Step read_array_form(Request& request) {
        advance();
        if (auto ok = enter(); !ok) return ok;
        std::size_t count = 0;
        skip_blanks();
        bool more = true;
        if (!at_end() && peek() == ']') {
            advance();
            more = false;
        }
        while (more) {
            Step element;
            switch (count) {
                case 0:
                    element = read_source(request.source);
                    break;
                case 1:
                    element = read_files(request.files);
                    break;
                case 2:
                    element = read_format(request.format);
                    break;
                default:
                    // Surplus elements are still read and counted, so that the message can give
                    // the real length: five elements yield "invalid length 5".
                    element = skip_value();
                    break;
            }
            if (!element) return element;
            ++count;
            auto next = next_member(']');
            if (!next) return std::unexpected(next.error());
            more = *next;
        }
        // One to three elements are accepted, so `["a"]` is a whole request with no files and no
        // format. An empty array never enters the loop and is refused with length 0.
        leave();
        if (count == 0 || count > 3)
            return fail("invalid length " + std::to_string(count) +
                        ", expected struct Request with 3 elements");
        return {};
    }

    // After a member: true when another follows, false at the closing bracket.
    std::expected<bool, ReadError> next_member(char close) {
        skip_blanks();
        if (at_end())
            return fail(close == '}' ? "EOF while parsing an object" : "EOF while parsing a list");
        char c = peek();
        // Taken before it is judged, so a wrong character is already counted in the column when
        // the failure is reported.
        advance();
        if (c == close) return false;
        if (c != ',') return fail(close == '}' ? "expected `,` or `}`" : "expected `,` or `]`");
        // Looks past the comma for the closing bracket, because JSON allows no comma before it. On
        // true the cursor stands at the next member or at the end of the text, which the function
        // reading that member reports.
        skip_blanks();
        if (!at_end() && peek() == close) {
            advance();
            return fail("trailing comma");
        }
        return true;
    }

    // Leaves the cursor just behind the closing quote. The key is decoded like any other string,
    // so a field name written with escapes still matches.
    Step read_key(std::string& key) {
        skip_blanks();
        if (at_end()) return fail("EOF while parsing an object");
        if (peek() != '"') {
            advance();
            return fail("key must be a string");
        }
        return read_string(key);
    }

    Step read_colon() {
        skip_blanks();
        if (at_end()) return fail("EOF while parsing an object");
        if (peek() != ':') {
            advance();
            return fail("expected `:`");
        }
        advance();
        return {};
    }

    Step read_string_field(std::string& out) {
        skip_blanks();
        if (!at_end() && peek() == '"') return read_string(out);
        return mismatch("a string");
    }

    // The source is most of a request and no longer than what is left of it:
    // made in place, not grown step by step.
    Step read_source(std::string& out) {
        out.reserve(text_.size() - pos_);
        return read_string_field(out);
    }

    Step read_format(std::optional<std::string>& out) {
        skip_blanks();
        // An explicit null means the same as leaving the field out. Another word starting with n
        // fails inside read_word().
        if (!at_end() && peek() == 'n') {
            out.reset();
            return read_word("null");
        }
        // Read into a local first, so the field is set only once the whole string has proved well
        // formed.
        std::string text;
        if (auto ok = read_string_field(text); !ok) return ok;
        out = std::move(text);
        return {};
    }

    Step read_files(std::map<std::string, std::string>& files) {
        skip_blanks();
        if (at_end() || peek() != '{') return mismatch("a map");
        // Entries are counted as they are read, so a repeated name uses up the limit as well. The
        // entry numbered max_request_files is still accepted; the next one is refused before its
        // key is looked at.
        advance();
        if (auto ok = enter(); !ok) return ok;
        skip_blanks();
        if (!at_end() && peek() == '}') {
            advance();
        } else {
            for (std::size_t count = 1;; ++count) {
                // Refused before the entry is read: the ids and buffers of
                // the files must never be allocated for all of a huge list.
                if (count > max_request_files)
                    return fail("too many files (at most " + std::to_string(max_request_files) +
                                ")");
                std::string name, value;
                if (auto ok = read_key(name); !ok) return ok;
                if (auto ok = read_colon(); !ok) return ok;
                if (auto ok = read_string_field(value); !ok) return ok;
                // A repeated file name is no error: the later value replaces the earlier one.
                files.insert_or_assign(std::move(name), std::move(value));
                auto more = next_member('}');
                if (!more) return std::unexpected(more.error());
                if (!*more) break;
            }
        }
        leave();
        return {};
    }

    // Reads any value where another kind was wanted and reports what it was.
    Step mismatch(std::string_view expected) {
        // Because the value is consumed first, a syntax error inside it takes precedence over the
        // wrong type, and the reported column is the end of the value. For `{"source":12}` the
        // message names integer `12` at column 12.
        skip_blanks();
        if (at_end()) return fail("EOF while parsing a value");
        std::string found;
        char c = peek();
        if (c == '{' || c == '[') {
            found = c == '{' ? "map" : "sequence";
            if (auto ok = skip_value(); !ok) return ok;
        } else if (c == '"') {
            std::string text;
            if (auto ok = read_string(text); !ok) return ok;
            found = "string \"" + text + "\"";
        } else if (c == 'n') {
            if (auto ok = read_word("null"); !ok) return ok;
            found = "null";
        } else if (c == 't' || c == 'f') {
            std::string_view word = c == 't' ? "true" : "false";
            if (auto ok = read_word(word); !ok) return ok;
            found = "boolean `" + std::string(word) + "`";
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            bool integer = true;
            std::size_t start = pos_;
            if (auto ok = read_number(integer); !ok) return ok;
            // Quotes the number as it was written, cut from the text between start and the cursor;
            // it is never converted, so its size cannot overflow anything.
            found = std::string(integer ? "integer `" : "floating point `") +
                    std::string(text_.substr(start, pos_ - start)) + "`";
        } else {
            advance();
            return fail("expected value");
        }
        return fail("invalid type: " + found + ", expected " + std::string(expected));
    }

    // --- plain JSON ---------------------------------------------------------

    Step skip_value() {
        skip_blanks();
        if (at_end()) return fail("EOF while parsing a value");
        char c = peek();
        if (c == '"') {
            // The text is thrown away, but decoding it still refuses bad escapes, raw control
            // characters and malformed UTF-8 in ignored parts.
            std::string ignored;
            return read_string(ignored);
        }
        if (c == '{' || c == '[') {
            char close = c == '{' ? '}' : ']';
            advance();
            // Needed before the recursion below: ignored values can nest too, and they draw on the
            // same depth counter as the fields.
            if (auto ok = enter(); !ok) return ok;
            skip_blanks();
            if (!at_end() && peek() == close) {
                advance();
            } else {
                for (;;) {
                    if (c == '{') {
                        std::string key;
                        if (auto ok = read_key(key); !ok) return ok;
                        if (auto ok = read_colon(); !ok) return ok;
                    }
                    if (auto ok = skip_value(); !ok) return ok;
                    auto more = next_member(close);
                    if (!more) return std::unexpected(more.error());
                    if (!*more) break;
                }
            }
            leave();
            return {};
        }
        if (c == 'n') return read_word("null");
        if (c == 't') return read_word("true");
        if (c == 'f') return read_word("false");
        if (c == '-' || (c >= '0' && c <= '9')) {
            bool integer = true;
            return read_number(integer);
        }
        advance();
        return fail("expected value");
    }

    // Compares one character at a time so that the failure lies at the first wrong one: `nulx`
    // fails at its fourth character. What follows the word is not looked at; in `nullx` the x is
    // left for the caller to trip over.
    Step read_word(std::string_view word) {
        for (char expected : word) {
            if (at_end()) return fail("EOF while parsing a value");
            char c = peek();
            advance();
            if (c != expected) return fail("expected value");
        }
        return {};
    }

    bool digit_next() const { return !at_end() && peek() >= '0' && peek() <= '9'; }

    // A digit was required and something else came.
    Step no_digit() {
        if (at_end()) return fail("EOF while parsing a value");
        advance();
        return fail("invalid number");
    }

    // Expects the cursor on a minus sign or a digit. It only ever clears `integer`, so the caller
    // must pass it in as true; a fraction or an exponent clears it, which makes `1e5` a floating
    // point number.
    Step read_number(bool& integer) {
        if (peek() == '-') advance();
        if (!digit_next()) return no_digit();
        // A leading zero must stand alone before any fraction or exponent: `0` and `0.5` pass,
        // `01` fails at its second digit.
        if (peek() == '0') {
            advance();
            if (digit_next()) {
                advance();
                return fail("invalid number");
            }
        } else {
            while (digit_next()) advance();
        }
        if (!at_end() && peek() == '.') {
            integer = false;
            advance();
            if (!digit_next()) return no_digit();
            while (digit_next()) advance();
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            integer = false;
            advance();
            if (!at_end() && (peek() == '+' || peek() == '-')) advance();
            if (!digit_next()) return no_digit();
            while (digit_next()) advance();
        }
        return {};
    }

    static int hex_value(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Reads exactly four digits, so the value is at most 0xFFFF. For `00e9` it goes 0, 0, 14, then
    // 14 * 16 + 9 = 233. The result may still be half of a surrogate pair, which the caller sorts
    // out.
    std::expected<std::uint32_t, ReadError> read_hex4() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            if (at_end()) return fail("EOF while parsing a string");
            int digit = hex_value(peek());
            advance();
            if (digit < 0) return fail("invalid escape");
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        return value;
    }

    // Length of the well-formed UTF-8 sequence at pos_, or 0.
    std::size_t utf8_length() const {
        // Needs at least one byte at the cursor, as byte(0) is read without a check. For later
        // bytes cont() tests the bound first, so a sequence cut off by the end of the text gives
        // 0.
        auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text_[pos_ + i]); };
        std::size_t left = text_.size() - pos_;
        unsigned char b0 = byte(0);
        auto cont = [&](std::size_t i) { return i < left && (byte(i) & 0xC0) == 0x80; };
        // Lead bytes 0xC0 and 0xC1 could only start overlong forms and are left out. ASCII also
        // ends in the final 0, so the function is meant for bytes from 0x80 on.
        if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
        if (b0 >= 0xE0 && b0 <= 0xEF) {
            if (!cont(1) || !cont(2)) return 0;
            if (b0 == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
            if (b0 == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
            return 3;
        }
        if (b0 >= 0xF0 && b0 <= 0xF4) {
            if (!cont(1) || !cont(2) || !cont(3)) return 0;
            // Below 0x90 the character would fit in three bytes; after 0xF4, a second byte from
            // 0x90 on would lie above U+10FFFF.
            if (b0 == 0xF0 && byte(1) < 0x90) return 0;
            if (b0 == 0xF4 && byte(1) >= 0x90) return 0;
            return 4;
        }
        return 0;
    }

    // How many bytes from `at` on are plain ASCII characters of a string
    // (not a quote, a backslash, a control character or a byte of a longer
    // UTF-8 sequence), looked at sixteen or eight at a time.
    std::size_t plain_ascii_run(std::size_t at) const {
        // The result may be shorter than the real run: a tail of fewer than eight bytes is not
        // examined, and the eight-byte loop gives up on a whole block. Zero therefore does not
        // mean that the next byte is special, and read_string() must test that byte itself.
        const std::size_t start = at;
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
        const __m128i space = _mm_set1_epi8(0x20);
        while (at + 16 <= text_.size()) {
            const __m128i bytes =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_.data() + at));
            // Signed, so bytes from 0x80 on count as below a space too.
            const __m128i stop = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                _mm_cmplt_epi8(bytes, space));
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
            // Bit i of the mask belongs to byte i of the block, so the trailing zeros count the
            // plain bytes before the first stop: with the first stop at byte 5, five more are
            // added.
            if (mask != 0) return at - start + static_cast<std::size_t>(std::countr_zero(mask));
            at += 16;
        }
#endif
        while (at + 8 <= text_.size()) {
            std::uint64_t word;
            // Copied because the address may not be aligned for a 64-bit read.
            std::memcpy(&word, text_.data() + at, sizeof word);
            constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
            // Nonzero exactly when some byte of v is zero. A borrow can also mark a byte above a
            // real zero, which is harmless as the result is used only as yes or no. The XOR below
            // turns the wanted character into such a zero byte.
            auto has_zero = [&](std::uint64_t v) { return (v - ones) & ~v & highs; };
            const std::uint64_t below_space = (word - 0x20 * ones) & ~word & highs;
            if ((word & highs) | below_space | has_zero(word ^ ('"' * ones)) |
                has_zero(word ^ ('\\' * ones)))
                break;
            at += 8;
        }
        return at - start;
    }

    Step read_string(std::string& out) {
        // The caller has already seen the quote here. The string is then built by turns: a run of
        // unescaped characters is appended in one piece, and after it comes the closing quote, an
        // escape or an error.
        advance();  // the opening quote
        out.clear();
        for (;;) {
            // Copy runs of plain characters at once: a source can be large.
            std::size_t run = pos_;
            std::size_t characters = 0;
            while (run < text_.size()) {
                // Plain ASCII in blocks, one character a byte.
                if (const std::size_t ascii = plain_ascii_run(run); ascii != 0) {
                    run += ascii;
                    characters += ascii;
                    // The block scan may have reached the end of the text, where the read below
                    // would be out of range.
                    if (run >= text_.size()) break;
                }
                unsigned char c = static_cast<unsigned char>(text_[run]);
                if (c == '"' || c == '\\' || c < 0x20) break;
                if (c >= 0x80) {
                    // utf8_length() looks at the cursor, so the cursor is lent to it for the call
                    // and put back; the append below still needs the start of the run.
                    std::size_t saved = pos_;
                    pos_ = run;
                    std::size_t length = utf8_length();
                    pos_ = saved;
                    if (length == 0) break;
                    run += length;
                } else {
                    ++run;
                }
                ++characters;
            }
            out.append(text_.substr(pos_, run - pos_));
            // Adding the count is enough, as a run stops at control characters and so never holds
            // a line feed.
            column_ += characters;
            pos_ = run;
            if (at_end()) return fail("EOF while parsing a string");
            unsigned char c = static_cast<unsigned char>(peek());
            if (c < 0x20) {
                ++pos_;
                ++column_;  // point at the character, also when it is a line feed
                return fail("control character (\\u0000-\\u001F) found while parsing a string");
            }
            advance();
            if (c == '"') return {};
            // A byte from 0x80 on can only get here when the scan stopped at a malformed sequence,
            // since well-formed ones became part of the run.
            if (c >= 0x80) return fail("invalid unicode code point");
            // an escape
            if (at_end()) return fail("EOF while parsing a string");
            char e = peek();
            advance();
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    auto first = read_hex4();
                    if (!first) return std::unexpected(first.error());
                    std::uint32_t cp = *first;
                    if (cp >= 0xDC00 && cp <= 0xDFFF)
                        return fail("lone trailing surrogate in hex escape");
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (text_.substr(pos_, 2) != "\\u")
                            return fail("lone leading surrogate in hex escape");
                        advance();
                        advance();
                        auto second = read_hex4();
                        if (!second) return std::unexpected(second.error());
                        if (*second < 0xDC00 || *second > 0xDFFF)
                            return fail("lone leading surrogate in hex escape");
                        // Each half carries ten bits. For D83D and DE00 this is 0x10000 + (0x3D <<
                        // 10) + 0x200 = 0x1F600.
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (*second - 0xDC00);
                    }
                    quorel::append_utf8(out, static_cast<char32_t>(cp));
                    break;
                }
                default:
                    return fail("invalid escape");
            }
        }
    }

    std::string_view text_;
    // Byte index of the next unread character; it never exceeds the size of the text, which the
    // substr() calls and the subtractions from the size rely on.
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    // Characters already taken on this line, so it is 1 once the first has been read and names the
    // last one taken.
    std::size_t column_ = 0;
    int depth_left_ = max_depth;
};

}  // namespace

std::expected<Request, std::string> read_request(std::string_view text) {
    return RequestReader(text).read();
}

}  // namespace tarvel
