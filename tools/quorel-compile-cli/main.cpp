// quorel-compile: sends a compile request to the compile service, exactly as
// the front end would, and writes the reply.
//
//   quorel-compile IN.qrl -o OUT.pdf|OUT.svg [--file NAME=PATH ...]
//   quorel-compile --request REQ.json
//   quorel-compile --eval IN.qrl
//   quorel-compile --describe-font FILE
//   quorel-compile --parse IN.qrl
//
// A compilation gets the application's resource directory, where the compile
// service finds the template fonts: by default the `fonts/` folder the build
// installs beside the program; `--resources DIR` names another one.
//
// `--parse` parses the file as markup and prints each syntax error as
// "LINE:COLUMN: MESSAGE" (both from 1), exiting with 1 when there is any.
//
// `--eval` evaluates the file as the main source with the standard library
// and prints the repr of its content.
//
// `--describe-font` prints what font selection knows of each face of a font
// file or collection, one line per face:
//   INDEX: FAMILY | STYLE WEIGHT STRETCH | FLAGS | COUNT code points
// or `INDEX: none` for a face without a description.
//
// On an error reply the error text goes to standard error and the exit
// status is 1.

#include "tarvel/compile_command.hpp"
#include "tarvel/quorel/error_report.hpp"
#include "tarvel/quorel/request_host.hpp"

#include "quorel/diag/sink.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/syntax/file_id.hpp"
#include "quorel/syntax/project_path.hpp"
#include "quorel/syntax/source_file.hpp"
#include "quorel/text/fonts/face_description.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

