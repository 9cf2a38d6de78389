// The citation formatter on 1,000 citations and a 1,000-entry bibliography in
// APA, and the reference processor (tests/csl/, run with node when its
// package is installed) on the same job in the same run, so that their
// ratio can be read off one report.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "csl/archive.hpp"
#include "csl/driver.hpp"
#include "csl/entry.hpp"

namespace {

constexpr std::size_t kEntries = 1000;

// Deterministic entries: articles, books and chapters with one to six
// authors, some sharing author and year (so that disambiguation works).
const std::vector<csl::Entry>& entries() {
    // Built once, on the first call, and kept until the program ends: the citation requests hold
    // pointers into this list, and the formatter and the JSON writer must see the same entries.
    static const std::vector<csl::Entry> list = [] {
        static constexpr std::array<const char*, 12> families = {
            "Smith",    "Garcia", "Müller", "Nakamura",  "van der Berg", "O'Brien",
            "Kowalski", "Rossi",  "Dubois", "Andersson", "Okafor",       "Chen"};
        static constexpr std::array<const char*, 8> givens = {
            "Anna", "John Paul", "Marie-Ève", "Ji-hoon", "Lars", "Ngozi", "Wei", "Pierre"};
        static constexpr std::array<const char*, 5> journals = {
            "Journal of Testing", "Nature Reviews", "The Computer Journal",
            "Annals of Applied Things", "Quarterly Review of Ideas"};
        std::vector<csl::Entry> out;
        unsigned seed = 12345;
        // A linear congruential step that wraps modulo 2^32, giving bits 16 to 30, so 0 to 32767.
        // One generator feeds every choice below: adding, dropping or moving a call shifts all
        // later draws and so changes the data both processors are timed on.
        auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
        for (std::size_t i = 0; i < kEntries; ++i) {
            csl::Entry e;
            e.key = "item" + std::to_string(i);
            int kind = static_cast<int>(next() % 3);
            e.type = kind == 0 ? "article-journal" : kind == 1 ? "book" : "chapter";
            std::size_t authors = 1 + next() % 6;
            auto& names = e.names["author"];
            for (std::size_t a = 0; a < authors; ++a) {
                std::string family = families[next() % families.size()];
                csl::Name n;
                // The eight characters include the trailing space: "van der Berg" becomes the
                // particle "van der" and the family "Berg".
                if (family.starts_with("van der ")) {
                    n.non_dropping_particle = "van der";
                    family = family.substr(8);
                }
                n.family = family;
                n.given = givens[next() % givens.size()];
                names.push_back(n);
            }
            e.variables["title"] = "A study of things, part " + std::to_string(i);
            if (kind == 0) {
                e.variables["container-title"] = journals[next() % journals.size()];
                e.variables["volume"] = std::to_string(1 + next() % 60);
                e.variables["issue"] = std::to_string(1 + next() % 12);
                // The range spans 13 pages: a first page of 37 gives "37-49".
                int first = 1 + static_cast<int>(next() % 900);
                e.variables["page"] = std::to_string(first) + "-" + std::to_string(first + 12);
                e.variables["DOI"] = "10.1000/test." + std::to_string(i);
            } else {
                e.variables["publisher"] = "Example Press";
                e.variables["publisher-place"] = "Cambridge";
                if (kind == 2) {
                    e.variables["container-title"] = "Collected Essays";
                    e.names["editor"].push_back({"Editor", "Eve", "", "", "", ""});
                    e.variables["page"] = "10-30";
                }
            }
            csl::Date d;
            // Years run from 1990 to 2019. Twelve families for the first author over 30 years make
            // 360 pairs, so among 1,000 entries some must share both.
            d.start.year = 1990 + static_cast<int>(next() % 30);
            e.dates["issued"] = d;
            out.push_back(std::move(e));
        }
        return out;
    }();
    return list;
}

const csl::Style& apa() {
    return csl::builtin_style(*csl::find_builtin_style("apa"));
}

// One full job: a citation of a single item per entry, in list order, then finish for the rendered
// output. The driver is local, so a run starts with none of the citations an earlier run gave it.
void format_all() {
    csl::Driver driver;
    for (const csl::Entry& e : entries()) {
        csl::CitationRequest r;
        r.style = &apa();
        r.locale = "en-US";
        r.items.emplace_back().entry = &e;
        driver.citation(std::move(r));
    }
    csl::Rendered out = driver.finish({&apa(), "en-US", nullptr});
    benchmark::DoNotOptimize(out);
}

void BM_FormatterApa(benchmark::State& state) {
    for (auto _ : state) format_all();
    state.counters["citations"] = static_cast<double>(kEntries);
    state.counters["entries"] = static_cast<double>(kEntries);
}
BENCHMARK(BM_FormatterApa)->Unit(benchmark::kMillisecond);

// The entries in CSL-JSON, for the reference processor.
std::string write_items() {
    nlohmann::json items = nlohmann::json::array();
    for (const csl::Entry& e : entries()) {
        nlohmann::json j;
        j["id"] = e.key;
        j["type"] = e.type;
        for (const auto& [k, v] : e.variables) j[k] = v;
        for (const auto& [k, list] : e.names) {
            auto& names = j[k] = nlohmann::json::array();
            for (const csl::Name& n : list) {
                nlohmann::json name{{"family", n.family}, {"given", n.given}};
                if (!n.non_dropping_particle.empty())
                    name["non-dropping-particle"] = n.non_dropping_particle;
                names.push_back(name);
            }
        }
        // A list of dates, each a list of parts: 1995 becomes {"date-parts": [[1995]]}. The year
        // is the one part passed on, as it is all the generator sets.
        for (const auto& [k, d] : e.dates) j[k] = {{"date-parts", {{d.start.year}}}};
        items.push_back(j);
    }
    auto path = std::filesystem::temp_directory_path() / "csl-bench-items.json";
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before node is started on it. The name is fixed, so a later run overwrites the
    // file.
    std::ofstream(path) << items.dump();
    return path.string();
}

// The reference processor's time for the same job (its best of three),
// reported as manual time; skipped when node or its package is missing.
void BM_ReferenceProcessorApa(benchmark::State& state) {
    const std::string root = TARVEL_SOURCE_DIR;
    const std::string script = root + "/tests/csl/time.mjs";
    if (!std::filesystem::exists(root + "/tests/csl/node_modules/citeproc")) {
        state.SkipWithError("the reference processor is not installed (npm ci in tests/csl)");
        return;
    }
    std::string items = write_items();
    // popen hands this to the shell; the single quotes keep a path with spaces as one argument,
    // and so no path may itself hold a single quote.
    std::string command = "node '" + script + "' '" + root +
                          "/assets/csl/styles/american-psychological-association.csl' '" + root +
                          "/assets/csl/locales/locales-en-US.xml' '" + items + "' 3";
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) {
            state.SkipWithError("node did not start");
            return;
        }
        std::string output;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        // pclose comes first in the test, so that the process is waited for even when it printed
        // nothing. A non-zero status or empty output stops here, before the parser could throw on
        // it.
        if (pclose(pipe) != 0 || output.empty()) {
            state.SkipWithError("the reference processor failed");
            return;
        }
        auto result = nlohmann::json::parse(output);
        // The script reports milliseconds and the library wants seconds: 250 becomes 0.25.
        // Starting node and reading the pipe are not measured here, as manual time takes this
        // value alone.
        state.SetIterationTime(result["ms"].get<double>() / 1000.0);
        state.counters["entries"] = result["entries"].get<double>();
    }
}
// A single iteration, as the repeats happen inside the script; without manual time the row would
// show the life of the whole node process.
BENCHMARK(BM_ReferenceProcessorApa)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
