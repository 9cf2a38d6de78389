#include "quorel/layout/inline/linebreak.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

#include "absl/container/inlined_vector.h"
#include "line_measure.hpp"
#include "quorel/syntax/lexer.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/timing.hpp"
#include "scratch.hpp"

namespace quorel::layout {

namespace {

// --- Characters ----------------------------------------------------------------------

// The helpers below are asked per candidate line: inlined.
[[gnu::always_inline]] inline std::pair<UChar32, std::size_t> char_at(std::string_view text,
                                                                      std::size_t at) {
    int32_t i = int32_t(at);
    UChar32 c;
    U8_NEXT(text.data(), i, int32_t(text.size()), c);
    if (c < 0) c = 0xFFFD;
    return {c, std::size_t(i)};
}

// The character that ends at `end` and where it starts.
[[gnu::always_inline]] inline std::pair<UChar32, std::size_t> char_before(std::string_view text,
                                                                          std::size_t end) {
    int32_t i = int32_t(end);
    UChar32 c;
    U8_PREV(text.data(), 0, i, c);
    if (c < 0) c = 0xFFFD;
    return {c, std::size_t(i)};
}

// The answers for ASCII, which most text is, are read from ICU once.
template <class T, class Ask>
std::array<T, 128> ascii_table(Ask ask) {
    std::array<T, 128> out{};
    for (UChar32 c = 0; c < 128; ++c) out[std::size_t(c)] = ask(c);
    return out;
}

[[gnu::always_inline]] inline int32_t line_break_class(UChar32 c) {
    auto ask = [](UChar32 c) { return int32_t(u_getIntPropertyValue(c, UCHAR_LINE_BREAK)); };
    static const std::array<int32_t, 128> ascii = ascii_table<int32_t>(ask);
    return c >= 0 && c < 128 ? ascii[std::size_t(c)] : ask(c);
}

[[gnu::always_inline]] inline bool is_white_space(UChar32 c) {
    auto ask = [](UChar32 c) { return bool(u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)); };
    static const std::array<bool, 128> ascii = ascii_table<bool>(ask);
    return c >= 0 && c < 128 ? ascii[std::size_t(c)] : ask(c);
}

bool is_hard_break_class(int32_t lb) {
    return lb == U_LB_MANDATORY_BREAK || lb == U_LB_CARRIAGE_RETURN || lb == U_LB_LINE_FEED ||
           lb == U_LB_NEXT_LINE;
}

bool is_alphabetic(UChar32 c) {
    auto ask = [](UChar32 c) { return bool(u_hasBinaryProperty(c, UCHAR_ALPHABETIC)); };
    static const std::array<bool, 128> ascii = ascii_table<bool>(ask);
    return c >= 0 && c < 128 ? ascii[std::size_t(c)] : ask(c);
}

// --- The shared segmenters -------------------------------------------------------------

std::unique_ptr<icu::BreakIterator> make_line_segmenter(const char* locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> out(
        icu::BreakIterator::createLineInstance(icu::Locale(locale), status));
    if (U_FAILURE(status) || !out)
        throw_internal_error(std::string("cannot build the line segmenter for ") + locale + ": " +
                             u_errorName(status));
    return out;
}

// Strict line breaking by the root rules.
const icu::BreakIterator& general_line_segmenter() {
    static const std::unique_ptr<icu::BreakIterator> segmenter =
        make_line_segmenter("en@lb=strict");
    return *segmenter;
}

// The rules tailored for Chinese and Japanese text (breaks before small
// kana, for one).
const icu::BreakIterator& chinese_japanese_line_segmenter() {
    static const std::unique_ptr<icu::BreakIterator> segmenter = make_line_segmenter("ja");
    return *segmenter;
}

const icu::BreakIterator& word_segmenter() {
    static const std::unique_ptr<icu::BreakIterator> segmenter = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> out(
            icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !out)
            throw_internal_error(std::string("cannot build the word segmenter: ") +
                                 u_errorName(status));
        return out;
    }();
    return *segmenter;
}

// ICU's iterators may not be shared between threads, and cloning one costs
// more than segmenting a paragraph: each thread keeps the clones it made
// for the walks to come.
struct SpareSegmenter {
    const icu::BreakIterator* prototype;
    std::unique_ptr<icu::BreakIterator> iterator;
};

std::vector<SpareSegmenter>& spare_segmenters() {
    thread_local std::vector<SpareSegmenter> spares;
    return spares;
}

std::unique_ptr<icu::BreakIterator> lend_segmenter(const icu::BreakIterator& prototype) {
    std::vector<SpareSegmenter>& spares = spare_segmenters();
    for (auto it = spares.begin(); it != spares.end(); ++it) {
        if (it->prototype != &prototype) continue;
        std::unique_ptr<icu::BreakIterator> out = std::move(it->iterator);
        spares.erase(it);
        return out;
    }
    std::unique_ptr<icu::BreakIterator> out(prototype.clone());
    if (!out) throw_internal_error("cannot clone a segmenter");
    return out;
}

// A private iterator over a UTF-8 text, so that offsets are bytes.
class Segmentation {
  public:
    Segmentation(const icu::BreakIterator& prototype, std::string_view text)
        : prototype_(&prototype), iterator_(lend_segmenter(prototype)) {
        reset(text);
    }
    ~Segmentation() {
        utext_close(&utext_);
        std::vector<SpareSegmenter>& spares = spare_segmenters();
        if (spares.size() < 8) spares.push_back({prototype_, std::move(iterator_)});
    }
    Segmentation(const Segmentation&) = delete;
    Segmentation& operator=(const Segmentation&) = delete;

    void reset(std::string_view text) {
        UErrorCode status = U_ZERO_ERROR;
        utext_openUTF8(&utext_, text.data(), int64_t(text.size()), &status);
        if (U_SUCCESS(status)) iterator_->setText(&utext_, status);
        if (U_FAILURE(status))
            throw_internal_error(std::string("cannot segment a text: ") + u_errorName(status));
        iterator_->first();
    }
    // The next boundary, or none.
    std::optional<std::size_t> next() {
        int32_t p = iterator_->next();
        if (p == icu::BreakIterator::DONE) return std::nullopt;
        return std::size_t(p);
    }

