// Fuzz target for the bibliography readers. The first byte picks the reader
// (its value modulo 2: BibLaTeX, then the YAML format) and the second the
// built-in style the entries read are cited with (modulo the number of
// styles); the rest is the file. Any bytes give a library or an error that
// says why, never a crash; a library read is cited and listed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "citation_common.hpp"
#include "csl/archive.hpp"
#include "csl/readers.hpp"
#include "quorel/foundations/bytes_ops.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const bool yaml = data[0] % 2 == 1;
    const csl::Style& style = csl::builtin_style(data[1] % csl::builtin_style_count);
    std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    if (yaml) {
        // Its callers hand it valid UTF-8 only.
        if (!quorel::is_valid_utf8(text)) return 0;
        auto library = csl::read_yaml_bibliography(text);
        if (library)
            fuzz::cite_all(*library, style);
        else if (library.error().message.empty())
            __builtin_trap();
    } else {
        auto library = csl::read_biblatex(text);
        if (library)
            fuzz::cite_all(*library, style);
        else if (library.error().empty())
            __builtin_trap();
    }
    return 0;
}
