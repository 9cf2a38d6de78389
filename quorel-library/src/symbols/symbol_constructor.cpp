/*
 * Builds symbols from variants supplied as values. cast_symbol_variant or symbol_variant_from_pair
 * turns each value into a pair of modifiers and text, and construct_symbol checks all pairs before
 * it creates the symbol. Each text must be one grapheme cluster, and each modifier set must
 * consist of valid names, without repeats, and differ from the other sets. Problems in the
 * variants are collected, so one call can report several.
 */
#include "quorel/symbols/symbol_constructor.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/type.hpp"
#include "quorel/foundations/value.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace quorel {

namespace {

// A string, or a symbol's current text.
MessageResult<SharedString> variant_text(const Value& value) {
    if (const auto* str = value.get_if<SharedString>()) return *str;
    if (const auto* symbol = value.get_if<Symbol>()) return SharedString(symbol_text(*symbol));
    return std::unexpected(
        SharedString("expected string, found " + std::string(value_type(value).long_name)));
}

}  // namespace

// A lone string or symbol becomes the default variant, with empty modifiers; an array must be
// modifiers followed by text. The span is detached here, and construct_symbol reports errors at
// whatever span the input then carries.
MessageResult<SymbolVariantInput> cast_symbol_variant(const Value& value) {
    if (value.is<SharedString>() || value.is<Symbol>()) {
        SharedString text = QTRY(variant_text(value));
        return SymbolVariantInput{SharedString(), std::move(text), NodeSpan::detached()};
    }
    if (const auto* array = value.get_if<Array>()) {
        const SharedVector<Value>& items = array->items();
        if (items.size() != 2)
            return std::unexpected(SharedString("variant array must contain exactly two entries"));
        SharedString modifiers = QTRY(variant_text(items[0]));
        SharedString text = QTRY(variant_text(items[1]));
        return SymbolVariantInput{std::move(modifiers), std::move(text), NodeSpan::detached()};
    }
    return std::unexpected(SharedString("expected string or array, found " +
                                        std::string(value_type(value).long_name)));
}

MessageResult<SymbolVariantInput> symbol_variant_from_pair(std::span<const SharedString> items) {
    if (items.size() != 2)
        return std::unexpected(SharedString("variant array must contain exactly two entries"));
    return SymbolVariantInput{items[0], items[1], NodeSpan::detached()};
}

bool is_symbol_modifier_name(std::string_view piece) {
    if (piece.empty()) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(piece.data());
    int32_t length = static_cast<int32_t>(piece.size());
    int32_t i = 0;
    bool first = true;
    while (i < length) {
        UChar32 c;
        // Advances `i` past one code point and sets `c` negative for ill-formed UTF-8, which is
        // rejected.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
        // The first character follows a stricter rule: "a-1" is a name, but "1a" and "-a" are not.
        bool ok = first ? (c == '_' || u_hasBinaryProperty(c, UCHAR_XID_START))
                        : (c == '_' || c == '-' || u_hasBinaryProperty(c, UCHAR_XID_CONTINUE));
        if (!ok) return false;
        first = false;
    }
    return true;
}

bool is_single_grapheme(std::string_view text) {
    if (text.empty()) return false;
    // One well-formed code point is one grapheme, without the iterator.
    {
        int32_t i = 0;
        UChar32 c = 0;
        U8_NEXT(text.data(), i, static_cast<int32_t>(text.size()), c);
        // The whole text must have been consumed. For "e" followed by the combining accent U+0301,
        // `i` stops at 1 of 3 bytes and the iterator has to decide.
        if (c >= 0 && static_cast<std::size_t>(i) == text.size()) return true;
    }
    UErrorCode status = U_ZERO_ERROR;
    // The iterator is costly to build; each thread keeps one.
    thread_local std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (!iterator) return false;
    // `status` was only passed to ICU if this call created the iterator, and may hold a warning
    // from that, so it starts afresh.
    status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status)) return false;
    iterator->setText(ut, status);
    bool single = false;
    if (U_SUCCESS(status)) {
        iterator->first();
        // Boundaries over a UTF-8 UText are byte offsets, so the first boundary after the start
        // can be compared with the size in bytes. For "e" plus U+0301 it is 3, the full length.
        int32_t second = iterator->next();
        single = second == static_cast<int32_t>(text.size());
    }
    // Leave no pointer into `text` behind.
    iterator->setText(icu::UnicodeString());
    utext_close(ut);
    return single;
}