  private:
    const icu::BreakIterator* prototype_;
    std::unique_ptr<icu::BreakIterator> iterator_;
    UText utext_ = UTEXT_INITIALIZER;
};

// --- Hyphenation ------------------------------------------------------------------------

const PreparedItem* item_at(const PreparedParagraph& p, std::size_t offset) {
    if (offset < p.index.size()) return &p.items[p.index[offset]];
    return p.items.empty() ? nullptr : &p.items.front();
}

const ShapedRun* text_at(const PreparedParagraph& p, std::size_t offset) {
    const PreparedItem* item = item_at(p, offset);
    return item ? item->item.text() : nullptr;
}

bool hyphenation_enabled_at(const PreparedParagraph& p, std::size_t offset) {
    const ParagraphSettings& settings = *p.settings;
    if (settings.hyphenate == true) return true;
    const ShapedRun* run = text_at(p, offset);
    if (!run) return false;
    Smart<bool> h = text_hyphenate_in(run->styles);
    return h.custom ? *h.custom : settings.justify;
}

uint8_t saturate(std::size_t n) {
    return n > 255 ? uint8_t(255) : uint8_t(n);
}

void hyphenation_opportunities(const PreparedParagraph& p, std::size_t o, std::string_view word,
                               absl::FunctionRef<void(std::size_t, BreakKind)> callback) {
    Lang lang;
    if (p.settings->lang) {
        lang = *p.settings->lang;
    } else {
        const ShapedRun* run = text_at(p, o);
        if (!run) return;
        lang = text_lang_in(run->styles);
    }
    if (lang.length != 2) return;
    // The patterns are not asked when no position of the word may break
    // (a ragged paragraph with hyphenation left automatic).
    if (p.settings->hyphenate != true) {
        bool any = false;
        for (std::size_t at = o; at < o + word.size() && !any;) {
            const PreparedItem* item = item_at(p, at);
            any = hyphenation_enabled_at(p, at);
            if (!item || item->range.end <= at) break;
            at = item->range.end;
        }
        if (!any) return;
    }
    // A copy: the callback may walk other text and so replace the
    // remembered list.
    const std::span<const std::size_t> remembered =
        cached_hyphenation_points(lang_as_str(lang), word);
    if (remembered.empty()) return;
    const absl::InlinedVector<std::size_t, 8> points(remembered.begin(), remembered.end());

    std::size_t count = 0;
    for (std::size_t i = 0; i < word.size(); i = char_at(word, i).second) ++count;
    std::size_t chars = 0, at = 0;
    for (std::size_t point : points) {
        while (at < point) {
            at = char_at(word, at).second;
            ++chars;
        }
        if (point >= word.size()) continue;
        const std::size_t offset = o + point;
        if (!hyphenation_enabled_at(p, offset)) continue;
        const int32_t lb = line_break_class(char_before(word, point).first);
        if (lb == U_LB_GLUE || lb == U_LB_WORD_JOINER || lb == U_LB_ZWJ) continue;
        callback(offset, BreakKind::hyphenation(saturate(chars), saturate(count - chars)));
    }
}

// The word of a stretch between two line breaks when the stretch is plain
// ASCII: letters with nothing but marks and spaces around them (no digit,
// no underscore, no second word). The word segmenter would find exactly
// that word and cut the marks apart, so it need not run.
std::optional<std::string_view> lone_ascii_word(std::string_view stretch) {
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto mark = [](char c) {
        return c >= ' ' && c <= '~' && c != '_' && !(c >= '0' && c <= '9') &&
               !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
    };
    std::size_t i = 0;
    while (i < stretch.size() && mark(stretch[i])) ++i;
    const std::size_t start = i;
    while (i < stretch.size() && letter(stretch[i])) ++i;
    const std::size_t end = i;
    if (start == end) return std::nullopt;
    while (i < stretch.size() && mark(stretch[i])) ++i;
    if (i != stretch.size()) return std::nullopt;
    return stretch.substr(start, end - start);
}

bool all_alphabetic(std::string_view text) {
    if (text.empty()) return false;
    for (std::size_t i = 0; i < text.size();) {
        auto [c, next] = char_at(text, i);
        if (!is_alphabetic(c)) return false;
        i = next;
    }
    return true;
}

}  // namespace

// --- Links ---------------------------------------------------------------------------------

void link_break_opportunities(std::string_view link, absl::FunctionRef<void(std::size_t)> report) {
    enum class Class : uint8_t { Alphabetic, Digit, Open, Other };
    auto class_of = [](UChar32 c) {
        if (is_alphabetic(c)) return Class::Alphabetic;
        if (c >= '0' && c <= '9') return Class::Digit;
        if (c > 0xB1) {
            const int8_t type = u_charType(c);
            if (type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER)
                return Class::Digit;
        }
        if (c == '(' || c == '[') return Class::Open;
        return Class::Other;
    };
    Class q = Class::Other;
    std::size_t piece = 0;
    for (std::size_t e = 0; e < link.size();) {
        auto [c, next] = char_at(link, e);
        const Class k = class_of(c);
        if (e > 0 && q != Class::Open &&
            ((k == Class::Other && q == Class::Other) || (k != Class::Other && k != q))) {
            if (e - piece < 16) {
                report(e);
            } else {
                for (std::size_t i = piece; i < e;) {
                    i = char_at(link, i).second;
                    report(i);
                }
            }
            piece = e;
        }
        q = k;
        e = next;
    }
}

// --- Opportunities ----------------------------------------------------------------------

