// CBOR: a reader that feeds the value builder with an explicit stack, and
// the writer behind the value walk. Our own, because the language needs
// undefined as none and big numbers as integers, and deep input must not
// deepen the native stack.
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/loading/data_values.hpp"

namespace quorel {

namespace {

// Turns CBOR bytes into a value and a value back into CBOR bytes. On the way in, read_cbor_value
// runs a CborReader whose loop alternates between reading one item and closing finished
// containers, handing each piece to a ValueBuilder as an event. Open arrays and maps live on
// stack_, so nesting costs heap memory. Bad input throws CborStop from wherever it is found, and
// read_cbor_value catches it and makes it a DataReadError. On the way out, serialize_value drives
// a CborWriter, which appends to one buffer and checks the size as it goes.
struct CborStop {
    std::string debug;
};

[[noreturn]] void io_error() {
    throw CborStop{"Io(unexpected end of input)"};
}
[[noreturn]] void syntax_error(std::size_t offset) {
    throw CborStop{"Syntax(" + std::to_string(offset) + ")"};
}
// The offset is spelled out as an optional: offset 5 gives Semantic(Some(5), "..."), and no offset
// gives Semantic(None, "...").
[[noreturn]] void semantic_error(std::optional<std::size_t> offset, std::string_view message) {
    std::string where = offset ? "Some(" + std::to_string(*offset) + ")" : "None";
    throw CborStop{"Semantic(" + where + ", \"" + std::string(message) + "\")"};
}

// For example, 0x3e00 has exponent 15 and mantissa 512, so the result is ldexp(1536, -10) = 1.5.
// Adding 1024 restores the implicit leading bit of a normal half. Exponent 0 has no such bit, so
// 0x0001 is just 2^-24. CborWriter::exact_half is the inverse, so the two must change together.
double half_to_double(uint16_t half) {
    int exponent = (half >> 10) & 0x1f;
    int mantissa = half & 0x3ff;
    double value;
    if (exponent == 0)
        value = std::ldexp(mantissa, -24);
    else if (exponent == 31)
        value = mantissa == 0 ? std::numeric_limits<double>::infinity()
                              : std::numeric_limits<double>::quiet_NaN();
    else
        value = std::ldexp(mantissa + 1024, exponent - 25);
    return (half & 0x8000) ? -value : value;
}

// Holds a view of the data and a reference to the builder, so both must outlive the reader. pos_
// never passes data_.size(), which the subtraction in take relies on.
class CborReader {
  public:
    CborReader(std::span<const uint8_t> data, ValueBuilder& builder, std::size_t depth_limit)
        : data_(data), builder_(builder), depth_limit_(depth_limit) {}

    // Trace for 82 01 80, an array of 1 and an empty array: the first item opens the outer array
    // with two to read, the next places 1, and the third opens the inner array with none to read.
    // finish_containers then closes the inner array, counts it in the outer one and closes that
    // too, which leaves the stack empty and ends the loop.
    void run() {
        do {
            item();
            finish_containers();
        } while (!stack_.empty());
    }

  private:
    struct Open {
        bool is_map;
        bool indefinite;
        // Stays 0 and is not consulted when indefinite is set; the break byte ends such a
        // container instead.
        uint64_t remaining;  // items (arrays) or pairs (maps) still to read
        // True from the moment a key is read until its value is complete, which includes the whole
        // time a nested container is open as that value.
        bool awaiting_value = false;
    };

    uint8_t byte() {
        if (pos_ >= data_.size()) io_error();
        return data_[pos_++];
    }
    uint64_t big_endian(int count) {
        uint64_t value = 0;
        // The bytes 01 f4 give (1 << 8) | 0xf4 = 500. Input that ends midway stops in byte().
        for (int i = 0; i < count; ++i) value = (value << 8) | byte();
        return value;
    }
    // The argument of an initial byte; nothing for the indefinite marker.
    std::optional<uint64_t> argument(uint8_t info, std::size_t at) {
        // Small arguments sit in the initial byte itself; 24 to 27 announce 1, 2, 4 or 8 following
        // bytes.
        if (info < 24) return info;
        switch (info) {
            case 24:
                return big_endian(1);
            case 25:
                return big_endian(2);
            case 26:
                return big_endian(4);
            case 27:
                return big_endian(8);
            case 31:
                return std::nullopt;
            // 28 to 30 have no meaning here. The error points at the initial byte, which is why
            // callers pass its offset and not pos_.
            default:
                syntax_error(at);
        }
    }
    std::span<const uint8_t> take(uint64_t length) {
        // Compared with what is left, because pos_ + length could wrap around for a length near
        // 2^64. Once this passes, the length also fits in size_t.
        if (length > data_.size() - pos_) io_error();
        auto piece = data_.subspan(pos_, static_cast<std::size_t>(length));
        pos_ += static_cast<std::size_t>(length);
        return piece;
    }
    // A byte or text string, joining the chunks of an indefinite one.
    std::vector<uint8_t> string_bytes(uint8_t major, std::optional<uint64_t> length) {
        std::vector<uint8_t> out;
        if (length) {
            auto piece = take(*length);
            out.assign(piece.begin(), piece.end());
            return out;
        }
        while (true) {
            std::size_t at = pos_;
            uint8_t initial = byte();
            // The break byte must be tested before the major type: 0xff has major type 7 and would
            // be refused by the next check.
            if (initial == 0xff) return out;
            if ((initial >> 5) != major) syntax_error(at);
            auto chunk = argument(initial & 0x1f, at);
            // A chunk must state its own length, so an indefinite string cannot be nested in
            // another. This also keeps the method free of recursion.
            if (!chunk) syntax_error(at);
            auto piece = take(*chunk);
            out.insert(out.end(), piece.begin(), piece.end());
        }
    }

