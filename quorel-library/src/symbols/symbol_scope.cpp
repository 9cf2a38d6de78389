/*
 * Connects symbols to the language: building one from call arguments, reading a modifier as a
 * field, calling one as a function, and hashing one. A static record ties the constructor to the
 * getters for its parameters, return type and scope. A field access applies a modifier and yields
 * a new symbol, with any warning sent to the sink. A call goes from the symbol's text to a
 * function name and then to a native record, and fails if either step finds nothing.
 */
#include "quorel/symbols/symbol_scope.hpp"

#include <vector>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/binding.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/math/accent.hpp"
#include "quorel/math/delimiters.hpp"
#include "quorel/symbols/symbol_function.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

namespace {

struct SymbolVariantCast {
    using Output = SymbolVariantInput;
    // Accepting every value here leaves the decision to cast_from_value, so an unsuitable variant
    // is reported with the message from cast_symbol_variant.
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<SymbolVariantInput> cast_from_value(Value value, NodeSpan span) {
        auto variant = cast_symbol_variant(value);
        if (!variant) return std::unexpected(hinted_message_from_text(std::move(variant).error()));
        variant->span = span;
        return std::move(*variant);
    }
};

const std::vector<ParameterInfo>& symbol_params() {
    static const std::vector<ParameterInfo> params = {
        ParameterInfo{
            .name = "variants",
            .docs = "The variants of the symbol.\n\n"
                    "Can be a just a string consisting of a single character for the "
                    "modifierless variant or an array with two strings specifying the modifiers "
                    "and the symbol. Individual modifiers should be separated by dots. When "
                    "displaying a symbol, Quorel selects the first from the variants that have "
                    "all attached modifiers and the minimum number of other modifiers.",
            .input = accepted_types({NativeTypeId::str, NativeTypeId::array}),
            .positional = true,
            .variadic = true},
    };
    return params;
}

const AcceptedInput& symbol_returns() {
    static const AcceptedInput output = AcceptedInput::of_type(NativeTypeId::symbol);
    return output;
}

const Scope& symbol_record_scope() {
    static const Scope scope = build_symbol_scope();
    return scope;
}

// The record is constexpr, so it holds the addresses of getters; the vector, return type and scope
// behind them are built on the first call and then kept.
constexpr NativeFuncRecord symbol_record{
    .name = "symbol",
    .title = "Construct",
    .docs = "Create a custom symbol with modifiers.",
    .keywords = {},
    .call = &symbol_constructor,
    .params = &symbol_params,
    .returns = &symbol_returns,
    .scope = &symbol_record_scope,
};

void hash_variant(Hasher128& h, std::string_view modifiers, std::string_view value,
                  std::optional<std::string_view> deprecation) {
    h.write_str(modifiers);
    h.write_str(value);
    // The flag keeps a missing deprecation distinct from an empty one and tells whether another
    // string follows.
    h.write_bool(deprecation.has_value());
    if (deprecation) h.write_str(*deprecation);
}

void hash_list(Hasher128& h, const SymbolVariantList& list) {
    // The index is hashed first, so a static and a custom list with the same variants feed
    // different data to the hasher.
    h.write_u64(list.index());
    if (const auto* table = std::get_if<StaticSymbolList>(&list)) {
        h.write_length_prefix(table->count);
        for (std::size_t i = 0; i < table->count; ++i) {
            const SymbolVariant& v = table->variants[i];
            hash_variant(
                h, v.modifiers, v.value,
                v.deprecation ? std::optional<std::string_view>(v.deprecation) : std::nullopt);
        }
        return;
    }
    const auto& custom = std::get<SharedVector<CustomSymbolVariant>>(list);
    h.write_length_prefix(custom.size());
    for (const CustomSymbolVariant& v : custom)
        hash_variant(
            h, v.modifiers.view(), v.value.view(),
            v.deprecation ? std::optional<std::string_view>(v.deprecation->view()) : std::nullopt);
}

}  // namespace

DiagResult<Value> symbol_constructor(PassContext&, const Context&, Arguments& args) {
    // Copied now because args is moved away before the span is used to build the symbol.
    const NodeSpan span = args.span;
    std::vector<SymbolVariantInput> variants = QTRY(take_all_positional<SymbolVariantCast>(args));
    QTRY(finish_arguments(std::move(args)));
    return Value(QTRY(construct_symbol(variants, span)));
}

const NativeFuncRecord& symbol_constructor_record() {
    return symbol_record;
}

Scope build_symbol_scope() {
    return empty_member_scope();
}

DiagResult<Value> symbol_field(const Symbol& symbol, std::string_view name, DiagnosticSink* sink,
                               NodeSpan span) {
    auto modified = apply_symbol_modifier(symbol, name);
    if (!modified) return error_at_span(span, std::move(modified).error());
    // Without a sink the warning is dropped and the modified symbol is still returned.
    if (modified->warning && sink)
        sink->warn(Diagnostic{.span = span,
                              .trace = {},
                              .hints = {},
                              .message = std::move(*modified->warning),
                              .severity = Severity::warning});
    return Value(std::move(modified->symbol));
}

// Returns nullopt both when the text has no function name and when the name has no record; the
// error text from the name lookup is dropped. For example, U+230A gives "floor" and so the floor
// record.
std::optional<Function> symbol_native_function(const Symbol& symbol) {
    auto name = symbol_function_name(symbol);
    if (!name) return std::nullopt;
    // The math module binds these two names to the symbols themselves, and
    // the accent functions are bound nowhere: the records are taken directly.
    if (*name == "floor") return Function{&math_floor_record(), NodeSpan::detached()};
    if (*name == "ceil") return Function{&math_ceil_record(), NodeSpan::detached()};
    if (const NativeFuncRecord* accent = accent_function_record(*name))
        return Function{accent, NodeSpan::detached()};
    return std::nullopt;
}

MessageResult<Value> symbol_function(const Symbol& symbol) {
    if (auto function = symbol_native_function(symbol)) return Value(*function);
    // The message is built here because symbol_native_function reports failure without one.
    return std::unexpected(
        SharedString("symbol " + std::string(symbol_text(symbol)) + " is not callable"));
}

void hash(Hasher128& h, const Symbol& symbol) {
    h.write_u64(symbol.repr.index());
    switch (symbol.repr.index()) {
        case 0:
            h.write_str(std::get<0>(symbol.repr).view());
            break;
        case 1:
            // Wrapped in the variant type so that hash_list can take it; the index hashed above
            // still separates it from a SymbolBody holding the same static list.
            hash_list(h, SymbolVariantList(std::get<1>(symbol.repr)));
            break;
        default: {
            const SymbolBody& body = *std::get<2>(symbol.repr);
            hash_list(h, body.list);
            // Two symbols over the same list can differ in their modifiers alone, so these must be
            // hashed as well.
            h.write_str(body.modifiers.view());
            break;
        }
    }
}

}  // namespace quorel
