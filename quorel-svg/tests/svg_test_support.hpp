/*
 * Builds small pages from plain numbers, exports them and picks values out of the resulting SVG
 * text. Glyph runs and shapes become frame entries, frame_with places them in a frame, page_of
 * wraps that in a page, and svg_of runs these last steps and the export in one call. The readers
 * match plain substrings and do not parse XML, so they rely on the exact spacing, quoting and line
 * breaks the exporter writes. Files that cannot be read, a font that does not load and an
 * unexpected URL prefix throw std::runtime_error.
 */
#pragma once
// Hand-built pages for the exporter's tests, and small readers of its text.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "quorel/foundations/hash.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/layout/laid_out_document.hpp"
#include "quorel/svg/svg.hpp"
#include "quorel/text/font/font.hpp"
#include "quorel/text/font/parsed_face.hpp"
#include "quorel/text/text_run.hpp"
#include "quorel/visualize/gradient.hpp"
#include "quorel/visualize/shape.hpp"
#include "quorel/visualize/tiling.hpp"

namespace quorel::svg::test {

inline AbsoluteLength pt(double v) {
    return AbsoluteLength::pt(v);
}
inline Point at(double x, double y) {
    return {pt(x), pt(y)};
}
inline Dimensions dims(double w, double h) {
    return {pt(w), pt(h)};
}

inline std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + " cannot be read");
    // The default-made iterator marks the end of the stream. Each char is converted to uint8_t, so
    // bytes from 128 up keep their value even where char is signed.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// A fixture of the library's image tests.
inline std::vector<uint8_t> library_image(const std::string& name) {
    return read_file(std::string(QUOREL_SOURCE_DIR) + "/quorel-library/tests/images/" + name);
}

inline Font font_of(std::vector<uint8_t> bytes) {
    std::optional<Font> font = load_font_face(bytes_from_vector(std::move(bytes)), 0);
    if (!font) throw std::runtime_error("test font did not load");
    return *font;
}
inline const Font& dejavu() {
    // Loaded on the first call and kept until the program ends, so the returned reference stays
    // valid and can serve as a default argument. If loading throws, the next call tries again.
    static const Font font = font_of(read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    return font;
}

inline uint16_t glyph_of(const Font& font, char32_t c) {
    // A character the font does not map yields glyph 0, the missing-glyph shape, and no error.
    return font.parsed_face().glyph_index(c).value_or(0);
}

// The characters as one glyph each, advanced by the font's advances.
inline TextRun run_of(std::u32string_view text, double size = 10, Paint fill = Color::luma(0.0f),
                      const Font& font = dejavu()) {
    TextRun run(font);
    run.size = pt(size);
    run.fill = std::move(fill);
    // No shaping takes place: there are no ligatures or kerning, and glyphs keep the order of the
    // text. A glyph without a known advance gets 0, so the next one lands on top of it.
    for (char32_t c : text) {
        PlacedGlyph g;
        g.id = glyph_of(font, c);
        g.x_advance = font_advance(font, g.id).value_or(0);
        run.glyphs.push_back(g);
    }
    return run;
}
inline FrameEntry text_item(TextRun run) {
    return FrameEntry(make_rc<TextRun>(std::move(run)));
}

inline FrameEntry shape_item(ShapeGeometry geometry, std::optional<Paint> fill,
                             std::optional<FixedStroke> stroke = std::nullopt) {
    Shape shape{std::move(geometry), std::move(fill), FillRuleMode::NonZero, std::move(stroke)};
    return FrameEntry(ShapeItem{make_rc<Shape>(std::move(shape)), NodeSpan::detached()});
}

// The colour space is fixed to sRGB; the other settings can be chosen, but relative can only be
// passed after an explicit angle and anti_alias.
inline Gradient linear_gradient(
    std::vector<GradientStop> stops, Angle angle = Angle::zero(), bool anti_alias = true,
    Smart<RelativePlacement> relative = Smart<RelativePlacement>::automatic()) {
    auto record = make_rc<LinearGradient>();
    record.make_mut().stops = SharedVector<GradientStop>(std::span<const GradientStop>(stops));
    record.make_mut().angle = angle;
    record.make_mut().space = ColorSpace::Srgb;
    record.make_mut().relative = relative;
    record.make_mut().anti_alias = anti_alias;
    return Gradient(std::move(record));
}
inline std::vector<GradientStop> black_to_white() {
    return {{Color::luma(0.0f), Ratio::zero()}, {Color::luma(1.0f), Ratio::one()}};
}

inline Frame frame_with(Dimensions size, std::vector<std::pair<Point, FrameEntry>> items,
                        FrameMode mode = FrameMode::hard) {
    Frame frame = mode == FrameMode::hard ? Frame::hard(size) : Frame::soft(size);
    // Items are pushed in the order given; binding by reference lets each entry be moved out of
    // the list.
    for (auto& [point, entry] : items) frame_push_item(frame, point, std::move(entry));
    return frame;
}

inline DocumentPage page_of(Frame frame, PageFill fill = PageFill::of(std::nullopt)) {
    DocumentPage page;
    // A page's frame is made hard here whatever mode it was built with.
    frame.set_kind(FrameMode::hard);
    page.frame = std::move(frame);
    page.fill = std::move(fill);
    return page;
}
inline std::string svg_of(std::vector<std::pair<Point, FrameEntry>> items,
                          Dimensions size = dims(100, 50)) {
    return svg(page_of(frame_with(size, std::move(items))));
}

// How often `needle` occurs in `text`.
inline std::size_t count(std::string_view text, std::string_view needle) {
    std::size_t n = 0;
    // The search resumes after the whole match, so overlaps are not counted: "aa" occurs once in
    // "aaa". The needle must not be empty, or the position would never advance.
    for (std::size_t at = text.find(needle); at != std::string_view::npos;
         at = text.find(needle, at + needle.size()))
        ++n;
    return n;
}

// The lines of `text` that contain `needle`.
inline std::vector<std::string> lines_with(std::string_view text, std::string_view needle) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line may lack a newline. Then end is the text's size, start becomes size + 1
        // and the loop stops.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.find(needle) != std::string_view::npos) out.emplace_back(line);
        start = end + 1;
    }
    return out;
}

