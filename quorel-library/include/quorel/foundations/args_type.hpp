#pragma once
// The `arguments` value: captured argument lists, looked into by `pos`,
// `named` and `at`, compared, printed and joined. Its methods only read the
// shared items; they never remove from them.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/scope.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/foundations/value_compare.hpp"

namespace quorel {

// The key of `at`: a position among the positional items or a name.
using ArgumentKey = std::variant<int64_t, SharedString>;

// An integer gives an index, a string a name; else "expected integer or
// string, found …".
struct ArgumentKeyCast {
    using Output = ArgumentKey;
    static bool can_cast(const Value& value) {
        return value.is<int64_t>() || value.is<SharedString>();
    }
    static HintedMessageResult<ArgumentKey> cast_from_value(Value value);
};

struct NamedValue {
    SharedString name;
    Value value;
};

// The values of the positional items, in order.
Array positional_values(const Arguments& args);
// The named items as a dictionary holds them: each name once, at the place of
// its first occurrence, with the value of its last.
SharedVector<NamedValue> named_values(const Arguments& args);

// The body of `at`: the last item of a name, or the positional item at an index
// (negative from the back); the default when there is none, else
// "arguments do not contain key … and no default value was specified".
MessageResult<Value> arguments_at(const Arguments& args, const ArgumentKey& key,
                                  std::optional<Value> default_value);

// How the printer and the comparison see the values inside the list.
using ValueReprFn = SharedString (*)(const Value&);
using ValuesEqualFn = bool (*)(const Value&, const Value&);

// "arguments(1, fill: red)": names as stored, every item shown.
std::string repr_arguments(const Arguments& args, ValueReprFn repr_value);
// Positional values pairwise in order, named values as dictionaries (order
// ignored); spans ignored.
bool arguments_equal(const Arguments& a, const Arguments& b,
                     ValuesEqualFn values_equal = &quorel::values_equal);
// The left list without the names that the right list gives, then the right
// list; the result belongs to no call (detached span).
Arguments join_arguments(Arguments left, Arguments right);

// The bodies of the constructor `arguments` and of the methods `pos`, `at` and `named`,
// reading their call's argument list.
DiagResult<Value> arguments_construct(Arguments& args);
DiagResult<Value> arguments_pos(Arguments& args);
DiagResult<Value> arguments_at_method(Arguments& args);
DiagResult<Value> arguments_named(Arguments& args);

// The constructor `arguments`, and the type's scope: at, pos, named.
const NativeFuncRecord& arguments_constructor_record();
const Scope& arguments_type_scope();

}  // namespace quorel
