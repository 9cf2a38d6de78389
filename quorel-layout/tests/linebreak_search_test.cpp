// The line breakers against the plain searches they speed up: first fit and
// both passes of the optimized search written out as they are defined,
// building every candidate line with `build_line`. On prose and on
// paragraphs of mixed items, both must choose the same lines, to the bit.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <bit>
#include <cmath>
#include <deque>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "inline/line_measure.hpp"
#include "layout_test_support.hpp"
#include "quorel/layout/inline/line.hpp"
#include "quorel/layout/inline/linebreak.hpp"
#include "quorel/layout/inline/prepare.hpp"
#include "shaping_support.hpp"

namespace quorel::layout {
namespace {

using namespace test;

// One allowed line end: the byte offset in the paragraph text just behind the line, and the break
// kind, which decides whether a hyphen is added and whether the line must end there.
struct Opportunity {
    std::size_t end;
    BreakKind kind;
};

// Collects the opportunities in the order the callback reports them. The searches lean on
// ascending ends: a later table entry is a later start, hence a shorter candidate line.
std::vector<Opportunity> opportunities(const PreparedParagraph& p) {
    std::vector<Opportunity> out;
    for_each_break_opportunity(p, [&](std::size_t end, BreakKind kind) {
        out.push_back({end, kind});
    });
    return out;
}

// The estimates of the approximate pass: running totals per byte.
struct Estimates {
    // Four parallel lists indexed by byte, so that the measure of a stretch of text is a
    // difference of two totals and needs no shaping.
    std::vector<double> width, stretch, shrink;
    std::vector<uint64_t> count;

