/*
 * Maps style names to positions in a fixed table and turns a position into names, a title, source
 * text or a parsed style. A caller usually starts with a name lookup and passes the index it gets
 * to the other functions, which check it before touching a table. The index is the only link
 * between the metadata here and the embedded sources, so both tables must keep the same order.
 * Parsing is put off until a style is first asked for, and the result is then shared by all
 * threads of the process.
 */
#include "csl/archive.hpp"

#include <array>
#include <mutex>
#include <stdexcept>

#include "embedded.hpp"

namespace csl {

namespace {

// The views point at string literals, so names and titles handed out from the table stay valid for
// the whole run of the program.
struct ArchiveEntry {
    std::array<std::string_view, 2> names;
    // How many slots of names are filled, 1 or 2, counted by hand in each row. A row with one name
    // leaves the second view empty; the count keeps that slot out of lookups and out of the
    // returned span. When an alias is added, this number must rise with it, or the alias is never
    // found.
    std::size_t name_count;
    std::string_view title;
};

// In archive order (alphabetical by first name); csl/CMakeLists.txt embeds
// the sources in the same order.
constexpr ArchiveEntry kArchive[builtin_style_count] = {
    {{"alphanumeric"}, 1, "Alphanumeric"},
    {{"american-anthropological-association"}, 1, "American Anthropological Association"},
    {{"american-chemical-society"}, 1, "American Chemical Society"},
    {{"american-geophysical-union"}, 1, "American Geophysical Union"},
    {{"american-institute-of-aeronautics-and-astronautics"},
     1,
     "American Institute of Aeronautics and Astronautics"},
    {{"american-institute-of-physics"}, 1, "American Institute of Physics"},
    {{"american-medical-association"}, 1, "American Medical Association 11th edition"},
    {{"american-meteorological-society"}, 1, "American Meteorological Society"},
    {{"american-physics-society"}, 1, "American Physical Society"},
    {{"american-physiological-society"}, 1, "American Physiological Society"},
    {{"american-political-science-association"}, 1, "American Political Science Association"},
    {{"american-psychological-association", "apa"},
     2,
     "American Psychological Association 7th edition"},
    {{"american-society-for-microbiology"}, 1, "American Society for Microbiology"},
    {{"american-society-of-civil-engineers"}, 1, "American Society of Civil Engineers"},
    {{"american-society-of-mechanical-engineers"}, 1, "American Society of Mechanical Engineers"},
    {{"american-sociological-association"}, 1, "American Sociological Association 6th edition"},
    {{"angewandte-chemie"}, 1, "Angewandte Chemie International Edition"},
    {{"annual-reviews"}, 1, "Annual Reviews (sorted by order of appearance)"},
    {{"annual-reviews-author-date"}, 1, "Annual Reviews (author-date)"},
    {{"associacao-brasileira-de-normas-tecnicas"},
     1,
     "Associação Brasileira de Normas Técnicas (Português - Brasil)"},
    {{"association-for-computing-machinery"}, 1, "Association for Computing Machinery"},
    {{"biomed-central"}, 1, "BioMed Central"},
    {{"bristol-university-press"}, 1, "Bristol University Press"},
    {{"british-medical-journal", "bmj"}, 2, "BMJ"},
    {{"cell"}, 1, "Cell"},
    {{"chicago-author-date"}, 1, "Chicago Manual of Style 17th edition (author-date)"},
    {{"chicago-notes", "chicago-fullnotes"},
     2,
     "Chicago Manual of Style 18th edition (notes and bibliography)"},
    {{"chicago-shortened-notes"}, 1, "Chicago Manual of Style 17th edition (note)"},
    {{"copernicus"}, 1, "Copernicus Publications"},
    {{"council-of-science-editors"}, 1, "Council of Science Editors, Citation-Sequence (numeric)"},
    {{"council-of-science-editors-author-date"},
     1,
     "Council of Science Editors, Name-Year (author-date)"},
    {{"current-opinion"}, 1, "Current Opinion journals"},
    {{"deutsche-gesellschaft-für-psychologie"},
     1,
     "Deutsche Gesellschaft für Psychologie 5. Auflage (Deutsch)"},
    {{"deutsche-sprache"}, 1, "Deutsche Sprache (Deutsch)"},
    {{"elsevier-harvard"}, 1, "Elsevier - Harvard (with titles)"},
    {{"elsevier-vancouver"}, 1, "Elsevier - Vancouver"},
    {{"elsevier-with-titles"}, 1, "Elsevier (numeric, with titles)"},
    {{"frontiers"}, 1, "Frontiers journals"},
    {{"future-medicine"}, 1, "Future Medicine journals"},
    {{"future-science"}, 1, "Future Science Group"},
    {{"gb-7714-2005-numeric"}, 1, "China National Standard GB/T 7714-2005 (numeric, 中文)"},
    {{"gb-7714-2015-author-date"}, 1, "China National Standard GB/T 7714-2015 (author-date, 中文)"},
    {{"gb-7714-2015-note"}, 1, "China National Standard GB/T 7714-2015 (note, 中文)"},
    {{"gb-7714-2015-numeric"}, 1, "China National Standard GB/T 7714-2015 (numeric, 中文)"},
    {{"gost-r-705-2008-numeric"}, 1, "Russian GOST R 7.0.5-2008 (numeric)"},
    {{"harvard-cite-them-right"}, 1, "Cite Them Right 12th edition - Harvard"},
    {{"institute-of-electrical-and-electronics-engineers", "ieee"}, 2, "IEEE"},
    {{"institute-of-physics-numeric"}, 1, "Institute of Physics (numeric)"},
    {{"iso-690-author-date"}, 1, "ISO-690 (author-date, English)"},
    {{"iso-690-numeric"}, 1, "ISO-690 (numeric, English)"},
    {{"karger"}, 1, "Karger journals"},
    {{"mary-ann-liebert-vancouver"}, 1, "Mary Ann Liebert - Vancouver"},
    {{"modern-humanities-research-association-notes", "modern-humanities-research-association"},
     2,
     "Modern Humanities Research Association 4th edition (notes)"},
    {{"modern-language-association", "mla"},
     2,
     "Modern Language Association 9th edition (in-text citations)"},
    {{"modern-language-association-8", "mla-8"}, 2, "Modern Language Association 8th edition"},
    {{"multidisciplinary-digital-publishing-institute"},
     1,
     "Multidisciplinary Digital Publishing Institute"},
    {{"nature"}, 1, "Nature"},
    {{"pensoft"}, 1, "Pensoft Journals"},
    {{"public-library-of-science", "plos"}, 2, "Public Library of Science"},
    {{"royal-society-of-chemistry"}, 1, "Royal Society of Chemistry"},
    {{"sage-vancouver"}, 1, "SAGE - Vancouver"},
    {{"sist02"}, 1, "SIST02 (日本語)"},
    {{"spie"}, 1, "SPIE journals"},
    {{"springer-basic"}, 1, "Springer - Basic (numeric, brackets)"},
    {{"springer-basic-author-date"}, 1, "Springer - Basic (author-date)"},
    {{"springer-fachzeitschriften-medizin-psychologie"},
     1,
     "Springer - Fachzeitschriften Medizin Psychologie (Deutsch)"},
    {{"springer-humanities-author-date"}, 1, "Springer - Humanities (author-date)"},
    {{"springer-lecture-notes-in-computer-science"},
     1,
     "Springer - Lecture Notes in Computer Science"},
    {{"springer-mathphys"}, 1, "Springer - MathPhys (numeric, brackets)"},
    {{"springer-socpsych-author-date"}, 1, "Springer - SocPsych (author-date)"},
    {{"springer-vancouver"}, 1, "Springer - Vancouver"},
    {{"taylor-and-francis-chicago-author-date"},
     1,
     "Taylor & Francis - Chicago Manual of Style (author-date)"},
    {{"taylor-and-francis-national-library-of-medicine"},
     1,
     "Taylor & Francis - National Library of Medicine"},
    {{"the-institution-of-engineering-and-technology"},
     1,
     "The Institution of Engineering and Technology"},
    {{"the-lancet"}, 1, "The Lancet"},
    {{"thieme"}, 1, "Thieme-German (Deutsch)"},
    {{"trends"}, 1, "Trends journals"},
    {{"turabian-author-date"}, 1, "Turabian 9th edition (author-date)"},
    {{"turabian-fullnote-8"}, 1, "Turabian 8th edition (full note)"},
    {{"vancouver"}, 1, "Vancouver"},
    {{"vancouver-superscript"}, 1, "Vancouver (superscript)"},
};

// Valid indexes are 0 to 80. The type is unsigned, so a negative number converted by a caller
// arrives as a huge value and is refused by the same test. A bad index is treated as a programming
// error, hence logic_error rather than an empty result.
void check_index(std::size_t index) {
    if (index >= builtin_style_count) throw std::logic_error("built-in style index out of range");
}

}  // namespace

// Scans the table from the start and compares both the main name and the alias, so either gives
// the same index: "apa" and "american-psychological-association" both give 11. Should two rows
// ever share a name, the earlier one wins.
std::optional<std::size_t> find_builtin_style(std::string_view name) {
    for (std::size_t i = 0; i < builtin_style_count; ++i)
        for (std::size_t n = 0; n < kArchive[i].name_count; ++n)
            if (kArchive[i].names[n] == name) return i;
    return std::nullopt;
}

std::span<const std::string_view> builtin_style_names(std::size_t index) {
    check_index(index);
    // The span covers just the filled slots and points into the static table, so nothing is
    // copied.
    return {kArchive[index].names.data(), kArchive[index].name_count};
}

std::string_view builtin_style_title(std::size_t index) {
    check_index(index);
    return kArchive[index].title;
}

std::string_view builtin_style_source(std::size_t index) {
    check_index(index);
    // Guards the table access below: check_index only proves the index fits the metadata, not that
    // the embedded table is equally long. Equal counts say nothing about order; a source embedded
    // in the wrong place would be returned under another style's name.
    if (csl_style_count != builtin_style_count)
        throw std::logic_error("the embedded style archive is incomplete");
    const CslStyleBlob& blob = csl_style_table[index];
    // The length is the distance between the two pointers, so the text needs no terminating zero,
    // and callers must not count on one.
    return {blob.begin, static_cast<std::size_t>(blob.end - blob.begin)};
}

// Each style has its own flag and slot, so threads asking for different styles do not wait for one
// another, while threads asking for the same one wait until its single parse is done.
const Style& builtin_style(std::size_t index) {
    check_index(index);
    static std::once_flag once[builtin_style_count];
    // Optional, because Style has no default constructor and the slots must exist before anything
    // is parsed. Static storage is what keeps the returned references valid, and a filled slot is
    // not written again.
    static std::optional<Style> styles[builtin_style_count];
    // If the lambda throws, call_once leaves the flag unset and passes the exception on to the
    // caller. The slot stays empty, and the next call for that index tries the parse again.
    std::call_once(once[index], [index] {
        auto parsed = parse_style(builtin_style_source(index));
        // The parser's explanation is joined to the style's first name, so the message tells which
        // of the embedded sources failed.
        if (!parsed)
            throw std::logic_error("built-in style " + std::string(kArchive[index].names[0]) +
                                   " does not parse: " + parsed.error());
        styles[index] = std::move(*parsed);
    });
    // The slot is filled here: call_once returns normally only after some thread has completed the
    // assignment, and it makes that write visible to this one. Reading the slot without going
    // through call_once would lose both guarantees.
    return *styles[index];
}

}  // namespace csl