    // Before each item: inside a map, the key comes first (a text string).
    void item() {
        // A key and the start of its value are read in one call, so awaiting_value is false
        // whenever a call begins with a map on top.
        if (!stack_.empty() && stack_.back().is_map && !stack_.back().awaiting_value) {
            std::size_t at = pos_;
            uint8_t initial = byte();
            if ((initial >> 5) != 3)
                semantic_error(std::nullopt,
                               "invalid type: a map key that is not text, expected a string");
            auto text = string_bytes(3, argument(initial & 0x1f, at));
            std::string_view key(reinterpret_cast<const char*>(text.data()), text.size());
            // Checked on the joined text, so a character may be split across two chunks of an
            // indefinite string.
            if (!is_valid_utf8(key)) semantic_error(at, "invalid UTF-8 in a text string");
            builder_.key(key);
            // Set before value() runs, so that a container opened as the value leaves its parent
            // map marked as waiting.
            stack_.back().awaiting_value = true;
        }
        value();
    }

    void value() {
        std::size_t at = pos_;
        uint8_t initial = byte();
        uint8_t major = initial >> 5;
        uint8_t info = initial & 0x1f;
        switch (major) {
            case 0: {
                auto n = argument(info, at);
                if (!n) syntax_error(at);
                builder_.unsigned_integer(*n);
                break;
            }
            case 1: {
                auto n = argument(info, at);
                if (!n) syntax_error(at);
                // The wire holds n for the number -1 - n, so 0 means -1. The largest n, 2^64 - 1,
                // gives -2^64, which needs the 128-bit type.
                builder_.integer128(-1 - static_cast<__int128>(*n));
                break;
            }
            case 2: {
                auto bytes = string_bytes(2, argument(info, at));
                builder_.bytes(bytes);
                break;
            }
            case 3: {
                auto bytes = string_bytes(3, argument(info, at));
                std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                if (!is_valid_utf8(text)) semantic_error(at, "invalid UTF-8 in a text string");
                builder_.text(text);
                break;
            }
            case 4:
            case 5: {
                // Tested before the container is opened, so depth_limit_ is the greatest number
                // open at once: with a limit of 2, a third level is refused.
                if (stack_.size() >= depth_limit_) throw CborStop{"RecursionLimitExceeded"};
                auto count = argument(info, at);
                bool is_map = major == 5;
                if (is_map)
                    builder_.begin_map(count);
                else
                    builder_.begin_sequence(count);
                // An indefinite container has no count, and its remaining is then a mere
                // placeholder of 0.
                stack_.push_back(Open{is_map, !count, count.value_or(0)});
                return;  // the container counts as placed when it closes
            }
            case 6: {
                auto tag = argument(info, at);
                if (!tag) syntax_error(at);
                // Tag 2 marks a non-negative big number and tag 3 a negative one; other tags are
                // refused.
                if (*tag != 2 && *tag != 3)
                    semantic_error(std::nullopt, "invalid type: enum, expected a Quorel value");
                big_number(*tag == 3, at);
                break;
            }
            default:
                simple(info, at);
        }
        // Reached by scalars, strings and big numbers alike. A container returns earlier, or it
        // would be counted here and again when finish_containers closes it.
        placed();
    }

