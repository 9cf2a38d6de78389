#pragma once
// Function values: native functions, element constructors, closures, plugin
// functions and functions with pre-applied arguments.
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "quorel/foundations/placeholders.hpp"
#include "quorel/syntax/span.hpp"
#include "quorel/utils/rc.hpp"

namespace quorel {

using syntax::NodeSpan;
struct ElementRecord;

// Static record of a built-in function; its address is its identity.
struct NativeFuncRecord {
    std::string_view name;
    std::string_view title;
    std::string_view docs;
    std::span<const std::string_view> keywords;
};

// Shared bodies, filled in by the function-call and evaluator code.
struct Closure {};
struct PluginFunction {};
struct FunctionWith {};

enum class FunctionKind : uint8_t { native = 0, element = 1, closure = 2, plugin = 3, with = 4 };

// Alternatives in `FunctionKind` order.
using FunctionRepr = std::variant<const NativeFuncRecord*, const ElementRecord*, Rc<Closure>,
                                  Rc<PluginFunction>, Rc<FunctionWith>>;

struct Function {
    FunctionRepr repr;
    NodeSpan span = NodeSpan::detached();

    FunctionKind kind() const { return static_cast<FunctionKind>(repr.index()); }
};

}  // namespace quorel