std::optional<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string base64(std::string_view bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 |
                     (unsigned char)bytes[i + 2];
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    if (std::size_t rest = bytes.size() - i) {
        unsigned v = (unsigned char)bytes[i] << 16;
        if (rest == 2) v |= (unsigned char)bytes[i + 1] << 8;
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

int usage() {
    std::cerr << "usage: quorel-compile [--resources DIR] IN.qrl -o OUT.pdf|OUT.svg [--file NAME=PATH ...]\n"
                 "       quorel-compile [--resources DIR] --request REQ.json\n"
                 "       quorel-compile --eval IN.qrl\n"
                 "       quorel-compile --describe-font FILE\n"
                 "       quorel-compile --parse IN.qrl\n";
    return 2;
}

// The resource directory of the compilations: the template fonts the build
// installs, unless the command line names another folder.
std::filesystem::path default_resources() {
#ifdef TARVEL_TEMPLATE_FONTS_DIR
    return TARVEL_TEMPLATE_FONTS_DIR;
#else
    return {};
#endif
}

// Prints the syntax errors of the text parsed as markup.
int parse_file(const std::string& text) {
    auto id = quorel::syntax::FileId::intern(std::nullopt, quorel::syntax::ProjectPath::normalize("/main.qrl"));
    if (!id) {
        std::cerr << "quorel-compile: " << id.error().view() << "\n";
        return 2;
    }
    quorel::syntax::SourceFile source(*id, quorel::SharedString(text));
    int errors = 0;
    for (const auto& error : source.root().collect_errors()) {
        ++errors;
        auto range = source.range_of(error.span);
        std::size_t offset = range ? range->first : 0;
        auto line = source.line_index().byte_to_line(offset);
        auto column = source.line_index().byte_to_column(offset);
        std::cout << (line ? *line + 1 : 0) << ':' << (column ? *column + 1 : 0) << ": "
                  << error.message.view() << "\n";
    }
    return errors == 0 ? 0 : 1;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Prints the repr of the file's content, or its errors as the compile
// service writes them.
int eval_file(const std::string& text) {
    quorel::eval::StandInHost host(text, tarvel::RequestHost::main_path, quorel::default_library());
    quorel::DiagnosticSink sink;
    quorel::TraceTarget trace;
    quorel::NestingRoute route(nullptr, std::nullopt, 0);
    auto module = quorel::eval::eval_source(quorel::process_routines(), host, trace, sink, route,
                                            host.main());
    if (module) {
        std::cout << quorel::repr_value(quorel::Value(module->content())).view() << "\n";
        return 0;
    }
    std::vector<tarvel::ReportDiagnostic> report;
    for (const quorel::Diagnostic& d : module.error()) {
        tarvel::ReportDiagnostic entry;
        entry.warning = d.severity == quorel::Severity::warning;
        entry.message = d.message.str();
        for (const auto& hint : d.hints) entry.hints.push_back(hint.str());
        if (auto range = host.main().range_of(d.span))
            entry.location = tarvel::place_in_text(std::string(tarvel::RequestHost::main_path),
                                                   host.main().text(), range->first);
        report.push_back(std::move(entry));
    }
    std::cerr << tarvel::format_compile_errors(report) << "\n";
    return 1;
}

const char* style_name(quorel::FontStyle style) {
    switch (style) {
        case quorel::FontStyle::Normal: return "normal";
        case quorel::FontStyle::Italic: return "italic";
        case quorel::FontStyle::Oblique: return "oblique";
    }
    return "normal";
}

std::string flag_words(quorel::FaceFlags flags) {
    static constexpr std::pair<quorel::FaceFlags, const char*> kWords[] = {
        {quorel::face_flag_monospace, "monospace"},
        {quorel::face_flag_serif, "serif"},
        {quorel::face_flag_math, "math"},
        {quorel::face_flag_variable, "variable"}};
    std::string out;
    for (const auto& [bit, word] : kWords) {
        if (!(flags & bit)) continue;
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out.empty() ? "-" : out;
}

// A file that is no font at all has no faces and prints "0: none".
int describe_font(const std::string& bytes) {
    std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    uint32_t count = std::max<uint32_t>(quorel::font_face_count(data), 1);
    for (uint32_t index = 0; index < count; ++index) {
        auto d = quorel::describe_face_data(data, index);
        if (!d) {
            std::cout << index << ": none\n";
            continue;
        }
        std::cout << index << ": " << d->family << " | " << style_name(d->variant.style) << ' '
                  << d->variant.weight.value << ' ' << d->variant.stretch.value << " | "
                  << flag_words(d->flags) << " | " << quorel::coverage_count(d->coverage)
                  << " code points\n";
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::filesystem::path resources = default_resources();
    if (args.size() >= 2 && args[0] == "--resources") {
        resources = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) return usage();

    if (args[0] == "--parse") {
        if (args.size() != 2) return usage();
        auto text = read_file(args[1]);
        if (!text) {
            std::cerr << "quorel-compile: cannot read " << args[1] << "\n";
            return 2;
        }
        return parse_file(*text);
    }

    if (args[0] == "--request") {
        if (args.size() != 2) return usage();
        auto text = read_file(args[1]);
        if (!text) {
            std::cerr << "quorel-compile: cannot read " << args[1] << "\n";
            return 2;
        }
        auto reply = tarvel::compile_quorel_command(std::move(*text), resources);
        if (!reply) {
            std::cerr << reply.error() << "\n";
            return 1;
        }
        std::fwrite(reply->data(), 1, reply->size(), stdout);
        return 0;
    }

    if (args[0] == "--eval") {
        if (args.size() != 2) return usage();
        auto text = read_file(args[1]);
        if (!text) {
            std::cerr << "quorel-compile: cannot read " << args[1] << "\n";
            return 2;
        }
        return eval_file(*text);
    }

    if (args[0] == "--describe-font") {
        if (args.size() != 2) return usage();
        auto bytes = read_file(args[1]);
        if (!bytes) {
            std::cerr << "quorel-compile: cannot read " << args[1] << "\n";
            return 2;
        }
        return describe_font(*bytes);
    }

    std::string input, output;
    nlohmann::json files = nlohmann::json::object();
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size()) {
            output = args[++i];
        } else if (args[i] == "--file" && i + 1 < args.size()) {
            const std::string& spec = args[++i];
            auto eq = spec.find('=');
            if (eq == std::string::npos) return usage();
            auto bytes = read_file(spec.substr(eq + 1));
            if (!bytes) {
                std::cerr << "quorel-compile: cannot read " << spec.substr(eq + 1) << "\n";
                return 2;
            }
            files[spec.substr(0, eq)] = base64(*bytes);
        } else if (input.empty() && !args[i].starts_with("-")) {
            input = args[i];
        } else {
            return usage();
        }
    }
    if (input.empty() || output.empty()) return usage();
    auto source = read_file(input);
    if (!source) {
        std::cerr << "quorel-compile: cannot read " << input << "\n";
        return 2;
    }

    nlohmann::json request = {{"source", *source},
                              {"format", ends_with(output, ".svg") ? "svg" : "pdf"},
                              {"files", files}};
    auto reply = tarvel::compile_quorel_command(request.dump(), resources);
    if (!reply) {
        std::cerr << reply.error() << "\n";
        return 1;
    }
    std::ofstream out(output, std::ios::binary);
    out.write(reinterpret_cast<const char*>(reply->data()), std::streamsize(reply->size()));
    if (!out) {
        std::cerr << "quorel-compile: cannot write " << output << "\n";
        return 2;
    }
    return 0;
}