void for_each_break_opportunity(const PreparedParagraph& paragraph,
                                absl::FunctionRef<void(std::size_t, BreakKind)> callback) {
    const std::string_view text = paragraph.text;
    if (text.empty()) {
        callback(0, BreakKind::mandatory());
        return;
    }
    if (text.size() > std::size_t(INT32_MAX)) throw_internal_error("paragraph text too long");
    const ParagraphSettings& settings = *paragraph.settings;

    bool cj = false;
    if (settings.lang) {
        std::string_view code = lang_as_str(*settings.lang);
        cj = code == "ja" || code == "zh";
    }
    const bool hyphenate = settings.hyphenate != false;
    Segmentation lines(cj ? chinese_japanese_line_segmenter() : general_line_segmenter(), text);
    std::optional<Segmentation> words;

    std::size_t last = 0;
    for (;;) {
        // A link after "://" or from "www." on gets breaks of its own; the
        // segmenter's inside it are dropped.
        if ((last >= 3 && text.substr(last - 3, 3) == "://") ||
            (text.size() - last >= 4 && text.substr(last, 4) == "www.")) {
            const std::size_t length = syntax::scan_link_prefix(text.substr(last)).first;
            const std::size_t base = last;
            link_break_opportunities(text.substr(base, length), [&](std::size_t at) {
                callback(base + at, BreakKind::ordinary());
            });
            last += length;
        }

        std::optional<std::size_t> point;
        do point = lines.next();
        while (point && *point < last);
        if (!point) return;
        if (*point == 0) continue;

        BreakKind kind = BreakKind::ordinary();
        if (*point == text.size()) {
            kind = BreakKind::mandatory();
        } else {
            auto [c, c_start] = char_before(text, *point);
            const int32_t lb = line_break_class(c);
            if (is_hard_break_class(lb)) {
                kind = BreakKind::mandatory();
            } else if (lb == U_LB_COMBINING_MARK && text.substr(*point).starts_with("\uFFFC") &&
                       c_start == last) {
                // A mark that alone stands before an inline frame stays with it.
                continue;
            }
        }

        if (hyphenate && last < *point) {
            const std::string_view stretch = text.substr(last, *point - last);
            if (std::optional<std::string_view> word = lone_ascii_word(stretch)) {
                const std::size_t at = last + std::size_t(word->data() - stretch.data());
                hyphenation_opportunities(paragraph, at, *word, callback);
            } else {
                if (!words)
                    words.emplace(word_segmenter(), stretch);
                else
                    words->reset(stretch);
                std::size_t cursor = 0;
                while (std::optional<std::size_t> boundary = words->next()) {
                    const std::string_view segment = stretch.substr(cursor, *boundary - cursor);
                    if (all_alphabetic(segment))
                        hyphenation_opportunities(paragraph, last + cursor, segment, callback);
                    cursor = *boundary;
                }
            }
        }

        callback(*point, kind);
        last = *point;
    }
}

LineTrim trim_before_break(BreakKind kind, std::size_t start, std::string_view line_text) {
    const std::size_t end = start + line_text.size();
    std::size_t keep = line_text.size();
    switch (kind.kind) {
        case BreakKind::Kind::Ordinary:
            while (keep > 0) {
                auto [c, from] = char_before(line_text, keep);
                if (!(is_white_space(c) || c == 0x200B)) break;
                keep = from;
            }
            return {start + keep, end};
        case BreakKind::Kind::Mandatory:
            while (keep > 0) {
                auto [c, from] = char_before(line_text, keep);
                if (!is_hard_break_class(line_break_class(c))) break;
                keep = from;
            }
            return {start + keep, start + keep};
        case BreakKind::Kind::Hyphenation:
            break;
    }
    return {end, end};
}

}  // namespace quorel::layout

// --- First fit -----------------------------------------------------------------------

