#pragma once
// What the tests of element constructors and set rules need: a pass context
// with nothing behind it (neither looks at the engine) and argument lists
// whose spans tell positional (5), named (6) and the whole list (9) apart.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel::element_tests {

inline PassContext& no_engine() {
    static PassContext context;  // no routines, host or sink
    return context;
}

inline ArgumentItem pos(Value value, uint64_t span = 5) {
    return ArgumentItem{std::nullopt, std::move(value), NodeSpan{span}, NodeSpan{span}};
}
inline ArgumentItem named(std::string_view name, Value value, uint64_t span = 6) {
    return ArgumentItem{SharedString(name), std::move(value), NodeSpan{span}, NodeSpan{span}};
}
inline Arguments args_of(std::initializer_list<ArgumentItem> items) {
    return Arguments::from_items(NodeSpan{9}, SharedVector<ArgumentItem>(items));
}

}  // namespace quorel::element_tests
