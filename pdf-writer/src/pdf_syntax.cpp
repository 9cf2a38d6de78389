/*
 * Writes the basic parts of PDF syntax (numbers, names, strings, references) onto a caller's
 * string, and holds the text encodings, compression and hash used for them and for streams.
 * Profile::from turns the settings into flags once; the Syntax writers test these and report an
 * exceeded limit to Validation, which collects errors while the output goes on.
 */
#include "pdf_syntax.hpp"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace pdfw::detail {

// A validator can switch tagging, device-independent colour and XMP on, but not off: each is set
// if either the caller or the validator asks for it. The flags for groups of standards overlap:
// PdfA2u sets pdfa, pdfa123 and unicode_required, but not accessible.
Profile Profile::from(const Settings& s) {
    Profile p;
    using V = Validator;
    p.validator = s.validator;
    p.version = effective_version(s.version, s.validator);
    V v = s.validator;
    p.pdfa1 = v == V::PdfA1a || v == V::PdfA1b;
    bool a2 = v == V::PdfA2a || v == V::PdfA2b || v == V::PdfA2u;
    p.pdfa3 = v == V::PdfA3a || v == V::PdfA3b || v == V::PdfA3u;
    p.pdfa4 = v == V::PdfA4 || v == V::PdfA4f || v == V::PdfA4e;
    p.pdfa = p.pdfa1 || a2 || p.pdfa3 || p.pdfa4;
    p.pdfa123 = p.pdfa1 || a2 || p.pdfa3;
    p.ua = v == V::PdfUa1;
    p.accessible = v == V::PdfA1a || v == V::PdfA2a || v == V::PdfA3a || p.ua;
    p.unicode_required = p.accessible || v == V::PdfA2u || v == V::PdfA3u || p.pdfa4;
    p.tagged = s.tagged || forces_tagging(v);
    p.device_independent = s.device_independent_color || forces_device_independent_color(v);
    p.xmp = s.xmp || forces_xmp(v);
    p.compress = s.compress;
    p.ascii = s.ascii_only;
    return p;
}

// Keeps the first of equal errors, in the order they came. The scan is linear in the errors held.
void Validation::add(ValidationError e) {
    for (const auto& x : errors_) {
        if (x.kind == e.kind && x.location == e.location && x.text == e.text &&
            x.codepoint == e.codepoint && x.file_issue == e.file_issue && x.font == e.font)
            return;
    }
    errors_.push_back(std::move(e));
}

// Carries no location, so a limit exceeded many times is listed once for its kind.
void Validation::limit(ValidationKind kind) {
    add(ValidationError{kind, std::nullopt, {}, {}, 0, {}});
}

void append_real(std::string& out, double v) {
    // PDF has no notation for infinity or NaN.
    if (!std::isfinite(v)) v = 0;
    // The largest double in fixed notation with four decimals: 309 digits,
    // sign, point and decimals.
    char buf[320];
    char* end;
    // Whole numbers are written without a point, 5.0 as "5". Below 1e15 the cast to 64 bits cannot
    // overflow; negative zero becomes a plain "0" through it.
    if (v == std::floor(v) && std::fabs(v) < 1e15) {
        end = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(v)).ptr;
    } else {
        // Four decimals, then trailing zeros off: 1.25 gives "1.2500", then "1.25". The point is
        // always there and stops the loop, so 100.00001 ends as "100" and not as "1".
        end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4).ptr;
        while (end > buf && end[-1] == '0') --end;
        if (end > buf && end[-1] == '.') --end;
        // "-0.0000" has been cut to "-0" by now; emptying the buffer lets the line below write
        // "0".
        if (end == buf + 2 && buf[0] == '-' && buf[1] == '0') end = buf;  // -0.00001
    }
    if (end == buf) *end++ = '0';
    out.append(buf, end);
}

std::string format_real(double v) {
    std::string s;
    append_real(s, v);
    return s;
}

// Reports a value outside the standard's range but still writes it.
void Syntax::real(std::string& out, double v) const {
    if (profile_.pdfa1 && std::fabs(v) > 32767)
        validation_.limit(ValidationKind::RealTooLarge);
    else if (profile_.pdfa123 && std::fabs(v) > 3.403e38)
        validation_.limit(ValidationKind::RealTooLarge);
    append_real(out, v);
}

void Syntax::integer(std::string& out, std::int64_t v) const {
    out += std::to_string(v);
}

