// The JSON reader: one value, then only whitespace, built straight into the
// value builder. Its causes are short texts of its own with the line and
// column of the failure; it never quotes the input, so a message stays small
// however large the token it stopped at.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quorel/foundations/line_column.hpp"
#include "quorel/loading/data_values.hpp"

namespace quorel {

namespace {

// Parses JSON text into a `Value` in one pass, without recursion: nesting is tracked on an
// explicit stack, while a budget caps its depth. The main loop alternates between reading one
// value at the cursor and consuming the commas and closing brackets that follow it. Scalars, keys
// and container boundaries go straight to the builder, so no syntax tree exists in between. A
// failure carries a fixed cause and a byte offset, and the outer function turns that offset into a
// line and column. The result may be taken only after a run that reported no failure.
struct JsonFailure {
    std::string_view cause;
    std::size_t offset;
};

class JsonReader {
  public:
    JsonReader(std::string_view text, std::size_t budget, uint64_t value_limit)
        : text_(text), budget_(budget), builder_(value_limit) {}

    // For `[1]`, the first `value()` opens the array and sets `wants_value_`; the second reads 1
    // and leaves it clear; the inner loop then sees `]`, closes the array, finds the stack empty
    // and ends.
    std::optional<JsonFailure> run() {
        for (;;) {
            // Cleared before each read, since a scalar does not touch the flag and a leftover
            // `true` would make it look like another opened container.
            wants_value_ = false;
            if (auto failure = value()) return failure;
            // A container was opened: its first member's value comes next.
            if (wants_value_) continue;
            // After a value: close what it ends, then find the next value.
            for (;;) {
                // The limit has no position in the text, so it is signalled by the `npos` offset
                // with an empty cause. Checking here covers scalars as well as containers that
                // have just been closed.
                if (builder_.over_limit()) return JsonFailure{{}, npos};
                skip_space();
                // An empty stack means the top-level value is complete, so only the end of the
                // input is acceptable now.
                if (open_.empty()) {
                    if (pos_ != text_.size()) return fail("trailing characters");
                    return std::nullopt;
                }
                if (pos_ == text_.size()) return fail("unexpected end of data");
                const char c = text_[pos_];
                if (open_.back() == Open::array) {
                    // The comma commits to another value: in `[1,]` the next `value()` meets `]`
                    // and fails with "expected a value".
                    if (c == ',') {
                        ++pos_;
                        break;
                    }
                    if (c != ']') return fail("expected `,` or `]`");
                    ++pos_;
                    close();
                    // The closed container is itself a finished value of its parent, so the inner
                    // loop runs again for the parent's comma or bracket.
                    continue;
                }
                if (c == ',') {
                    ++pos_;
                    // `member_key()` does not skip leading space itself, so its callers must do it
                    // first. A `}` after the comma is refused there as a missing string key.
                    skip_space();
                    if (auto failure = member_key()) return failure;
                    break;
                }
                if (c != '}') return fail("expected `,` or `}`");
                ++pos_;
                close();
            }
        }
    }

    Value take() { return builder_.take(); }

    // Marks a failure without a position; it is public because `read_json_value` compares against
    // it.
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  private:
    enum class Open : uint8_t { array, object };

    JsonFailure fail(std::string_view cause) const { return JsonFailure{cause, pos_}; }
    JsonFailure fail_at(std::string_view cause, std::size_t at) const {
        return JsonFailure{cause, at};
    }

    void skip_space() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') break;
            ++pos_;
        }
    }

    // Undoes an opening in all three places that track it: the stack, the budget and the builder.
    // Returning the unit makes the budget limit depth rather than the number of containers, so
    // `[[],[]]` passes with a budget of 3.
    void close() {
        open_.pop_back();
        ++budget_;
        builder_.end();
    }