namespace quorel::layout {

std::vector<ParagraphLine> break_lines(PassContext& engine, const PreparedParagraph& paragraph,
                                       AbsoluteLength width) {
    if (paragraph.settings->linebreaks == LineBreakMode::Optimized)
        return linebreak_optimized(engine, paragraph, width);
    return linebreak_simple(engine, paragraph, width);
}

namespace {

const ShapedRun* last_untagged_run(const ParagraphLine& line) {
    for (auto it = line.items.rbegin(); it != line.items.rend(); ++it)
        if (!it->item().tag()) return it->item().text();
    return nullptr;
}

}  // namespace

namespace {

std::vector<ParagraphLine> first_fit(
    PassContext& engine, const PreparedParagraph& paragraph, AbsoluteLength width,
    std::vector<BreakOpportunity>* opportunities,
    const absl::FunctionRef<bool(std::size_t, const ParagraphLine&)>* stop_after) {
    TimingScope timing("linebreak_simple");
    bool stopped = false;
    std::vector<ParagraphLine> lines;
    lines.reserve(16);
    std::size_t start = 0;
    ReshapeCache reshapes;
    // Each candidate is measured, as its line would be built, from the
    // running totals of the line start; a line is built once it is taken.
    LineMeter meter(engine, paragraph, reshapes);
    LineMeter::Cursor cursor;
    struct Candidate {
        std::size_t end;
        BreakKind kind;
        AbsoluteLength width;
        // The line itself, when measuring it meant building it.
        std::optional<ParagraphLine> built;
    };
    auto candidate = [&](std::size_t end, BreakKind kind) {
        const ParagraphLine* previous = lines.empty() ? nullptr : &lines.back();
        const ShapedRun* hard_base =
            previous && previous->dash == LineDash::Hard ? last_untagged_run(*previous) : nullptr;
        if (std::optional<LineMeasure> m = meter.measure(cursor, start, end, kind, hard_base))
            return Candidate{end, kind, m->width, std::nullopt};
        ParagraphLine line = build_line(engine, paragraph, start, end, kind, previous, &reshapes);
        const AbsoluteLength line_width = line.width;
        return Candidate{end, kind, line_width, std::move(line)};
    };
    auto take = [&](Candidate& c) {
        if (c.built) {
            lines.push_back(std::move(*c.built));
        } else {
            const ParagraphLine* previous = lines.empty() ? nullptr : &lines.back();
            lines.push_back(
                build_line(engine, paragraph, start, c.end, c.kind, previous, &reshapes));
        }
        start = c.end;
        cursor = LineMeter::Cursor{};
        if (stop_after && (*stop_after)(start, lines.back())) stopped = true;
    };
    std::optional<Candidate> pending;
    for_each_break_opportunity(paragraph, [&](std::size_t end, BreakKind kind) {
        if (opportunities) opportunities->push_back({end, kind});
        if (stopped) return;
        Candidate attempt = candidate(end, kind);
        if (!length_fits(width, attempt.width) && pending) {
            take(*pending);
            pending.reset();
            if (stopped) return;
            attempt = candidate(end, kind);
        }
        if (kind.is_mandatory() || !length_fits(width, attempt.width)) {
            take(attempt);
            pending.reset();
        } else {
            pending.emplace(std::move(attempt));
        }
    });
    return lines;
}

}  // namespace

std::vector<ParagraphLine> linebreak_simple(PassContext& engine, const PreparedParagraph& paragraph,
                                            AbsoluteLength width) {
    return first_fit(engine, paragraph, width, nullptr, nullptr);
}

std::vector<ParagraphLine> linebreak_simple(
    PassContext& engine, const PreparedParagraph& paragraph, AbsoluteLength width,
    std::vector<BreakOpportunity>& opportunities,
    absl::FunctionRef<bool(std::size_t, const ParagraphLine&)> stop_after) {
    return first_fit(engine, paragraph, width, &opportunities, &stop_after);
}

// --- Costs -----------------------------------------------------------------------------

namespace {

double finite_or_zero(double v) {
    return std::isnan(v) ? 0.0 : v;
}

}  // namespace

CostParameters cost_parameters(const ParagraphSettings& settings) {
    CostParameters out;
    out.overfull_limit = settings.justify ? -1.0 : 0.0;
    out.approximate_overfull_limit = settings.justify ? -0.5 : 0.0;
    const double hyphen = 0.33 * settings.font_size.to_raw();
    out.approximate_hyphen_width = AbsoluteLength::raw(std::isfinite(hyphen) ? hyphen : 0.0);
    const Costs& costs = settings.costs;
    out.hyphenation_cost = 135.0 * (costs.hyphenation ? costs.hyphenation->get() : 1.0);
    out.runt_cost = 100.0 * (costs.runt ? costs.runt->get() : 1.0);
    return out;
}

namespace {

// The ratio, inlined into the search, which asks for it once per candidate.
// `half_size` is half the font size, as `settings.font_size.to_raw() / 2`
// gives it (the search works it out once).
[[gnu::always_inline]] inline double ratio_of(double half_size, AbsoluteLength available,
                                              AbsoluteLength line_width, AbsoluteLength stretch,
                                              AbsoluteLength shrink, std::size_t justifiables) {
    double delta = finite_or_zero(available.to_raw() - line_width.to_raw());
    if (std::abs(delta) < AbsoluteLength::kTolerance) delta = 0;
    const double adjustability = finite_or_zero(delta >= 0 ? stretch.to_raw() : shrink.to_raw());
    // A line without stretch (one of spacing alone) may sum its stretch to -0:
    // dividing by that would read an underfull line as overfull.
    double ratio = finite_or_zero(delta / (adjustability > 0 ? adjustability : 0.0));
    if (ratio > 1) {
        const double extra = finite_or_zero((delta - adjustability) /
                                            double(std::max<std::size_t>(justifiables, 1)));
        ratio = finite_or_zero(1 + extra / half_size);
    }
    ratio = std::max(ratio, -2.0);
    return std::min(ratio, 10.0);
}

}  // namespace

double adjustment_ratio(const ParagraphSettings& settings, AbsoluteLength available,
                        AbsoluteLength line_width, AbsoluteLength stretch, AbsoluteLength shrink,
                        std::size_t justifiables) {
    return ratio_of(settings.font_size.to_raw() / 2, available, line_width, stretch, shrink,
                    justifiables);
}

namespace {

// What a line ended by `kind` costs beyond its base.
[[gnu::always_inline]] inline double line_penalty(const CostParameters& parameters, BreakKind kind,
                                                  bool single_segment, bool consecutive_dash) {
    double penalty = 0;
    if (kind.is_mandatory() && single_segment) penalty += parameters.runt_cost;
    if (kind.is_hyphenation()) {
        const double b = kind.chars_before, a = kind.chars_after;
        penalty += (1 + 0.15 * (std::max(0.0, 5 - b) + std::max(0.0, 5 - a))) *
                   parameters.hyphenation_cost;
    }
    if (consecutive_dash) penalty += parameters.hyphenation_cost;
    return penalty;
}

// The cost of a line, with the cube of the ratio taken exactly (`pow`) or
// by two multiplications, which differ from it by a few units in the last
// place at most.
template <bool kExact>
[[gnu::always_inline]] inline double line_cost_with(double limit, double ratio, bool mandatory,
                                                    bool justify, double penalty) {
    double base;
    if (ratio < limit) {
        base = 1'000'001.0;
    } else if (ratio < 0 || !mandatory || justify) {
        const double a = std::abs(ratio);
        // A whole ratio (the bounds a ratio is held to, most often) has an
        // exact cube: the product is what `pow` gives.
        const bool whole = a <= 10 && a == std::floor(a);
        base = 1 + 100 * (kExact && !whole ? std::pow(a, 3) : a * a * a);
    } else {
        base = 1;
    }
    const double cost = base + penalty;
    return cost * cost;
}

template <bool kExact>
double line_cost_of(const CostParameters& parameters, double limit, double ratio, BreakKind kind,
                    bool justify, bool single_segment, bool consecutive_dash) {
    return line_cost_with<kExact>(limit, ratio, kind.is_mandatory(), justify,
                                  line_penalty(parameters, kind, single_segment, consecutive_dash));
}

// A number never above the cost of any line ended by `kind` with these
// flags, whatever its ratio: every base is at least 1. Not a number when
// the cost is not.
double least_line_cost(const CostParameters& parameters, BreakKind kind, bool single_segment,
                       bool consecutive_dash) {
    const double least = 1 + line_penalty(parameters, kind, single_segment, consecutive_dash);
    if (std::isnan(least)) return least;
    // A negative penalty makes the base count the other way.
    return least >= 0 ? least * least : 0.0;
}

std::pair<double, double> measured_line_cost(const ParagraphSettings& settings,
                                             const CostParameters& parameters,
                                             AbsoluteLength available, const LineMeasure& line,
                                             BreakKind kind, bool single_segment,
                                             bool previous_dash) {
    const double ratio = adjustment_ratio(settings, available, line.width, line.stretch,
                                          line.shrink, line.justifiables);
    const double cost = line_cost(parameters, parameters.overfull_limit, ratio, kind, line.justify,
                                  single_segment, previous_dash && line.dash.has_value());
    return {ratio, cost};
}

}  // namespace

double line_cost(const CostParameters& parameters, double limit, double ratio, BreakKind kind,
                 bool justify, bool single_segment, bool consecutive_dash) {
    return line_cost_of<true>(parameters, limit, ratio, kind, justify, single_segment,
                              consecutive_dash);
}

std::pair<double, double> exact_line_cost(const ParagraphSettings& settings,
                                          const CostParameters& parameters,
                                          AbsoluteLength available, const ParagraphLine& line,
                                          BreakKind kind, bool single_segment, bool previous_dash) {
    return measured_line_cost(settings, parameters, available, measure_line(line), kind,
                              single_segment, previous_dash);
}

// --- Optimized breaking ----------------------------------------------------------------

namespace {

struct Opportunity {
    std::size_t end;
    BreakKind kind;
};

// Both passes walk the same opportunities: they are found once.
void opportunities_of(const PreparedParagraph& paragraph, std::vector<Opportunity>& out) {
    out.reserve(paragraph.text.size() / 4 + 1);
    for_each_break_opportunity(paragraph, [&](std::size_t end, BreakKind kind) {
        out.push_back({end, kind});
    });
}

std::vector<Opportunity> opportunities_of(const PreparedParagraph& paragraph) {
    std::vector<Opportunity> out;
    opportunities_of(paragraph, out);
    return out;
}

// The path of the approximate pass with its lines, built to measure them.
struct ApproximatePath {
    double bound = 0;
    std::vector<Opportunity> ends;
    std::vector<ParagraphLine> lines;
};

ApproximatePath approximate_path(PassContext& engine, const PreparedParagraph& paragraph,
                                 AbsoluteLength width, const CostParameters& parameters,
                                 std::span<const Opportunity> opportunities,
                                 ReshapeCache& reshapes);

std::vector<ParagraphLine> bounded_lines(PassContext& engine, const PreparedParagraph& paragraph,
                                         AbsoluteLength width, const CostParameters& parameters,
                                         double bound, std::span<const Opportunity> opportunities,
                                         ApproximatePath* approximate, ReshapeCache& reshapes);

}  // namespace

std::vector<ParagraphLine> linebreak_optimized(PassContext& engine,
                                               const PreparedParagraph& paragraph,
                                               AbsoluteLength width) {
    TimingScope timing("linebreak_optimized");
    const CostParameters parameters = cost_parameters(*paragraph.settings);
    ScratchVector<Opportunity> opportunity_list;
    opportunities_of(paragraph, *opportunity_list);
    const std::vector<Opportunity>& opportunities = *opportunity_list;
    // Pieces shaped anew at cuts that are not safe serve both passes.
    ReshapeCache reshapes;
    ApproximatePath path =
        approximate_path(engine, paragraph, width, parameters, opportunities, reshapes);
    return bounded_lines(engine, paragraph, width, parameters, path.bound, opportunities, &path,
                         reshapes);
}

double linebreak_optimized_approximate(PassContext& engine, const PreparedParagraph& paragraph,
                                       AbsoluteLength width, const CostParameters& parameters) {
    ReshapeCache reshapes;
    return approximate_path(engine, paragraph, width, parameters, opportunities_of(paragraph),
                            reshapes)
        .bound;
}

std::vector<ParagraphLine> linebreak_optimized_bounded(PassContext& engine,
                                                       const PreparedParagraph& paragraph,
                                                       AbsoluteLength width,
                                                       const CostParameters& parameters,
                                                       double bound) {
    ReshapeCache reshapes;
    return bounded_lines(engine, paragraph, width, parameters, bound, opportunities_of(paragraph),
                         nullptr, reshapes);
}

namespace {

// The running totals of the estimates at one byte offset.
struct EstimateAt {
    double width, stretch, shrink;
    uint64_t justifiables;
};

// Running totals of the estimates over the bytes of the paragraph text:
// one entry per byte, all four metrics side by side.
class LineEstimates {
  public:
    EstimateAt at(std::size_t i) const {
        if (i == 0 || entries_->empty()) return EstimateAt{};
        return (*entries_)[std::min(i - 1, entries_->size() - 1)];
    }

