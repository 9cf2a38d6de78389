#pragma once
// What a cast accepts, and the one place that turns a failed cast into its
// "expected …, found …" message. Every cast of the library (argument readers,
// shared casts, element fields) reports through `describe_cast_error`, so the
// wording and the hints stay the same everywhere.
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/type.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

// Anything; one specific value (with the documentation of that choice); one
// type; or an ordered union of alternatives.
class AcceptedInput {
  public:
    enum class Kind : uint8_t { Any, Value, Type, Union };

    static AcceptedInput any() { return AcceptedInput(Kind::Any); }
    static AcceptedInput of_value(Value value, std::string_view docs) {
        AcceptedInput out(Kind::Value);
        out.value_ = std::move(value);
        out.docs_ = docs;
        return out;
    }
    static AcceptedInput of_type(const NativeTypeRecord& type) {
        AcceptedInput out(Kind::Type);
        out.type_ = &type;
        return out;
    }
    static AcceptedInput of_type(NativeTypeId id) { return of_type(native_type(id)); }
    static AcceptedInput empty_union() { return AcceptedInput(Kind::Union); }
    // A string choice, the commonest value entry.
    static AcceptedInput of_string(std::string_view text, std::string_view docs);

    Kind kind() const { return kind_; }
    const Value& value() const { return value_; }
    std::string_view docs() const { return docs_; }
    const NativeTypeRecord& type() const { return *type_; }
    const std::vector<AcceptedInput>& entries() const { return entries_; }

    friend bool accepted_inputs_equal(const AcceptedInput& a, const AcceptedInput& b);
    // Whether the list holds an entry equal to `entry`; an empty list holds none.
    bool accepted_input_list_contains(std::span<const AcceptedInput> entries,
                                      const AcceptedInput& entry);
    friend AcceptedInput union_of_accepted_inputs(AcceptedInput left, AcceptedInput right);

  private:
    explicit AcceptedInput(Kind kind) : kind_(kind) {}

    Kind kind_;
    Value value_;
    std::string_view docs_;
    const NativeTypeRecord* type_ = nullptr;
    std::vector<AcceptedInput> entries_;
};

bool accepted_inputs_equal(const AcceptedInput& a, const AcceptedInput& b);
// Whether the list holds an entry equal to `entry`; an empty list holds none.
bool accepted_input_list_contains(std::span<const AcceptedInput> entries,
                                  const AcceptedInput& entry);
// Always a union; alternatives keep the order in which they were first
// combined, and an entry already in a union is not added again (two plain
// entries combined directly both stay).
AcceptedInput union_of_accepted_inputs(AcceptedInput left, AcceptedInput right);
// Every entry that is not a union, depth first, unions flattened in order.
void walk_accepted_input(const AcceptedInput& input,
                         const std::function<void(const AcceptedInput&)>& visit);

// The message and at most one hint for `found` not fitting `input`.
HintedMessage describe_cast_error(const AcceptedInput& input, const Value& found);

// A union of the given types, in order.
AcceptedInput accepted_types(std::initializer_list<NativeTypeId> ids);
// `describe_cast_error` of a union of types, for callers that list kinds.
HintedMessage describe_types_cast_error(std::span<const NativeTypeId> ids, const Value& found);

}  // namespace quorel
