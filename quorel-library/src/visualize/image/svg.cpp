// SVG images: the pre-pass (inflating, checking, sizing, resolving linked
// images) and the librsvg handle that draws the prepared text.
#include "quorel/visualize/image/svg.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "quorel/diag/file_error.hpp"
#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/tracked_inputs.hpp"
#include "quorel/loading/xml.hpp"
#include "quorel/syntax/project_path.hpp"
#include "quorel/text/font/font_book.hpp"
#include "quorel/utils/base64.hpp"
#include "quorel/utils/gzip.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/utils/timing.hpp"
#include "quorel/visualize/image/cairo_calls.hpp"
#include "quorel/visualize/image/detect.hpp"
#include "svg_filters.hpp"
#include "svg_fonts.hpp"
#include "svg_images.hpp"
#include "svg_library.hpp"
#include "svg_limits.hpp"

namespace quorel {

namespace {

constexpr std::string_view kXlinkNamespace = "http://www.w3.org/1999/xlink";
// 256 << 20 is 268,435,456 bytes. The limit holds for the document itself and separately for each
// compressed SVG image embedded in it.
constexpr size_t kInflatedLimit = size_t(256) << 20;
// The count runs on through embedded SVG images, because embedded() hands it to the inner scan and
// takes it back.
constexpr size_t kElementLimit = 1'000'000;
// SVG images inside SVG images, each drawn by the renderer in turn.
constexpr size_t kNestedSvgLimit = 4;

DataLoadError svg_failure(std::string_view detail) {
    return DataLoadError::with_detail(LoadErrorPosition::none(), "failed to parse SVG", detail);
}

// The inflated text, or why there is none.
DataLoadResult<std::string> inflate_gzip(std::span<const uint8_t> data) {
    auto text = gunzip(data, kInflatedLimit);
    if (text) return std::move(*text);
    return std::unexpected(svg_failure(text.error() == GunzipError::too_large
                                           ? "file is too large"
                                           : "file is not compressed correctly"));
}

// An image whose file is fetched after the scan. The offset and length mark its start tag in the
// scanned text, so they hold only as long as that text is unchanged.
struct LinkedImage {
    size_t tag_offset = 0, tag_length = 0;
    std::string attribute;  // as written, with its prefix
    std::string reference;
};

bool ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool equals_ascii_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The named families of a CSS font-family value, in order: quoted names
// as written, unquoted ones with their blanks collapsed; the generic
// families are left to the document's own.
void add_font_families(std::string_view value, std::vector<std::string>& out) {
    // Traced on `"Open Sans", Noto   Serif, serif`: the first name is taken as quoted, the second
    // becomes `Noto Serif`, and the third is dropped as generic.
    size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && (ascii_space(value[i]) || value[i] == ',')) ++i;
        if (i >= value.size()) break;
        std::string name;
        bool quoted = false;
        if (value[i] == '"' || value[i] == '\'') {
            const char quote = value[i++];
            quoted = true;
            while (i < value.size() && value[i] != quote) name += value[i++];
            // Steps over the closing quote. With no closing quote `i` ends one past the size,
            // which the bounds tests here accept because they compare with < and >=.
            ++i;
            while (i < value.size() && value[i] != ',') ++i;
        } else {
            while (i < value.size() && value[i] != ',') {
                if (ascii_space(value[i])) {
                    // A run of blanks adds a single space, and none at the front; the loop further
                    // down removes one left at the end.
                    if (!name.empty() && name.back() != ' ') name += ' ';
                } else {
                    name += value[i];
                }
                ++i;
            }
            while (!name.empty() && name.back() == ' ') name.pop_back();
        }
        if (name.empty()) continue;
        // Only unquoted words can be generic: a quoted "serif" names a real family of that name
        // and is kept.
        bool generic = false;
        if (!quoted)
            for (std::string_view g : {"serif", "sans-serif", "cursive", "fantasy", "monospace"})
                generic = generic || equals_ascii_folded(name, g);
        // Keeps the first mention only, so the order of `out` is the order of first appearance.
        // The comparison is by exact bytes, case included.
        if (!generic && std::find(out.begin(), out.end(), name) == out.end())
            out.push_back(std::move(name));
    }
}

// Every font-family declaration of a style sheet or style attribute.
void add_declared_font_families(std::string_view css, std::vector<std::string>& out) {
    constexpr std::string_view property = "font-family";
    for (size_t at = 0; (at = css.find(property, at)) != std::string_view::npos;) {
        // The word must begin a declaration. In `--font-family: X` it follows a hyphen, so that
        // custom property is skipped.
        const bool starts =
            at == 0 || ascii_space(css[at - 1]) || css[at - 1] == ';' || css[at - 1] == '{';
        // Moves on before the test below, so that its `continue` cannot find the same match again.
        at += property.size();
        size_t colon = at;
        while (colon < css.size() && ascii_space(css[colon])) ++colon;
        if (!starts || colon >= css.size() || css[colon] != ':') continue;
        // The value ends at `!` as well, so `font-family: Lato !important` yields just Lato.
        size_t end = colon + 1;
        while (end < css.size() && css[end] != ';' && css[end] != '}' && css[end] != '!') ++end;
        add_font_families(css.substr(colon + 1, end - colon - 1), out);
        at = end;
    }
}

