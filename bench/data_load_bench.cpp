// Loading data files in a document against a bare parse of the same bytes:
// `json("big.json")` evaluated over a host that serves 20 MB of JSON records,
// against `nlohmann::json::parse` of those bytes, and `csv("big.csv")` over
// 20 MB of records against libcsv's `csv_parse` keeping each record as a
// vector of strings. Each pair runs interleaved in one process, so that both
// see the same machine; the program prints each median, their ratio and
// each peak heap (bytes live at the worst moment above what was live before
// the run). Last, the peak heap of a document that loads 5 and then 40
// distinct 3 MB XML texts from bytes: what loading keeps between loads.
//
//   build/bench/data-load-bench [ROUNDS]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <csv.h>
#include <nlohmann/json.hpp>

#include "heap_accounting.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/syntax/project_path.hpp"
#include "quorel/syntax/source_file.hpp"

namespace {

// Records of the kinds real data holds: strings with escapes and non-ASCII
// text, integers, floats, booleans, nulls, nested objects and arrays.
std::string json_records(std::size_t size) {
    std::string out = "[\n";
    for (int i = 0; out.size() < size; ++i) {
        if (i) out += ",\n";
        out += "  {\"id\": " + std::to_string(i) + ", \"name\": \"item \\\"" + std::to_string(i) +
               "\\\" caf\xc3\xa9\", \"price\": " + std::to_string(i % 1000) +
               ".25, \"active\": " + (i % 2 ? "true" : "false") +
               ", \"note\": null, \"tags\": [\"a\", \"bb\", \"ccc\"], " +
               "\"pos\": {\"x\": " + std::to_string(i % 640) + ", \"y\": -" +
               std::to_string(i % 480) + "}}";
    }
    return out + "\n]\n";
}

// Records with quoted fields, doubled quotes, empty fields and line breaks
// inside quotes.
std::string csv_records(std::size_t size) {
    std::string out = "id,name,comment,price,empty\n";
    for (int i = 0; out.size() < size; ++i)
        out += std::to_string(i) + ",\"item " + std::to_string(i) +
               "\",\"says \"\"hi\"\", then\nmore\"," + std::to_string(i % 1000) + ".5,\n";
    return out;
}

// libcsv's callbacks: each record kept as a vector of strings.
struct LibcsvRecords {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> current;
};
void libcsv_field(void* data, std::size_t size, void* out) {
    static_cast<LibcsvRecords*>(out)->current.emplace_back(static_cast<const char*>(data), size);
}
void libcsv_record(int, void* out) {
    auto* records = static_cast<LibcsvRecords*>(out);
    records->records.push_back(std::move(records->current));
    records->current.clear();
}

// Serves the main source and one data file.
class DataHost final : public quorel::CompileHost {
  public:
    DataHost(std::string source, std::string_view name, quorel::Bytes data)
        : main_(*quorel::FileId::intern(std::nullopt,
                                        quorel::syntax::ProjectPath::normalize("/bench.qrl")),
                quorel::SharedString(source)),
          data_id_(*quorel::FileId::intern(
              std::nullopt, quorel::syntax::ProjectPath::normalize("/" + std::string(name)))),
          data_(std::move(data)) {}
    const quorel::StandardLibrary& library() const override { return quorel::default_library(); }
    quorel::FileId main_file() const override { return main_.id(); }
    quorel::FileLoadResult<quorel::syntax::SourceFile> source(quorel::FileId id) const override {
        if (id == main_.id()) return main_;
        return std::unexpected(
            quorel::FileLoadError{quorel::FileLoadError::NotFound{quorel::SharedString("")}});
    }
    quorel::FileLoadResult<quorel::Bytes> file(quorel::FileId id) const override {
        if (id == data_id_) return data_;
        return std::unexpected(
            quorel::FileLoadError{quorel::FileLoadError::NotFound{quorel::SharedString("")}});
    }
    std::optional<quorel::HostDate> today(std::optional<int64_t>) const override {
        return std::nullopt;
    }

