// Laying out paragraphs against shaping their texts. The paragraphs of the
// committed sample prose, each also in every rotation of its sentences, are
// laid out in Libertinus Serif at 11pt on lines of 12cm: collection,
// preparation, line breaking and the line commit, justified and hyphenated
// with the optimized breaker, and ragged with first fit. The same texts are
// shaped with bare HarfBuzz (same face, features and language, one buffer
// per paragraph). Prints both times and time(layout) / time(shaping).
//
// Usage: paragraph-bench [rounds] (run from the repository root or with
// TARVEL_SOURCE_DIR pointing at it). `paragraph-bench --digest` instead lays
// out both ways once and prints a hash of every frame made, so that a change
// meant only to be faster can be shown to give the same layout;
// `paragraph-bench --justified N` only lays out justified N times, for a
// profiler.
#include <hb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "quorel/foundations/content_elements.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/layout/inline/collect.hpp"
#include "quorel/layout/inline/entry.hpp"
#include "quorel/layout/inline/line.hpp"
#include "quorel/layout/inline/linebreak.hpp"
#include "quorel/layout/inline/prepare.hpp"
#include "quorel/layout/inline/shaping.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/utils/hasher128.hpp"
#include "shaping_support.hpp"

namespace {

using namespace quorel;
using namespace quorel::layout;

std::string source_dir() {
    const char* dir = std::getenv("TARVEL_SOURCE_DIR");
    return dir ? std::string(dir) : std::string(".");
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The document's paragraphs (blank-line separated, set rules and comments
// left out), then for each one every
// rotation of its sentences, until there are enough of both.
std::vector<std::string> paragraph_texts() {
    const std::string prose = read_file(source_dir() + "/tests/documents/paragraphs.qrl");
    std::vector<std::vector<std::string>> sentences;
    std::vector<std::string> current;
    std::string line, sentence;
    auto flush_paragraph = [&] {
        if (!sentence.empty()) current.push_back(sentence);
        sentence.clear();
        if (!current.empty()) sentences.push_back(current);
        current.clear();
    };
    std::size_t at = 0;
    while (at <= prose.size()) {
        std::size_t end = prose.find('\n', at);
        if (end == std::string::npos) end = prose.size();
        line = prose.substr(at, end - at);
        at = end + 1;
        if (line.starts_with("#") || line.starts_with("//")) continue;
        if (line.empty()) {
            flush_paragraph();
            continue;
        }
        for (std::size_t i = 0; i < line.size(); ++i) {
            sentence += line[i];
            const bool stop = line[i] == '.' || line[i] == '?' || line[i] == '!';
            if (stop && i + 1 < line.size() && line[i + 1] == ' ') {
                current.push_back(sentence);
                sentence.clear();
                ++i;
            }
        }
    }
    flush_paragraph();

    std::vector<std::string> out;
    std::size_t chars = 0;
    for (std::size_t shift = 0; out.size() < 300 || chars < 150000; ++shift) {
        for (const std::vector<std::string>& s : sentences) {
            std::string text;
            for (std::size_t i = 0; i < s.size(); ++i) {
                if (i) text += ' ';
                text += s[(i + shift) % s.size()];
            }
            chars += text.size();
            out.push_back(std::move(text));
        }
    }
    return out;
}

class SerifHost final : public CompileHost {
  public:
    SerifHost()
        : font_(test::load_test_font(source_dir() + "/assets/fonts/LibertinusSerif-Regular.otf")) {
        font_book_push(book_, font_.description());
    }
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
        if (index != 0) return std::nullopt;
        return font_;
    }
    const Font& serif() const { return font_; }

  private:
    Font font_;
    FontBook book_;
};

Lang english() {
    Lang lang;
    lang.code = {'e', 'n', ' '};
    lang.length = 2;
    return lang;
}

struct Bench {
    SerifHost host;
    PassContext engine{.host = &host};
    Styles styles;
    StyleChain chain;
    std::vector<Content> texts;
    std::vector<std::string> plain;
    const AbsoluteLength width = AbsoluteLength::cm(12);

