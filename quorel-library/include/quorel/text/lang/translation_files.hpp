#pragma once
// The translation files compiled into the program (assets/translations/):
// one per locale, named by a language code, or a language code, "-" and a
// region code ("fr", "fr-CA").
#include <span>
#include <string_view>

namespace quorel {

struct TranslationFile {
    std::string_view name;
    std::string_view text;  // UTF-8, lines of "key = value" and "# " comments
};

// The 100 files in name order; the texts live as long as the program.
std::span<const TranslationFile> embedded_translation_files();

}  // namespace quorel