    explicit Estimates(const PreparedParagraph& p) {
        double w = 0, st = 0, sh = 0;
        uint64_t n = 0;
        // Non-finite values count as zero. An infinite one would stay in the running total, and
        // the difference of two infinite totals is NaN.
        auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
        // Brings all four lists to the same length after an item, cutting a surplus or repeating
        // the current total. After a first item of 3 bytes, the leading zero and three pushes make
        // 4 entries, which are cut to 3.
        auto fit = [&](std::size_t length) {
            auto one = [&](auto& list, auto total) {
                if (list.size() > length) list.resize(length);
                while (list.size() < length) list.push_back(total);
            };
            one(width, w);
            one(stretch, st);
            one(shrink, sh);
            one(count, n);
        };
        width = {0};
        stretch = {0};
        shrink = {0};
        count = {0};
        for (const PreparedItem& item : p.items) {
            if (const ShapedRun* run = item.item.text()) {
                for (const RunGlyph& g : run->glyphs.kept()) {
                    const double size = g.size.to_raw();
                    w += finite(g.advance * size);
                    st += finite((g.elasticity.stretch_left + g.elasticity.stretch_right) * size);
                    sh += finite((g.elasticity.shrink_left + g.elasticity.shrink_right) * size);
                    n += g.justifiable ? 1 : 0;
                    // Each byte of a glyph gets the total that already includes the whole glyph. A
                    // ligature over 3 bytes thus puts its full advance on the first of them and
                    // adds nothing for the other two.
                    for (std::size_t b = 0; b < g.text_range.length(); ++b) {
                        width.push_back(w);
                        stretch.push_back(st);
                        shrink.push_back(sh);
                        count.push_back(n);
                    }
                }
            } else {
                w += finite(item.item.natural_width().to_raw());
                // Only the width is pushed for an item without text. It adds no stretch, shrink or
                // justifiable glyph, so the call to fit below fills those lists with unchanged
                // totals.
                for (std::size_t b = 0; b < item.range.length(); ++b) width.push_back(w);
            }
            fit(item.range.end);
        }
    }
    template <class T>
    static T over(const std::vector<T>& list, std::size_t a, std::size_t b) {
        // Index 0 stands for nothing before the text. An index past the end reads the last total,
        // which keeps the lookup within the list.
        auto get = [&](std::size_t i) {
            if (i == 0 || list.empty()) return T{};
            return list[std::min(i - 1, list.size() - 1)];
        };
        return get(b) - get(a);
    }
};

// The approximate pass: picks a breaking by estimated costs, then builds just the chosen lines and
// returns the sum of their exact costs. As that is the cost of a real breaking, the best one can't
// cost more, and plain_bounded uses the sum as its upper bound.
double plain_approximate(PassContext& engine, const PreparedParagraph& p, AbsoluteLength width,
                         const CostParameters& parameters) {
    const ParagraphSettings& settings = *p.settings;
    const Estimates estimates(p);
    // The cheapest way found to end a line at one opportunity. The predecessor is an index into
    // the table, where entry 0 is the paragraph's start and has no line of its own.
    struct Entry {
        std::size_t predecessor = 0;
        double total = 0;
        std::size_t end = 0;
        BreakKind kind = BreakKind::mandatory();
        bool single = false;
    };
    std::vector<Entry> table{Entry{}};
    // Entries before first_active can't start a line any more; previous_end is the end of the
    // opportunity handled just before.
    std::size_t first_active = 0, previous_end = 0;
    for (const Opportunity& o : opportunities(p)) {
        std::optional<Entry> best;
        for (std::size_t i = first_active; i < table.size(); ++i) {
            const Entry& e = table[i];
            const std::size_t start = e.end;
            // True when no opportunity lies between start and end. With ends at 4, 9 and 15, a
            // line ending at 15 is single only if it starts at 9.
            const bool single = start == previous_end;
            std::size_t trimmed = o.end;
            // White space at the line's end doesn't count towards its width. U8_PREV steps back
            // one whole code point, so multi-byte spaces work too, and the loop stops at start if
            // the line is nothing but space.
            while (trimmed > start) {
                int32_t at = int32_t(trimmed);
                UChar32 c;
                U8_PREV(p.text.data(), 0, at, c);
                if (!u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
                trimmed = std::size_t(at);
            }
            double w = Estimates::over(estimates.width, start, trimmed);
            if (o.kind.is_hyphenation()) w += parameters.approximate_hyphen_width.to_raw();
            const double ratio = adjustment_ratio(
                settings, width, AbsoluteLength::raw(w),
                AbsoluteLength::raw(Estimates::over(estimates.stretch, start, trimmed)),
                AbsoluteLength::raw(Estimates::over(estimates.shrink, start, trimmed)),
                std::size_t(Estimates::over(estimates.count, start, trimmed)));
            // Two limits are in play: the cost is computed with approximate_overfull_limit, while
            // the active range below moves by overfull_limit.
            const double cost =
                line_cost(parameters, parameters.approximate_overfull_limit, ratio, o.kind, false,
                          single, e.kind.is_hyphenation() && o.kind.is_hyphenation());
            // A line this overfull only gets wider with later ends, so its start is retired. The
            // test on i retires starts from the front only, which keeps the active ones a
            // contiguous tail of the table. The line still competes for this opportunity.
            if (ratio < parameters.overfull_limit && i == first_active) first_active = i + 1;
            const double total = e.total + cost;
            // On equal totals the later start wins, so the shorter last line is taken. The
            // optimized search must break ties the same way to give the same lines.
            if (!best || best->total >= total) best = Entry{i, total, o.end, o.kind, single};
        }
        // No line may run across a forced break: the entry pushed next becomes the first one later
        // lines can start from.
        if (o.kind.is_mandatory()) first_active = table.size();
        // There is a best entry in each round, because each round pushes one and first_active
        // never passes beyond it. So at least one start is tried, even if all the older ones were
        // retired.
        table.push_back(*best);
        previous_end = o.end;
    }
    std::vector<std::size_t> path;
    // Walks the predecessors from the last entry back to entry 0, which gives the lines last to
    // first; the loop below therefore runs in reverse.
    for (std::size_t i = table.size() - 1; i > 0; i = table[i].predecessor) path.push_back(i);
    ParagraphLine previous;
    std::size_t start = 0;
    double bound = 0;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const Entry& e = table[*it];
        ParagraphLine line = build_line(engine, p, start, e.end, e.kind, &previous);
        auto [ratio, cost] = exact_line_cost(settings, parameters, width, line, e.kind, e.single,
                                             previous.dash.has_value());
        // The estimates accepted a line that is too full when really built. Its cost is no use as
        // a bound, and infinity makes the bounded pass prune nothing.
        if (ratio < parameters.overfull_limit) return std::numeric_limits<double>::infinity();
        bound += cost;
        previous = std::move(line);
        start = e.end;
    }
    return bound;
}

// Whether the line holds spacing or a frame of negative width. With such an item a shorter line
// may be the wider one, so its cost says nothing about lines from later starts.
bool negative_width(const ParagraphLine& line) {
    for (const LineItemEntry& entry : line.items) {
        const InlineItem& item = entry.item();
        if (const SpacingItem* s = item.spacing(); s && s->amount.to_raw() < 0) return true;
        if (const InlineFrameItem* f = item.frame(); f && f->frame.width().to_raw() < 0)
            return true;
    }
    return false;
}

// The exact pass: builds each candidate line and drops those whose total exceeds the bound. An
// entry keeps its built line because the next line's build and cost depend on the line before it.
std::vector<ParagraphLine> plain_bounded(PassContext& engine, const PreparedParagraph& p,
                                         AbsoluteLength width, const CostParameters& parameters,
                                         double bound) {
    const ParagraphSettings& settings = *p.settings;
    struct Entry {
        ParagraphLine line;
        std::size_t predecessor = 0;
        double total = 0;
        std::size_t end = 0;
    };
    std::vector<Entry> table;
    table.push_back(Entry{});
    std::size_t first_active = 0, previous_end = 0;
    for (const Opportunity& o : opportunities(p)) {
        std::optional<Entry> best;
        std::optional<double> lower;
        for (std::size_t i = first_active; i < table.size(); ++i) {
            const Entry& e = table[i];
            // Skips a start without building its line once the known minimum takes it over the
            // bound. With bound 10 and lower 4, an entry of total 6.5 is skipped and one of 5.9 is
            // tried. The 0.001 absorbs rounding, which could otherwise prune the very breaking the
            // bound came from.
            if (lower && e.total + *lower > bound + 0.001) continue;
            const bool single = e.end == previous_end;
            ParagraphLine line = build_line(engine, p, e.end, o.end, o.kind, &e.line);
            auto [ratio, cost] = exact_line_cost(settings, parameters, width, line, o.kind, single,
                                                 e.line.dash.has_value());
            if (ratio < parameters.overfull_limit && i == first_active) first_active = i + 1;
            const double total = e.total + cost;
            // Starts are tried from the earliest, so lines get shorter. Once one has to stretch,
            // later ones stretch more, and its cost is taken as the least they can have.
            if (ratio > 0 && !lower && !negative_width(line)) lower = cost;
            // This comes after first_active and lower are updated, since a line over the bound
            // still tells about the other starts.
            if (total > bound + 0.001) continue;
            if (!best || best->total >= total) best = Entry{std::move(line), i, total, o.end};
        }
        if (o.kind.is_mandatory()) first_active = table.size();
        // Unlike in the approximate pass, all candidates may have been pruned. The opportunity
        // then gets no entry, and no later line can start there.
        if (best) table.push_back(std::move(*best));
        previous_end = o.end;
    }
    // The bound cut off every way to the end of the text, so the search runs again without one.
    // For an empty text the end of entry 0 already equals the size, hence the extra test that a
    // line was found at all.
    if (table.back().end != p.text.size() || (p.text.empty() && table.size() == 1))
        return plain_bounded(engine, p, width, parameters, std::numeric_limits<double>::infinity());
    std::vector<ParagraphLine> lines;
    // Stops before entry 0, which holds an empty line that isn't part of the result.
    for (std::size_t i = table.size() - 1; i > 0; i = table[i].predecessor)
        lines.push_back(std::move(table[i].line));
    std::reverse(lines.begin(), lines.end());
    return lines;
}

std::vector<ParagraphLine> plain_optimized(PassContext& engine, const PreparedParagraph& p,
                                           AbsoluteLength width) {
    const CostParameters parameters = cost_parameters(*p.settings);
    return plain_bounded(engine, p, width, parameters,
                         plain_approximate(engine, p, width, parameters));
}

// First fit: each candidate line built, the last one that fits taken.
std::vector<ParagraphLine> plain_simple(PassContext& engine, const PreparedParagraph& p,
                                        AbsoluteLength width) {
    std::vector<ParagraphLine> lines;
    std::size_t start = 0;
    // The longest line from start that fitted so far, with its end, held back until a longer one
    // fails.
    std::optional<std::pair<ParagraphLine, std::size_t>> pending;
    ReshapeCache reshapes;
    for (const Opportunity& o : opportunities(p)) {
        const ParagraphLine* previous = lines.empty() ? nullptr : &lines.back();
        ParagraphLine attempt = build_line(engine, p, start, o.end, o.kind, previous, &reshapes);
        // With a width of 100 and pieces of 40, 50 and 30, the line of 90 is pending when 120
        // fails. The 90 is committed and the attempt rebuilt from its end holds just the 30.
        if (!length_fits(width, attempt.width) && pending) {
            lines.push_back(std::move(pending->first));
            start = pending->second;
            pending.reset();
            // Takes lines.back() anew, as the push may have moved the vector's storage and left
            // the earlier pointer dangling.
            attempt = build_line(engine, p, start, o.end, o.kind, &lines.back(), &reshapes);
        }
        // A piece that is too wide even on a line of its own is committed overfull, since no
        // earlier break could help.
        if (o.kind.is_mandatory() || !length_fits(width, attempt.width)) {
            lines.push_back(std::move(attempt));
            start = o.end;
            pending.reset();
        } else {
            pending.emplace(std::move(attempt), o.end);
        }
    }
    // A line still pending here is not added, so the last opportunity has to be a mandatory one.
    return lines;
}

// Everything the commit reads of a line, with widths to the bit.
std::string describe(const std::vector<ParagraphLine>& lines) {
    std::ostringstream out;
    for (const ParagraphLine& line : lines) {
        // Bit patterns show differences that printed decimals would round away. A missing dash
        // prints as -1.
        out << std::bit_cast<uint64_t>(line.width.to_raw()) << (line.justify ? " j" : " -")
            << (line.dash ? int(*line.dash) : -1) << " [";
        for (const LineItemEntry& entry : line.items) {
            out << entry.logical_index();
            if (const ShapedRun* run = entry.item().text()) {
                out << ":\"" << run->text << "\"" << run->glyphs.kept().size();
                for (const RunGlyph& g : run->glyphs.kept())
                    out << "," << std::bit_cast<uint64_t>(g.advance);
            }
            out << " ";
        }
        out << "]\n";
    }
    return out.str();
}

// The same for a measure, so that a measured and a built line can be compared as strings and a
// mismatch shows all the values.
std::string describe(const LineMeasure& m) {
    std::ostringstream out;
    out << std::bit_cast<uint64_t>(m.width.to_raw()) << " "
        << std::bit_cast<uint64_t>(m.stretch.to_raw()) << " "
        << std::bit_cast<uint64_t>(m.shrink.to_raw()) << " " << m.justifiables << " " << m.justify
        << " " << (m.dash ? int(*m.dash) : -1) << " " << m.negative_width;
    return out.str();
}

// The prose of the paragraph document: its paragraphs without the set rules
// and comments.
std::vector<std::string> prose() {
    // If the file can't be opened the result is empty; the first test's minimum of 30 paragraphs
    // catches that.
    std::ifstream in(QUOREL_SOURCE_DIR "/tests/documents/paragraphs.qrl");
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && !line.starts_with("#") && !line.starts_with("//")) out.push_back(line);
    return out;
}

// Prepares paragraphs and runs each breaker beside its plain counterpart. The engine points at
// host, and the settings must be set before a paragraph is prepared and left alone until it is
// compared, because expect_same derives the cost parameters from them again.
class OptimizedSearch : public testing::Test {
  protected:
    FontHost host;
    PassContext engine{.host = &host};
    ParagraphSettings settings;

