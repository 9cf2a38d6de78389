/*
 * Works out what an SVG's filters cost to draw and rewrites the text so that the costly ones do
 * little or nothing. add_svg_filter_costs sums costs one start tag at a time,
 * svg_filters_too_costly scales the sums by the drawn area and picks the kinds to drop, and
 * svg_text_without_filters reads the text again and changes those tags. The rewrite gathers edits
 * as offsets into the unchanged text and applies them in one pass at the end, so no edit shifts
 * the place of another. Counting and rewriting judge kernels by the same helpers, so they agree on
 * which are oversized.
 */
#include "svg_filters.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace quorel {

namespace {

// librsvg holds a kernel of at most this many entries.
constexpr double kMaxKernelEntries = 400;

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Skips attributes that carry a namespace, so a prefixed attribute with the same local name is not
// taken for the filter's own. The pointer points into the caller's span.
const XmlAttribute* plain_attribute(std::span<const XmlAttribute> attributes,
                                    std::string_view name) {
    for (const XmlAttribute& a : attributes)
        if (a.name.ns.empty() && a.name.local == name) return &a;
    return nullptr;
}

// The numbers of a list, apart by blanks or commas, whatever they read as.
std::vector<std::string_view> list_items(std::string_view value) {
    std::vector<std::string_view> items;
    size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && (blank(value[i]) || value[i] == ',')) ++i;
        const size_t start = i;
        while (i < value.size() && !blank(value[i]) && value[i] != ',') ++i;
        // Separators at the end of the value leave an empty item here, which is dropped; "1,,2 "
        // gives two items.
        if (i > start) items.push_back(value.substr(start, i - start));
    }
    return items;
}

// The whole item must be a number, so "3px" gives nothing. The plus sign goes first because
// from_chars does not accept one. A number beyond the range of double becomes infinity, so that it
// exceeds a limit instead of passing as unreadable.
std::optional<double> number(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec == std::errc::result_out_of_range) return INFINITY;
    if (ec != std::errc() || end != s.data() + s.size() || std::isnan(value)) return std::nullopt;
    return value;
}

struct Convolution {
    // The kernel entries the order asks for; nothing when it is unreadable.
    std::optional<double> entries;
    // How many items kernelMatrix lists, whether or not they are numbers.
    size_t listed = 0;
};

Convolution convolution_of(std::span<const XmlAttribute> attributes) {
    Convolution c;
    // Without an order attribute the kernel is 3 by 3.
    c.entries = 9;
    if (const XmlAttribute* order = plain_attribute(attributes, "order")) {
        std::vector<std::string_view> items = list_items(order->value);
        std::optional<double> x = items.empty() ? std::nullopt : number(items[0]);
        // A single number serves both directions: "3" gives 9 entries, "3 2" gives 6. "3 2.5",
        // "0", an empty list or three items leave the count unreadable.
        std::optional<double> y = items.size() == 2 ? number(items[1]) : x;
        if (items.size() > 2 || !x || !y || *x < 1 || *y < 1 || *x != std::floor(*x) ||
            *y != std::floor(*y))
            c.entries = std::nullopt;
        else
            c.entries = *x * *y;
    }
    if (const XmlAttribute* kernel = plain_attribute(attributes, "kernelMatrix"))
        c.listed = list_items(kernel->value).size();
    return c;
}

// librsvg aborts the process on these (measured: a list of 400 numbers or
// more for any order but one of 400 entries, and any order above 400).
bool oversized(const Convolution& c) {
    if (c.entries && *c.entries > kMaxKernelEntries) return true;
    // An unreadable order compares unequal to the limit, so with 400 or more listed numbers it
    // counts as oversized too. An order of "20 20" asks for exactly 400 entries and passes
    // whatever the length of the list.
    return c.listed >= kMaxKernelEntries && c.entries != kMaxKernelEntries;
}

bool is_primitive(const XmlName& name, std::string_view local) {
    return name.ns == kSvgNamespace && name.local == local;
}

// The value is written between double quotes as it stands, without escaping, so it must hold no
// quote, ampersand or angle bracket.
struct Setting {
    std::string_view attribute, value;
};

// Sets each attribute of the start tag at `tag`: in place where it is
// written, else after the element's name.
void set_attributes(std::string_view text, size_t tag, size_t length,
                    std::span<const Setting> settings, std::vector<SvgEdit>& edits) {
    // Starts past the opening angle bracket. Stopping at a slash as well keeps the insertion
    // inside a self-closing tag: <feTurbulence/> becomes <feTurbulence numOctaves="0"/>.
    size_t name_end = tag + 1;
    while (name_end < tag + length && !blank(text[name_end]) && text[name_end] != '/' &&
           text[name_end] != '>')
        ++name_end;
    std::string added;
    for (const Setting& s : settings) {
        if (auto value = svg_attribute_value_in(text, tag, length, s.attribute))
            edits.push_back(SvgEdit{value->first, value->second, std::string(s.value)});
        else
            added += " " + std::string(s.attribute) + "=\"" + std::string(s.value) + "\"";
    }
    // All missing attributes go in as one insertion, since they share one position.
    if (!added.empty()) edits.push_back(SvgEdit{name_end, name_end, std::move(added)});
}