// Takes the name without its slash. The limit counts the bytes before escaping, so "A B", written
// as "/A#20B", counts as three.
void Syntax::name(std::string& out, std::string_view n) const {
    if (profile_.pdfa123 && n.size() > 127) validation_.limit(ValidationKind::NameTooLong);
    out += '/';
    static const char* digits = "0123456789ABCDEF";
    for (unsigned char c : n) {
        // Delimiters, white space, control and non-ASCII bytes would end the name or be misread,
        // and a bare # would start an escape.
        bool regular = c > 0x20 && c < 0x7f && c != '#' && c != '/' && c != '(' && c != ')' &&
                       c != '<' && c != '>' && c != '[' && c != ']' && c != '{' && c != '}' &&
                       c != '%';
        if (regular) {
            out += static_cast<char>(c);
        } else {
            out += '#';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
}

void Syntax::string_size(std::size_t n) const {
    if (profile_.pdfa123 && n > 32767) validation_.limit(ValidationKind::StringTooLong);
}

void Syntax::bytes(std::string& out, std::string_view b) const {
    string_size(b.size());
    out += '(';
    for (unsigned char c : b) {
        // Brackets and backslashes have meaning in a literal string, and a bare carriage return
        // would be read back as a line feed.
        switch (c) {
            case '(':
                out += "\\(";
                break;
            case ')':
                out += "\\)";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c < 0x20 || c >= 0x7f) {
                    char buf[8];
                    // Always three octal digits: with fewer, a digit following in the text would
                    // be read as part of the escape. Byte 7 before "1" gives "\0071".
                    std::snprintf(buf, sizeof buf, "\\%03o", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += ')';
}

// Printable ASCII has the same codes in PDF's own text encoding and goes out as a literal string.
// Other text becomes UTF-16BE in hexadecimal behind a byte order mark: U+00E9 is written as
// <FEFF00E9>.
void Syntax::text(std::string& out, std::string_view utf8) const {
    bool ascii = true;
    for (unsigned char c : utf8) ascii = ascii && c >= 0x20 && c < 0x7f;
    if (ascii) {
        bytes(out, utf8);
        return;
    }
    std::u32string u = utf8_to_u32(utf8);
    // The limit counts characters of the text, not the bytes of its encoding.
    string_size(u.size());
    std::string enc = "\xFE\xFF" + utf16be(u);
    out += '<' + hex(enc) + '>';
}

void Syntax::ref(std::string& out, std::uint32_t id) const {
    out += std::to_string(id) + " 0 R";
}

void Syntax::rect(std::string& out, double l, double b, double r, double t) const {
    out += '[';
    real(out, l);
    out += ' ';
    real(out, b);
    out += ' ';
    real(out, r);
    out += ' ';
    real(out, t);
    out += ']';
}

void Syntax::array_size(std::size_t n) const {
    if (profile_.pdfa1 && n > 8191) validation_.limit(ValidationKind::ArrayTooLong);
}

void Syntax::dict_size(std::size_t n) const {
    if (profile_.pdfa1 && n > 4095) validation_.limit(ValidationKind::DictTooLong);
}

// Writes to out, which needs room for s.size() characters, as each takes at least one byte, and
// returns how many were written. A byte that starts no sequence, or one cut off by the end, gives
// U+FFFD and is passed over alone. C3 A9 gives (3 << 6) | 29 hex, which is E9.
std::size_t utf8_to_u32(std::string_view s, char32_t* out) {
    std::size_t n = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6 && i + 1 < s.size()) {
            cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F);
            len = 2;
        } else if ((c >> 4) == 14 && i + 2 < s.size()) {
            cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F);
            len = 3;
        } else if ((c >> 3) == 30 && i + 3 < s.size()) {
            cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) |
                 (s[i + 3] & 0x3F);
            len = 4;
        }
        out[n++] = cp;
        i += len;
    }
    return n;
}

std::u32string utf8_to_u32(std::string_view s) {
    // Sized for the worst case of one character per byte, then cut to the count found.
    std::u32string out(s.size(), U'\0');
    out.resize(utf8_to_u32(s, out.data()));
    return out;
}

std::string utf16be(std::u32string_view s) {
    std::string out;
    auto unit = [&](unsigned u) {
        out += static_cast<char>(u >> 8);
        out += static_cast<char>(u & 0xFF);
    };
    for (char32_t c : s) {
        if (c >= 0x10000 && c <= 0x10FFFF) {
            // Characters beyond 16 bits take a surrogate pair: U+1F600 leaves F600, whose upper
            // bits give D83D and whose lower ten give DE00.
            unsigned v = c - 0x10000;
            unit(0xD800 + (v >> 10));
            unit(0xDC00 + (v & 0x3FF));
        } else {
            // A four-byte sequence can decode to more than 10FFFF, which UTF-16 cannot express.
            unit(c > 0x10FFFF ? 0xFFFD : static_cast<unsigned>(c));
        }
    }
    return out;
}

