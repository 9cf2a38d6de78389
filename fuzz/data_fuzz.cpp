// Fuzz target for the data readers that loading goes through: the first
// byte picks the reader (its value modulo the number of readers, in the order
// of `kReaders`), the rest is the file. Any bytes give a value or an error
// that says why, never a crash. A value read is printed and written back,
// since a reader can build shapes (depth, sharing, sizes) the writers must
// survive; an error is placed as for inline bytes and for a project file,
// since its position comes from the reader.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "csl/readers.hpp"
#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/data_source.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/loading/csv.hpp"
#include "quorel/loading/data_values.hpp"
#include "quorel/loading/load_error.hpp"
#include "quorel/loading/xml.hpp"
#include "quorel/syntax/project_path.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void print_and_write(const quorel::Value& value) {
    check(!quorel::repr_value(value).view().empty());
    (void)quorel::serialize_value_json(value);
    (void)quorel::serialize_value_yaml(value);
    (void)quorel::serialize_value_toml(value);
    (void)quorel::serialize_value_cbor(value);
}

// One error, its message ending in the closing parenthesis, whether the
// data came inline or from a file.
void place(const quorel::DataLoadError& error, std::string_view text) {
    static const quorel::syntax::FileId file = *quorel::syntax::FileId::intern(
        std::nullopt, quorel::syntax::ProjectPath::normalize("/data.txt"));
    quorel::Bytes bytes = quorel::bytes_from_string(text);
    for (quorel::syntax::FileId origin : {quorel::syntax::FileId{}, file}) {
        auto placed = quorel::loaded_error_at(
            quorel::Loaded{quorel::NodeSpan::detached(), origin, bytes}, error);
        check(placed.size() == 1 && placed[0].message.view().ends_with(')'));
    }
}

void read(const quorel::DataReadResult<quorel::Value>& value) {
    if (!value) {
        check(!value.error().message.empty());
        return;
    }
    print_and_write(*value);
}

void read_placed(std::string_view base, std::string_view text,
                 const quorel::DataReadResult<quorel::Value>& value) {
    read(value);
    if (!value) place(quorel::data_read_error(base, value.error(), text), text);
}

void read_loaded(std::string_view text, const quorel::DataLoadResult<quorel::Value>& value) {
    if (value) return print_and_write(*value);
    place(value.error(), text);
}

// Touches what the citation engine reads of each entry.
void walk(const csl::Library& library) {
    std::size_t seen = 0;
    for (const csl::Entry& entry : library.entries) {
        seen += entry.key.size();
        if (const std::string* title = entry.variable("title")) seen += title->size();
        if (const auto* authors = entry.name_list("author")) seen += authors->size();
        if (entry.date("issued")) ++seen;
    }
    (void)seen;
}

using Reader = void (*)(std::span<const uint8_t> data, std::string_view text);

constexpr Reader kReaders[] = {
    [](std::span<const uint8_t>, std::string_view text) {
        read_placed("failed to parse JSON", text, quorel::read_json_value(text));
    },
    [](std::span<const uint8_t>, std::string_view text) {
        read_placed("failed to parse TOML", text, quorel::read_toml_value(text));
    },
    [](std::span<const uint8_t>, std::string_view text) {
        read_placed("failed to parse YAML", text, quorel::read_yaml_value(text));
    },
    // CBOR errors stand at the argument, never inside the data.
    [](std::span<const uint8_t> data, std::string_view) { read(quorel::read_cbor_value(data)); },
    [](std::span<const uint8_t>, std::string_view text) {
        read_loaded(text, quorel::xml_to_value(text));
    },
    [](std::span<const uint8_t>, std::string_view text) {
        auto library = csl::read_biblatex(text);
        if (library)
            walk(*library);
        else
            check(!library.error().empty());
    },
    [](std::span<const uint8_t>, std::string_view text) {
        // Its callers hand it valid UTF-8 only.
        if (!quorel::is_valid_utf8(text)) return;
        auto library = csl::read_yaml_bibliography(text);
        if (library)
            walk(*library);
        else
            place(quorel::format_yaml_error(library.error().message, library.error().offset, text),
                  text);
    },
    // The second byte picks the delimiter and the row type.
    [](std::span<const uint8_t>, std::string_view text) {
        if (text.empty()) return;
        const char delimiter = "\x2c;\t|"[text[0] & 3];
        const auto rows = text[0] & 4 ? quorel::CsvRowType::dictionary : quorel::CsvRowType::array;
        text.remove_prefix(1);
        read_loaded(text, quorel::read_csv(text, quorel::CsvDelimiter{delimiter}, rows));
    },
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Reader reader = kReaders[data[0] % std::size(kReaders)];
    std::span<const uint8_t> rest(data + 1, size - 1);
    reader(rest, std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
    return 0;
}
