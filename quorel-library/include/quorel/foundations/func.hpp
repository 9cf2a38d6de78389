#pragma once
// Function values: native functions, element constructors, closures, plugin
// functions and functions with pre-applied arguments.
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/plugin_module.hpp"
#include "quorel/foundations/scope.hpp"
#include "quorel/syntax/span.hpp"
#include "quorel/syntax/syntax_node.hpp"
#include "quorel/utils/cached_hash.hpp"
#include "quorel/utils/rc.hpp"
#include "quorel/utils/shared_vector.hpp"

namespace quorel {

using syntax::NodeSpan;
struct ElementRecord;
struct Arguments;
struct Context;
struct PassContext;

// The entry of a native function. It takes what it reads out of `args`;
// `call_function` then rejects whatever is left.
using NativeCall = DiagResult<Value> (*)(PassContext& engine, const Context& context,
                                         Arguments& args);

class AcceptedInput;
struct ParameterInfo;  // param_info.hpp

// Static record of a built-in function; its address is its identity. The
// parameter list, result description and member scope are built on first use
// by their functions (each keeps its result for the life of the process); a
// null function means an empty list, no description or an empty scope.
struct NativeFuncRecord {
    std::string_view name = {};
    std::string_view title = {};
    std::string_view docs = {};
    std::span<const std::string_view> keywords = {};
    NativeCall call = nullptr;  // absent for records not yet callable
    const std::vector<ParameterInfo>& (*params)() = nullptr;
    const AcceptedInput& (*returns)() = nullptr;
    const Scope& (*scope)() = nullptr;
    bool contextual = false;
};

// What a closure value shares: its syntax, its parameters' defaults and
// the values it captured. Hashed once (the hash is also its equality).
struct ClosureBody {
    uint64_t syntax_form = 0;  // 0 a closure expression, 1 a context expression
    syntax::SyntaxNode node;
    SharedVector<Value> defaults;  // of the named parameters, in order
    Scope captured;
    uint64_t positional_count = 0;
    static constexpr uint64_t cached_hash_tag = 0x71726c2d636c6f73;
};
// Defined with the value hashing.
void hash(Hasher128& hasher, const ClosureBody& body);
struct Closure {
    CachedHash<ClosureBody> body{std::in_place};
};
// One exported function of a plugin: the plugin that runs it and the
// export's name as the module writes it.
struct PluginFunction {
    Rc<PluginModule> plugin;  // none: an empty module
    SharedString name;
};
struct FunctionWith;

enum class FunctionKind : uint8_t { native = 0, element = 1, closure = 2, plugin = 3, with = 4 };

// Alternatives in `FunctionKind` order.
using FunctionRepr = std::variant<const NativeFuncRecord*, const ElementRecord*, Rc<Closure>,
                                  Rc<PluginFunction>, Rc<FunctionWith>>;

struct Function {
    FunctionRepr repr;
    NodeSpan span = NodeSpan::detached();

    FunctionKind kind() const { return static_cast<FunctionKind>(repr.index()); }
};

struct ArgumentItem;  // value.hpp

// A partial application: `inner` called with `items` in front of the call's
// own. Never changed once built; a `with` of a `with` nests.
struct FunctionWith {
    Function inner;
    NodeSpan span = NodeSpan::detached();  // of the stored argument list
    SharedVector<ArgumentItem> items;
};

}  // namespace quorel