namespace {

// Empty text gives no pieces, which stands for the default variant. Empty pieces are kept, so
// "a..b" gives "a", "" and "b", and the name check then rejects the stray dot. The pieces are
// views into `text`.
std::vector<std::string_view> split_pieces(std::string_view text) {
    std::vector<std::string_view> out;
    if (text.empty()) return out;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
}

Diagnostic variant_error(NodeSpan span, std::string message, std::string_view hint = {}) {
    Diagnostic d;
    d.span = span;
    d.message = SharedString(message);
    if (!hint.empty()) d.hints.push_back(SharedString(hint));
    return d;
}

}  // namespace

DiagResult<Symbol> construct_symbol(std::span<const SymbolVariantInput> variants,
                                    NodeSpan call_span) {
    if (variants.empty()) return error_at_span(call_span, "expected at least one variant");
    DiagnosticList errors;
    // The keys are sorted pieces viewing the modifiers in `variants`, and the value is the index
    // of the first variant with that set.
    std::map<std::vector<std::string_view>, std::size_t> seen;
    for (std::size_t i = 0; i < variants.size(); ++i) {
        const SymbolVariantInput& v = variants[i];
        // A bad value does not end the checks for this variant; its modifiers are examined too, so
        // both errors can appear.
        if (!is_single_grapheme(v.value.view())) {
            errors.push_back(
                variant_error(v.span, "invalid variant value: " + repr_string(v.value.view()).str(),
                              "variant value must be exactly one grapheme cluster"));
        }
        std::vector<std::string_view> pieces = split_pieces(v.modifiers.view());
        auto bad = std::find_if(pieces.begin(), pieces.end(),
                                [](std::string_view p) { return !is_symbol_modifier_name(p); });
        if (bad != pieces.end()) {
            errors.push_back(
                variant_error(v.span, "invalid symbol modifier: " + repr_string(*bad).str()));
            // A variant with bad modifiers is never entered in `seen`, so later ones are not
            // reported as duplicates of it.
            continue;
        }
        // Sorting makes "a.b" and "b.a" the same key and puts equal pieces side by side for
        // adjacent_find.
        std::sort(pieces.begin(), pieces.end());
        auto twice = std::adjacent_find(pieces.begin(), pieces.end());
        if (twice != pieces.end()) {
            errors.push_back(variant_error(
                v.span, "duplicate modifier within variant: " + repr_string(*twice).str(),
                "modifiers are not ordered, so each one may appear only once"));
            continue;
        }
        auto [it, fresh] = seen.emplace(std::move(pieces), i);
        if (!fresh) {
            if (v.modifiers.empty()) {
                // The pieces were moved into the emplace call, so from here on only the original
                // modifier text is used.
                errors.push_back(variant_error(v.span, "duplicate default variant"));
            } else if (variants[it->second].modifiers == v.modifiers) {
                // The same spelling needs no explanation; only a different order, such as "b.a"
                // after "a.b", gets the hint below.
                errors.push_back(variant_error(
                    v.span, "duplicate variant: " + repr_string(v.modifiers.view()).str()));
            } else {
                errors.push_back(variant_error(
                    v.span, "duplicate variant: " + repr_string(v.modifiers.view()).str(),
                    "variants with the same modifiers are identical, regardless of their order"));
            }
        }
    }
    if (!errors.empty()) return std::unexpected(std::move(errors));
    SharedVector<CustomSymbolVariant> list;
    // The variants keep the caller's order and spelling, not the sorted form. None has a
    // deprecation message, so applying modifiers to the symbol raises no warning.
    for (const SymbolVariantInput& v : variants)
        list.push_back(CustomSymbolVariant{v.modifiers, v.value, std::nullopt});
    Symbol symbol;
    symbol.repr = make_rc<SymbolBody>(SymbolBody{std::move(list), {}, false});
    return symbol;
}

}  // namespace quorel