    explicit LineEstimates(const PreparedParagraph& p) {
        entries_->reserve(p.text.size() + 1);
        entries_->push_back(EstimateAt{});
        auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
        // The least amount of all, which is a number: the totals grow when it
        // is not negative.
        double lowest = 0;
        for (const PreparedItem& prepared : p.items) {
            if (const ShapedRun* run = prepared.item.text()) {
                for (const RunGlyph& g : run->glyphs.kept()) {
                    const double size = g.size.to_raw();
                    const GlyphElasticity& e = g.elasticity;
                    const double width = finite(g.advance * size);
                    const double stretch = finite((e.stretch_left + e.stretch_right) * size);
                    const double shrink = finite((e.shrink_left + e.shrink_right) * size);
                    lowest = std::min(lowest, std::min(width, std::min(stretch, shrink)));
                    total_.width += width;
                    total_.stretch += stretch;
                    total_.shrink += shrink;
                    total_.justifiables += g.justifiable ? 1 : 0;
                    append(g.text_range.length());
                }
            } else {
                const double width = finite(prepared.item.natural_width().to_raw());
                lowest = std::min(lowest, width);
                total_.width += width;
                append(prepared.range.length());
            }
            fit(prepared.range.end);
        }
        // Totals that only grow are all finite when the last ones are.
        growing_ = lowest >= 0 && std::isfinite(total_.width) && std::isfinite(total_.stretch) &&
                   std::isfinite(total_.shrink);
    }

    // No total ever falls (no negative width, stretch or shrink, no number
    // that is not one): a later line start then makes a line no wider and
    // no more adjustable, so its ratio is no lower once it is not negative.
    bool growing() const { return growing_; }

  private:
    // A byte appended at a time: most glyphs have one or two.
    void append(std::size_t times) {
        for (; times > 0; --times) entries_->push_back(total_);
    }
    void fit(std::size_t length) {
        if (entries_->size() > length)
            entries_->resize(length);
        else
            append(length - entries_->size());
    }