    StyleChain chain(std::string_view family_name, std::string_view lang) {
        Styles s = font_styles({family(family_name), family(kCjk)});
        Lang l;
        // The code is padded with spaces to three bytes, so lang may have at most three: "en"
        // becomes 'e', 'n', ' ' with length 2.
        l.code = {' ', ' ', ' '};
        l.length = uint8_t(lang.size());
        for (std::size_t i = 0; i < lang.size(); ++i) l.code[i] = uint8_t(lang[i]);
        push_style_text_lang(s, l);
        styles_.push_back(std::move(s));
        return chain_of(styles_.back());
    }

    // A paragraph of pieces: text in a chain, or a finished item with the
    // text it stands for.
    struct Piece {
        std::string text;
        std::optional<InlineItem> item;
        StyleChain styles;
    };
    // Joins the pieces' texts and makes one segment of each. Text segments carry their length in
    // bytes, so the order and lengths of the pieces must match the joined text.
    PreparedParagraph paragraph(const std::vector<Piece>& pieces) {
        std::string text;
        std::vector<InlineSegment> segments;
        for (const Piece& piece : pieces) {
            text += piece.text;
            if (piece.item)
                segments.push_back(*piece.item);
            else
                segments.push_back(TextSegment{piece.text.size(), piece.styles});
        }
        texts_.push_back(std::move(text));
        return prepare(engine, settings, texts_.back(), std::move(segments), TextSpanTable{});
    }