std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string deflate(std::string_view data) {
    // Measured on a 93-page report: level 3 deflates the streams in 45 % of
    // level 6's time, and the file grows by 3.5 %; levels 4 and 5 are slower
    // than 3 and gain little.
    constexpr int level = 3;
    z_stream z{};
    if (deflateInit(&z, level) != Z_OK) throw std::runtime_error("deflateInit failed");
    std::string out;
    char buf[65536];
    std::size_t pos = 0;
    int r = Z_OK;
    // Fed in pieces: zlib counts in 32 bits.
    do {
        std::size_t piece = std::min<std::size_t>(data.size() - pos, 1u << 30);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + pos));
        z.avail_in = static_cast<uInt>(piece);
        pos += piece;
        // The last piece carries Z_FINISH. Empty data takes this way at once, the outer loop
        // running once, and gives a complete empty stream.
        int flush = pos == data.size() ? Z_FINISH : Z_NO_FLUSH;
        // A full output buffer means that zlib may have more to give; only when room is left has
        // it used up the piece.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buf);
            z.avail_out = sizeof buf;
            r = ::deflate(&z, flush);
            out.append(buf, sizeof buf - z.avail_out);
        } while (z.avail_out == 0);
    } while (pos < data.size());
    deflateEnd(&z);
    if (r != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return out;
}

std::optional<std::string> gunzip(std::string_view data, std::size_t limit, bool* too_large) {
    // Font tables are addressed with 32-bit offsets, so one feed always fits.
    if (data.size() > UINT32_MAX) return std::nullopt;
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip header instead of its own.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char buf[65536];
    int r = Z_OK;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        r = ::inflate(&z, Z_NO_FLUSH);
        // Z_BUF_ERROR here means the input ended before the stream did.
        if (r != Z_OK && r != Z_STREAM_END) break;
        // Tested before appending, so the result never grows beyond the limit, however much the
        // input would expand to. too_large is written only here: the caller has to clear it first,
        // and can then tell this case from damaged data.
        if (out.size() + (sizeof buf - z.avail_out) > limit) {
            if (too_large) *too_large = true;
            inflateEnd(&z);
            return std::nullopt;
        }
        out.append(buf, sizeof buf - z.avail_out);
    } while (r != Z_STREAM_END);
    inflateEnd(&z);
    if (r != Z_STREAM_END) return std::nullopt;
    return out;
}

// Each four bytes, read as a big-endian number, become five digits in base 85 counted from "!":
// "Man " gives "9jqo^".
std::string ascii85(std::string_view data) {
    std::string out;
    out.reserve(data.size() / 4 * 5 + 8);
    std::size_t line = 0;
    // Breaks the line after 75 characters. Readers skip white space, so a break may fall within a
    // group.
    auto put = [&](char c) {
        out += c;
        if (++line == 75) {
            out += '\n';
            line = 0;
        }
    };
    std::size_t i = 0;
    for (; i + 4 <= data.size(); i += 4) {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(data[i + k]);
        // The short form stands for a full group of four zero bytes only, so the partial group
        // below does not use it.
        if (v == 0) {
            put('z');
            continue;
        }
        char c[5];
        // The lowest digit comes out first, hence the filling from the back.
        for (int k = 4; k >= 0; --k, v /= 85) c[k] = static_cast<char>('!' + v % 85);
        for (char ch : c) put(ch);
    }
    if (std::size_t rest = data.size() - i) {
        // A final group of n bytes is padded with zeros and written as n + 1 digits.
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k)
            v = (v << 8) | (k < rest ? static_cast<unsigned char>(data[i + k]) : 0u);
        char c[5];
        for (int k = 4; k >= 0; --k, v /= 85) c[k] = static_cast<char>('!' + v % 85);
        for (std::size_t k = 0; k <= rest; ++k) put(c[k]);
    }
    out += "~>";
    return out;
}

// Goes on from the current state, with no mark between calls: feeding "ab" and then "c" gives the
// same as "abc".
void Hash128::feed(std::string_view data) {
    // Locals: the bytes could alias the members, which would make the compiler
    // store and reload both after every byte.
    std::uint64_t x = a, y = b;
    for (unsigned char c : data) {
        x = (x ^ c) * 0x100000001b3ull;
        y = (y + c) * 0x9E3779B97F4A7C15ull;
        // Multiplication carries changes only towards the higher bits; the shift brings them back
        // down.
        y ^= y >> 29;
    }
    a = x;
    b = y;
}

std::string Hash128::hex() const {
    char buf[40];
    // Leading zeros are kept, so the text always has 32 digits.
    std::snprintf(buf, sizeof buf, "%016llX%016llX", static_cast<unsigned long long>(a),
                  static_cast<unsigned long long>(b));
    return buf;
}

}  // namespace pdfw::detail