    ScratchVector<EstimateAt> entries_;
    EstimateAt total_{};
    bool growing_ = true;
};

struct ApproximateEntry {
    std::size_t predecessor = 0;
    double total_cost = 0;
    std::size_t end = 0;
    BreakKind kind = BreakKind::mandatory();
    bool single_segment = false;
};

// The penalties of a line ended by one kind of break, and the least cost of
// such a line, for each pair of flags (single segment, consecutive dash).
struct PenaltyTables {
    double penalty[2][2];
    double least[2][2];
};

PenaltyTables penalty_tables(const CostParameters& parameters, BreakKind kind) {
    PenaltyTables out;
    for (const bool single : {false, true})
        for (const bool dashes : {false, true}) {
            out.penalty[single][dashes] = line_penalty(parameters, kind, single, dashes);
            out.least[single][dashes] = least_line_cost(parameters, kind, single, dashes);
        }
    return out;
}

std::size_t trim_white_space_end(std::string_view text, std::size_t start, std::size_t end) {
    while (end > start) {
        auto [c, from] = char_before(text, end);
        if (!is_white_space(c)) break;
        end = from;
    }
    return end;
}

ApproximatePath approximate_path(PassContext& engine, const PreparedParagraph& paragraph,
                                 AbsoluteLength width, const CostParameters& parameters,
                                 std::span<const Opportunity> opportunities,
                                 ReshapeCache& reshapes) {
    TimingScope timing("linebreak_optimized_approximate");
    const ParagraphSettings& settings = *paragraph.settings;
    const LineEstimates estimates(paragraph);
    const double half_size = settings.font_size.to_raw() / 2;
    ScratchVector<ApproximateEntry> table_list;
    std::vector<ApproximateEntry>& table = *table_list;
    table.reserve(opportunities.size() + 1);
    table.push_back(ApproximateEntry{});
    std::size_t first_active = 0, previous_end = 0;

    // Per entry, the estimates up to its end; per candidate that may win,
    // its ratio and the floor of its cost.
    ScratchVector<EstimateAt> at_entry_list;
    std::vector<EstimateAt>& at_entry = *at_entry_list;
    at_entry.reserve(opportunities.size() + 1);
    at_entry.push_back(estimates.at(0));
    struct Candidate {
        std::size_t i;
        double ratio, floor;
        bool single, dashes;
    };
    std::vector<Candidate> candidates;
    candidates.reserve(16);
    // The ratio of a line grows with its start (see below) when the totals
    // never fall; costs grow with the ratio when no penalty is negative.
    const bool monotone =
        estimates.growing() && parameters.runt_cost >= 0 && parameters.hyphenation_cost >= 0;
    // The entries whose totals are below those of every later entry, in
    // order: the least total from an entry on is that of the first of them
    // at or after it.
    ScratchVector<std::size_t> lows_list;
    std::vector<std::size_t>& lows = *lows_list;
    lows.reserve(opportunities.size() + 1);
    lows.push_back(0);
    const PenaltyTables ordinary = penalty_tables(parameters, BreakKind::ordinary());
    PenaltyTables other;

    for (const Opportunity& opportunity : opportunities) {
        const std::size_t end = opportunity.end;
        const BreakKind kind = opportunity.kind;
        // Trimming stops at the line start: the end trimmed down to the
        // paragraph start, but never before the start, is the same.
        const std::size_t trimmed_end = trim_white_space_end(paragraph.text, 0, end);
        const EstimateAt at_end = estimates.at(trimmed_end);
        const double hyphen =
            kind.is_hyphenation() ? parameters.approximate_hyphen_width.to_raw() : 0.0;
        const bool mandatory = kind.is_mandatory();
        const std::size_t window = first_active;
        // Inlined: it is asked for once per candidate.
        auto ratio_at = [&](std::size_t i) __attribute__((always_inline)) {
            const std::size_t start = table[i].end;
            const EstimateAt to = trimmed_end >= start ? at_end : at_entry[i];
            const EstimateAt& from = at_entry[i];
            // No total is -0, so adding 0 for other breaks changes nothing.
            const double line_width = to.width - from.width + hyphen;
            return ratio_of(half_size, width, AbsoluteLength::raw(line_width),
                            AbsoluteLength::raw(to.stretch - from.stretch),
                            AbsoluteLength::raw(to.shrink - from.shrink),
                            std::size_t(to.justifiables - from.justifiables));
        };
        // The winner is the lowest total, the latest start among equals, as
        // a walk in order keeping the last of the lowest finds. A candidate
        // whose total must exceed another one's cannot win. A total is at
        // least its entry's total plus the least cost any line ending here
        // can have, and at least the floor of its cost; with no negative
        // penalty, it is also within a billionth above the floor's sum
        // without the margin. So the starts most likely to win are taken
        // first (the one the last end chose, and the last end itself), most
        // others are left without their ratio, and exact costs are taken
        // only of those left, the lowest floor first.
        // Most breaks are ordinary: their penalties are the ones worked out
        // before the walk.
        const PenaltyTables& tables =
            kind == BreakKind::ordinary() ? ordinary : (other = penalty_tables(parameters, kind));
        const auto& penalty = tables.penalty;
        const auto& least = tables.least;
        double upper = std::numeric_limits<double>::infinity();
        candidates.clear();
        // Gives the cost it estimated.
        auto estimate = [&](std::size_t i, double ratio, bool single, bool dashes) {
            const double total = table[i].total_cost;
            const double cost = line_cost_with<false>(parameters.approximate_overfull_limit, ratio,
                                                      mandatory, false, penalty[single][dashes]);
            // Never above the exact cost, and within a millionth of it:
            // enough to tell a candidate that cannot win without the cube.
            const double floor = total + cost * (1 - 1e-9);
            if (floor > upper) return cost;
            candidates.push_back({i, ratio, floor, single, dashes});
            if (penalty[single][dashes] >= 0) upper = std::min(upper, (total + cost) * (1 + 1e-9));
            return cost;
        };
        auto flags = [&](std::size_t i) {
            return std::pair{table[i].end == previous_end,
                             table[i].kind.is_hyphenation() && kind.is_hyphenation()};
        };
        // Costs that are not numbers (from costs that are not) compare as
        // nothing else does: those candidates are then all taken in order.
        bool ordered = false;
        const std::size_t last = table.size() - 1;
        const std::size_t hint = table.back().predecessor;
        // Their ratios are kept for the walk, which comes to them again.
        double hint_ratio = 0, last_ratio = 0;
        if (hint >= window && hint < last) {
            const auto [single, dashes] = flags(hint);
            hint_ratio = ratio_at(hint);
            estimate(hint, hint_ratio, single, dashes);
        }
        if (last >= window) {
            const auto [single, dashes] = flags(last);
            last_ratio = ratio_at(last);
            estimate(last, last_ratio, single, dashes);
        }
        std::size_t low =
            std::size_t(std::lower_bound(lows.begin(), lows.end(), window) - lows.begin());
        for (std::size_t i = window; i < table.size(); ++i) {
            const auto [single, dashes] = flags(i);
            const double lowest = table[i].total_cost + least[single][dashes];
            if (std::isnan(lowest)) {
                ordered = true;
                break;
            }
            // The window moves on overfull starts.
            if (i != first_active && lowest > upper) continue;
            // The walk starts at the window, so the hint and the last entry
            // met in it had their ratios taken above.
            const double ratio = i == last ? last_ratio : i == hint ? hint_ratio : ratio_at(i);
            if (ratio < parameters.overfull_limit && i == first_active) first_active = i + 1;
            // The estimate with the least penalty, when it is the one taken.
            std::optional<double> plain;
            if (!(lowest > upper || ((i == hint && hint < last) || i == last))) {
                const double cost = estimate(i, ratio, single, dashes);
                if (!single && !dashes) plain = cost;
            }
            // With totals that never fall and no negative penalty, every
            // later start has a ratio no lower than this one (not negative),
            // so a cost no lower than its floor here with the least penalty,
            // on a total no lower than the least of the later entries: once
            // that is above the bound, no later start can win.
            if (monotone && ratio >= 0) {
                while (low < lows.size() && lows[low] <= i) ++low;
                if (low == lows.size()) break;
                if (!plain)
                    plain = line_cost_with<false>(parameters.approximate_overfull_limit, ratio,
                                                  mandatory, false, penalty[false][false]);
                const double rest = table[lows[low]].total_cost + *plain * (1 - 1e-9);
                if (rest > upper) break;
            }
        }
        std::optional<ApproximateEntry> best;
        if (!ordered) {
            std::size_t lowest_at = SIZE_MAX;
            for (std::size_t n = 0; n < candidates.size(); ++n)
                if (lowest_at == SIZE_MAX || candidates[n].floor < candidates[lowest_at].floor)
                    lowest_at = n;
            auto consider = [&](const Candidate& c) {
                if (best && c.floor > best->total_cost) return;
                const double cost =
                    line_cost_with<true>(parameters.approximate_overfull_limit, c.ratio, mandatory,
                                         false, penalty[c.single][c.dashes]);
                const double total = table[c.i].total_cost + cost;
                if (!best || best->total_cost > total ||
                    (best->total_cost == total && c.i > best->predecessor))
                    best = ApproximateEntry{c.i, total, end, kind, c.single};
            };
            if (lowest_at != SIZE_MAX) consider(candidates[lowest_at]);
            for (std::size_t n = 0; n < candidates.size(); ++n)
                if (n != lowest_at) consider(candidates[n]);
        }
        if (ordered) {
            first_active = window;
            for (std::size_t i = window; i < table.size(); ++i) {
                const ApproximateEntry& e = table[i];
                const bool single = e.end == previous_end;
                const bool dashes = e.kind.is_hyphenation() && kind.is_hyphenation();
                const double ratio = ratio_at(i);
                if (ratio < parameters.overfull_limit && i == first_active) first_active = i + 1;
                const double cost = line_cost(parameters, parameters.approximate_overfull_limit,
                                              ratio, kind, false, single, dashes);
                const double total = e.total_cost + cost;
                if (!best || best->total_cost >= total)
                    best = ApproximateEntry{i, total, end, kind, single};
            }
        }
        if (kind.is_mandatory()) first_active = table.size();
        if (!best) throw_internal_error("no line start left for a break");
        table.push_back(*best);
        while (!lows.empty() && table[lows.back()].total_cost >= best->total_cost) lows.pop_back();
        lows.push_back(table.size() - 1);
        at_entry.push_back(estimates.at(end));
        previous_end = end;
    }

    std::vector<std::size_t> path;
    for (std::size_t i = table.size() - 1; i > 0; i = table[i].predecessor) path.push_back(i);
    ApproximatePath out;
    out.ends.reserve(path.size());
    out.lines.reserve(path.size());
    const ParagraphLine empty;
    std::size_t start = 0;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const ApproximateEntry& entry = table[*it];
        const ParagraphLine& previous = out.lines.empty() ? empty : out.lines.back();
        ParagraphLine line =
            build_line(engine, paragraph, start, entry.end, entry.kind, &previous, &reshapes);
        auto [ratio, cost] = exact_line_cost(settings, parameters, width, line, entry.kind,
                                             entry.single_segment, previous.dash.has_value());
        if (ratio < parameters.overfull_limit) {
            out.bound = std::numeric_limits<double>::infinity();
            return out;
        }
        out.bound += cost;
        out.ends.push_back({entry.end, entry.kind});
        out.lines.push_back(std::move(line));
        start = entry.end;
    }
    return out;
}

struct BoundedEntry {
    std::size_t predecessor = 0;
    double total_cost = 0;
    std::size_t end = 0;
    BreakKind kind = BreakKind::mandatory();
    std::optional<LineDash> dash;
    // Measuring from this entry's end on.
    LineMeter::Cursor cursor;
    // The line ending here, built when a later line or the result needs it.
    std::optional<ParagraphLine> line;
};

// The line of table entry `i`, built on first use. Only a line that ends in
// a hyphen-minus is read by the line after it, so the lines of a run of such
// entries are built from the first one on.
const ParagraphLine& line_of(PassContext& engine, const PreparedParagraph& paragraph,
                             std::vector<BoundedEntry>& table, std::size_t i,
                             ReshapeCache& reshapes) {
    static const ParagraphLine kEmpty;
    if (i == 0) return kEmpty;
    if (table[i].line) return *table[i].line;
    std::vector<std::size_t> chain{i};
    for (std::size_t j = table[i].predecessor;
         j > 0 && !table[j].line && table[j].dash == LineDash::Hard; j = table[j].predecessor)
        chain.push_back(j);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        BoundedEntry& entry = table[*it];
        const std::size_t p = entry.predecessor;
        ParagraphLine stand_in;
        const ParagraphLine* previous = &stand_in;
        if (p > 0 && table[p].line)
            previous = &*table[p].line;
        else if (p > 0)
            stand_in.dash = table[p].dash;
        entry.line =
            build_line(engine, paragraph, table[p].end, entry.end, entry.kind, previous, &reshapes);
    }
    return *table[i].line;
}