    // Reads the byte string behind the tag as a big-endian magnitude. It must come in one piece
    // with a stated length.
    void big_number(bool negative, std::size_t at) {
        std::size_t content_at = pos_;
        uint8_t initial = byte();
        if ((initial >> 5) != 2)
            semantic_error(std::nullopt, "invalid type: enum, expected a Quorel value");
        auto length = argument(initial & 0x1f, content_at);
        if (!length) semantic_error(std::nullopt, "invalid type: enum, expected a Quorel value");
        auto digits = take(*length);
        std::size_t first = 0;
        while (first < digits.size() && digits[first] == 0) ++first;
        // Leading zeros are skipped first, so padding does not count. Sixteen significant bytes
        // are exactly what the 128-bit accumulator holds.
        if (digits.size() - first > 16) semantic_error(std::nullopt, "integer too large");
        unsigned __int128 n = 0;
        for (std::size_t i = first; i < digits.size(); ++i) n = (n << 8) | digits[i];
        if (!negative) {
            // With the top bit set, the number is at least 2^127 and does not fit the signed type,
            // so it becomes an approximate float.
            if (n >> 127) {
                builder_.floating(static_cast<double>(n));
                return;
            }
            builder_.integer128(static_cast<__int128>(n));
            return;
        }
        if (n >> 127) semantic_error(std::nullopt, "integer too large");
        (void)at;
        // The same -1 - n rule as for major type 1. The check above keeps n at or below 2^127 - 1,
        // so the result reaches at lowest -2^127 and cannot overflow.
        builder_.integer128(-1 - static_cast<__int128>(n));
    }

    void simple(uint8_t info, std::size_t at) {
        switch (info) {
            case 20:
                builder_.boolean(false);
                return;
            case 21:
                builder_.boolean(true);
                return;
            case 22:
            case 23:
                builder_.null();
                return;
            case 25:
                builder_.floating(half_to_double(static_cast<uint16_t>(big_endian(2))));
                return;
            case 26:
                // The bits are reinterpreted, not converted as a number: 0x3fc00000 becomes 1.5.
                builder_.floating(std::bit_cast<float>(static_cast<uint32_t>(big_endian(4))));
                return;
            case 27:
                builder_.floating(std::bit_cast<double>(big_endian(8)));
                return;
            default:
                syntax_error(at);
        }
    }

    // A value went into the innermost container: count it.
    void placed() {
        if (stack_.empty()) return;
        Open& top = stack_.back();
        if (top.is_map) top.awaiting_value = false;
        // Never drops below zero, because finish_containers closes a definite container as soon as
        // it reaches 0, before another item is read. For a map one step is a whole pair, as only
        // values arrive here.
        if (!top.indefinite) --top.remaining;
    }

    // Closes every container that is complete, then reads the next item of
    // the innermost open one, if any is left to read.
    void finish_containers() {
        // Loops because closing one container may complete its parent. An empty array or map is
        // closed here straight after it was opened.
        while (!stack_.empty()) {
            Open& top = stack_.back();
            bool done;
            if (top.indefinite) {
                // The break byte is only peeked at, so the data must not have ended; any other
                // byte is left for the next item.
                if (pos_ >= data_.size()) io_error();
                done = data_[pos_] == 0xff;
                if (done) ++pos_;
            } else {
                done = top.remaining == 0;
            }
            if (!done) return;
            stack_.pop_back();
            builder_.end();
            // The closed container is itself a value of its parent. placed looks the parent up
            // afresh, since top refers to the element just popped.
            placed();
        }
    }

    std::span<const uint8_t> data_;
    ValueBuilder& builder_;
    std::size_t depth_limit_;
    std::size_t pos_ = 0;
    std::vector<Open> stack_;
};

class CborWriter final : public DataWriter {
  public:
    bool human_readable() const override { return false; }
    MessageResult<void> null() override { return push(0xf6); }
    MessageResult<void> boolean(bool value) override { return push(value ? 0xf5 : 0xf4); }
    MessageResult<void> integer(int64_t value) override {
        if (value >= 0) return head(0, static_cast<uint64_t>(value));
        // For negative numbers -1 - value cannot overflow: -500 is stored as 499, and the lowest
        // int64_t as 2^63 - 1.
        return head(1, static_cast<uint64_t>(-1 - value));
    }
    MessageResult<void> floating(double value) override {
        // The shortest of half, single and double that gives the same value.
        if (std::isnan(value)) {
            // NaN never equals itself, so the comparison for singles below could not match it.
            // Each NaN is written as this one pattern, without its sign or payload.
            out_.insert(out_.end(), {0xf9, 0x7e, 0x00});
            return check();
        }
        if (auto half = exact_half(value)) {
            out_.insert(out_.end(),
                        {0xf9, static_cast<uint8_t>(*half >> 8), static_cast<uint8_t>(*half)});
            return check();
        }
        auto single = static_cast<float>(value);
        // Converting back shows whether any precision was lost: 0.1 changes as a single and is
        // written as a double, with nine bytes in all.
        if (static_cast<double>(single) == value) {
            out_.push_back(0xfa);
            append_big_endian(std::bit_cast<uint32_t>(single), 4);
            return check();
        }
        out_.push_back(0xfb);
        append_big_endian(std::bit_cast<uint64_t>(value), 8);
        return check();
    }
    MessageResult<void> string(std::string_view value) override {
        QTRY(head(3, value.size()));
        out_.insert(out_.end(), value.begin(), value.end());
        return check();
    }
    MessageResult<void> byte_string(std::span<const uint8_t> value) override {
        QTRY(head(2, value.size()));
        out_.insert(out_.end(), value.begin(), value.end());
        return check();
    }
    MessageResult<void> begin_sequence(std::size_t count) override { return head(4, count); }
    // Nothing to write, since begin_sequence has already put the count in front; that count must
    // therefore be exact.
    MessageResult<void> end_sequence() override { return {}; }
    MessageResult<void> begin_map(std::size_t count) override { return head(5, count); }
    MessageResult<void> key(std::string_view key) override { return string(key); }
    MessageResult<void> end_map() override { return {}; }