// Counts elements, keeps the root's dimensions, the images to link and the
// font families the text names; checks the images it embeds.
class SvgScan final : public XmlHandler {
  public:
    // `text` must be the very text given to read_xml, since tag offsets are looked up in it, and
    // it must outlive the scan. Nested scans share one budget by reference.
    SvgScan(SvgImageBudget& budget, size_t depth, std::string_view text)
        : budget(budget), depth(depth), source(text) {}

    bool start_element(const XmlName& name, std::span<const XmlAttribute> attributes, size_t offset,
                       size_t length) override {
        // Returning false ends the reading with an error. `too_large` or `failure` is set
        // beforehand because the callers look at them to tell a deliberate stop from broken XML.
        if (++elements > kElementLimit) {
            too_large = true;
            return false;
        }
        const bool style_sheet = name.ns == kSvgNamespace && name.local == "style";
        // One entry per open element, popped in end_element, so the innermost entry tells whether
        // text belongs to a style sheet.
        in_style.push_back(style_sheet);
        for (const XmlAttribute& a : attributes) {
            if (!a.name.ns.empty()) continue;
            if (a.name.local == "font-family") add_font_families(a.value, font_families);
            if (a.name.local == "style") add_declared_font_families(a.value, font_families);
        }
        sizes.enter(name, attributes);
        text_length.enter(name);
        add_svg_filter_costs(name, attributes, costs);
        // True only for the root of the outer document: an embedded scan starts with the count
        // reached so far, so its own root is at least number 2 and its dimensions are not kept.
        if (elements == 1) {
            root_is_svg = name.ns == kSvgNamespace && name.local == "svg";
            for (const XmlAttribute& a : attributes) {
                if (!a.name.ns.empty()) continue;
                if (a.name.local == "width") width = std::string(a.value);
                if (a.name.local == "height") height = std::string(a.value);
                if (a.name.local == "viewBox") view_box = std::string(a.value);
            }
        }
        if (name.ns == kSvgNamespace && name.local == "image") {
            // A plain href wins over the XLink one, as in SVG 2.
            const XmlAttribute* link = nullptr;
            for (const XmlAttribute& a : attributes) {
                if (a.name.local != "href") continue;
                if (a.name.ns.empty())
                    link = &a;
                else if (a.name.ns == kXlinkNamespace && !link)
                    link = &a;
            }
            std::string attribute;
            if (link) {
                // Rebuilds the name as spelled in the tag, such as `xlink:href`, because the value
                // is later located in the text by that spelling.
                attribute = std::string(link->name.local);
                if (!link->name.prefix.empty())
                    attribute = std::string(link->name.prefix) + ":" + attribute;
            }
            // Embedded data can be judged at once. Other references are only noted, since reading
            // them needs the host and the base file, which the scan does not have.
            if (link && link->value.starts_with("data:")) {
                if (!embedded(link->value, offset, length, attribute)) return false;
            } else if (link) {
                links.push_back(
                    LinkedImage{offset, length, std::move(attribute), std::string(link->value)});
            }
        }
        return true;
    }
    bool end_element() override {
        if (!in_style.empty()) {
            if (in_style.back()) {
                // A style sheet's text may come in pieces: it is read whole.
                add_declared_font_families(style_text, font_families);
                sizes.text(style_text);
                style_text.clear();
            }
            in_style.pop_back();
        }
        sizes.leave();
        text_length.leave();
        return true;
    }
    bool text(std::string_view text) override {
        // Pieces are joined first, because a declaration may be split between two calls and would
        // be missed in either half.
        if (!in_style.empty() && in_style.back()) style_text += text;
        text_length.text(text);
        return true;
    }

    // Whether the image of a data URL may be drawn; else `failure` says why.
    // The URL stands in the start tag at `offset` as the value of
    // `attribute`.
    bool embedded(std::string_view url, size_t offset, size_t length, const std::string& attribute);

    // Shared with the scans of embedded images, so everything drawn for one document counts
    // against the same limits.
    SvgImageBudget& budget;
    size_t depth;
    std::string_view source;
    // Embedded SVG images with filters left out.
    std::vector<SvgEdit> edits;
    // Set just before a handler returns false; a nested scan's reason is passed on to the scan
    // around it.
    std::optional<std::string> failure;
    std::vector<bool> in_style;
    std::string style_text;
    std::vector<std::string> font_families;
    size_t elements = 0;
    SvgFontSizes sizes;
    SvgTextLength text_length;
    bool too_large = false;
    bool root_is_svg = false;
    // Empty when the root lacks the attribute. document_size falls back in that case but rejects
    // an attribute that is present and unusable.
    std::optional<std::string> width, height, view_box;
    std::vector<LinkedImage> links;
    SvgFilterCosts costs;
};