    Bench() {
        SharedVector<FontFamily> families;
        families.push_back(font_family_new("libertinus serif"));
        push_style_text_font(styles, FontList{families});
        push_style_text_size(styles, TextSize{Length::pt(11)});
        push_style_text_lang(styles, english());
        chain = test::chain_of(styles);
        plain = paragraph_texts();
        for (const std::string& s : plain) {
            TextElem t;
            t.text = SharedString(s);
            texts.push_back(make_content(std::move(t)));
        }
    }

    ParagraphSettings settings(bool justify) const {
        ParagraphSettings s;
        s.justify = justify;
        s.linebreaks = justify ? LineBreakMode::Optimized : LineBreakMode::Simple;
        s.hyphenate = justify ? std::optional<bool>(true) : std::nullopt;
        s.lang = english();
        s.font_size = AbsoluteLength::pt(11);
        return s;
    }

    // Seconds spent in each stage by the last layout, and the shaper's runs.
    double stages[4] = {};
    uint64_t shaper_calls = 0;

    // Every paragraph through the four stages; the number of lines made.
    // With a hasher, every frame made is fed to it.
    std::size_t layout(bool justify, Hasher128* digest = nullptr) {
        using Clock = std::chrono::steady_clock;
        const ParagraphSettings s = settings(justify);
        const Dimensions region{width, AbsoluteLength::inf()};
        std::size_t lines_made = 0;
        std::fill(std::begin(stages), std::end(stages), 0.0);
        const uint64_t calls = shaper_call_count();
        auto lap = [&](Clock::time_point& from, int stage) {
            const Clock::time_point now = Clock::now();
            stages[stage] += std::chrono::duration<double>(now - from).count();
            from = now;
        };
        for (const Content& text : texts) {
            Clock::time_point from = Clock::now();
            const ContentWithChain child{&text, chain};
            DiagResult<CollectedParagraph> collected =
                inline_collect({&child, 1}, engine, Locator{}, s, region);
            if (!collected) throw std::runtime_error("collection failed");
            lap(from, 0);
            PreparedParagraph p =
                prepare(engine, s, collected->text, std::move(collected->segments),
                        std::move(collected->spans));
            lap(from, 1);
            std::vector<ParagraphLine> lines = break_lines(engine, p, width);
            lap(from, 2);
            DiagResult<Fragment> frames = finalize(engine, p, lines, region, false, Locator{});
            if (!frames) throw std::runtime_error("line commit failed");
            lap(from, 3);
            lines_made += frames->size();
            if (digest)
                for (std::size_t i = 0; i < frames->size(); ++i) hash(*digest, (*frames)[i]);
        }
        shaper_calls = shaper_call_count() - calls;
        return lines_made;
    }

    // The break opportunities of every paragraph, prepared as justified
    // (with hyphenation); seconds spent walking them.
    double opportunities() {
        const ParagraphSettings s = settings(true);
        const Dimensions region{width, AbsoluteLength::inf()};
        double seconds = 0;
        for (const Content& text : texts) {
            const ContentWithChain child{&text, chain};
            DiagResult<CollectedParagraph> collected =
                inline_collect({&child, 1}, engine, Locator{}, s, region);
            if (!collected) throw std::runtime_error("collection failed");
            PreparedParagraph p =
                prepare(engine, s, collected->text, std::move(collected->segments),
                        std::move(collected->spans));
            const auto start = std::chrono::steady_clock::now();
            std::size_t n = 0;
            for_each_break_opportunity(p, [&](std::size_t, BreakKind) { ++n; });
            seconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (n == 0) throw std::runtime_error("no opportunity");
        }
        return seconds;
    }

    // Every paragraph through the paragraph entry, which derives its settings
    // from the styles and runs the four stages; the number of lines made.
    std::size_t entry(bool justify) {
        ParProperties properties;
        properties.justify = justify;
        const Dimensions region{width, AbsoluteLength::inf()};
        std::size_t lines_made = 0;
        for (const Content& text : texts) {
            const ContentWithChain child{&text, chain};
            DiagResult<Fragment> frames = layout_inline_content(
                engine, {&child, 1}, Locator{}, chain, region, false, std::nullopt, properties);
            if (!frames) throw std::runtime_error("paragraph layout failed");
            lines_made += frames->size();
        }
        return lines_made;
    }