constexpr Setting kNoOctaves[] = {{"numOctaves", "0"}};
// A kernel of one entry that keeps what it is given.
constexpr Setting kPassingKernel[] = {{"order", "1"}, {"kernelMatrix", "1"}, {"divisor", "1"},
                                      {"bias", "0"},  {"targetX", "0"},      {"targetY", "0"}};
// add_svg_filter_costs likewise charges nothing for a radius or deviation of zero.
constexpr Setting kNoRadius[] = {{"radius", "0"}};
constexpr Setting kNoDeviation[] = {{"stdDeviation", "0"}};
constexpr Setting kNoId[] = {{"id", ""}};

bool is_lighting(const XmlName& name) {
    return is_primitive(name, "feDiffuseLighting") || is_primitive(name, "feSpecularLighting");
}

// The start tags to change.
class FilterTags final : public XmlHandler {
  public:
    // Both arguments are kept by view and reference, so they must outlive the handler. The source
    // must be the very text being read, because the offsets given to start_element index into it.
    FilterTags(std::string_view source, const SvgFiltersLeftOut& kinds)
        : source(source), kinds(kinds) {}

    bool start_element(const XmlName& name, std::span<const XmlAttribute> attributes, size_t offset,
                       size_t length) override {
        if (is_primitive(name, "filter")) {
            // Remembered for the primitives that follow: a lighting further on may still have to
            // drop this filter, whose start tag has already gone by.
            filter = {offset, length};
            filter_kept = true;
            if (kinds.filters) drop_filter();
        } else if (is_primitive(name, "feTurbulence") && kinds.turbulence) {
            set_attributes(source, offset, length, kNoOctaves, edits);
        } else if (is_primitive(name, "feConvolveMatrix") &&
                   (kinds.convolution || oversized(convolution_of(attributes)))) {
            set_attributes(source, offset, length, kPassingKernel, edits);
        } else if (is_primitive(name, "feMorphology") && kinds.morphology) {
            set_attributes(source, offset, length, kNoRadius, edits);
        } else if (is_primitive(name, "feGaussianBlur") && kinds.blur) {
            set_attributes(source, offset, length, kNoDeviation, edits);
        } else if (is_lighting(name) && kinds.lighting) {
            // No primitive stands in for a lighting: its filter goes.
            drop_filter();
        }
        return true;
    }
    bool end_element() override { return true; }
    bool text(std::string_view) override { return true; }

    std::string_view source;
    const SvgFiltersLeftOut& kinds;
    std::vector<SvgEdit> edits;

  private:
    // The filter's start tag loses its id, once.
    void drop_filter() {
        // A second lighting in the same filter must not add the same edit again, as
        // svg_apply_edits cannot take overlapping ranges. A lighting before any filter has nothing
        // to drop.
        if (!filter || !filter_kept) return;
        set_attributes(source, filter->first, filter->second, kNoId, edits);
        filter_kept = false;
    }

    // The start tag of the last filter element begun.
    std::optional<std::pair<size_t, size_t>> filter;
    bool filter_kept = true;
};

}  // namespace

SvgFiltersLeftOut svg_filters_too_costly(const SvgFilterCosts& costs, double area) {
    SvgFiltersLeftOut kinds;
    // Each product is a number of steps: 3 octaves over 1,000 by 1,000 pixels make 3,000,000. A
    // product equal to its limit still passes.
    kinds.turbulence = costs.turbulence_octaves * area > kMaxSvgTurbulenceSteps;
    kinds.convolution = costs.convolution_taps * area > kMaxSvgConvolutionSteps;
    kinds.morphology = costs.morphology_passes * area > kMaxSvgMorphologySteps;
    kinds.blur = costs.blur_passes * area > kMaxSvgBlurSteps;
    kinds.lighting = costs.lighting_passes * area > kMaxSvgLightingSteps;
    // Without its filters nothing else needs leaving out.
    if (costs.filters > 0 && area > kMaxSvgFilterPixels) kinds = SvgFiltersLeftOut{.filters = true};
    return kinds;
}

