#pragma once
// A host offering a few installed test faces, and style lists for shaping.
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "quorel/driver/library.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/regex.hpp"
#include "quorel/text/font/font.hpp"
#include "quorel/text/font/font_book.hpp"
#include "quorel/text/font/font_family.hpp"
#include "quorel/text/text_props.hpp"

namespace quorel::layout::test {

// A file that cannot be opened does not throw at the stream; it gives an empty byte list. When
// loading yields no font, the exception names the path, so a missing test face is easy to find.
inline Font load_test_font(const std::string& path, uint32_t index = 0) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    std::optional<Font> font = load_font_face(bytes_from_vector(std::move(bytes)), index);
    if (!font) throw std::runtime_error(path + " did not load");
    return *font;
}

// The families of the book, in book order.
inline constexpr std::string_view kDejaVu = "dejavu sans";
inline constexpr std::string_view kSerif = "linux libertine o";
inline constexpr std::string_view kCjk = "wenquanyi micro hei";
inline constexpr std::string_view kEmoji = "noto color emoji";

// DejaVu Sans, Linux Libertine, WenQuanYi Micro Hei and Noto Color Emoji.
inline const std::vector<Font>& test_faces() {
    // Built on the first call and shared afterwards. If a load throws, the static stays
    // uninitialised and the next call tries again.
    static const std::vector<Font> fonts = {
        load_test_font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
        load_test_font("/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf"),
        load_test_font("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"),
        load_test_font("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"),
    };
    return fonts;
}

class FontHost final : public CompileHost {
  public:
    FontHost() : FontHost(test_faces()) {}
    explicit FontHost(std::vector<Font> fonts) : fonts_(std::move(fonts)) {
        // Reads the member `fonts_`, because the parameter has been moved from by now.
        for (const Font& f : fonts_) font_book_push(book_, f.description());
    }
    // A test on this host that reaches for the library ends with an exception.
    const StandardLibrary& library() const override { throw std::logic_error("no library"); }
    FileId main_file() const override { return syntax::FileId{1}; }
    FileLoadResult<syntax::SourceFile> source(FileId) const override {
        return std::unexpected(FileLoadError{FileLoadError::AccessDenied{}});
    }
    FileLoadResult<Bytes> file(FileId) const override {
        return std::unexpected(FileLoadError{FileLoadError::AccessDenied{}});
    }
    std::optional<HostDate> today(std::optional<int64_t>) const override { return std::nullopt; }
    const FontBook& font_book() const override { return book_; }
    std::optional<Font> font(std::size_t index) const override {
        // Book and list have the same length, so an index taken from the book is in range; a
        // larger one gives no font.
        if (index >= fonts_.size()) return std::nullopt;
        return fonts_[index];
    }
    // There is no range check here: the index must be below the number of faces given to the
    // constructor.
    const Font& at(std::size_t index) const { return fonts_[index]; }

  private:
    FontBook book_;
    std::vector<Font> fonts_;
};

// The stand-in host's files with a given list of faces, in book order.
class FacesHost : public CompileHost {
  public:
    FacesHost(std::string source, std::vector<Font> fonts)
        : files_(std::move(source), "main.qrl", default_library()), fonts_(std::move(fonts)) {
        for (const Font& f : fonts_) font_book_push(book_, f.description());
    }
    const StandardLibrary& library() const override { return files_.library(); }
    FileId main_file() const override { return files_.main_file(); }
    FileLoadResult<syntax::SourceFile> source(FileId id) const override {
        return files_.source(id);
    }
    FileLoadResult<Bytes> file(FileId id) const override { return files_.file(id); }
    std::optional<HostDate> today(std::optional<int64_t> offset) const override {
        return files_.today(offset);
    }
    const FontBook& font_book() const override { return book_; }
    std::optional<Font> font(std::size_t index) const override {
        if (index >= fonts_.size()) return std::nullopt;
        return fonts_[index];
    }

  private:
    eval::StandInHost files_;
    std::vector<Font> fonts_;
    FontBook book_;
};

// The stand-in host's files with the test faces of `FontHost`.
class FontedHost final : public FacesHost {
  public:
    explicit FontedHost(std::string source) : FacesHost(std::move(source), test_faces()) {}
};

// This accessor and the two after it assume the order of `test_faces()`. On a host built from
// another list, index 0 is whatever face comes first there.
inline const Font& dejavu(const FontHost& host) {
    return host.at(0);
}
inline const Font& serif(const FontHost& host) {
    return host.at(1);
}
inline const Font& cjk(const FontHost& host) {
    return host.at(2);
}

inline FontFamily family(std::string_view name) {
    return font_family_new(name);
}
// The pattern limits which characters the family may serve: `[^b]` leaves "b" to the next family
// even if the face has it.
inline FontFamily family_covering(std::string_view name, std::string_view pattern) {
    auto regex = build_regex(pattern);
    if (!regex) throw std::runtime_error("bad test pattern");
    return font_family_with_covers(name, CoverageSelector::of_regex(*regex));
}

// Styles with these families, fallback off unless asked, at 10pt.
inline Styles font_styles(std::vector<FontFamily> families, bool fallback = false) {
    Styles styles;
    SharedVector<FontFamily> list;
    for (FontFamily& f : families) list.push_back(std::move(f));
    push_style_text_font(styles, FontList{list});
    push_style_text_fallback(styles, fallback);
    push_style_text_size(styles, TextSize{Length::pt(10)});
    return styles;
}

// The styles as the only link of a chain (they must outlive it).
inline StyleChain chain_of(const Styles& styles) {
    return StyleChain{styles.entries.data(), styles.entries.size(), nullptr};
}

}  // namespace quorel::layout::test
