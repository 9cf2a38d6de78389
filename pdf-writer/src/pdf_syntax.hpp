#pragma once
// Low-level PDF syntax: numbers, names, strings and the bookkeeping of the
// format's limits (checked while writing, reported at the end).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdfw/error.hpp"
#include "pdfw/settings.hpp"

namespace pdfw::detail {

// Which limits and rules apply, derived once from the settings.
struct Profile {
    Validator validator = Validator::None;
    PdfVersion version = PdfVersion::Pdf17;
    bool pdfa = false;  // any PDF/A part
    bool pdfa1 = false;
    bool pdfa123 = false;  // parts 1 to 3: the format's implementation limits apply
    bool pdfa3 = false;
    bool pdfa4 = false;
    bool ua = false;
    bool unicode_required = false;  // a, u, UA and part 4 levels: every glyph needs text
    bool accessible = false;        // a levels and UA: tags, alt texts, language
    bool tagged = false;
    bool device_independent = false;
    bool xmp = true;
    bool compress = true;
    bool ascii = false;
    std::uint32_t object_limit = 8388607;
    std::uint32_t q_limit = 28;

    static Profile from(const Settings& s);
};

// Collects validation errors; limit kinds are reported once each.
class Validation {
  public:
    void add(ValidationError e);
    void limit(ValidationKind kind);
    const std::vector<ValidationError>& errors() const { return errors_; }
    std::vector<ValidationError> take() { return std::move(errors_); }

  private:
    std::vector<ValidationError> errors_;
};

// Writes values into a buffer and checks the limits of the profile.
class Syntax {
  public:
    Syntax(const Profile& p, Validation& v) : profile_(p), validation_(v) {}
    void real(std::string& out, double v) const;
    void integer(std::string& out, std::int64_t v) const;
    void name(std::string& out, std::string_view n) const;
    // A byte string (literal form with escapes).
    void bytes(std::string& out, std::string_view b) const;
    // A text string: PDFDocEncoding-safe ASCII as is, otherwise UTF-16BE with BOM.
    void text(std::string& out, std::string_view utf8) const;
    void ref(std::string& out, std::uint32_t id) const;
    void rect(std::string& out, double l, double b, double r, double t) const;
    void array_size(std::size_t n) const;
    void dict_size(std::size_t n) const;
    void string_size(std::size_t n) const;
    const Profile& profile() const { return profile_; }

  private:
    const Profile& profile_;
    Validation& validation_;
};

// A real as few characters as it takes: integers without a point, others
// rounded to four decimals with trailing zeros dropped, never "-0".
void append_real(std::string& out, double v);
std::string format_real(double v);
std::u32string utf8_to_u32(std::string_view s);
// The same into `out`, which has room for a code point per byte of `s`;
// the number of code points.
std::size_t utf8_to_u32(std::string_view s, char32_t* out);
std::string utf16be(std::u32string_view s);
std::string hex(std::string_view bytes);
std::string deflate(std::string_view data);
// Decompresses a gzip member; nothing when the data is not valid gzip.
// Decompresses a gzip stream; nothing when it is broken or would unpack to
// more than `limit` bytes (then `too_large` is set when given).
std::optional<std::string> gunzip(std::string_view data, std::size_t limit,
                                  bool* too_large = nullptr);
std::string ascii85(std::string_view data);

// A small deterministic 128-bit hash (for identifiers and subset tags).
struct Hash128 {
    std::uint64_t a = 0xcbf29ce484222325ull, b = 0x84222325cbf29ce4ull;
    void feed(std::string_view data);
    std::string hex() const;
};

}  // namespace pdfw::detail
