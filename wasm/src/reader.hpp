/*
 * Walks a borrowed byte range with one advancing pointer and decodes raw bytes, LEB128 integers,
 * vector counts and UTF-8 names from it. Lengths are compared with the bytes left before the
 * pointer moves over what they describe. Errors leave as a thrown Failure, so a caller gets a
 * complete value or none. A part of the range can be split off as a child reader, after which the
 * parent continues behind that part. The underlying bytes must outlive every reader made over
 * them.
 */
#pragma once
// Bounds-checked reading of a module's bytes. Every failure carries the
// absolute byte offset where it was found.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace wasm {

struct Failure {
    std::string text;
    size_t offset;
};

[[noreturn]] inline void fail_at(size_t offset, std::string text) {
    throw Failure{std::move(text), offset};
}

class Reader {
  public:
    Reader(const uint8_t* origin, const uint8_t* begin, const uint8_t* end)
        : origin_(origin), p_(begin), end_(end) {}

    size_t offset() const { return size_t(p_ - origin_); }
    size_t left() const { return size_t(end_ - p_); }
    bool at_end() const { return p_ == end_; }
    const uint8_t* pos() const { return p_; }

    [[noreturn]] void fail(std::string text) const { fail_at(offset(), std::move(text)); }

    uint8_t u8() {
        if (p_ == end_) fail("unexpected end");
        return *p_++;
    }
    uint8_t peek() const {
        if (p_ == end_) fail("unexpected end");
        return *p_;
    }
    void skip(size_t n) {
        if (n > left()) fail("unexpected end");
        p_ += n;
    }
    void bytes(void* out, size_t n) {
        if (n > left()) fail("unexpected end");
        std::memcpy(out, p_, n);
        p_ += n;
    }

    // Values below 128 fit in one byte without a continuation bit and skip the general decoder,
    // which also reports the error when no byte is left.
    uint32_t u32() {
        // Fast path: one byte.
        if (p_ != end_ && *p_ < 0x80) return *p_++;
        return uint32_t(leb(32, false));
    }
    int32_t s32() { return int32_t(leb(32, true)); }
    int64_t s33() { return leb(33, true); }
    int64_t s64() { return leb(64, true); }

    // A vector's length, checked against the bytes left, each element taking at
    // least `min_size` bytes, so that nothing is reserved for a count that lies.
    uint32_t count(size_t min_size = 1) {
        // Remembered before the count is decoded so that the error points at the count itself and
        // not at the first element.
        size_t at = offset();
        uint32_t n = u32();
        if (uint64_t(n) * min_size > left())
            fail_at(at, "length out of bounds: " + std::to_string(n) + " entries claimed");
        return n;
    }

    std::string name() {
        uint32_t n = u32();
        if (n > left()) fail("unexpected end: name of " + std::to_string(n) + " bytes");
        size_t at = offset();
        std::string_view s(reinterpret_cast<const char*>(p_), n);
        // Checked before the pointer advances; the error gives the start of the name, not the
        // offending byte within it.
        if (!valid_utf8(s)) fail_at(at, "malformed UTF-8 encoding");
        p_ += n;
        return std::string(s);
    }

    // The next `n` bytes as a reader of their own.
    Reader sub(size_t n) {
        if (n > left())
            fail("unexpected end: " + std::to_string(n) + " bytes claimed, " +
                 std::to_string(left()) + " left");
        // The child shares origin_, so its offsets remain absolute, and its own end stops it from
        // reading into the bytes that follow.
        Reader r(origin_, p_, p_ + n);
        p_ += n;
        return r;
    }

    static bool valid_utf8(std::string_view s) {
        size_t i = 0, n = s.size();
        while (i < n) {
            unsigned char c = uint8_t(s[i]);
            if (c < 0x80) {
                ++i;
                continue;
            }
            size_t len;
            uint32_t cp;
            if ((c & 0xe0) == 0xc0)
                len = 2, cp = c & 0x1f;
            else if ((c & 0xf0) == 0xe0)
                len = 3, cp = c & 0x0f;
            else if ((c & 0xf8) == 0xf0)
                len = 4, cp = c & 0x07;
            else
                return false;
            if (i + len > n) return false;
            for (size_t k = 1; k < len; ++k) {
                unsigned char d = uint8_t(s[i + k]);
                if ((d & 0xc0) != 0x80) return false;
                cp = (cp << 6) | (d & 0x3f);
            }
            // Rejects overlong forms, surrogates and values past U+10FFFF. The bytes C0 80, for
            // example, decode to 0 with len 2, which is below 0x80 and therefore refused.
            if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) ||
                (len == 4 && (cp < 0x10000 || cp > 0x10ffff)) || (cp >= 0xd800 && cp <= 0xdfff))
                return false;
            i += len;
        }
        return true;
    }

  private:
    // Collects seven bits per byte, lowest group first. The byte limit is the width divided by
    // seven, rounded up: 5 for 32 and 33 bits, 10 for 64.
    int64_t leb(int bits, bool is_signed) {
        size_t at = offset();
        uint64_t result = 0;
        int shift = 0;
        int max_bytes = (bits + 6) / 7;
        for (int i = 0;; ++i) {
            if (p_ == end_) fail("unexpected end");
            uint8_t byte = *p_++;
            if (i == max_bytes - 1) {
                // The last byte may hold only the bits that remain; for a signed
                // integer the unused ones repeat the sign.
                int used = bits - shift;
                if (byte & 0x80) fail_at(at, "integer representation too long");
                if (!is_signed) {
                    if (used < 7 && (byte >> used) != 0) fail_at(at, "integer too large");
                } else if (used < 7) {
                    // For 32 signed bits the fifth byte has used = 4, so byte >> 3 must be 0 or
                    // 15: the sign bit and the three unused bits have to agree.
                    int sign_and_rest = byte >> (used - 1);
                    if (sign_and_rest != 0 && sign_and_rest != (0x7f >> (used - 1)))
                        fail_at(at, "integer too large");
                }
                result |= uint64_t(byte & 0x7f) << shift;
                shift += 7;
                if (is_signed && shift < 64 && (byte & 0x40)) result |= ~uint64_t(0) << shift;
                return int64_t(result);
            }
            result |= uint64_t(byte & 0x7f) << shift;
            shift += 7;
            if (!(byte & 0x80)) {
                // Bit 6 of the final byte is the sign. A lone 7F gives 127 with shift 7, and
                // filling the upper bits turns it into -1. The shift < 64 test avoids an undefined
                // shift.
                if (is_signed && shift < 64 && (byte & 0x40)) result |= ~uint64_t(0) << shift;
                return int64_t(result);
            }
        }
    }

    const uint8_t* origin_;
    const uint8_t* p_;
    const uint8_t* end_;
};

}  // namespace wasm
