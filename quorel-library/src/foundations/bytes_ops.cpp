/*
 * Converts text, symbols and integer arrays to byte strings and back, and reads single bytes or
 * ranges out of them. The functions up to bytes_slice work on Bytes and report failure as a
 * message without a source position. The native entries at the end read the call's arguments, run
 * those functions and turn a message into a diagnostic at the call's span. Indices for lookup and
 * slicing both pass through resolve, so negative ones count from the back.
 */
#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/cast.hpp"

#include <cstring>
#include <string>
#include <vector>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/messages.hpp"
#include "quorel/foundations/str_casts.hpp"

namespace quorel {

bool is_valid_utf8(std::string_view bytes) {
    return utf8_valid_up_to(bytes) == bytes.size();
}

// Returns the length of the longest valid prefix, which is the offset where the first bad sequence
// starts. For the bytes 61 C3 the result is 1, because C3 announces two bytes and only one is
// left.
std::size_t utf8_valid_up_to(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size(), i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time.
        if (n - i >= 8) {
            uint64_t word;
            std::memcpy(&word, p + i, 8);
            // The mask picks the top bit of all eight bytes, so the test does not depend on byte
            // order. A single non-ASCII byte sends the block to the bytewise path below.
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        uint32_t min;
        uint32_t c;
        // min is the smallest code point that needs this many bytes, which lets the check after
        // the loop catch overlong forms. C0 80 decodes to 0, below 0x80, and is refused.
        if ((b & 0xE0) == 0xC0)
            len = 2, min = 0x80, c = b & 0x1F;
        else if ((b & 0xF0) == 0xE0)
            len = 3, min = 0x800, c = b & 0x0F;
        else if ((b & 0xF8) == 0xF0)
            len = 4, min = 0x10000, c = b & 0x07;
        else
            return i;
        if (n - i < len) return i;
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return i;
            c = (c << 6) | (p[i + k] & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return i;
        i += len;
    }
    return n;
}

Bytes bytes_from_string(std::string_view text) {
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    return bytes_from_vector(std::vector<uint8_t>(data, data + text.size()));
}

HintedMessageResult<Bytes> cast_to_bytes(Value value) {
    // A string's bytes view its storage.
    if (const auto* text = value.get_if<SharedString>()) return bytes_from_text(*text);
    if (const auto* symbol = value.get_if<Symbol>()) return bytes_from_string(symbol_text(*symbol));
    if (const auto* bytes = value.get_if<Bytes>()) return *bytes;
    if (const auto* array = value.get_if<Array>()) {
        std::vector<uint8_t> out;
        out.reserve(array->items().size());
        for (const Value& item : array->items()) {
            const auto* n = item.get_if<int64_t>();
            if (!n) {
                const NativeTypeId accepted[] = {NativeTypeId::int_};
                return std::unexpected(describe_types_cast_error(accepted, item));
            }
            // Checked before the narrowing cast, which would turn 256 into 0.
            if (*n < 0 || *n > 255)
                return std::unexpected(
                    hinted_message_from_text("number must be between 0 and 255"));
            out.push_back(static_cast<uint8_t>(*n));
        }
        return bytes_from_vector(std::move(out));
    }
    const NativeTypeId accepted[] = {NativeTypeId::str, NativeTypeId::array, NativeTypeId::bytes};
    return std::unexpected(describe_types_cast_error(accepted, value));
}

MessageResult<SharedString> bytes_to_string(const Bytes& bytes) {
    // A string handed back by bytes_text is returned without running the UTF-8 check.
    if (const SharedString* text = bytes_text(bytes)) return *text;
    auto data = bytes_data(bytes);
    std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    if (!is_valid_utf8(text)) return std::unexpected(SharedString("bytes are not valid utf-8"));
    return SharedString(text);
}

namespace {

// The position of `index` (negative from the back) when it lies in 0..=len.
std::optional<std::size_t> resolve(int64_t index, std::size_t size) {
    // With five bytes, -2 resolves to 3 and 5 to itself, while -6 gives -1 and has no position.
    const auto len = static_cast<int64_t>(size);
    int64_t position = index;
    if (index < 0 && __builtin_add_overflow(index, len, &position)) return std::nullopt;
    if (position < 0 || position > len) return std::nullopt;
    return static_cast<std::size_t>(position);
}

}  // namespace

MessageResult<Value> bytes_at(const Bytes& bytes, int64_t index, std::optional<Value> fallback) {
    auto data = bytes_data(bytes);
    auto position = resolve(index, data.size());
    // resolve also accepts the position just past the end, which serves as a slice bound but holds
    // no byte.
    if (position && *position < data.size()) return Value(static_cast<int64_t>(data[*position]));
    if (fallback) return std::move(*fallback);
    return std::unexpected(byte_index_no_default(index, data.size()));
}

MessageResult<Bytes> bytes_slice(const Bytes& bytes, int64_t start, std::optional<int64_t> end,
                                 std::optional<int64_t> count) {
    auto data = bytes_data(bytes);
    auto from = resolve(start, data.size());
    if (!from) return std::unexpected(byte_index_out_of_bounds(start, data.size()));
    int64_t raw_end = static_cast<int64_t>(data.size());
    if (end) {
        raw_end = *end;
    } else if (count) {
        // A sum beyond int64_t is pinned to the extreme value, which resolve then refuses as out
        // of bounds. count is looked at only when no end was given.
        if (__builtin_add_overflow(static_cast<int64_t>(*from), *count, &raw_end))
            raw_end = *count < 0 ? INT64_MIN : INT64_MAX;
    }
    auto to = resolve(raw_end, data.size());
    if (!to) return std::unexpected(byte_index_out_of_bounds(raw_end, data.size()));
    // An end before the start yields empty bytes: start 4 and end 2 both become 4.
    if (*to < *from) to = from;
    return bytes_from_vector(std::vector<uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(*from),
                                                  data.begin() + static_cast<std::ptrdiff_t>(*to)));
}

namespace {

// Lets expect_positional use cast_to_bytes. The kinds listed in can_cast have to match the
// branches there; an array passes can_cast whatever it holds, and bad items fail only in the cast.
struct BytesCast {
    using Output = Bytes;
    static bool can_cast(const Value& value) {
        return value.is<SharedString>() || value.is<Symbol>() || value.is<Array>() ||
               value.is<Bytes>();
    }
    static HintedMessageResult<Bytes> cast_from_value(Value value) {
        return cast_to_bytes(std::move(value));
    }
};

// The result is already computed when this runs, but a failure from finish_arguments is reported
// ahead of a failed result. The span is copied first because args is moved away.
template <class T>
DiagResult<Value> finish_with(Arguments args, MessageResult<T> result) {
    NodeSpan span = args.span;
    QTRY(finish_arguments(std::move(args)));
    if (!result) return error_at_span(span, std::move(result).error());
    return Value(std::move(*result));
}

}  // namespace

DiagResult<Value> native_bytes_construct(Arguments args) {
    auto bytes = QTRY(expect_positional<BytesCast>(args, "value"));
    QTRY(finish_arguments(std::move(args)));
    return Value(std::move(bytes));
}

DiagResult<Value> native_bytes_len(Arguments args) {
    auto self = QTRY(expect_positional<ExactKind<Bytes>>(args, "self"));
    QTRY(finish_arguments(std::move(args)));
    return Value(static_cast<int64_t>(bytes_data(self).size()));
}

DiagResult<Value> native_bytes_at(Arguments args) {
    auto self = QTRY(expect_positional<ExactKind<Bytes>>(args, "self"));
    auto index = QTRY(expect_positional<ExactKind<int64_t>>(args, "index"));
    auto fallback = QTRY(take_named<AnyValue>(args, "default"));
    return finish_with(std::move(args), bytes_at(self, index, std::move(fallback)));
}

DiagResult<Value> native_bytes_slice(Arguments args) {
    auto self = QTRY(expect_positional<ExactKind<Bytes>>(args, "self"));
    auto start = QTRY(expect_positional<ExactKind<int64_t>>(args, "start"));
    auto end = QTRY(take_positional<IntOrNone>(args));
    auto count = QTRY(take_named<ExactKind<int64_t>>(args, "count"));
    // An omitted end and an explicit none both arrive at bytes_slice as nullopt, which leaves the
    // choice to count or the full length.
    return finish_with(std::move(args), bytes_slice(self, start, end ? *end : std::nullopt, count));
}

}  // namespace quorel
