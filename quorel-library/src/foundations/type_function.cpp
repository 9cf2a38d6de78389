/*
 * Implements the function that tells a value's type, and keeps the table that leads from a type to
 * its constructor. A call to the function runs through type_entry into construct_type, which takes
 * one positional value and returns its type. The constructor table is made on first use with a set
 * of built-in rows; other subsystems add theirs through register_type_constructor, and
 * type_constructor turns a row into a callable function or an error. The slots are atomic, so a
 * lookup may run on a different thread from the one that registered.
 */
#include "quorel/foundations/type_function.hpp"

#include <fmt/format.h>
#include <array>
#include <atomic>
#include <utility>
#include <vector>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/args_type.hpp"
#include "quorel/foundations/array_methods.hpp"
#include "quorel/foundations/datetime_scope.hpp"
#include "quorel/foundations/decimal_scope.hpp"
#include "quorel/foundations/float.hpp"
#include "quorel/foundations/int.hpp"
#include "quorel/foundations/label_ops.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/foundations/text_constructors.hpp"
#include "quorel/foundations/version.hpp"
#include "quorel/query/counter.hpp"
#include "quorel/query/state.hpp"
#include "quorel/symbols/symbol_scope.hpp"
#include "quorel/visualize/stroke.hpp"
#include "quorel/visualize/tiling.hpp"

namespace quorel {

namespace {

// The replacement list is built from `args.span` before the exchange moves the old list out, so
// the span is still intact. The caller is left with an empty list that keeps its span.
DiagResult<Value> type_entry(PassContext&, const Context&, Arguments& args) {
    // The whole list goes to the constructor, which checks what is left.
    return construct_type(std::exchange(args, Arguments::from_items(args.span, {})));
}

// The constant record below cannot hold a vector, so it points to this function, which builds the
// list once on the first call.
const std::vector<ParameterInfo>& type_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "value",
                      .docs = "The value whose type's to determine.",
                      .input = AcceptedInput::any(),
                      .positional = true,
                      .required = true},
    };
    return params;
}

// Its address goes into the constructor table and into the functions made from it, so it needs
// static storage.
constexpr NativeFuncRecord type_record{
    .name = "type",
    .title = "Construct",
    .docs =
        "Determines a value's type.\n\n"
        "```example\n"
        "#type(12) \\\n"
        "#type(14.7) \\\n"
        "#type(\"hello\") \\\n"
        "#type(<glacier>) \\\n"
        "#type([Hi]) \\\n"
        "#type(x => x + 1) \\\n"
        "#type(type)\n"
        "```",
    .call = &type_entry,
    .params = &type_params,
    .returns = &returns_type<NativeTypeId::type>,
};

using ConstructorTable = std::array<std::atomic<const NativeFuncRecord*>, native_type_count>;

// Filled while the library is assembled, read afterwards from any thread.
ConstructorTable& constructors() {
    // Being created on first use, the table is ready for whoever registers first, whatever the
    // order of static initialisation. The built-in rows are stored before the table is handed out,
    // so a later registration for the same type replaces the built-in one. A slot left null means
    // the type has no constructor.
    static ConstructorTable* table = [] {
        static ConstructorTable storage{};
        // The constructors that exist from the start; the rest register
        // themselves when their subsystems are assembled.
        const std::pair<NativeTypeId, const NativeFuncRecord*> builtin[] = {
            {NativeTypeId::type, &type_record},
            {NativeTypeId::label, &label_constructor_record()},
            {NativeTypeId::int_, &int_constructor_record()},
            {NativeTypeId::float_, &float_constructor_record()},
            {NativeTypeId::version, &version_constructor_record()},
            {NativeTypeId::decimal, &decimal_constructor_record()},
            {NativeTypeId::datetime, &datetime_constructor_record()},
            {NativeTypeId::duration, &duration_constructor_record()},
            {NativeTypeId::symbol, &symbol_constructor_record()},
            {NativeTypeId::selector, &selector_constructor_record()},
            {NativeTypeId::arguments, &arguments_constructor_record()},
            {NativeTypeId::str, &str_constructor_record()},
            {NativeTypeId::bytes, &bytes_constructor_record()},
            {NativeTypeId::regex, &regex_constructor_record()},
            {NativeTypeId::array, &array_constructor_record()},
            {NativeTypeId::dictionary, &dictionary_constructor_record()},
            {NativeTypeId::stroke, &stroke_constructor_record()},
            {NativeTypeId::tiling, &tiling_constructor_record()},
            {NativeTypeId::counter, &counter_constructor_record()},
            {NativeTypeId::state, &state_constructor_record()},
        };
        for (const auto& [id, record] : builtin)
            storage[static_cast<std::size_t>(id)].store(record);
        return &storage;
    }();
    return *table;
}

}  // namespace

Type type_of_value(const Value& value) {
    return Type(value_type(value));
}

const NativeFuncRecord& type_function_record() {
    return type_record;
}

// Takes the value first and only then checks the list, so that whatever remains counts as surplus.
DiagResult<Value> construct_type(Arguments args) {
    Value value = QTRY(expect_positional<AnyValue>(args, "value"));
    QTRY(finish_arguments(std::move(args)));
    return Value(type_of_value(value));
}

// Only the address is kept, so the record must live as long as the table. The release store pairs
// with the acquire load in type_constructor: a thread that sees the pointer also sees the record's
// finished contents.
void register_type_constructor(NativeTypeId type, const NativeFuncRecord& constructor) {
    constructors()[static_cast<std::size_t>(type)].store(&constructor, std::memory_order_release);
}

MessageResult<Function> type_constructor(Type type) {
    const NativeFuncRecord* record =
        constructors()[static_cast<std::size_t>(type.record().id)].load(std::memory_order_acquire);
    // An empty slot is an ordinary outcome, reported as a message that names the type.
    if (!record)
        return std::unexpected(
            SharedString(fmt::format("type {} does not have a constructor", type.long_name())));
    return Function{FunctionRepr(record), NodeSpan::detached()};
}

}  // namespace quorel