    // Every paragraph text shaped once with HarfBuzz.
    std::size_t shape_only() {
        hb_font_t* font = hb_font_create(host.serif().shaping_face());
        const unsigned upem = hb_face_get_upem(host.serif().shaping_face());
        hb_font_set_scale(font, int(upem), int(upem));
        hb_buffer_t* buffer = hb_buffer_create();
        const hb_language_t language = hb_language_from_string("en", 2);
        std::size_t glyphs = 0;
        for (const std::string& text : plain) {
            hb_buffer_clear_contents(buffer);
            hb_buffer_add_utf8(buffer, text.data(), int(text.size()), 0, -1);
            hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
            hb_buffer_set_script(buffer, HB_SCRIPT_LATIN);
            hb_buffer_set_language(buffer, language);
            hb_shape(font, buffer, nullptr, 0);
            glyphs += hb_buffer_get_length(buffer);
        }
        hb_buffer_destroy(buffer);
        hb_font_destroy(font);
        return glyphs;
    }
};

template <class F>
double best_seconds(int rounds, F&& work) {
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "--digest") {
        Bench bench;
        for (const bool justify : {true, false}) {
            Hasher128 digest;
            const std::size_t lines = bench.layout(justify, &digest);
            const Hash128 h = digest.finish128();
            std::printf("%s: %zu lines, frames %016llx%016llx\n", justify ? "justified" : "ragged",
                        lines, (unsigned long long)h.hi, (unsigned long long)h.lo);
        }
        return 0;
    }
    // `--justified N`: only N justified layouts, for a profiler.
    if (argc > 2 && std::string_view(argv[1]) == "--justified") {
        Bench bench;
        std::size_t lines = 0;
        for (int i = std::max(1, std::atoi(argv[2])); i > 0; --i) lines += bench.layout(true);
        std::printf("%zu lines\n", lines);
        return 0;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    Bench bench;
    std::size_t chars = 0;
    for (const std::string& s : bench.plain) chars += s.size();
    std::size_t lines = 0, glyphs = 0;
    // Warm the shaper's plans and the hyphenation patterns.
    bench.layout(true);
    bench.shape_only();
    const double shaping = best_seconds(rounds, [&] { glyphs = bench.shape_only(); });
    auto stages = [&] {
        std::printf(
            "    collect %.2f, prepare %.2f, break %.2f, finalize %.2f ms (last round); "
            "%llu shaper runs\n",
            bench.stages[0] * 1e3, bench.stages[1] * 1e3, bench.stages[2] * 1e3,
            bench.stages[3] * 1e3, (unsigned long long)bench.shaper_calls);
    };
    const double justified = best_seconds(rounds, [&] { lines = bench.layout(true); });
    const std::size_t justified_lines = lines;
    stages();
    double walk = 1e300;
    for (int i = 0; i < rounds; ++i) walk = std::min(walk, bench.opportunities());
    std::printf("    of the break, walking the opportunities: %.2f ms\n", walk * 1e3);
    const double ragged = best_seconds(rounds, [&] { lines = bench.layout(false); });
    stages();
    const std::size_t ragged_lines = lines;
    std::size_t entry_lines = 0;
    const double entry_justified = best_seconds(rounds, [&] { entry_lines = bench.entry(true); });
    const std::size_t entry_justified_lines = entry_lines;
    const double entry_ragged = best_seconds(rounds, [&] { entry_lines = bench.entry(false); });
    std::printf("%zu paragraphs, %zu bytes, %zu glyphs; best of %d rounds\n", bench.plain.size(),
                chars, glyphs, rounds);
    std::printf("shaping with HarfBuzz:             %8.2f ms\n", shaping * 1e3);
    std::printf("justified, hyphenated, optimized:  %8.2f ms  %zu lines  ratio %.2f\n",
                justified * 1e3, justified_lines, justified / shaping);
    std::printf("ragged, first fit:                 %8.2f ms  %zu lines  ratio %.2f\n",
                ragged * 1e3, ragged_lines, ragged / shaping);
    // The entry derives the settings the stage-by-stage run is handed.
    std::printf("through the entry, justified:      %8.2f ms  %zu lines  %.3f of the stages\n",
                entry_justified * 1e3, entry_justified_lines, entry_justified / justified);
    std::printf("through the entry, ragged:         %8.2f ms  %zu lines  %.3f of the stages\n",
                entry_ragged * 1e3, entry_lines, entry_ragged / ragged);
    return 0;
}