std::vector<ParagraphLine> bounded_lines(PassContext& engine, const PreparedParagraph& paragraph,
                                         AbsoluteLength width, const CostParameters& parameters,
                                         double bound, std::span<const Opportunity> opportunities,
                                         ApproximatePath* approximate, ReshapeCache& reshapes) {
    TimingScope timing("linebreak_optimized_bounded");
    constexpr double kTolerance = 0.001;
    const ParagraphSettings& settings = *paragraph.settings;
    LineMeter meter(engine, paragraph, reshapes);
    const double half_size = settings.font_size.to_raw() / 2;
    ScratchVector<BoundedEntry> table_list;
    std::vector<BoundedEntry>& table = *table_list;
    table.reserve(opportunities.size() + 1);
    table.push_back(BoundedEntry{});
    std::size_t first_active = 0, previous_end = 0;

    for (const Opportunity& opportunity : opportunities) {
        const std::size_t end = opportunity.end;
        const BreakKind kind = opportunity.kind;
        // The best start so far: its entry is made once the end is done.
        struct Best {
            std::size_t predecessor;
            double total_cost;
            std::optional<LineDash> dash;
        };
        std::optional<Best> best;
        std::optional<double> lower_bound;
        for (std::size_t i = first_active; i < table.size(); ++i) {
            BoundedEntry& e = table[i];
            if (lower_bound && e.total_cost + *lower_bound > bound + kTolerance) continue;
            const std::size_t start = e.end;
            const bool single = start == previous_end;
            const ShapedRun* hard_base = nullptr;
            if (e.dash == LineDash::Hard)
                hard_base = last_untagged_run(line_of(engine, paragraph, table, i, reshapes));
            std::optional<LineMeasure> measured =
                meter.measure(e.cursor, start, end, kind, hard_base);
            if (!measured) {
                ParagraphLine stand_in;
                stand_in.dash = e.dash;
                const ParagraphLine* previous =
                    e.dash == LineDash::Hard ? &line_of(engine, paragraph, table, i, reshapes)
                                             : &stand_in;
                measured = measure_line(
                    build_line(engine, paragraph, start, end, kind, previous, &reshapes));
            }
            const double ratio = ratio_of(half_size, width, measured->width, measured->stretch,
                                          measured->shrink, measured->justifiables);
            if (ratio < parameters.overfull_limit && i == first_active) first_active = i + 1;
            const double penalty =
                line_penalty(parameters, kind, single, e.dash.has_value() && measured->dash);
            const bool bounds_later = ratio > 0 && !lower_bound && !measured->negative_width;
            // A line whose total is over the bound, or over the best total so
            // far, even with its cost a millionth below the cube by
            // multiplication needs no `pow`: the exact total is over it too.
            // Only without a negative penalty, which could cancel the base and
            // make the two differ widely.
            if (!bounds_later && penalty >= 0) {
                const double floor =
                    e.total_cost + line_cost_with<false>(parameters.overfull_limit, ratio,
                                                         kind.is_mandatory(), measured->justify,
                                                         penalty) *
                                       (1 - 1e-9);
                if (floor > bound + kTolerance || (best && floor > best->total_cost)) continue;
            }
            const double cost = line_cost_with<true>(
                parameters.overfull_limit, ratio, kind.is_mandatory(), measured->justify, penalty);
            const double total = e.total_cost + cost;
            if (bounds_later) lower_bound = cost;
            if (total > bound + kTolerance) continue;
            if (!best || best->total_cost >= total) best = Best{i, total, measured->dash};
        }
        if (kind.is_mandatory()) first_active = table.size();
        if (best) {
            BoundedEntry& entry = table.emplace_back();
            entry.predecessor = best->predecessor;
            entry.total_cost = best->total_cost;
            entry.end = end;
            entry.kind = kind;
            entry.dash = best->dash;
        }
        previous_end = end;
    }

    if (table.back().end != paragraph.text.size() ||
        (paragraph.text.empty() && table.size() == 1)) {
        if (std::isinf(bound)) throw_internal_error("an unbounded search did not reach the end");
        table.clear();
        return bounded_lines(engine, paragraph, width, parameters,
                             std::numeric_limits<double>::infinity(), opportunities, approximate,
                             reshapes);
    }

    std::size_t steps = 0;
    for (std::size_t i = table.size() - 1; i > 0; i = table[i].predecessor) ++steps;
    std::vector<std::size_t> path(steps);
    for (std::size_t i = table.size() - 1; i > 0; i = table[i].predecessor) path[--steps] = i;
    std::vector<ParagraphLine> lines;
    lines.reserve(std::max<std::size_t>(path.size(), 16));
    // While the path follows the approximate one, its lines are the ones
    // that pass built: the same ranges after the same lines.
    bool same = approximate != nullptr;
    const ParagraphLine empty;
    for (std::size_t n = 0; n < path.size(); ++n) {
        BoundedEntry& entry = table[path[n]];
        same = same && n < approximate->ends.size() && approximate->ends[n].end == entry.end &&
               approximate->ends[n].kind == entry.kind;
        if (same) {
            lines.push_back(std::move(approximate->lines[n]));
        } else if (entry.line) {
            lines.push_back(std::move(*entry.line));
        } else {
            const ParagraphLine& previous = lines.empty() ? empty : lines.back();
            const std::size_t start = n == 0 ? 0 : table[path[n - 1]].end;
            lines.push_back(
                build_line(engine, paragraph, start, entry.end, entry.kind, &previous, &reshapes));
        }
    }
    return lines;
}

}  // namespace

}  // namespace quorel::layout