// The value of the first attribute `name` after `from`.
inline std::string attribute(std::string_view text, std::string_view name, std::size_t from = 0) {
    // The leading space and the closing equals sign and quote force a full name match, so "stroke"
    // does not find "stroke-width".
    const std::string key = " " + std::string(name) + "=\"";
    std::size_t at = text.find(key, from);
    // An absent attribute reads the same as an empty one, so two absent ones compare equal.
    if (at == std::string_view::npos) return "";
    at += key.size();
    return std::string(text.substr(at, text.find('"', at) - at));
}

inline std::vector<uint8_t> decode_base64(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        const int v = value(c);
        // Decoding ends at the first character outside the alphabet, which includes the = padding
        // and line breaks.
        if (v < 0) break;
        bits = bits << 6 | uint32_t(v);
        // Four characters of 6 bits make 24 bits, or three bytes: "TWFu" gives "Man".
        if (++count == 4) {
            out.push_back(uint8_t(bits >> 16));
            out.push_back(uint8_t(bits >> 8));
            out.push_back(uint8_t(bits));
            bits = 0, count = 0;
        }
    }
    // Three left-over characters hold 18 bits, two bytes and 2 spare bits; two hold 12, one byte
    // and 4 spare bits. "TWE=" gives "Ma". A single left-over character is dropped.
    if (count == 3) {
        out.push_back(uint8_t(bits >> 10));
        out.push_back(uint8_t(bits >> 2));
    } else if (count == 2) {
        out.push_back(uint8_t(bits >> 4));
    }
    return out;
}
// The bytes a data URL carries, after its prefix.
inline std::vector<uint8_t> url_bytes(std::string_view url, std::string_view prefix) {
    // The prefix must reach up to the data itself, since a remaining comma or semicolon would end
    // the decoding at once. The message quotes at most 40 characters, as data URLs can be very
    // long.
    if (!url.starts_with(prefix))
        throw std::runtime_error("unexpected URL " + std::string(url.substr(0, 40)));
    return decode_base64(url.substr(prefix.size()));
}

// Ids are hashes: each is replaced by its prefix and the order of its first
// appearance (g1, c1, ...), and glyph outlines by "GLYPH".
std::string normalised(const std::string& text);

}  // namespace quorel::svg::test