    std::vector<uint8_t> take() { return std::move(out_); }

  private:
    static std::optional<uint16_t> exact_half(double value) {
        if (std::isinf(value)) return value < 0 ? 0xfc00 : 0x7c00;
        double magnitude = std::fabs(value);
        uint16_t sign = std::signbit(value) ? 0x8000 : 0;
        // Keeps negative zero apart from zero: it comes out as 0x8000.
        if (magnitude == 0) return sign;
        int exponent;
        double fraction = std::frexp(magnitude, &exponent);  // magnitude = fraction * 2^exponent
        // Normal halves: 2^-14 <= magnitude < 2^16 with 11 significant bits.
        if (exponent >= -13 && exponent <= 16) {
            // The fraction lies in [0.5, 1), so scaled lies in [1024, 2048), and a remainder means
            // more than 11 significant bits. For 1.5 the fraction is 0.75 and the exponent 1, so
            // scaled is 1536, the mantissa 512 and the biased exponent 15, which gives 0x3e00.
            double scaled = std::ldexp(fraction, 11);
            if (scaled != std::floor(scaled)) return std::nullopt;
            auto mantissa = static_cast<uint16_t>(scaled) - 1024;
            return static_cast<uint16_t>(sign | ((exponent + 14) << 10) | mantissa);
        }
        // Subnormal halves: multiples of 2^-24 below 2^-14.
        if (exponent < -13 && exponent >= -23) {
            // Here the bits are simply the count of 2^-24 steps, with exponent field 0. The value
            // is below 2^-14, so the count stays under 1024.
            double scaled = std::ldexp(magnitude, 24);
            if (scaled != std::floor(scaled)) return std::nullopt;
            return static_cast<uint16_t>(sign | static_cast<uint16_t>(scaled));
        }
        return std::nullopt;
    }
    void append_big_endian(uint64_t value, int count) {
        for (int i = count - 1; i >= 0; --i) out_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    // Uses the shortest form for the argument: 23 fits in the initial byte, 24 needs one more, and
    // 500 under major type 0 becomes 19 01 f4.
    MessageResult<void> head(uint8_t major, uint64_t argument) {
        auto initial = static_cast<uint8_t>(major << 5);
        if (argument < 24) {
            out_.push_back(static_cast<uint8_t>(initial | argument));
        } else if (argument <= 0xff) {
            out_.push_back(initial | 24);
            append_big_endian(argument, 1);
        } else if (argument <= 0xffff) {
            out_.push_back(initial | 25);
            append_big_endian(argument, 2);
        } else if (argument <= 0xffffffff) {
            out_.push_back(initial | 26);
            append_big_endian(argument, 4);
        } else {
            out_.push_back(initial | 27);
            append_big_endian(argument, 8);
        }
        return check();
    }
    MessageResult<void> push(uint8_t byte) {
        out_.push_back(byte);
        return check();
    }
    MessageResult<void> check() const { return check_encoded_size(out_.size()); }

    std::vector<uint8_t> out_;
};

}  // namespace

// Both outcomes leave as a return value: a CborStop becomes an error that carries the debug text
// and no position.
DataReadResult<Value> read_cbor_value(std::span<const uint8_t> data, std::size_t depth_limit) {
    ValueBuilder builder;
    try {
        CborReader(data, builder, depth_limit).run();
    } catch (const CborStop& stop) {
        return std::unexpected(DataReadError{stop.debug, std::nullopt});
    }
    return builder.take();
}

// The buffer is moved out only on success; after a failure the partial output goes away with the
// writer.
MessageResult<std::vector<uint8_t>> serialize_value_cbor(const Value& value) {
    CborWriter writer;
    QTRY(serialize_value(value, writer));
    return writer.take();
}

}  // namespace quorel
