/*
 * Builds, compares, hashes and prints the font family lists that styles carry, and works out the
 * sequence of families to try for a style chain. Names are lowercased when a family is made, which
 * matches the keys of the font book and lets equality compare them directly. A family may carry a
 * selector that limits the characters it covers, either the built-in Latin-in-CJK set or a regex.
 * The built-in lists and the built-in regex are function statics, made on first use and then
 * shared by reference.
 */
#include "quorel/text/font/font_family.hpp"

#include "quorel/foundations/regex.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/text/font/unicode_case.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel {

// Other constructors here go through this one, so the lowercasing happens in a single place.
FontFamily font_family_with_covers(std::string_view name, std::optional<CoverageSelector> covers) {
    return FontFamily{SharedString(unicode_lowercase(name)), std::move(covers)};
}

FontFamily font_family_new(std::string_view name) {
    return font_family_with_covers(name, std::nullopt);
}

std::string_view font_family_name(const FontFamily& family) {
    return family.name.view();
}

const Regex& latin_in_cjk_regex() {
    static const DynamicValue compiled = [] {
        // A negated class: it matches any character except the listed punctuation, such as the
        // middle dot, dashes and curly quotes.
        auto built =
            build_regex("[^\u00b7\u2013\u2014\u2018\u2019\u201c\u201d\u2025-\u2027\u2e3a]");
        // A throw leaves the static uninitialized, so a later call would run the build again.
        if (!built) throw InternalError("the latin-in-cjk pattern does not compile");
        return std::move(*built);
    }();
    return *compiled.downcast<Regex>();
}

// Null means the family is not restricted. A selector without a regex of its own is the built-in
// kind and gets the shared pattern.
const Regex* font_family_covers(const FontFamily& family) {
    if (!family.covers) return nullptr;
    if (const DynamicValue* regex = family.covers->regex_value()) return regex->downcast<Regex>();
    return &latin_in_cjk_regex();
}

// The place where an empty list is refused; code that builds a FontList directly has to supply at
// least one family itself.
MessageResult<FontList> font_list_from_families(SharedVector<FontFamily> families) {
    if (families.empty())
        return std::unexpected(SharedString("font fallback list must not be empty"));
    return FontList{std::move(families)};
}

SharedVector<FontFamily> font_families_from_names(std::span<const std::string_view> names) {
    SharedVector<FontFamily> out = SharedVector<FontFamily>::with_capacity(names.size());
    for (std::string_view name : names) out.push_back(font_family_with_covers(name, std::nullopt));
    return out;
}

const SharedVector<FontFamily>& default_font_list() {
    // These families are tried after the user's own list when fallback is on, in this order: a
    // text face, then the emoji faces.
    static const SharedVector<FontFamily> families = [] {
        constexpr std::string_view names[] = {"libertinus serif", "twitter color emoji",
                                              "noto color emoji", "apple color emoji",
                                              "segoe ui emoji"};
        return font_families_from_names(names);
    }();
    return families;
}

const FontList& default_text_font() {
    // Static because style_font_families_of passes it as a default to be returned by reference.
    static const FontList list = [] {
        constexpr std::string_view names[] = {"Libertinus Serif"};
        return FontList{font_families_from_names(names)};
    }();
    return list;
}

void hash(Hasher128& hasher, const CoverageSelector& selector) {
    // The kind goes in first, so a selector with no regex still differs from one that has one.
    hasher.write_u8(uint8_t(selector.kind()));
    if (const DynamicValue* regex = selector.regex_value()) regex->object().hash(hasher);
}

void hash(Hasher128& hasher, const FontFamily& family) {
    // The length before the bytes keeps neighbouring names apart: "ab", "c" and "a", "bc" would
    // otherwise feed the same characters.
    hasher.write_usize(family.name.size());
    hasher.write(family.name.data(), family.name.size());
    // Marks whether a selector follows, so a family without one cannot run into the data written
    // after it.
    hasher.write_u8(family.covers ? 1 : 0);
    if (family.covers) hash(hasher, *family.covers);
}

void hash(Hasher128& hasher, const FontList& list) {
    hasher.write_usize(list.families.size());
    for (const FontFamily& family : list.families) hash(hasher, family);
}

bool font_families_equal(const FontFamily& a, const FontFamily& b) {
    if (a.name != b.name || a.covers.has_value() != b.covers.has_value()) return false;
    if (!a.covers) return true;
    if (a.covers->kind() != b.covers->kind()) return false;
    const DynamicValue* x = a.covers->regex_value();
    const DynamicValue* y = b.covers->regex_value();
    // With equal kinds, a missing regex means both are the built-in selector. Otherwise the
    // comparison relies on the second selector of that kind holding a regex as well.
    return !x || dynamic_values_equal(*x, *y);
}

bool font_lists_equal(const FontList& a, const FontList& b) {
    if (a.families.size() != b.families.size()) return false;
    // Order counts, since it is the order in which families are tried: the same names rearranged
    // make a different list.
    for (std::size_t i = 0; i < a.families.size(); ++i)
        if (!font_families_equal(a.families[i], b.families[i])) return false;
    return true;
}

// Two families, the second limited to the built-in set, print as FontList([FontFamily("a"),
// FontFamily("b", LatinInCjk)]).
void debug_font_list(std::string& out, const FontList& list) {
    out += "FontList([";
    for (std::size_t i = 0; i < list.families.size(); ++i) {
        const FontFamily& family = list.families[i];
        if (i) out += ", ";
        out += "FontFamily(\"";
        out += family.name.view();
        out += '"';
        if (family.covers) {
            out += ", ";
            if (const DynamicValue* regex = family.covers->regex_value()) {
                out += regex->object().repr().view();
            } else {
                out += "LatinInCjk";
            }
        }
        out += ')';
    }
    out += "])";
}

FontFamilySequence style_font_families_of(const StyleChain& chain, const ElementRecord& element,
                                          FieldId font_field, FieldId fallback_field) {
    // Fallback is on unless the style turns it off.
    bool fallback = style_get_typed<bool>(chain, element, fallback_field, true);
    const FontList& list = style_get_ref<FontList>(chain, element, font_field, default_text_font());
    std::span<const FontFamily> tail;
    // The span points into a static vector, so it stays valid after this function returns. With
    // fallback off the tail stays empty and the user's list stands alone.
    if (fallback) tail = default_font_list();
    return FontFamilySequence(list.families, tail);
}

FontFamilySequence style_font_families(const StyleChain& chain) {
    return style_font_families_of(chain, TextElem::record(), text_field::font,
                                  text_field::fallback);
}

}  // namespace quorel
