/*
 * Declares C-linkage tables of begin and end pointers to style and locale data, with a count to go
 * with each table.
 */
#pragma once
// The archive's files as compiled in by csl/CMakeLists.txt.

#include <cstdint>
#include <string_view>

extern "C" {
struct CslStyleBlob {
    const char* begin;
    const char* end;
};
struct CslLocaleBlob {
    const char* code;
    const char* begin;
    const char* end;
};
extern const CslStyleBlob csl_style_table[];
extern const std::uint32_t csl_style_count;
extern const CslLocaleBlob csl_locale_table[];
extern const std::uint32_t csl_locale_count;
}
