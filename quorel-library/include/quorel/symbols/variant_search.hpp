#pragma once
// Finding the variants of a symbol that carry a set of modifiers. Nothing here
// allocates: modifiers are found in place by scanning for '.'.
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "quorel/foundations/symbol.hpp"

namespace quorel {

// A resumable position in one symbol's variants.
class VariantCursor {
  public:
    static VariantCursor single(std::string_view text);
    static VariantCursor table(const SymbolVariant* begin, const SymbolVariant* end);
    static VariantCursor custom(const CustomSymbolVariant* begin, const CustomSymbolVariant* end);
    // Over the variants of a symbol value (the single text counts as one
    // variant without modifiers).
    static VariantCursor of(const Symbol& symbol);
    static VariantCursor of(const SymbolVariantList& list);

    // The next variant as (modifiers, text), or nothing at the end.
    std::optional<std::pair<std::string_view, std::string_view>> next();

  private:
    enum class Form : unsigned char { single, table, custom };
    Form form_ = Form::single;
    std::string_view text_;
    bool taken_ = true;
    const SymbolVariant* table_ = nullptr;
    const SymbolVariant* table_end_ = nullptr;
    const CustomSymbolVariant* custom_ = nullptr;
    const CustomSymbolVariant* custom_end_ = nullptr;
};

// Number of modifiers in a set: 0 for the empty text, else pieces between dots.
std::size_t modifier_count(std::string_view modifiers);
// Whether `name` is one of the pieces of `modifiers` (exact bytes).
bool modifier_set_has(std::string_view modifiers, std::string_view name);
// Whether every piece of `request` (a chosen set) is a piece of `modifiers`.
bool modifiers_within(std::string_view request, std::string_view modifiers);

// Moves the cursor to and past the next variant whose modifiers include every
// modifier of `request` (every variant when `request` is empty).
std::optional<std::pair<std::string_view, std::string_view>> find_matching_variant(
    VariantCursor& cursor, std::string_view request);

// Among the variants that include every chosen modifier: the one with most
// matching modifiers, then fewest in total, then the earliest.
std::optional<std::pair<std::string_view, std::string_view>> best_matching_variant(
    VariantCursor cursor, std::string_view chosen);
// The same, giving the index in list order.
std::optional<std::size_t> best_matching_index(VariantCursor cursor, std::string_view chosen);

}  // namespace quorel
