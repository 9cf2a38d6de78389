/*
 * Walks a symbol's variants and picks the one that best fits a set of modifiers. A cursor gives a
 * single text, a static table and a custom list the same interface, yielding pairs of modifiers
 * and value. Modifier sets are dot-separated strings, split on the fly and compared without regard
 * to order. The searches keep variants holding all the requested modifiers, and the best match is
 * then chosen by counting.
 */
#include "quorel/symbols/variant_search.hpp"

namespace quorel {

VariantCursor VariantCursor::single(std::string_view text) {
    VariantCursor c;
    c.form_ = Form::single;
    c.text_ = text;
    c.taken_ = false;
    return c;
}

VariantCursor VariantCursor::table(const SymbolVariant* begin, const SymbolVariant* end) {
    VariantCursor c;
    c.form_ = Form::table;
    c.table_ = begin;
    c.table_end_ = end;
    return c;
}

VariantCursor VariantCursor::custom(const CustomSymbolVariant* begin,
                                    const CustomSymbolVariant* end) {
    VariantCursor c;
    c.form_ = Form::custom;
    c.custom_ = begin;
    c.custom_end_ = end;
    return c;
}

// The cursor stores pointers into the list without owning it, so the list must outlive the cursor
// and stay unchanged while it is in use.
VariantCursor VariantCursor::of(const SymbolVariantList& list) {
    if (const auto* table_list = std::get_if<StaticSymbolList>(&list)) {
        return table(table_list->variants, table_list->variants + table_list->count);
    }
    const auto& custom_list = std::get<SharedVector<CustomSymbolVariant>>(list);
    return custom(custom_list.begin(), custom_list.end());
}

VariantCursor VariantCursor::of(const Symbol& symbol) {
    switch (symbol.repr.index()) {
        case 0:
            return single(std::get<0>(symbol.repr).view());
        case 1: {
            const auto& list = std::get<1>(symbol.repr);
            return table(list.variants, list.variants + list.count);
        }
        default: {
            const auto& body = std::get<2>(symbol.repr);
            if (!body) return VariantCursor();
            return of(body->list);
        }
    }
}

std::optional<std::pair<std::string_view, std::string_view>> VariantCursor::next() {
    switch (form_) {
        case Form::single:
            if (taken_) return std::nullopt;
            taken_ = true;
            // Plain text counts as one variant without modifiers, so it matches only an empty
            // request.
            return std::pair{std::string_view(), text_};
        case Form::table:
            if (table_ == table_end_) return std::nullopt;
            ++table_;
            // The pointer has already moved on, so index -1 is the variant just passed.
            return std::pair{table_[-1].modifiers, table_[-1].value};
        case Form::custom:
            if (custom_ == custom_end_) return std::nullopt;
            ++custom_;
            return std::pair{custom_[-1].modifiers.view(), custom_[-1].value.view()};
    }
    return std::nullopt;
}

namespace {

// Calls `f(piece)` for every piece of a non-empty set; stops when f returns true.
template <class F>
bool any_piece(std::string_view set, F&& f) {
    // Without this test the loop would report one empty piece, and an empty set would count as one
    // modifier.
    if (set.empty()) return false;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = set.find('.', start);
        std::string_view piece =
            set.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (f(piece)) return true;
        if (dot == std::string_view::npos) return false;
        start = dot + 1;
    }
}

}  // namespace

std::size_t modifier_count(std::string_view modifiers) {
    std::size_t n = 0;
    any_piece(modifiers, [&](std::string_view) {
        ++n;
        return false;
    });
    return n;
}

bool modifier_set_has(std::string_view modifiers, std::string_view name) {
    return any_piece(modifiers, [&](std::string_view piece) {
        return piece.size() == name.size() && piece == name;
    });
}

// True when every requested name occurs in modifiers, in whatever order: "b.a" is within "a.b.c",
// while "a.d" is not.
bool modifiers_within(std::string_view request, std::string_view modifiers) {
    if (request.empty()) return true;
    if (modifiers.empty()) return false;
    return !any_piece(
        request, [&](std::string_view wanted) { return !modifier_set_has(modifiers, wanted); });
}

// The cursor is the caller's own and is advanced here, so calling again continues after the last
// match.
std::optional<std::pair<std::string_view, std::string_view>> find_matching_variant(
    VariantCursor& cursor, std::string_view request) {
    while (auto variant = cursor.next()) {
        if (modifiers_within(request, variant->first)) return variant;
    }
    return std::nullopt;
}

std::optional<std::size_t> best_matching_index(VariantCursor cursor, std::string_view chosen) {
    std::optional<std::size_t> best;
    std::size_t best_matching = 0;
    std::size_t best_total = 0;
    std::size_t index = 0;
    // One step of the search at a time, so that the position is known.
    for (auto variant = cursor.next(); variant; variant = cursor.next(), ++index) {
        if (!modifiers_within(chosen, variant->first)) continue;
        std::size_t matching = 0;
        any_piece(variant->first, [&](std::string_view piece) {
            if (modifier_set_has(chosen, piece)) ++matching;
            return false;
        });
        std::size_t total = modifier_count(variant->first);
        // Ties keep the earlier variant. For chosen "r", variants "r.long" and "r" both match one
        // name, but their totals are 2 and 1, so "r" wins. The matching count can differ only when
        // a variant repeats a name.
        if (!best || matching > best_matching ||
            (matching == best_matching && total < best_total)) {
            best = index;
            best_matching = matching;
            best_total = total;
        }
    }
    return best;
}

std::optional<std::pair<std::string_view, std::string_view>> best_matching_variant(
    VariantCursor cursor, std::string_view chosen) {
    auto index = best_matching_index(cursor, chosen);
    if (!index) return std::nullopt;
    // The index search worked on its own copy, so this cursor has not moved yet; skipping that
    // many variants makes the next one the match.
    for (std::size_t i = 0; i < *index; ++i) cursor.next();
    return cursor.next();
}

}  // namespace quorel
