/*
 * Reads, modifies, prints and compares symbols. A symbol holds one of three forms: a fixed text, a
 * static variant list, or a counted body with a list and the modifiers applied so far. The text is
 * not stored for the last two but searched for on demand from the list and the modifiers.
 * apply_symbol_modifier moves a static list into a body on first use, and accepts a modifier only
 * if some variant still matches.
 */
#include "quorel/foundations/symbol.hpp"

#include <vector>

#include "foundations/list_repr_detail.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/symbols/variant_search.hpp"

namespace quorel {

namespace {

std::optional<std::string_view> variant_deprecation(const SymbolVariantList& list,
                                                    std::size_t index) {
    if (const auto* table = std::get_if<StaticSymbolList>(&list)) {
        // A non-null pointer marks deprecation even when its message is empty, which is what the
        // table generator writes for an entry with "!" and no text. The returned view points into
        // the list.
        if (index < table->count && table->variants[index].deprecation)
            return std::string_view(table->variants[index].deprecation);
        return std::nullopt;
    }
    const auto& custom = std::get<SharedVector<CustomSymbolVariant>>(list);
    if (index < custom.size() && custom[index].deprecation)
        return custom[index].deprecation->view();
    return std::nullopt;
}

bool variant_lists_equal(const SymbolVariantList& a, const SymbolVariantList& b) {
    // A static and a custom list compare unequal even if their variants agree. Order counts too,
    // since variants are compared position by position.
    if (a.index() != b.index()) return false;
    if (const auto* ta = std::get_if<StaticSymbolList>(&a)) {
        const auto& tb = std::get<StaticSymbolList>(b);
        if (ta->count != tb.count) return false;
        for (std::size_t i = 0; i < ta->count; ++i) {
            const SymbolVariant& x = ta->variants[i];
            const SymbolVariant& y = tb.variants[i];
            if (x.modifiers != y.modifiers || x.value != y.value) return false;
            // Both pointers must be null or both set before the texts are compared, because a
            // string_view cannot be built from a null pointer.
            if ((x.deprecation == nullptr) != (y.deprecation == nullptr)) return false;
            if (x.deprecation && std::string_view(x.deprecation) != std::string_view(y.deprecation))
                return false;
        }
        return true;
    }
    const auto& ca = std::get<SharedVector<CustomSymbolVariant>>(a);
    const auto& cb = std::get<SharedVector<CustomSymbolVariant>>(b);
    if (ca.size() != cb.size()) return false;
    for (std::size_t i = 0; i < ca.size(); ++i) {
        if (ca[i].modifiers != cb[i].modifiers || ca[i].value != cb[i].value ||
            ca[i].deprecation != cb[i].deprecation)
            return false;
    }
    return true;
}

}  // namespace

std::string_view symbol_text(const Symbol& symbol) {
    if (const auto* single = std::get_if<StaticSymbolText>(&symbol.repr)) return single->view();
    auto best = best_matching_variant(VariantCursor::of(symbol), symbol_modifiers(symbol));
    // Every value built here has a match; an empty text keeps this total.
    return best ? best->second : std::string_view();
}

// Only the body form carries modifiers; a fixed text, a static list or a null body gives an empty
// view. Otherwise the view points into the symbol's body.
std::string_view symbol_modifiers(const Symbol& symbol) {
    if (const auto* body = std::get_if<Rc<SymbolBody>>(&symbol.repr); body && *body)
        return (*body)->modifiers.view();
    return {};
}

std::expected<ModifiedSymbol, SharedString> apply_symbol_modifier(const Symbol& symbol,
                                                                  std::string_view name) {
    Rc<SymbolBody> body;
    switch (symbol.repr.index()) {
        case 0:
            return std::unexpected(SharedString("unknown symbol modifier"));
        case 1:
            // A static list has no place for modifiers, so the first one applied wraps the list in
            // a new body.
            body = make_rc<SymbolBody>(SymbolBody{std::get<1>(symbol.repr), {}, false});
            break;
        default:
            body = std::get<2>(symbol.repr);
            if (!body) return std::unexpected(SharedString("unknown symbol modifier"));
            break;
    }
    // `body` came from the handle that the const `symbol` still holds, so edits go through
    // make_mut. A failed search below simply drops this edited record.
    SymbolBody& record = body.make_mut();
    // A modifier applied again changes no match: the symbol already matched
    // with it, so the search (whose cost grows with the modifiers applied)
    // is not repeated.
    const bool again = modifier_set_has(record.modifiers.view(), name);
    // `again` has to be computed before this append, or the name would always be found. Applying
    // "b" to "a" stores "a.b".
    if (!record.modifiers.empty()) record.modifiers.push_back('.');
    record.modifiers.append(name);
    if (again) {
        ModifiedSymbol out;
        out.symbol.repr = std::move(body);
        return out;
    }
    auto index = best_matching_index(VariantCursor::of(record.list), record.modifiers.view());
    if (!index) return std::unexpected(SharedString("unknown symbol modifier"));
    ModifiedSymbol out;
    // The flag travels with the body, so a chain of modifiers warns at most once, at the first
    // step whose best match is deprecated.
    if (auto message = variant_deprecation(record.list, *index); message && !record.deprecated) {
        record.deprecated = true;
        out.warning = SharedString(*message);
    }
    out.symbol.repr = std::move(body);
    return out;
}

std::string modifier_set_debug(std::string_view modifiers) {
    return "ModifierSet(" + repr_string(modifiers).str() + ")";
}

std::string symbol_repr(const Symbol& symbol) {
    if (const auto* single = std::get_if<StaticSymbolText>(&symbol.repr))
        return "symbol(" + repr_string(single->view()).str() + ")";
    std::string_view applied = symbol_modifiers(symbol);
    std::vector<std::string> items;
    VariantCursor cursor = VariantCursor::of(symbol);
    // Lists each variant that can still be reached with the modifiers already applied. The loop
    // relies on the search moving the cursor forward.
    while (auto variant = find_matching_variant(cursor, applied)) {
        // The modifiers still open: those not applied, in written order.
        std::string rest;
        std::string_view mods = variant->first;
        std::size_t start = 0;
        while (!mods.empty()) {
            std::size_t dot = mods.find('.', start);
            std::string_view piece = mods.substr(
                start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
            // With "a" applied, a variant "a.b.c" leaves "b.c". If nothing is left, the variant
            // prints as bare text instead of a pair.
            if (!modifier_set_has(applied, piece)) {
                if (!rest.empty()) rest += '.';
                rest += piece;
            }
            if (dot == std::string_view::npos) break;
            start = dot + 1;
        }
        if (rest.empty()) {
            items.push_back(repr_string(variant->second).str());
        } else {
            std::string item = "(";
            item += repr_string(rest).str();
            item += ", ";
            item += repr_string(variant->second).str();
            item += ')';
            items.push_back(std::move(item));
        }
    }
    std::string out = "symbol";
    out += detail::paren_list_repr(items);
    return out;
}

bool symbols_equal(const Symbol& a, const Symbol& b) {
    if (a.repr.index() != b.repr.index()) return false;
    switch (a.repr.index()) {
        case 0:
            return std::get<0>(a.repr).view() == std::get<0>(b.repr).view();
        case 1: {
            return variant_lists_equal(SymbolVariantList(std::get<1>(a.repr)),
                                       SymbolVariantList(std::get<1>(b.repr)));
        }
        default: {
            const auto& x = std::get<2>(a.repr);
            const auto& y = std::get<2>(b.repr);
            // Coming before the null check, this makes two null bodies equal, while a null and a
            // real one differ. The `deprecated` flag is left out of the comparison.
            if (ptr_eq(x, y)) return true;
            if (!x || !y) return false;
            return variant_lists_equal(x->list, y->list) && x->modifiers == y->modifiers;
        }
    }
}

}  // namespace quorel
