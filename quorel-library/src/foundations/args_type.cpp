/*
 * Reads, prints, compares, joins and exposes captured argument lists, in which positional and
 * named items sit together in call order. Lookup and comparison settle a repeated name in favour
 * of its last value. The script-facing functions first take their own parameters off the call's
 * list, starting with the receiver as the first positional item, then refuse leftovers, and only
 * then pass the captured list to the plain helpers. Thin entries adapt these functions to the
 * native call signature, and constant records tie each entry to its parameters and result type for
 * the constructor and the method scope.
 */
#include "quorel/foundations//args_type.hpp"
#include "quorel/foundations/cast.hpp"

#include <fmt/format.h>

#include <vector>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/list_format.hpp"
#include "quorel/foundations/messages.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/scope_define.hpp"

namespace quorel {

namespace {

// The result points into the list's own storage, so it holds only while that list is alive and
// unchanged; null means the name is absent. The first match is enough for lists from named_values,
// where a name occurs once.
const NamedValue* find_name(const SharedVector<NamedValue>& named, std::string_view name) {
    for (const auto& entry : named)
        if (entry.name.view() == name) return &entry;
    return nullptr;
}

}  // namespace

// The kind of the value picks the alternative of the key, and arguments_at branches on that
// alternative: an integer counts positional items, a string looks up a name. Any other kind gives
// an error that lists both accepted types.
HintedMessageResult<ArgumentKey> ArgumentKeyCast::cast_from_value(Value value) {
    if (const auto* index = value.get_if<int64_t>()) return ArgumentKey(*index);
    if (const auto* name = value.get_if<SharedString>()) return ArgumentKey(*name);
    const NativeTypeId accepted[] = {NativeTypeId::int_, NativeTypeId::str};
    return std::unexpected(describe_types_cast_error(accepted, value));
}

// Counts first so that the storage is sized once, then copies the values in call order. Names and
// named items are left out: (1, a: 2, 3) gives (1, 3).
Array positional_values(const Arguments& args) {
    std::size_t count = 0;
    for (const auto& item : args.items()) count += item.name ? 0 : 1;
    auto values = SharedVector<Value>::with_capacity(count);
    for (const auto& item : args.items())
        if (!item.name) values.push_back(item.value);
    return Array::from_items(std::move(values));
}

// A repeated name keeps the place of its first occurrence and takes the value of its last: (a: 1,
// b: 2, a: 3) becomes a: 3, b: 2. The result therefore holds each name once, which arguments_equal
// relies on.
SharedVector<NamedValue> named_values(const Arguments& args) {
    SharedVector<NamedValue> named;
    for (const auto& item : args.items()) {
        if (!item.name) continue;
        bool replaced = false;
        // The mutable view is taken again for each item, since the push_back below may move the
        // storage and would leave an older view dangling.
        auto entries = named.make_mut();
        for (auto& entry : entries) {
            if (entry.name == *item.name) {
                entry.value = item.value;
                replaced = true;
                break;
            }
        }
        if (!replaced) named.push_back(NamedValue{*item.name, item.value});
    }
    return named;
}

// The default is used only when the lookup fails, so it never hides an argument that is present.
// Without a default the error names the key, quoted if it is a string.
MessageResult<Value> arguments_at(const Arguments& args, const ArgumentKey& key,
                                  std::optional<Value> default_value) {
    const auto& items = args.items();
    const ArgumentItem* found = nullptr;
    if (const auto* name = std::get_if<SharedString>(&key)) {
        // Going from the back makes the last duplicate win, in line with named_values.
        for (std::size_t i = items.size(); i-- > 0 && !found;)
            if (items[i].name && *items[i].name == *name) found = &items[i];
    } else {
        // Indexes count positional items only: in (1, a: 2, 3), index 1 skips the named item and
        // finds 3. An index past either end leaves found null.
        int64_t index = std::get<int64_t>(key);
        if (index >= 0) {
            uint64_t wanted = static_cast<uint64_t>(index);
            for (const auto& item : items) {
                if (item.name) continue;
                if (wanted == 0) {
                    found = &item;
                    break;
                }
                --wanted;
            }
        } else {
            // -1 is the last; computed without negating the smallest integer.
            uint64_t wanted = static_cast<uint64_t>(-(index + 1));
            // For -1 wanted is 0 and the last positional item matches at once; for -3 it is 2, so
            // two positional items are passed over first.
            for (std::size_t i = items.size(); i-- > 0;) {
                if (items[i].name) continue;
                if (wanted == 0) {
                    found = &items[i];
                    break;
                }
                --wanted;
            }
        }
    }
    if (found) return found->value;
    if (default_value) return std::move(*default_value);
    if (const auto* name = std::get_if<SharedString>(&key))
        return std::unexpected(arguments_missing_key(repr_string(name->view()).view()));
    return std::unexpected(arguments_missing_key(std::get<int64_t>(key)));
}

// Prints the items as captured, so repeated names all appear and the order is kept, unlike in the
// merged view of named_values.
std::string repr_arguments(const Arguments& args, ValueReprFn repr_value) {
    std::vector<SharedString> parts;
    parts.reserve(args.items().size());
    for (const auto& item : args.items()) {
        if (item.name)
            parts.emplace_back(
                fmt::format("{}: {}", item.name->view(), repr_value(item.value).view()));
        else
            parts.push_back(repr_value(item.value));
    }
    return "arguments" + pretty_list_repr(parts, false);
}

// Positional values must match in order, while named ones may come in any order, and duplicates
// are merged before comparing. So (a: 1, b: 2) equals (b: 2, a: 1), and (a: 1, a: 2) equals (a:
// 2).
bool arguments_equal(const Arguments& a, const Arguments& b, ValuesEqualFn values_equal) {
    Array left = positional_values(a);
    Array right = positional_values(b);
    if (left.items().size() != right.items().size()) return false;
    for (std::size_t i = 0; i < left.items().size(); ++i)
        if (!values_equal(left.items()[i], right.items()[i])) return false;
    auto left_named = named_values(a);
    auto right_named = named_values(b);
    if (left_named.size() != right_named.size()) return false;
    // One direction is enough: both lists have the same length and hold each name once, so if
    // every left name is found on the right, the right has no extra one.
    for (const auto& entry : left_named) {
        const NamedValue* other = find_name(right_named, entry.name.view());
        if (!other || !values_equal(entry.value, other->value)) return false;
    }
    return true;
}

// The right side wins for shared names, and positional items of both sides are kept: (1, a: 2)
// joined with (a: 3, 4) gives (1, a: 3, 4). The result belongs to no single call, hence the
// detached span.
Arguments join_arguments(Arguments left, Arguments right) {
    // Reads the right list by reference, so the left items must be filtered before the right ones
    // are moved out below.
    auto overridden = [&](const ArgumentItem& item) {
        if (!item.name) return false;
        for (const auto& other : right.items())
            if (other.name && *other.name == *item.name) return true;
        return false;
    };
    SharedVector<ArgumentItem> joined;
    joined.reserve(left.items().size() + right.items().size());
    for (const auto& item : left.items())
        if (!overridden(item)) joined.push_back(item);
    // Items may be moved out only if no other list shares this storage; otherwise they are copied.
    if (right.items().is_unique()) {
        for (auto& item : right.items_mut().make_mut()) joined.push_back(std::move(item));
    } else {
        joined.extend(right.items());
    }
    return Arguments::from_items(NodeSpan::detached(), std::move(joined));
}

// Takes the whole list, named items included, as the result. The caller's list is replaced by an
// empty one with the same span, so nothing is left over to refuse and the span stays usable.
DiagResult<Value> arguments_construct(Arguments& args) {
    Arguments captured = std::move(args);
    args = Arguments::from_items(captured.span, {});
    return Value(std::move(captured));
}

DiagResult<Value> arguments_pos(Arguments& args) {
    Arguments self = QTRY(expect_positional<ExactKind<Arguments>>(args, "self"));
    QTRY(finish_arguments(std::move(args)));
    return Value(positional_values(self));
}

DiagResult<Value> arguments_at_method(Arguments& args) {
    // Saved first because the list is moved away before the lookup, whose error is placed at the
    // whole call.
    NodeSpan call_span = args.span;
    Arguments self = QTRY(expect_positional<ExactKind<Arguments>>(args, "self"));
    ArgumentKey key = QTRY(expect_positional<ArgumentKeyCast>(args, "key"));
    std::optional<Value> default_value = QTRY(take_named<AnyValue>(args, "default"));
    QTRY(finish_arguments(std::move(args)));
    return result_at_span(arguments_at(self, key, std::move(default_value)), call_span);
}

// Since named_values has already merged duplicates, each name is inserted once, in the order of
// first occurrence.
DiagResult<Value> arguments_named(Arguments& args) {
    Arguments self = QTRY(expect_positional<ExactKind<Arguments>>(args, "self"));
    QTRY(finish_arguments(std::move(args)));
    Dictionary dict = dictionary_new();
    for (const NamedValue& entry : named_values(self))
        dictionary_insert(dict, entry.name, entry.value);
    return Value(std::move(dict));
}

// --- Records -----------------------------------------------------------------

namespace {

// The four entries drop the engine and context, which these functions do not need, to fit the
// signature that the records store.
DiagResult<Value> construct_entry(PassContext&, const Context&, Arguments& args) {
    return arguments_construct(args);
}
DiagResult<Value> pos_entry(PassContext&, const Context&, Arguments& args) {
    return arguments_pos(args);
}
DiagResult<Value> named_entry(PassContext&, const Context&, Arguments& args) {
    return arguments_named(args);
}
DiagResult<Value> at_entry(PassContext&, const Context&, Arguments& args) {
    return arguments_at_method(args);
}

// The records are compile-time constants and hold only the address of this function; the list
// itself is built on the first call and then kept.
const std::vector<ParameterInfo>& construct_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "arguments",
                      .docs = "The arguments to construct.",
                      .positional = true,
                      .variadic = true,
                      .required = true},
    };
    return params;
}