// The size librsvg draws an embedded SVG image at: its own, or for want of
// one, that of what it draws; nothing when librsvg cannot read it.
std::optional<std::pair<double, double>> embedded_svg_size(std::string_view text) {
    // Without librsvg there is no size to give, which the caller treats like an unreadable image.
    const RsvgCalls* rsvg = rsvg_calls();
    if (!rsvg) return std::nullopt;
    GError* error = nullptr;
    RsvgHandle* handle =
        rsvg->new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &error);
    // Reset to null as well as freed, because GLib expects an empty error before it is passed to
    // another call.
    if (error) g_error_free(error), error = nullptr;
    if (!handle) return std::nullopt;
    double width = 0, height = 0;
    std::optional<std::pair<double, double>> size;
    // Succeeds only when width and height can be turned into pixels without a viewport, so not for
    // percentages.
    if (rsvg->intrinsic_size_in_pixels(handle, &width, &height)) {
        size = std::pair{width, height};
    } else {
        // The larger of its view box and what it draws.
        gboolean has_width = false, has_height = false, has_view_box = false;
        RsvgLength given_width{}, given_height{};
        RsvgRectangle view_box{}, ink{}, logical{};
        rsvg->intrinsic_dimensions(handle, &has_width, &given_width, &has_height, &given_height,
                                   &has_view_box, &view_box);
        size = has_view_box ? std::pair{view_box.width, view_box.height} : std::pair{0.0, 0.0};
        if (rsvg->geometry_for_element(handle, nullptr, &ink, &logical, &error)) {
            // The far edge counts, not just the extent: with a view box 60 wide and ink 50 wide
            // starting at x 30, the width becomes 80. Ink lying at negative positions still counts
            // by its own width.
            size->first = std::max({size->first, ink.width, ink.x + ink.width});
            size->second = std::max({size->second, ink.height, ink.y + ink.height});
        }
        if (error) g_error_free(error);
    }
    rsvg->object_unref(handle);
    // An empty result would make embedded() accept the image uncounted, so a size that is not
    // finite goes on as an infinite width for the budget to judge.
    if (size && !(std::isfinite(size->first) && std::isfinite(size->second))) size = {INFINITY, 0};
    return size;
}