void add_svg_filter_costs(const XmlName& name, std::span<const XmlAttribute> attributes,
                          SvgFilterCosts& costs) {
    // Compares the namespace, not the prefix, so elements of other vocabularies cost nothing.
    if (name.ns != kSvgNamespace) return;
    if (name.local == "filter") {
        costs.filters += 1;
    } else if (name.local == "feTurbulence") {
        // What the value begins with; one pass for anything else.
        double octaves = 1;
        // Unlike number(), this accepts trailing text: "3px" counts 3 octaves. "abc" and "-4" both
        // end up as 1, the second through the max below, and a value too large for a double counts
        // as infinite.
        if (const XmlAttribute* given = plain_attribute(attributes, "numOctaves")) {
            std::string_view value = given->value;
            while (!value.empty() && blank(value.front())) value.remove_prefix(1);
            if (!value.empty() && value.front() == '+') value.remove_prefix(1);
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), octaves);
            if (ec == std::errc::result_out_of_range)
                octaves = INFINITY;
            else if (ec != std::errc() || !std::isfinite(octaves))
                octaves = 1;
        }
        costs.turbulence_octaves += std::max(octaves, 1.0);
    } else if (name.local == "feConvolveMatrix") {
        // An oversized kernel is counted apart and adds no taps, because it is left out whatever
        // the area. Otherwise the order decides, and the length of the list stands in when the
        // order is unreadable.
        const Convolution c = convolution_of(attributes);
        if (oversized(c))
            ++costs.oversized_kernels;
        else
            costs.convolution_taps += c.entries.value_or(static_cast<double>(c.listed));
    } else if (name.local == "feMorphology") {
        // No radius, or none above zero, passes the input on.
        const XmlAttribute* radius = plain_attribute(attributes, "radius");
        if (!radius) return;
        bool some = false;
        // An unreadable item counts as a cost. "0 2" is charged one pass, while "0" or an empty
        // list is charged none.
        for (std::string_view item : list_items(radius->value))
            if (std::optional<double> r = number(item); !r || *r > 0) some = true;
        if (some) costs.morphology_passes += 1;
    } else if (name.local == "feGaussianBlur") {
        // No deviation, or none above zero, passes the input on.
        const XmlAttribute* deviation = plain_attribute(attributes, "stdDeviation");
        if (!deviation) return;
        bool some = false;
        for (std::string_view item : list_items(deviation->value))
            if (std::optional<double> d = number(item); !d || *d > 0) some = true;
        if (some) costs.blur_passes += 1;
    } else if (name.local == "feDiffuseLighting" || name.local == "feSpecularLighting") {
        costs.lighting_passes += 1;
    }
}

std::optional<std::string> svg_text_without_filters(std::string_view text,
                                                    const SvgFiltersLeftOut& kinds) {
    FilterTags found(text, kinds);
    // A failed read discards the edits gathered so far, so a partly changed text is never
    // returned.
    if (read_xml(text, found)) return std::nullopt;
    return svg_apply_edits(text, std::move(found.edits));
}

std::string svg_apply_edits(std::string_view text, std::vector<SvgEdit> edits) {
    // The copying below moves only forward, so edits must be in order. On an equal start the
    // shorter range comes first, which puts an insertion ahead of a replacement beginning at the
    // same place.
    std::sort(edits.begin(), edits.end(), [](const SvgEdit& a, const SvgEdit& b) {
        return a.from != b.from ? a.from < b.from : a.to < b.to;
    });
    std::string out;
    out.reserve(text.size());
    size_t copied = 0;
    for (const SvgEdit& e : edits) {
        // Copies the untouched stretch before the edit. With "abcdef", replacing 2 to 3 by "X" and
        // inserting "Y" at 5 gives "abXdeYf". An overlapping edit would start before `copied`, and
        // the unsigned difference would wrap.
        out.append(text.substr(copied, e.from - copied));
        out += e.with;
        copied = e.to;
    }
    out.append(text.substr(copied));
    return out;
}

// Returns offsets into the whole text, without the quotes and with the end exclusive: for <a
// b="cd"> at tag 0, attribute b gives 6 and 8. Names are compared as written, prefix included, and
// the value's entities stay undecoded.
std::optional<std::pair<size_t, size_t>> svg_attribute_value_in(std::string_view text, size_t tag,
                                                                size_t length,
                                                                std::string_view attribute) {
    std::string_view start = text.substr(tag, length);
    size_t i = 1;
    auto space = [&](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (i < start.size() && !space(start[i]) && start[i] != '>' && start[i] != '/') ++i;
    while (i < start.size()) {
        while (i < start.size() && space(start[i])) ++i;
        size_t name_start = i;
        while (i < start.size() && !space(start[i]) && start[i] != '=' && start[i] != '>' &&
               start[i] != '/')
            ++i;
        std::string_view name = start.substr(name_start, i - name_start);
        // The closing slash or angle bracket yields an empty name, which is how the search ends
        // when the attribute is absent.
        if (name.empty()) return std::nullopt;
        while (i < start.size() && space(start[i])) ++i;
        if (i >= start.size() || start[i] != '=') return std::nullopt;
        ++i;
        while (i < start.size() && space(start[i])) ++i;
        if (i >= start.size() || (start[i] != '"' && start[i] != '\'')) return std::nullopt;
        // Looks for the same quote that opened the value, so the other kind of quote or an angle
        // bracket inside it does not end it.
        size_t close = start.find(start[i], i + 1);
        if (close == std::string_view::npos) return std::nullopt;
        if (name == attribute) return std::pair{tag + i + 1, tag + close};
        i = close + 1;
    }
    return std::nullopt;
}

}  // namespace quorel
