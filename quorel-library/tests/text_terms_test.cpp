// Localized terms: the built-in translation files, their parser and the
// lookup with its fallbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorel/text/lang/terms.hpp"
#include "quorel/text/lang/translation_files.hpp"

namespace quorel {
namespace {

// Fills the code directly instead of casting, padded with spaces: "af" is stored as a, f, space
// with length 2. The array holds three bytes and the copy does not check, so a code must have at
// most three characters.
Lang lang_of(std::string_view code) {
    Lang lang;
    lang.code = {' ', ' ', ' '};
    std::copy(code.begin(), code.end(), lang.code.begin());
    lang.length = static_cast<uint8_t>(code.size());
    return lang;
}

// An empty code means no region; any other needs at least two characters, since both are read
// unchecked. The case is kept as given, which lets a test below ask for a lower-case region.
std::optional<Region> region_of(std::string_view code) {
    if (code.empty()) return std::nullopt;
    return Region{{uint8_t(code[0]), uint8_t(code[1])}};
}

TEST(LocalizedTerms, FallBackFromRegionToLanguageToEnglish) {
    struct Row {
        const char* lang;
        const char* region;
        const char* key;
        const char* term;
    };
    // The fallback works key by key, not file by file: fr-CA defines nothing but email, and its
    // other terms still come from fr. For pt-PT the email is missing from both Portuguese files,
    // so the English term is the result.
    const Row rows[] = {
        {"fr", "CA", "email", "Courriel"},  // fr-CA
        {"fr", "CA", "figure", "Fig."},     // fr
        {"fr", "CA", "footnote", "Note"},
        {"fr", "", "email", "E-mail"},
        {"pt", "PT", "heading", "Secção"},  // pt-PT
        {"pt", "PT", "figure", "Figura"},   // pt
        {"pt", "PT", "email", "Email"},     // neither defines it: English
        {"pt", "", "heading", "Seção"},
        {"de", "AT", "figure", "Abbildung"},  // no de-AT
        {"de", "", "outline", "Inhaltsverzeichnis"},
        {"af", "", "equation", "Equation"},  // commented out in af
        {"af", "", "figure", "Figuur"},
        {"zh", "TW", "outline", "目錄"},
        {"zh", "", "outline", "目录"},
        {"xx", "", "figure", "Figure"},  // no file at all
        {"xx", "", "telephone", "Telephone"},
        {"fil", "ZZ", "figure", "Larawan"},  // three letters, unknown region
        {"fil", "", "table", "Talahanayan"},
        {"ru", "", "page", "с."},
        {"en", "US", "heading", "Section"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.lang) + "-" + row.region + " " + row.key);
        EXPECT_EQ(localized_term(lang_of(row.lang), region_of(row.region), row.key), row.term);
        // Both lookup functions must give the same term for every row, so a change to the fallback
        // in one has to show in the other.
        EXPECT_EQ(lookup_localized_term(lang_of(row.lang), region_of(row.region), row.key),
                  row.term);
    }
}

TEST(LocalizedTerms, EveryBuiltInFileParsesWithTheElevenKeysOnly) {
    auto files = embedded_translation_files();
    // The counts in this test are exact. Adding or removing a translation file, or a term in one,
    // means updating them.
    ASSERT_EQ(files.size(), 100u);
    EXPECT_EQ(files.front().name, "af");
    EXPECT_EQ(files.back().name, "zh-TW");
    std::size_t full = 0, no_contacts = 0, no_footnote_or_contacts = 0, core = 0;
    for (const TranslationFile& file : files) {
        SCOPED_TRACE(std::string(file.name));
        auto table = parse_translation_text(file.text);
        ASSERT_TRUE(table.has_value()) << table.error().str();
        EXPECT_FALSE(table->empty());
        for (const auto& [key, value] : *table)
            EXPECT_NE(std::find(term_keys.begin(), term_keys.end(), key), term_keys.end()) << key;
        auto has = [&](std::string_view key) { return table->contains(key); };
        std::size_t size = table->size();
        // The four tallies need different table sizes, so a file is counted in at most one of
        // them.
        if (size == 11) ++full;
        if (size == 9 && !has("email") && !has("telephone")) ++no_contacts;
        if (size == 8 && !has("footnote") && !has("email") && !has("telephone"))
            ++no_footnote_or_contacts;
        if (size == 5 && has("figure") && has("table") && has("bibliography") && has("outline") &&
            has("page"))
            ++core;
    }
    // The four groups add up to 13 + 5 + 24 + 50 = 92 of the 100 files. The other eight have some
    // other set of keys, such as fr-CA with one term and pt-PT with three.
    EXPECT_EQ(full, 13u);
    EXPECT_EQ(no_contacts, 5u);
    EXPECT_EQ(no_footnote_or_contacts, 24u);
    EXPECT_EQ(core, 50u);
    // The layout: one line per key in key order, "# key =" where a file has
    // no term; "# may be wrong" before the raw line of ro and vi only.
    for (const TranslationFile& file : files) {
        SCOPED_TRACE(std::string(file.name));
        // This file holds its single term and no commented lines for the rest, so the line-by-line
        // layout check does not apply to it.
        if (file.name == "fr-CA") {
            EXPECT_EQ(file.text, "email = Courriel\n");
            continue;
        }
        std::vector<std::string_view> lines;
        // Splits at line ends. A final newline leaves nothing over, so it adds no empty line; a
        // last line without one is taken whole, because npos as a length means the rest of the
        // text.
        for (std::string_view rest = file.text; !rest.empty();) {
            std::size_t end = rest.find('\n');
            lines.push_back(rest.substr(0, end));
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        }
        bool doubtful = file.name == "ro" || file.name == "vi";
        // Eleven keys give eleven lines, and the remark makes twelve. This must stop the test on
        // failure, as the lines are indexed below without further checks.
        ASSERT_EQ(lines.size(), doubtful ? 12u : 11u);
        if (doubtful) {
            EXPECT_EQ(lines[6], "# may be wrong");
            // Dropping the remark moves the later lines up by one, so that line i belongs to key i
            // again in the loop below.
            lines.erase(lines.begin() + 6);
        }
        for (std::size_t i = 0; i < term_keys.size(); ++i) {
            std::string key(term_keys[i]);
            EXPECT_TRUE(lines[i] == "# " + key + " =" || lines[i].starts_with(key + " = "))
                << lines[i];
        }
    }
    // The names are unique, so the first match is the only one.
    for (std::size_t i = 1; i < files.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(files[i].name, files[j].name);
}

TEST(LocalizedTerms, TablesOfFiles) {
    // The default language is English, whose file defines all eleven keys.
    auto en = parse_translation_file(Lang{}, std::nullopt);
    ASSERT_TRUE(en.has_value());
    EXPECT_EQ((*en)->size(), 11u);
    EXPECT_EQ((*en)->at("heading"), "Section");
    auto fr_ca = parse_translation_file(lang_of("fr"), region_of("CA"));
    ASSERT_TRUE(fr_ca.has_value());
    // This function reads one file and does not fall back: fr-CA has just its own term, and pt-PT
    // below lacks the figure that pt defines.
    EXPECT_EQ((*fr_ca)->size(), 1u);
    auto pt_pt = parse_translation_file(lang_of("pt"), region_of("PT"));
    ASSERT_TRUE(pt_pt.has_value());
    EXPECT_FALSE((*pt_pt)->contains("figure"));
    auto none = parse_translation_file(lang_of("xx"), std::nullopt);
    // A language without a file is not an error; it gives a table with no terms.
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE((*none)->empty());
    // Lower-case regions are not what the casts store: no file matches.
    auto lower = parse_translation_file(lang_of("fr"), region_of("ca"));
    ASSERT_TRUE(lower.has_value());
    EXPECT_TRUE((*lower)->empty());
}

TEST(LocalizedTerms, TermsAreSlicesOfTheConstantText) {
    std::string_view term = localized_term(lang_of("de"), std::nullopt, "footnote");
    std::string_view text;
    for (const TranslationFile& file : embedded_translation_files())
        if (file.name == "de") text = file.text;
    // The term has to lie within the file's own text, from its first byte to its end. This shows
    // that the lookup returns a view into that text and not into a copy that could go away.
    EXPECT_GE(term.data(), text.data());
    EXPECT_LE(term.data() + term.size(), text.data() + text.size());
}

TEST(LocalizedTerms, ByLocale) {
    // The overload taking a locale falls back as well: fr-CA has no table term, so it comes from
    // fr.
    EXPECT_EQ(localized_term(Locale{lang_of("fr"), region_of("CA")}, "table"), "Tableau");
    auto table = translation_file(Locale{lang_of("pt"), region_of("PT")});
    ASSERT_TRUE(table.has_value());
    // The table for a locale is that of the pt-PT file alone, without the terms of pt.
    EXPECT_EQ((*table)->size(), 3u);
}

TEST(LocalizedTerms, LocaleTag) {
    // Without a region there is no hyphen either.
    EXPECT_EQ(locale_tag(Locale{lang_of("en"), std::nullopt}).view(), "en");
    EXPECT_EQ(locale_tag(Locale{lang_of("en"), region_of("US")}).view(), "en-US");
    EXPECT_EQ(lang_region_tag(lang_of("fil"), region_of("PH")).view(), "fil-PH");
}

TEST(TranslationParser, Lines) {
    struct Row {
        const char* text;
        const char* error;  // empty: parses
    };
    // Only the ends of the whole text may hold blank lines; one between two entries counts as a
    // line without "=". A value of nothing but blanks is an error, while an empty key is allowed.
    const Row rows[] = {
        {"a = b\n\nc = d", "malformed translation file: line without \"=\""},
        {"a = b\nc", "malformed translation file: line without \"=\""},
        {"a =", "malformed translation file: empty translation value"},
        {"a =  \t", "malformed translation file: empty translation value"},
        {"a = b\na = c", "malformed translation file: duplicate key"},
        {"= x", ""},
        {"  # comment\na = b", ""},
        {"\n\n a = b \r\n c = d \n\n", ""},  // the whole text is trimmed first
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        auto table = parse_translation_text(row.text);
        if (*row.error) {
            // Must stop on failure, since the error text can be read only when parsing failed.
            ASSERT_FALSE(table.has_value());
            EXPECT_EQ(table.error().str(), row.error);
        } else {
            EXPECT_TRUE(table.has_value()) << table.error().str();
        }
    }
    // A line is split at its first "=", so k = v = w gives the key k and the value v = w. The
    // carriage return is trimmed off that value, and l=m shows that blanks around the sign are
    // optional.
    auto table = parse_translation_text("= x\nk = v = w\r\nl=m");
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->at(""), "x");
    EXPECT_EQ(table->at("k"), "v = w");
    EXPECT_EQ(table->at("l"), "m");
}

}  // namespace
}  // namespace quorel
