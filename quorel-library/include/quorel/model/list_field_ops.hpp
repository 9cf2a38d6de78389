/*
 * Converts a `MarkerSpec` to and from language values, and hashes, compares and prints it, so that
 * it can serve as an element field. Its `form` holds either a list of contents or a function, and
 * the operations on a spec branch on that. Values enter through `cast`, which keeps hinted
 * messages; `from` wraps it for callers that take a single message. `into` is the way back, but a
 * marker given as a one-item array returns as bare content.
 */
#pragma once
// The field type of the bullet list's marker. Include only in element
// definition files.
#include <span>
#include <string>
#include <variant>

#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/model/structure_elements.hpp"

namespace quorel {

// `marker` reads back as the content when it holds one entry, else as an
// array of the contents, or as the function.
template <>
struct FieldOps<MarkerSpec> {
    static Value into(const MarkerSpec& v) {
        if (const Function* f = std::get_if<Function>(&v.form)) return Value(*f);
        const auto& list = std::get<SharedVector<Content>>(v.form);
        if (list.size() == 1) return Value(list[0]);
        auto items = SharedVector<Value>::with_capacity(list.size());
        for (const Content& c : list) items.push_back(Value(c));
        return Value(Array::from_items(std::move(items)));
    }
    static HintedMessageResult<MarkerSpec> cast(const Value& v) {
        // A lone marker becomes a list of one, so `hash` and `eq` need no separate case for it.
        if (v.is<NoneValue>() || v.is<Symbol>() || v.is<SharedString>() || v.is<Content>()) {
            auto content = content_from_value(v);
            if (!content) return std::unexpected(hinted_message_from_text(content.error()));
            SharedVector<Content> list;
            list.push_back(std::move(*content));
            return MarkerSpec{std::move(list)};
        }
        if (const Array* array = v.get_if<Array>()) {
            // Refused here, so a list built by this cast has at least one entry.
            if (array->items().empty())
                return std::unexpected(
                    hinted_message_from_text("array must contain at least one marker"));
            auto list = SharedVector<Content>::with_capacity(array->items().size());
            // No error branch for items: a bare 1 is rejected below, while a 1 inside an array
            // goes through `display_value`.
            for (const Value& item : array->items()) list.push_back(display_value(item));
            return MarkerSpec{std::move(list)};
        }
        if (v.is<Function>() || v.is<Type>()) return MarkerSpec{QTRY(cast_to_function(v))};
        return std::unexpected(describe_types_cast_error(accepts(), v));
    }
    static MessageResult<MarkerSpec> from(const Value& v) {
        auto result = cast(v);
        // Keeps the first entry of the hinted error and drops the others.
        if (!result) return std::unexpected(result.error()[0]);
        return std::move(*result);
    }
    static std::span<const NativeTypeId> accepts() {
        // Named in the error of `cast`, which also takes none, symbols, strings and types.
        static constexpr NativeTypeId ids[] = {NativeTypeId::content, NativeTypeId::array,
                                               NativeTypeId::function};
        return ids;
    }
    static void hash(Hasher128& h, const MarkerSpec& v) {
        // The alternative goes in first and a list's length before its contents, so the two forms
        // and lists of different lengths feed different input.
        h.write_u64(v.form.index());
        if (const Function* f = std::get_if<Function>(&v.form)) {
            hash_function_value(*f, h);
            return;
        }
        const auto& list = std::get<SharedVector<Content>>(v.form);
        h.write_u64(list.size());
        for (const Content& c : list) hash_content(h, c);
    }
    static bool eq(const MarkerSpec& a, const MarkerSpec& b) {
        // Must come before the `std::get` calls on `b`, which throw if it holds the other
        // alternative.
        if (a.form.index() != b.form.index()) return false;
        if (const Function* f = std::get_if<Function>(&a.form))
            return functions_equal(*f, std::get<Function>(b.form));
        const auto& x = std::get<SharedVector<Content>>(a.form);
        const auto& y = std::get<SharedVector<Content>>(b.form);
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!content_eq(x[i], y[i])) return false;
        return true;
    }
    static void debug(std::string& out, const MarkerSpec& v) {
        if (std::holds_alternative<Function>(v.form)) {
            out += "Func(..)";
            return;
        }
        // Entries a and b print as Content([a, b]).
        out += "Content([";
        const auto& list = std::get<SharedVector<Content>>(v.form);
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i) out += ", ";
            debug_content(list[i], out);
        }
        out += "])";
    }
};

}  // namespace quorel