    // Compares the lines of both breakers and, separately, the approximate bound: a wrong bound
    // could still lead to the right lines and would go unnoticed.
    void expect_same(const PreparedParagraph& p, AbsoluteLength width, const std::string& what) {
        EXPECT_EQ(describe(linebreak_optimized(engine, p, width)),
                  describe(plain_optimized(engine, p, width)))
            << what << " at " << width.to_pt() << "pt";
        EXPECT_EQ(describe(linebreak_simple(engine, p, width)),
                  describe(plain_simple(engine, p, width)))
            << what << " (first fit) at " << width.to_pt() << "pt";
        const CostParameters parameters = cost_parameters(settings);
        EXPECT_EQ(
            std::bit_cast<uint64_t>(linebreak_optimized_approximate(engine, p, width, parameters)),
            std::bit_cast<uint64_t>(plain_approximate(engine, p, width, parameters)))
            << what << " at " << width.to_pt() << "pt";
        expect_measured_alike(p, what);
    }

    // Every line the meter measures from each start to the opportunities
    // after it measures as the built line does; the count of lines it left
    // to building.
    void expect_measured_alike(const PreparedParagraph& p, const std::string& what) {
        const std::vector<Opportunity> ends = opportunities(p);
        ReshapeCache reshapes;
        LineMeter meter(engine, p, reshapes);
        const ParagraphLine previous;
        // Takes every second start, beginning with the paragraph's, and up to 24 ends for each,
        // which limits the number of lines built. With s at 2, lines start at the end of the
        // second opportunity, ends[1].
        for (std::size_t s = 0; s <= ends.size(); s += 2) {
            const std::size_t start = s == 0 ? 0 : ends[s - 1].end;
            // One cursor serves all the ends of a start, which come in ascending order; a new
            // start needs a fresh one.
            LineMeter::Cursor cursor;
            for (std::size_t e = s; e < std::min(ends.size(), s + 24); ++e) {
                const std::optional<LineMeasure> m =
                    meter.measure(cursor, start, ends[e].end, ends[e].kind, nullptr);
                // The meter may decline a line, which is no failure: such lines are counted and
                // not compared.
                if (!m) {
                    ++declined;
                    continue;
                }
                ++measured;
                const ParagraphLine built =
                    build_line(engine, p, start, ends[e].end, ends[e].kind, &previous, &reshapes);
                EXPECT_EQ(describe(*m), describe(measure_line(built)))
                    << what << ": " << p.text.substr(start, ends[e].end - start);
                if (ends[e].kind.is_mandatory()) break;
            }
        }
    }
    std::size_t measured = 0, declined = 0;

