// Fuzz target for the data readers that loading goes through: the first
// byte picks the reader (its value modulo the number of readers, in the order
// of `kReaders`), the rest is the file. Any bytes give a value or an error
// that says why, never a crash. A value read is printed and written back,
// since a reader can build shapes (depth, sharing, sizes) the writers must
// survive.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "csl/readers.hpp"
#include "quorel/foundations/bytes.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/loading/data_values.hpp"
#include "quorel/loading/xml.hpp"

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

void read(const quorel::DataReadResult<quorel::Value>& value) {
    if (!value) {
        check(!value.error().message.empty());
        return;
    }
    print_and_write(*value);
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
    [](std::span<const uint8_t>, std::string_view text) { read(quorel::read_json_value(text)); },
    [](std::span<const uint8_t>, std::string_view text) { read(quorel::read_toml_value(text)); },
    [](std::span<const uint8_t>, std::string_view text) { read(quorel::read_yaml_value(text)); },
    [](std::span<const uint8_t> data, std::string_view) { read(quorel::read_cbor_value(data)); },
    [](std::span<const uint8_t>, std::string_view text) {
        auto value = quorel::xml_to_value(text);
        if (value) print_and_write(*value);
    },
    [](std::span<const uint8_t>, std::string_view text) {
        auto library = csl::read_biblatex(text);
        if (library) walk(*library);
        else check(!library.error().empty());
    },
    [](std::span<const uint8_t>, std::string_view text) {
        // Its callers hand it valid UTF-8 only.
        if (!quorel::is_valid_utf8(text)) return;
        auto library = csl::read_yaml_bibliography(text);
        if (library) walk(*library);
        else check(!library.error().message.empty());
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