// Returns true both for images that passed and for those left as they are because they cannot be
// read; false goes with `failure` and stops the whole scan. A nested SVG is scanned, stripped of
// costly filters, sized and, if its text changed, queued as an edit of this document.
bool SvgScan::embedded(std::string_view url, size_t offset, size_t length,
                       const std::string& attribute) {
    std::optional<std::vector<uint8_t>> bytes = svg_data_url_bytes(url);
    // The renderer draws nothing for a malformed URL.
    if (!bytes) return true;
    std::span<const uint8_t> data(*bytes);
    std::optional<ImageFormatSpec> format = detect_image_format(data);
    if (format && format->vector()) {
        // A PDF is neither counted nor rewritten; its URL stays in the text.
        if (*format->vector() == VectorImageFormat::Pdf) return true;
        if (depth + 1 > kNestedSvgLimit) {
            failure = "embedded SVG images are nested too deeply";
            return false;
        }
        std::string inflated;
        std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
        // 1F 8B is the gzip signature. Data that does not inflate, or inflates beyond the limit,
        // leaves the URL unchanged.
        if (data.size() >= 2 && data[0] == 0x1F && data[1] == 0x8B) {
            auto unpacked = gunzip(data, kInflatedLimit);
            if (!unpacked) return true;
            inflated = std::move(*unpacked);
            text = inflated;
        }
        SvgScan inner(budget, depth + 1, text);
        // Carries the element count in, and the line after the reading carries it out, so
        // splitting a document into nested images does not gain it more elements.
        inner.elements = elements;
        const bool read = !read_xml(text, inner);
        elements = inner.elements;
        // Must come before the test of `read`: a deliberate stop also makes the reading fail and
        // would otherwise pass as a merely malformed image.
        if (inner.failure || inner.too_large) {
            failure = inner.failure ? *inner.failure : "file is too large";
            return false;
        }
        if (read && inner.sizes.too_large()) {
            failure = "font size is too large";
            return false;
        }
        if (auto why = read ? inner.text_length.too_long() : std::nullopt) {
            failure = std::string(*why);
            return false;
        }
        if (!read) return true;
        // librsvg draws the image at its own size, whatever size it is shown
        // at: its surface counts with the embedded images, and its filters
        // are bounded at that size.
        std::string lighter = svg_apply_edits(text, std::move(inner.edits));
        // These are removed before sizing, because embedded_svg_size hands the text to librsvg. No
        // filter kinds are named, so the call is about the oversized kernels alone.
        if (inner.costs.oversized_kernels > 0) {
            std::optional<std::string> safe = svg_text_without_filters(lighter, {});
            if (!safe) {
                failure = "embedded SVG image could not be read again";
                return false;
            }
            lighter = std::move(*safe);
        }
        std::optional<std::pair<double, double>> size = embedded_svg_size(lighter);
        if (!size) return true;
        // Uses the image's own size rather than its displayed one, so a large image shown small
        // still counts in full.
        if (auto why = budget.add_surface(size->first, size->second)) {
            failure = "embedded " + *why;
            return false;
        }
        // The cost is weighed by area in pixels, 20,000 for 200 by 100. Negative sides count as
        // zero, so that two of them do not multiply into a positive area.
        const SvgFiltersLeftOut kinds = svg_filters_too_costly(
            inner.costs, std::max(size->first, 0.0) * std::max(size->second, 0.0));
        if (kinds.any()) {
            std::optional<std::string> cheaper = svg_text_without_filters(lighter, kinds);
            if (!cheaper) {
                failure = "embedded SVG image could not be read again";
                return false;
            }
            lighter = std::move(*cheaper);
        }
        // The outer costs take over which kinds were left out here or deeper down, not the inner
        // cost figures, which were already judged at the inner size.
        costs.oversized_kernels += inner.costs.oversized_kernels;
        costs.embedded.turbulence |= kinds.turbulence || inner.costs.embedded.turbulence;
        costs.embedded.convolution |= kinds.convolution || inner.costs.embedded.convolution;
        costs.embedded.morphology |= kinds.morphology || inner.costs.embedded.morphology;
        costs.embedded.blur |= kinds.blur || inner.costs.embedded.blur;
        costs.embedded.lighting |= kinds.lighting || inner.costs.embedded.lighting;
        costs.embedded.filters |= kinds.filters || inner.costs.embedded.filters;
        // Nothing was removed, so the original URL can stay, compressed or not.
        if (lighter == text) return true;
        // The range refers to `source`, which is not altered during the scan; the edits are
        // applied together once it is over.
        auto value = svg_attribute_value_in(source, offset, length, attribute);
        if (!value) {
            failure = "embedded SVG image could not be rewritten";
            return false;
        }
        // The replacement is written uncompressed, even when the original data was gzipped.
        const auto* bytes = reinterpret_cast<const uint8_t*>(lighter.data());
        edits.push_back(
            SvgEdit{value->first, value->second,
                    "data:image/svg+xml;base64," +
                        base64_encode(std::span<const uint8_t>(bytes, lighter.size()))});
        return true;
    }
    // Raster images only need to fit the budget; their bytes are not rewritten.
    if (auto why = budget.add(data)) {
        failure = "embedded " + *why;
        return false;
    }
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() &&
           (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The leading number of `s`; `s` keeps what follows.
std::optional<double> take_number(std::string_view& s) {
    double value = 0;
    const char* start = s.data();
    // std::from_chars does not accept a leading plus sign, so it is stepped over here.
    if (!s.empty() && s.front() == '+') ++start;
    auto [end, ec] = std::from_chars(start, s.data() + s.size(), value);
    // from_chars also parses `inf` and `nan`, hence the test for a finite value.
    if (ec != std::errc() || !std::isfinite(value)) return std::nullopt;
    // Counted from the start of `s`, so a skipped plus goes too: `+12px` leaves `px`. In `2em` the
    // e has no digits after it and is not read as an exponent, so `em` is left.
    s.remove_prefix(static_cast<size_t>(end - s.data()));
    return value;
}

struct ViewBox {
    double width, height;
};

// Four numbers, apart by blanks or commas; a positive size.
std::optional<ViewBox> parse_view_box(std::string_view s) {
    double parts[4];
    for (int i = 0; i < 4; ++i) {
        s = trim(s);
        // At most one comma is taken between two numbers and none before the first: `0,0 200 100`
        // passes, `0,,0 200 100` does not.
        if (i > 0 && !s.empty() && s.front() == ',') s = trim(s.substr(1));
        auto n = take_number(s);
        if (!n) return std::nullopt;
        parts[i] = *n;
    }
    // Anything after the fourth number makes the box invalid. The first two numbers, the origin,
    // must parse but are then dropped, as only the size is used.
    if (!trim(s).empty() || parts[2] <= 0 || parts[3] <= 0) return std::nullopt;
    return ViewBox{parts[2], parts[3]};
}

// A length in user units at 96 per inch; nothing for a percentage; an
// error for anything unusable.
std::expected<std::optional<double>, bool> parse_length(std::string_view s) {
    // The result has three states: a length, an empty optional for a percentage, and an error
    // whose `false` carries no further meaning.
    s = trim(s);
    auto n = take_number(s);
    if (!n) return std::unexpected(false);
    struct Unit {
        std::string_view name;
        double factor;
    };
    // Factors to user units: 1in, 2.54cm, 72pt and 6pc each give 96. `em` and `ex` are fixed, as
    // no font size is known here. The unit must follow the number directly and in lower case, so
    // `10 px` is an error.
    static constexpr Unit units[] = {{"", 1},           {"px", 1},          {"in", 96},
                                     {"cm", 96 / 2.54}, {"mm", 9.6 / 2.54}, {"pt", 4.0 / 3},
                                     {"pc", 16},        {"em", 12},         {"ex", 6}};
    if (s == "%") return std::optional<double>();
    for (const Unit& u : units) {
        if (s != u.name) continue;
        double value = *n * u.factor;
        // Written as a negated comparison so that a NaN fails too, along with zero and negative
        // lengths.
        if (!(value > 0) || !std::isfinite(value)) return std::unexpected(false);
        return std::optional<double>(value);
    }
    return std::unexpected(false);
}

struct Size {
    double width, height;
};

std::optional<Size> document_size(const SvgScan& scan) {
    if (!scan.root_is_svg) return std::nullopt;
    std::optional<ViewBox> box;
    // A view box that is present but invalid rejects the document, even if width and height are
    // both usable.
    if (scan.view_box) {
        box = parse_view_box(*scan.view_box);
        if (!box) return std::nullopt;
    }
    // Each side is settled alone: its own length, else the view box's side, else 100. With width
    // 2in, no height and a 200 by 100 view box the size is 192 by 100; the proportions are not
    // restored.
    auto dimension = [&](const std::optional<std::string>& given,
                         double from_box) -> std::optional<double> {
        if (given) {
            auto length = parse_length(*given);
            if (!length) return std::nullopt;
            if (*length) return **length;
        }
        return box ? from_box : 100.0;
    };
    auto width = dimension(scan.width, box ? box->width : 100);
    auto height = dimension(scan.height, box ? box->height : 100);
    if (!width || !height) return std::nullopt;
    return Size{*width, *height};
}

std::string_view mime_of(ExchangeRasterFormat format) {
    switch (format) {
        case ExchangeRasterFormat::Png:
            return "image/png";
        case ExchangeRasterFormat::Jpg:
            return "image/jpeg";
        case ExchangeRasterFormat::Gif:
            return "image/gif";
        case ExchangeRasterFormat::Webp:
            return "image/webp";
    }
    return "application/octet-stream";
}

// Visitor over the kinds of file error. The overload taking `auto` catches the kinds not listed,
// as an exact non-template match is preferred. It refers to the whole error, so it must not
// outlive it.
struct FileFailureText {
    const FileLoadError& error;
    std::string operator()(const FileLoadError::NotFound& e) const {
        return "file not found, searched at " + e.path.str();
    }
    std::string operator()(const FileLoadError::AccessDenied&) const { return "access denied"; }
    std::string operator()(const FileLoadError::IsDirectory&) const { return "is a directory"; }
    std::string operator()(const FileLoadError::Other& e) const {
        return e.message ? e.message->str() : std::string("unspecified error");
    }
    std::string operator()(const auto&) const {
        return "unexpected error: " + file_error_message(error).str();
    }
};

std::string file_failure_text(const FileLoadError& error) {
    return std::visit(FileFailureText{error}, error.kind);
}

// The linked file as a data URL, or why not.
std::expected<std::string, std::string> resolve_link(const std::string& reference,
                                                     const CompileHost& host,
                                                     std::optional<syntax::FileId> base,
                                                     SvgImageBudget& budget) {
    std::string_view s = reference;
    if (s.starts_with("file://")) s.remove_prefix(7);
    if (!s.empty() && s.front() == '/') return std::unexpected("absolute paths are not allowed");
    if (size_t scheme = s.find("://"); scheme != std::string_view::npos) {
        bool plain = true;
        for (char c : s.substr(0, scheme))
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'))
                plain = false;
        if (plain) return std::unexpected("URLs are not allowed");
    }
    // References are relative to the file holding the SVG; without one there is nothing to join
    // them to.
    if (!base) return std::unexpected("cannot access file system from here");
    auto id = base->join(s);
    if (!id) return std::unexpected(id.error().str());
    // A link may not climb above the root of its project or package.
    if (id->path().text().starts_with("/..")) return std::unexpected("access denied");
    auto bytes = host.file(*id);
    if (!bytes) return std::unexpected(file_failure_text(bytes.error()));
    auto data = bytes_data(*bytes);
    // The extension decides, and the content is looked at only when the extension says nothing.
    std::optional<ImageFormatSpec> format = format_from_extension(s);
    if (!format) format = detect_image_format(data);
    if (!format) return std::unexpected("unknown image format");
    if (const VectorImageFormat* vector = format->vector())
        return std::unexpected(*vector == VectorImageFormat::Svg
                                   ? "SVG images are not supported yet"
                                   : "PDF documents are not supported");
    // Only exchange formats have a MIME type in mime_of; other raster formats end as unknown.
    const ExchangeRasterFormat* exchange =
        format->raster() ? format->raster()->exchange() : nullptr;
    if (!exchange) return std::unexpected("unknown image format");
    // Charged last, so links refused earlier take nothing from the budget shared with the embedded
    // images.
    if (auto why = budget.add(data)) return std::unexpected(*why);
    return "data:" + std::string(mime_of(*exchange)) + ";base64," + base64_encode(data);
}

// A view into the bytes without a copy, valid only while they live.
std::string_view text_of(const Bytes& bytes) {
    auto data = bytes_data(bytes);
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

}  // namespace

// Takes over the caller's reference to `handle`, which the destructor releases, so the caller must
// not unref it.
DecodedSvg::DecodedSvg(Bytes data, std::string prepared, RsvgHandle* handle, double width,
                       double height, Hash128 font_hash, std::vector<SharedString> families,
                       std::vector<std::string> face_files, SvgFilterCosts filter_costs)
    : data_(std::move(data)),
      prepared_(std::move(prepared)),
      handle_(handle),
      width_(width),
      height_(height),
      font_hash_(font_hash),
      families_(std::move(families)),
      face_files_(std::move(face_files)),
      filter_costs_(filter_costs) {}

DecodedSvg::~DecodedSvg() {
    // A handle was made by librsvg, so it is loaded.
    if (handle_) rsvg_calls()->object_unref(handle_);
}

// `data_` is the original file for an image from parse_svg_tree but the lightened text for one
// from svg_without_filters, so a stripped image gets a hash of its own.
Hash128 DecodedSvg::hash() const {
    Hasher128 h;
    h.write_hash(hash_bytes_cached(data_));
    h.write_hash(font_hash_);
    return h.finish128();
}

// Works in a fixed order: inflate, check the encoding, scan, check the totals, find the size,
// fetch the links, apply the edits, strip the oversized kernels. Edits carry offsets into the
// scanned text, so they go in before anything else rewrites it.
DataLoadResult<PreparedSvg> prepare_svg(const Bytes& data, const CompileHost& host,
                                        std::optional<syntax::FileId> base) {
    std::string inflated;
    std::string_view text = text_of(data);
    if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0x1F &&
        static_cast<unsigned char>(text[1]) == 0x8B) {
        // `text` now views `inflated`, which therefore has to stay alive and unmoved until the
        // edits are made.
        inflated = QTRY(inflate_gzip(bytes_data(data)));
        text = inflated;
    }
    if (!is_valid_utf8(text)) return std::unexpected(svg_failure("file is not valid utf-8"));
    SvgImageBudget budget;
    SvgScan scan(budget, 0, text);
    // A reading stopped by the scan also comes back as an XML error, so its own reasons are looked
    // at first and the parser's message is the last choice.
    if (auto error = read_xml(text, scan)) {
        if (scan.failure) return std::unexpected(svg_failure(*scan.failure));
        if (scan.too_large) return std::unexpected(svg_failure("file is too large"));
        return std::unexpected(xml_parse_error_message("SVG", *error));
    }
    // Asked only now because both totals depend on the whole document, style sheets included.
    if (scan.sizes.too_large()) return std::unexpected(svg_failure("font size is too large"));
    if (auto why = scan.text_length.too_long()) return std::unexpected(svg_failure(*why));
    std::optional<Size> size = document_size(scan);
    if (!size) return std::unexpected(svg_failure("width, height, or viewbox is invalid"));

    // Linked images in document order; the first failure ends the reading.
    std::vector<SvgEdit> edits = std::move(scan.edits);
    for (const LinkedImage& link : scan.links) {
        auto url = resolve_link(link.reference, host, base, budget);
        if (!url)
            return std::unexpected(DataLoadError::with_detail(
                LoadErrorPosition::none(),
                "failed to load linked image " + link.reference + " in SVG", url.error()));
        auto value = svg_attribute_value_in(text, link.tag_offset, link.tag_length, link.attribute);
        // If the attribute cannot be located again, the link stays as written rather than failing
        // the document.
        if (!value) continue;
        // Appended after the edits of embedded images, so the list need not be in the order of the
        // offsets.
        edits.push_back(SvgEdit{value->first, value->second, *std::move(url)});
    }
    std::string prepared;
    // With nothing to change, an inflated text is moved instead of copied. `text` dangles after
    // the move and must not be used below.
    if (edits.empty() && inflated.size() == text.size() && !inflated.empty())
        prepared = std::move(inflated);
    else
        prepared = svg_apply_edits(text, std::move(edits));
    // librsvg never sees a kernel it would abort on.
    if (scan.costs.oversized_kernels > 0) {
        std::optional<std::string> safe = svg_text_without_filters(prepared, {});
        if (!safe) return std::unexpected(svg_failure("file could not be read again"));
        prepared = std::move(*safe);
    }
    return PreparedSvg{std::move(prepared), size->width, size->height,
                       std::move(scan.font_families), scan.costs};
}

SvgResult parse_svg_tree(const Bytes& data, const CompileHost& host,
                         std::span<const SharedString> families,
                         std::optional<syntax::FileId> base) {
    // The handle is made from the prepared text, while the hash of the fonts gathers the font
    // book, the document's families and the names found in the SVG, so a change in any of them
    // gives the result another hash.
    const FontBook& book = host.font_book();
    PreparedSvg ready = QTRY(prepare_svg(data, host, base));
    std::string& prepared = ready.text;
    const RsvgCalls* rsvg = rsvg_calls();
    if (!rsvg) return std::unexpected(svg_failure(kRsvgMissing));
    GError* error = nullptr;
    RsvgHandle* handle = rsvg->new_from_data(reinterpret_cast<const guint8*>(prepared.data()),
                                             prepared.size(), &error);
    if (!handle) {
        // The message is copied before the error that holds it is freed; librsvg may also fail
        // without setting one.
        std::string message = error && error->message ? error->message : "unknown error";
        if (error) g_error_free(error);
        return std::unexpected(svg_failure(message));
    }
    Hasher128 fonts;
    hash(fonts, book);
    for (const SharedString& family : families) fonts.write_str(family.view());
    // The faces of the families the text names come first, then those of
    // the document's families, which also stand in for the generic ones.
    std::vector<SharedString> faces;
    // Names found in the SVG go into `faces` for the font files only; the families kept on the
    // result are the document's own.
    for (const std::string& family : ready.font_families) {
        faces.emplace_back(family);
        fonts.write_str(family);
    }
    faces.insert(faces.end(), families.begin(), families.end());
    std::vector<SharedString> names(families.begin(), families.end());
    // The handle's ownership passes to the new object here, and nothing after this point in the
    // function may fail.
    return make_rc<DecodedSvg>(data, std::move(prepared), handle, ready.width, ready.height,
                               fonts.finish128(), std::move(names), svg_face_files(host, faces),
                               ready.filter_costs);
}

// Makes a second image from the prepared text, in which links are already resolved, so neither the
// host nor the base file is needed again. The original image is not modified.
SvgResult svg_without_filters(const DecodedSvg& svg, const SvgFiltersLeftOut& kinds) {
    static NoDestructor<MemoCache<SvgResult>> cache;
    Hasher128 key;
    key.write_hash(svg.hash());
    // Packs one bit per kind, from 1 for turbulence to 32 for filters: turbulence with blur gives
    // 1 + 8 = 9. A new kind needs its own bit, or two different requests would share a result.
    key.write_u8(static_cast<uint8_t>(kinds.turbulence | kinds.convolution << 1 |
                                      kinds.morphology << 2 | kinds.blur << 3 |
                                      kinds.lighting << 4 | kinds.filters << 5));
    return cache->call(key.finish128(), [&]() -> SvgResult {
        std::optional<std::string> lighter = svg_text_without_filters(svg.prepared_text(), kinds);
        if (!lighter) return std::unexpected(svg_failure("file could not be read again"));
        const RsvgCalls* rsvg = rsvg_calls();
        if (!rsvg) return std::unexpected(svg_failure(kRsvgMissing));
        GError* error = nullptr;
        RsvgHandle* handle = rsvg->new_from_data(reinterpret_cast<const guint8*>(lighter->data()),
                                                 lighter->size(), &error);
        if (!handle) {
            std::string message = error && error->message ? error->message : "unknown error";
            if (error) g_error_free(error);
            return std::unexpected(svg_failure(message));
        }
        // The costs of what was removed are cleared, so that weighing the new image again counts
        // only the filters still in its text.
        SvgFilterCosts costs = svg.filter_costs_;
        if (kinds.turbulence) costs.turbulence_octaves = 0;
        if (kinds.convolution) costs.convolution_taps = 0;
        if (kinds.morphology) costs.morphology_passes = 0;
        if (kinds.blur) costs.blur_passes = 0;
        if (kinds.lighting) costs.lighting_passes = 0;
        if (kinds.filters) {
            // These two record what was left out earlier, inside embedded images or as oversized
            // kernels. They are saved across the reset because dropping this document's filters
            // does not undo that.
            const SvgFiltersLeftOut embedded = costs.embedded;
            const size_t oversized = costs.oversized_kernels;
            costs = SvgFilterCosts{};
            costs.embedded = embedded;
            costs.oversized_kernels = oversized;
        }
        // Copied before the text is moved into the constructor. Size, fonts and families are taken
        // over, since removing filters does not affect them.
        Bytes data = bytes_from_string(*lighter);
        return make_rc<DecodedSvg>(std::move(data), *std::move(lighter), handle, svg.width_,
                                   svg.height_, svg.font_hash_, svg.families_, svg.face_files_,
                                   costs);
    });
}

SvgResult load_svg(const Bytes& data, const CompileHost& host,
                   std::span<const SharedString> families, std::optional<syntax::FileId> base) {
    TimingScope timing("load svg");
    static NoDestructor<MemoCache<SvgResult, Tracked<CompileHost>>> cache;
    Hasher128 h;
    h.write_hash(hash_bytes_cached(data));
    // Writing the count first keeps the list of families apart from what follows it in the key.
    h.write_u64(families.size());
    for (const SharedString& family : families) h.write_str(family.view());
    // Relative links resolve against the base, so equal bytes in two files need separate entries;
    // 0 stands for no base.
    h.write_u16(base ? base->value : 0);
    // The host is not in the key. It goes in as the tracked argument, and the parsing reads linked
    // files and fonts through the recording host built on it.
    return cache->call(
        h.finish128(),
        [&](Tracked<CompileHost> tracked) {
            TrackingHost recording(tracked);
            return parse_svg_tree(data, recording, families, base);
        },
        host_handle(host));
}

bool svg_render(const DecodedSvg& svg, cairo_t* cr, double width, double height) {
    // A librsvg handle must not be used by two threads at once, so drawing one image is serialized
    // while different images can be drawn in parallel.
    std::lock_guard hold(svg.lock_);
    // Declared after the lock, so the scope ends before the lock is released.
    SvgFontScope fonts(svg.face_files_, svg.families());
    // The document is fitted into this rectangle, whatever its own size; the caller places it
    // through the transformation of `cr`.
    RsvgRectangle viewport{0, 0, width, height};
    GError* error = nullptr;
    // The image was decoded, so librsvg is loaded.
    gboolean ok = rsvg_calls()->render_document(svg.handle_, cr, &viewport, &error);
    if (error) g_error_free(error);
    return ok;
}

// Draws one tiny blurred image and throws it away, so the threads behind fonts and blurs start
// here rather than during a later drawing.
void start_svg_renderer_threads() {
    start_svg_font_thread();
    // A blur this wide runs librsvg's box passes, which start its pool.
    static constexpr std::string_view kBlurred =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
        "<filter id=\"f\"><feGaussianBlur stdDeviation=\"3\"/></filter>"
        "<rect width=\"8\" height=\"8\" filter=\"url(#f)\"/></svg>";
    const RsvgCalls* rsvg = rsvg_calls();
    // Without librsvg only the font thread has been started, and that is no error.
    if (!rsvg) return;
    GError* error = nullptr;
    RsvgHandle* handle = rsvg->new_from_data(reinterpret_cast<const guint8*>(kBlurred.data()),
                                             kBlurred.size(), &error);
    if (error) g_error_free(error), error = nullptr;
    if (!handle) return;
    // librsvg links cairo: with it loaded, so is cairo.
    if (const CairoCalls* cairo = cairo_calls()) {
        cairo_surface_t* surface = cairo->image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
        cairo_t* cr = cairo->create(surface);
        RsvgRectangle viewport{0, 0, 8, 8};
        // The result is ignored, as running the filter is all that counts; the error still has to
        // be freed.
        rsvg->render_document(handle, cr, &viewport, &error);
        if (error) g_error_free(error);
        cairo->destroy(cr);
        cairo->surface_destroy(surface);
    }
    rsvg->object_unref(handle);
}

// Draws one glyph of an SVG font document. `open` receives the ink box and returns the context to
// draw on; it is called only when there is ink, so a blank glyph costs the caller no surface. The
// context is not destroyed here and remains the caller's.
bool svg_render_glyph(std::string_view document, uint16_t glyph,
                      const std::function<cairo_t*(const SvgGlyphBox&)>& open) {
    const RsvgCalls* rsvg = rsvg_calls();
    if (!rsvg) return false;
    GError* error = nullptr;
    RsvgHandle* handle = rsvg->new_from_data(reinterpret_cast<const guint8*>(document.data()),
                                             document.size(), &error);
    if (error) g_error_free(error), error = nullptr;
    if (!handle) return false;
    // The viewport maps the document's user units one to one: its own view
    // box where it has one, else an em-sized box at the origin (only
    // percentages depend on its size then).
    RsvgRectangle viewport{0, 0, 1000, 1000};
    gboolean has_width = false, has_height = false, has_view_box = false;
    RsvgLength width{}, height{};
    RsvgRectangle view_box{};
    rsvg->intrinsic_dimensions(handle, &has_width, &width, &has_height, &height, &has_view_box,
                               &view_box);
    // An empty or missing view box keeps the 1000 by 1000 default, as a viewport without area
    // would scale the glyph away.
    if (has_view_box && view_box.width > 0 && view_box.height > 0) viewport = view_box;
    // OpenType names the element of glyph 12 `glyph12`; librsvg wants the id with a leading `#`.
    const std::string id = "#glyph" + std::to_string(glyph);
    RsvgRectangle ink{}, logical{};
    bool drawn = false;
    // Measuring and drawing use the same viewport, so the box given to `open` matches what
    // render_layer draws. A missing element fails here and leaves `drawn` false.
    if (rsvg->geometry_for_layer(handle, id.c_str(), &viewport, &ink, &logical, &error) &&
        std::isfinite(ink.width) && std::isfinite(ink.height) && ink.width > 0 && ink.height > 0) {
        const CairoCalls* cairo = cairo_calls();
        cairo_t* cr = cairo ? open(SvgGlyphBox{ink.x, ink.y, ink.width, ink.height}) : nullptr;
        if (cr) {
            // Moves the ink's corner to the origin: ink starting at (20, -700) is shifted by (-20,
            // 700) and fills the surface from (0, 0).
            cairo->translate(cr, -ink.x, -ink.y);
            drawn = rsvg->render_layer(handle, cr, id.c_str(), &viewport, &error);
        }
    }
    // At most one of the two calls above has set it, because drawing is attempted only after
    // measuring succeeded.
    if (error) g_error_free(error);
    rsvg->object_unref(handle);
    return drawn;
}

}  // namespace quorel