    // Moves the cursor only on a match. It does not look at what follows the word, so `nullx`
    // reads as null and then fails on the `x` as trailing characters.
    bool literal(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    // One value at the cursor. A container that is not empty is opened (an
    // object's first key read) and `wants_value_` set; the loop goes on.
    std::optional<JsonFailure> value() {
        skip_space();
        if (pos_ == text_.size()) return fail("unexpected end of data");
        switch (text_[pos_]) {
            case '[':
            case '{': {
                // The container that would spend the last unit fails.
                if (budget_ <= 1) return fail("recursion limit exceeded");
                --budget_;
                const bool array = text_[pos_] == '[';
                ++pos_;
                skip_space();
                if (array) {
                    builder_.begin_sequence();
                    open_.push_back(Open::array);
                    // An empty container is closed on the spot, because the main loop would
                    // otherwise demand a value after the bracket. At the end of the input the flag
                    // is set instead, and the next `value()` reports the missing data.
                    if (pos_ < text_.size() && text_[pos_] == ']') {
                        ++pos_;
                        close();
                        return std::nullopt;
                    }
                    wants_value_ = true;
                    return std::nullopt;
                }
                builder_.begin_map();
                open_.push_back(Open::object);
                if (pos_ < text_.size() && text_[pos_] == '}') {
                    ++pos_;
                    close();
                    return std::nullopt;
                }
                if (auto failure = member_key()) return failure;
                wants_value_ = true;
                return std::nullopt;
            }
            case '"': {
                auto text = string();
                if (!text) return text.error();
                builder_.text(*text);
                return std::nullopt;
            }
            case 't':
                // On a mismatch the cursor is still on the word's first letter, which is where the
                // failure after the switch is reported.
                if (!literal("true")) break;
                builder_.boolean(true);
                return std::nullopt;
            case 'f':
                if (!literal("false")) break;
                builder_.boolean(false);
                return std::nullopt;
            case 'n':
                if (!literal("null")) break;
                builder_.null();
                return std::nullopt;
            default:
                if (text_[pos_] == '-' || (text_[pos_] >= '0' && text_[pos_] <= '9'))
                    return number();
                break;
        }
        return fail("expected a value");
    }

    // A key and its colon; the cursor is at the key's quote.
    std::optional<JsonFailure> member_key() {
        if (pos_ == text_.size()) return fail("unexpected end of data");
        if (text_[pos_] != '"') return fail("expected a string key");
        auto key = string();
        if (!key) return key.error();
        // The key is handed over before anything else is read, as the view may point into the
        // scratch buffer that the next escaped string overwrites.
        builder_.key(*key);
        skip_space();
        if (pos_ == text_.size()) return fail("unexpected end of data");
        if (text_[pos_] != ':') return fail("expected `:`");
        ++pos_;
        return std::nullopt;
    }

    // Bytes that need no decision and can be skipped in bulk. Quotes, backslashes, control bytes
    // below 0x20 and non-ASCII bytes stop the run; 0x7F counts as plain.
    static bool plain_byte(unsigned char c) {
        return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
    }

    // The length of a well-formed UTF-8 sequence at `at`, or 0.
    std::size_t utf8_sequence(std::size_t at) const {
        const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
        const std::size_t n = text_.size();
        const unsigned char b = p[at];
        std::size_t len;
        unsigned char low = 0x80, high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF)
            len = 2;
        else if (b == 0xE0)
            len = 3, low = 0xA0;
        else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF)
            len = 3;
        else if (b == 0xED)
            len = 3, high = 0x9F;
        else if (b == 0xF0)
            len = 4, low = 0x90;
        else if (b >= 0xF1 && b <= 0xF3)
            len = 4;
        else if (b == 0xF4)
            len = 4, high = 0x8F;
        else
            return 0;
        // Has to come before the continuation bytes are read, or a sequence cut off by the end of
        // the input would be read past its end.
        if (n - at < len) return 0;
        if (p[at + 1] < low || p[at + 1] > high) return 0;
        for (std::size_t k = 2; k < len; ++k)
            if ((p[at + k] & 0xC0) != 0x80) return 0;
        return len;
    }

    // Requires `at` to be no greater than the text size, since the subtraction is unsigned and
    // would wrap. Both callers have already consumed or matched the bytes before `at`.
    std::optional<unsigned> hex4(std::size_t at) const {
        if (text_.size() - at < 4) return std::nullopt;
        unsigned value = 0;
        for (std::size_t i = at; i < at + 4; ++i) {
            const char c = text_[i];
            unsigned digit;
            if (c >= '0' && c <= '9')
                digit = unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = unsigned(c - 'A' + 10);
            else
                return std::nullopt;
            value = value * 16 + digit;
        }
        return value;
    }

    // Expects a code point that is not a surrogate; `string()` filters those out. U+00E9 takes the
    // two-byte branch and gives 0xC3 0xA9.
    void append_utf8(unsigned cp) {
        if (cp < 0x80) {
            scratch_ += char(cp);
        } else if (cp < 0x800) {
            scratch_ += char(0xC0 | (cp >> 6));
            scratch_ += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            scratch_ += char(0xE0 | (cp >> 12));
            scratch_ += char(0x80 | ((cp >> 6) & 0x3F));
            scratch_ += char(0x80 | (cp & 0x3F));
        } else {
            scratch_ += char(0xF0 | (cp >> 18));
            scratch_ += char(0x80 | ((cp >> 12) & 0x3F));
            scratch_ += char(0x80 | ((cp >> 6) & 0x3F));
            scratch_ += char(0x80 | (cp & 0x3F));
        }
    }

    // A string at the cursor's quote: a view of the input when it holds no
    // escape, else the decoded text in the scratch buffer.
    std::expected<std::string_view, JsonFailure> string() {
        const std::size_t start = ++pos_;
        bool escaped = false;
        const auto* p = reinterpret_cast<const unsigned char*>(text_.data());
        const std::size_t n = text_.size();
        for (;;) {
            const std::size_t run = pos_;
            while (pos_ < n && plain_byte(p[pos_])) ++pos_;
            // Before the first escape nothing is copied, as the result can still be a plain slice
            // of the input. Afterwards each run has to be appended, or the text between escapes
            // would be lost.
            if (escaped) scratch_.append(text_.data() + run, pos_ - run);
            if (pos_ == n) return std::unexpected(fail("unexpected end of data"));
            const unsigned char c = p[pos_];
            if (c == '"') break;
            if (c >= 0x80) {
                const std::size_t len = utf8_sequence(pos_);
                if (len == 0) return std::unexpected(fail("invalid string"));
                if (escaped) scratch_.append(text_.data() + pos_, len);
                pos_ += len;
                continue;
            }
            // Quotes and non-ASCII bytes are already handled, so what gets past this check is a
            // backslash. Raw control characters, including a line break, must be written as
            // escapes.
            if (c < 0x20) return std::unexpected(fail("invalid string"));
            // A backslash: the text is decoded into the scratch buffer from here.
            if (!escaped) {
                // `assign` discards the previous string's text and copies everything from the
                // opening quote up to this backslash, which the runs so far had left uncopied.
                scratch_.assign(text_.data() + start, pos_ - start);
                escaped = true;
            }
            // Remembered because the cursor moves on while the escape is decoded, yet errors in it
            // should point at its backslash.
            const std::size_t escape = pos_;
            if (pos_ + 1 == n) return std::unexpected(fail_at("unexpected end of data", n));
            const char e = text_[pos_ + 1];
            pos_ += 2;
            switch (e) {
                case '"':
                    scratch_ += '"';
                    break;
                case '\\':
                    scratch_ += '\\';
                    break;
                case '/':
                    scratch_ += '/';
                    break;
                case 'b':
                    scratch_ += '\b';
                    break;
                case 'f':
                    scratch_ += '\f';
                    break;
                case 'n':
                    scratch_ += '\n';
                    break;
                case 'r':
                    scratch_ += '\r';
                    break;
                case 't':
                    scratch_ += '\t';
                    break;
                case 'u': {
                    auto unit = hex4(pos_);
                    if (!unit) return std::unexpected(fail_at("invalid string", escape));
                    pos_ += 4;
                    unsigned cp = *unit;
                    // A low surrogate may appear only as the second half of a pair, which is
                    // consumed below, so meeting one here means that it stands alone.
                    if (cp >= 0xDC00 && cp <= 0xDFFF)
                        return std::unexpected(fail_at("invalid string", escape));
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        // A high surrogate needs its low half right after it.
                        std::optional<unsigned> low;
                        if (text_.substr(pos_, 2) == "\\u") low = hex4(pos_ + 2);
                        if (!low || *low < 0xDC00 || *low > 0xDFFF)
                            return std::unexpected(fail_at("invalid string", escape));
                        // Skips the second escape whole: the backslash, the `u` and four digits.
                        pos_ += 6;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
                    }
                    append_utf8(cp);
                    break;
                }
                default:
                    return std::unexpected(fail_at("invalid string", escape));
            }
        }
        std::string_view out =
            escaped ? std::string_view(scratch_) : text_.substr(start, pos_ - start);
        ++pos_;
        return out;
    }

    // The text is first scanned against the JSON grammar and only then converted, so forms that
    // the conversion routines might accept but JSON does not never reach them. Called with the
    // cursor on a minus sign or a digit.
    std::optional<JsonFailure> number() {
        const std::size_t start = pos_;
        const std::size_t n = text_.size();
        auto digits = [&] {
            const std::size_t from = pos_;
            while (pos_ < n && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
            return pos_ - from;
        };
        if (text_[pos_] == '-') ++pos_;
        // A leading zero ends the integer part. In `01` the number is 0 and the `1` is left for
        // the main loop, which refuses it as trailing or as a missing comma.
        if (pos_ < n && text_[pos_] == '0') {
            ++pos_;
        } else if (digits() == 0) {
            return fail_at("invalid number", start);
        }
        bool integral = true;
        if (pos_ < n && text_[pos_] == '.') {
            ++pos_;
            // A fraction or an exponent makes the number a float even when its value is whole, so
            // `1.0` and `1e2` do not become integers.
            integral = false;
            if (digits() == 0) return fail_at("invalid number", start);
        }
        if (pos_ < n && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            integral = false;
            if (pos_ < n && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            if (digits() == 0) return fail_at("invalid number", start);
        }
        const char* first = text_.data() + start;
        const char* last = text_.data() + pos_;
        if (integral) {
            int64_t value;
            auto [end, ec] = std::from_chars(first, last, value);
            // 9223372036854775807 still fits and stays an integer; 9223372036854775808 is out of
            // range here and falls through to the float conversion.
            if (ec == std::errc() && end == last) {
                builder_.integer(value);
                return std::nullopt;
            }
            // Beyond the 64-bit range: the nearest float.
        }
        double value;
        auto [end, ec] = std::from_chars(first, last, value);
        // `from_chars` reports overflow and underflow with the same code and leaves `value` unset,
        // so `strtod` is used to tell them apart. 1e400 gives infinity and fails, while 1e-400
        // gives 0 and is kept. The copy into a string supplies the terminator that `strtod` needs.
        if (ec == std::errc::result_out_of_range) {
            // Underflow reads as the nearest float; overflow has none.
            value = std::strtod(std::string(first, last).c_str(), nullptr);
            if (std::isinf(value)) return fail_at("number out of range", start);
        } else if (ec != std::errc() || end != last) {
            return fail_at("invalid number", start);
        }
        builder_.floating(value);
        return std::nullopt;
    }

    // Not owned: the input has to outlive the reader, and views returned by `string()` may point
    // into it.
    std::string_view text_;
    std::size_t pos_ = 0;
    // How many units of depth are left; `value()` spends one per opening and `close()` gives it
    // back.
    std::size_t budget_;
    // The containers open at the cursor, innermost last. It decides which closing bracket is
    // valid, and it must stay in step with the begin and end calls made to the builder.
    std::vector<Open> open_;
    std::string scratch_;
    bool wants_value_ = false;
    ValueBuilder builder_;
};

}  // namespace

DataReadResult<Value> read_json_value(std::string_view text, std::size_t depth_budget,
                                      uint64_t value_limit) {
    JsonReader reader(text, depth_budget, value_limit);
    if (auto failure = reader.run()) {
        // Tested before any position is computed, because `npos` is no offset into the text. This
        // error therefore carries no offset.
        if (failure->offset == JsonReader::npos)
            return std::unexpected(
                DataReadError{std::string(data_value_limit_message), std::nullopt});
        LineColumn at = line_column_of_offset(text, failure->offset);
        return std::unexpected(
            DataReadError{fmt::format("{} at line {} column {}", failure->cause,
                                      uint64_t(at.line) + 1, uint64_t(at.column) + 1),
                          failure->offset});
    }
    return reader.take();
}

}  // namespace quorel