// `pos` and `named` share it.
const std::vector<ParameterInfo>& self_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "self",
                      .input = AcceptedInput::of_type(NativeTypeId::arguments),
                      .positional = true,
                      .required = true},
    };
    return params;
}

const std::vector<ParameterInfo>& at_params() {
    static const std::vector<ParameterInfo> params{
        self_params()[0],
        ParameterInfo{.name = "key",
                      .docs = "The index or name of the argument to get.",
                      .input = union_of_accepted_inputs(AcceptedInput::of_type(NativeTypeId::int_),
                                                        AcceptedInput::of_type(NativeTypeId::str)),
                      .positional = true,
                      .required = true},
        ParameterInfo{.name = "default",
                      .docs = "A default value to return if the key is invalid.",
                      .named = true},
    };
    return params;
}

constexpr NativeFuncRecord construct_record{
    .name = "arguments",
    .title = "Construct",
    .docs =
        "Construct spreadable arguments in place.\n\n"
        "This function behaves like `{let args(..sink) = sink}`.",
    .call = &construct_entry,
    .params = &construct_params,
    .returns = &returns_type<NativeTypeId::arguments>,
};

constexpr NativeFuncRecord method_records[] = {
    {.name = "at",
     .title = "At",
     .docs = "Returns the positional argument at the specified index, or the named argument "
             "with the specified name.",
     .call = &at_entry,
     .params = &at_params,
     .returns = &returns_any},
    {.name = "pos",
     .title = "Positional",
     .docs = "Returns the captured positional arguments as an array.",
     .call = &pos_entry,
     .params = &self_params,
     .returns = &returns_type<NativeTypeId::array>},
    {.name = "named",
     .title = "Named",
     .docs = "Returns the captured named arguments as a dictionary.",
     .call = &named_entry,
     .params = &self_params,
     .returns = &returns_type<NativeTypeId::dictionary>},
};

}  // namespace

const NativeFuncRecord& arguments_constructor_record() {
    return construct_record;
}

// The constructor is not part of this scope; it has its own record above. The scope is built once,
// on first use.
const Scope& arguments_type_scope() {
    static const Scope scope = native_func_scope(method_records);
    return scope;
}

}  // namespace quorel