  private:
    // Deques, because push_back leaves references to their elements valid. Earlier chains and
    // paragraphs refer to these styles and texts, which a growing vector would move.
    std::deque<Styles> styles_;
    std::deque<std::string> texts_;
};

TEST_F(OptimizedSearch, ProseChoosesTheSameLines) {
    const std::vector<std::string> paragraphs = prose();
    ASSERT_GE(paragraphs.size(), 30u);
    struct Case {
        bool justify;
        std::optional<bool> hyphenate;
        std::string_view family;
        double width;
    };
    const Case cases[] = {
        {true, true, kSerif, 170},  {true, true, kSerif, 90},           {true, true, kDejaVu, 240},
        {false, true, kSerif, 170}, {false, std::nullopt, kSerif, 120}, {true, false, kSerif, 140},
    };
    // The cases vary justification, hyphenation, font and width. A hyphenate of nullopt leaves the
    // choice open instead of forcing it on or off.
    for (const Case& c : cases) {
        settings.justify = c.justify;
        settings.hyphenate = c.hyphenate;
        settings.font_size = pt(10);
        const StyleChain styles = chain(c.family, "en");
        for (std::size_t i = 0; i < paragraphs.size(); i += 3)
            expect_same(paragraph({{paragraphs[i], std::nullopt, styles}}), pt(c.width),
                        "paragraph " + std::to_string(i) + (c.justify ? " justified" : " ragged"));
    }
    // Prose is measured, not built, but at the cuts that must be shaped anew.
    EXPECT_GT(measured, 20 * declined);
}

// Costs of either sign: the search may only prune by a line's cost growing
// with its ratio when no penalty is negative.
TEST_F(OptimizedSearch, CostsOfEitherSignChooseTheSameLines) {
    const std::vector<std::string> paragraphs = prose();
    settings.justify = true;
    settings.hyphenate = true;
    settings.font_size = pt(10);
    const StyleChain styles = chain(kSerif, "en");
    // Pairs of hyphenation and runt cost. A negative value turns the penalty into a reward, {0, 0}
    // drops both, and {40, 30} makes both weigh heavily.
    const std::pair<double, double> costs[] = {{-0.5, 1}, {-20, -20}, {1, -30}, {0, 0}, {40, 30}};
    for (const auto& [hyphenation, runt] : costs) {
        settings.costs.hyphenation = Ratio::from(hyphenation);
        settings.costs.runt = Ratio::from(runt);
        for (std::size_t i = 0; i < paragraphs.size(); i += 5)
            for (double w : {60.0, 90.0, 170.0})
                expect_same(paragraph({{paragraphs[i], std::nullopt, styles}}), pt(w),
                            "paragraph " + std::to_string(i) + " at costs " +
                                std::to_string(hyphenation) + ", " + std::to_string(runt));
    }
}

TEST_F(OptimizedSearch, MixedItemsChooseTheSameLines) {
    settings.justify = true;
    settings.hyphenate = true;
    settings.font_size = pt(10);
    const StyleChain serif = chain(kSerif, "en"), sans = chain(kDejaVu, "en");
    // The style chain stays empty because paragraph() reads styles only for pieces without an
    // item.
    auto item = [](std::string text, InlineItem item) {
        return Piece{std::move(text), std::move(item), StyleChain{}};
    };
    // The text beside an item is what it occupies in the paragraph: a space is one byte, U+FFFC
    // three, and the tag none. The frame of width -4 makes negative_width true for lines that hold
    // it.
    const std::vector<std::vector<Piece>> paragraphs = {
        // Styles changing inside words and between them, ligatures at cuts.
        {{"An efficient office affords sufficient staff; the tra", {}, serif},
         {"nsition between fa", {}, sans},
         {"ces sits inside words and between them, again and again, over and over.", {}, serif}},
        // Spacing, weak spacing, frames (one of negative width) and tags.
        {{"Spacing ", {}, serif},
         item(" ", SpacingItem{pt(12), false}),
         {"between words and ", {}, serif},
         item(" ", SpacingItem{pt(3), true}),
         {"weak spacing at the ends of lines ", {}, serif},
         item("\uFFFC", InlineFrameItem{frame_new_soft(dims(30, 8))}),
         {" framed boxes, ", {}, serif},
         item("", TagItem{}),
         {"tags and ", {}, serif},
         item("\uFFFC", InlineFrameItem{frame_new_soft(dims(-4, 8))}),
         {"a box that pulls back, then more ordinary words to fill several lines.", {}, serif}},
        // Dashes of every kind, soft hyphens, forced breaks and quotes.
        {{"A well-known state-of-the-art re\u00ADcovery \u2014 with dashes \u2013 and "
          "\u201Cquoted words\u201D, a line separator\u2028and a newline\nthen more text "
          "after it, with ”quotes“ the wrong way round.",
          {},
          serif}},
    };
    for (std::size_t i = 0; i < paragraphs.size(); ++i)
        for (double w : {60.0, 110.0, 200.0})
            expect_same(paragraph(paragraphs[i]), pt(w), "mixed paragraph " + std::to_string(i));
}

TEST_F(OptimizedSearch, OtherScriptsAndLanguagesChooseTheSameLines) {
    settings.justify = true;
    settings.hyphenate = true;
    settings.font_size = pt(10);
    struct Case {
        std::string text;
        std::string_view lang;
    };
    const Case cases[] = {
        // The hyphen of a broken compound is repeated on the next line.
        {"Biało-czerwona flaga powiewa nad miastem, a polsko-niemiecka granica "
         "biegnie wzdłuż rzeki; czarno-biały film i ciemno-zielony las.",
         "pl"},
        {"Una bandera franco-alemana y otra hispano-americana, sobre el "
         "castellano-manchego Alto-Aragón y el greco-latino.",
         "es"},
        // Punctuation compressed at the line ends.
        {"这是一个测试。我们需要看看标点符号在行尾是否被压缩，以及“引号”如何处理。"
         "这是一个测试。我们需要看看标点符号。",
         "zh"},
        // A right-to-left run inside left-to-right text.
        {"Left to right text with \u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD inside "
         "it, and more words after the run to fill the lines.",
         "en"},
    };
    for (const Case& c : cases) {
        // Set for each case before its paragraph is prepared, and on for the Chinese text alone.
        settings.cjk_latin_spacing = c.lang == "zh";
        const StyleChain styles = chain(kDejaVu, c.lang);
        for (double w : {50.0, 90.0, 150.0})
            expect_same(paragraph({{c.text, std::nullopt, styles}}), pt(w), c.text);
    }
    // The bidi paragraph and the compressed punctuation are built.
    EXPECT_GT(declined, 0u);
}

}  // namespace
}  // namespace quorel::layout
