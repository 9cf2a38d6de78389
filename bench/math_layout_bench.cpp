// Equations through the real compile entry: a generated document of 300
// display and 600 inline formulas (fractions, scripts, roots, matrices and
// delimiters, every formula different), compiled
//   - cold (every memoised result dropped first),
//   - against the same document with each formula's characters as plain
//     text, also cold,
//   - after editing one formula of a document compiled just before.
// Expected: cold ÷ plain at most 4.0, edit ÷ cold at most 0.15.
//
// Each compilation is timed as the editor's request waits for it: the main
// file parsed (after an edit, again only where it changed) and compiled by
// the service's compiler, which leaves the memo caches' eviction step and
// the dropping of the request's trees to the clean-up after the reply; here
// they follow the clock's stop. No export is timed.
//
// A shared machine's speed drifts by a third and more within a minute, more
// than the figures differ by, so each ratio is also given as the median of
// its pairs: a cold compile of the math document right before the plain one,
// and the cold compile before an edit right before that edit.
//
//   build/bench/math-layout-bench [runs] [kinds]
//   build/bench/math-layout-bench edits [count]
//
// The second form compiles once cold and then edits one formula `count`
// times one after the other (for a profiler), printing the median edit.
//
// `kinds` is a comma-separated choice among frac, script, root, mat and
// delim (all by default), so that the document can leave out a construct.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "quorel/utils/memo.hpp"
#include "tarvel/quorel/compiler.hpp"
#include "tarvel/quorel/font_set.hpp"
#include "tarvel/quorel/request_host.hpp"

namespace {

constexpr int kDisplay = 300;
constexpr int kInline = 600;

using Kinds = std::set<std::string>;

// Formula `n` of the document; `salt` changes its numbers, so that an
// edited formula is one never laid out before.
std::string formula(const std::vector<std::string>& kinds, int n, int salt) {
    const std::string k = std::to_string(n + 2);
    const std::string s = std::to_string(salt);
    const std::string& kind = kinds[std::size_t(n) % kinds.size()];
    if (kind == "frac") return "frac(a_" + k + ", b + " + s + ") + c";
    if (kind == "script") return "x_" + k + "^" + s + " + y_(i+" + k + ")";
    if (kind == "root") return "sqrt(x + " + k + ") - root(3, " + s + ")";
    if (kind == "mat") return "mat(1, " + k + "; " + s + ", x)";
    return "(a + " + k + ") [b - " + s + "] |c|";
}

// The document: 300 paragraphs, each with two inline formulas and a display
// one. Formula `edited` gets `salt` instead of 0. With `plain`, each formula
// is its source text in a string.
std::string document(const std::vector<std::string>& kinds, bool plain, int edited = -1,
                     int salt = 0) {
    std::ostringstream out;
    auto put = [&](int n, bool display) {
        const std::string f = formula(kinds, n, n == edited ? salt : 0);
        if (plain)
            out << "#\"" << f << "\"";
        else if (display)
            out << "$ " << f << " $";
        else
            out << "$" << f << "$";
    };
    int n = 0;
    for (int p = 0; p < kDisplay; ++p) {
        out << "Paragraph " << p << " holds ";
        put(n++, false);
        out << " and ";
        put(n++, false);
        out << " in its line, then\n";
        put(n++, true);
        out << "\n\n";
    }
    static_assert(kInline == 2 * kDisplay);
    return out.str();
}

const tarvel::FontSet& fonts() {
    return tarvel::process_fonts(TARVEL_TEMPLATE_FONTS_DIR);
}

// One compilation of the source; exits on an error, which would make every
// figure meaningless.
double compile_seconds(const std::string& source) {
    const auto start = std::chrono::steady_clock::now();
    auto host =
        std::make_unique<const tarvel::RequestHost>(source, tarvel::RequestFiles{}, fonts());
    tarvel::CompileResult result = tarvel::compile_leaving_eviction(*host);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result.document) {
        std::fprintf(stderr, "the document does not compile: %s\n",
                     result.document.error().front().message.str().c_str());
        std::exit(1);
    }
    // The clean-up after the reply, in the service's order.
    quorel::evict_memo_caches();
    result = {};
    host.reset();
    return seconds;
}

double cold(const std::string& source) {
    quorel::evict_memo_caches(0);
    return compile_seconds(source);
}

std::vector<std::string> parse_kinds(const char* text) {
    const Kinds known{"frac", "script", "root", "mat", "delim"};
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string kind; std::getline(in, kind, ',');) {
        if (!known.count(kind)) {
            std::fprintf(stderr, "unknown kind `%s` (frac, script, root, mat, delim)\n",
                         kind.c_str());
            std::exit(2);
        }
        out.push_back(kind);
    }
    if (out.empty()) std::exit(2);
    return out;
}

double median(std::vector<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "edits") {
        const std::vector<std::string> all = parse_kinds("frac,script,root,mat,delim");
        const int edits = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
        cold(document(all, false, 451, 1000));
        std::vector<double> times;
        for (int i = 1; i <= edits; ++i)
            times.push_back(compile_seconds(document(all, false, 451, 1000 + i)));
        std::printf("%d edits, median %.2f ms\n", edits, median(times) * 1e3);
        return 0;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::vector<std::string> kinds =
        parse_kinds(argc > 2 ? argv[2] : "frac,script,root,mat,delim");
    const std::string math = document(kinds, false);
    const std::string plain = document(kinds, true);
    compile_seconds(plain);  // loads the fonts once, outside every figure

    // Alternated, so that both see the same state of the machine.
    double best_math = 1e300, best_plain = 1e300, best_edit = 1e300;
    std::vector<double> math_over_plain, edit_over_cold;
    for (int i = 0; i < runs; ++i) {
        const double m = cold(math);
        const double p = cold(plain);
        best_math = std::min(best_math, m);
        best_plain = std::min(best_plain, p);
        math_over_plain.push_back(m / p);
    }
    // The edit: formula 451 (an inline one in paragraph 150) gets new
    // numbers after a cold compilation of the document as it was.
    for (int i = 0; i < runs; ++i) {
        const std::string before = document(kinds, false, 451, 1000 + 2 * i);
        const std::string after = document(kinds, false, 451, 1001 + 2 * i);
        const double c = cold(before);
        const double e = compile_seconds(after);
        best_edit = std::min(best_edit, e);
        edit_over_cold.push_back(e / c);
    }
    std::printf("%d display and %d inline formulas, best of %d\n", kDisplay, kInline, runs);
    std::printf("cold: %.1f ms, plain text: %.1f ms, after editing one formula: %.1f ms\n",
                best_math * 1e3, best_plain * 1e3, best_edit * 1e3);
    std::printf("cold / plain: %.2f (at most 4.0)\n", best_math / best_plain);
    std::printf("edit / cold: %.3f (at most 0.15)\n", best_edit / best_math);
    std::printf("median of pairs: cold / plain %.2f, edit / cold %.3f\n", median(math_over_plain),
                median(edit_over_cold));
    return 0;
}