  private:
    quorel::syntax::SourceFile main_;
    quorel::FileId data_id_;
    quorel::Bytes data_;
};

struct Figures {
    std::vector<double> seconds;
    int64_t peak = 0;
};

void measure(Figures& figures, const std::function<void()>& run) {
    int64_t before = bench_heap::start();
    auto start = std::chrono::steady_clock::now();
    run();
    figures.seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    figures.peak = std::max(figures.peak, bench_heap::peak.load() - before);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Evaluates `source` over the host; the value is dropped with the module.
void evaluate(const DataHost& host) {
    quorel::DiagnosticSink sink;
    quorel::TraceTarget trace;
    quorel::NestingRoute route(nullptr, std::nullopt, 0);
    auto module = quorel::eval::eval_source(quorel::process_routines(), host, trace, sink, route,
                                            *host.source(host.main_file()));
    if (!module) {
        std::fprintf(stderr, "error: %s\n", module.error().front().message.str().c_str());
        std::exit(1);
    }
}

// `call` (a data function call on `file`) evaluated over a host serving the
// text, interleaved with `theirs` over the same text; then the figures.
void compare(const char* title, const std::string& call, const char* file, const std::string& text,
             const char* theirs_name, const std::function<void()>& theirs, int rounds) {
    const quorel::Bytes bytes = quorel::bytes_from_string(text);
    Figures ours_figures, theirs_figures;
    for (int i = 0; i < rounds; ++i) {
        // A source of its own per round, so that no evaluation is remembered.
        const DataHost host("#let data = " + call + "\n// round " + std::to_string(i) + "\n", file,
                            bytes);
        measure(ours_figures, [&] { evaluate(host); });
        measure(theirs_figures, theirs);
    }
    double a = median(ours_figures.seconds), b = median(theirs_figures.seconds);
    std::printf("%s, %.1f MB, %d rounds\n", title, double(text.size()) / 1e6, rounds);
    std::printf("%-28s median %8.1f ms  peak heap %7.1f MB\n", call.c_str(), a * 1e3,
                double(ours_figures.peak) / 1e6);
    std::printf("%-28s median %8.1f ms  peak heap %7.1f MB\n", theirs_name, b * 1e3,
                double(theirs_figures.peak) / 1e6);
    std::printf("%-28s %.2f (at most 2.0)\n\n", "ratio", a / b);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    quorel::default_library();  // built before the first figures

    const std::string json = json_records(20'000'000);
    compare(
        "JSON", "json(\"big.json\")", "big.json", json, "nlohmann::json::parse",
        [&] {
            auto parsed = nlohmann::json::parse(json);
            if (!parsed.is_array()) std::exit(1);
        },
        rounds);

    const std::string csv = csv_records(20'000'000);
    compare(
        "CSV", "csv(\"big.csv\")", "big.csv", csv, "libcsv csv_parse",
        [&] {
            csv_parser parser;
            csv_init(&parser, CSV_STRICT | CSV_APPEND_NULL);
            LibcsvRecords records;
            if (csv_parse(&parser, csv.data(), csv.size(), libcsv_field, libcsv_record, &records) !=
                csv.size())
                std::exit(1);
            csv_fini(&parser, libcsv_field, libcsv_record, &records);
            csv_free(&parser);
            if (records.records.empty()) std::exit(1);
        },
        rounds);

    // Distinct contents, so that nothing is shared between the loads.
    std::printf("XML from bytes, 3 MB each\n");
    for (int loads : {5, 40}) {
        const std::string source =
            "#for i in range(" + std::to_string(loads) +
            ") { let d = xml(bytes(\"<a>\" + \"x\" * 3000000 + str(i) + \"</a>\")) }\n";
        const DataHost host(source, "none", quorel::Bytes{});
        Figures figures;
        measure(figures, [&] { evaluate(host); });
        std::printf("%2d loads                     %8.1f ms  peak heap %7.1f MB\n", loads,
                    figures.seconds[0] * 1e3, double(figures.peak) / 1e6);
    }
    return 0;
}
