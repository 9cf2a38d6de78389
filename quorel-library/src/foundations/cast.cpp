/*
 * Describes what a cast accepts and turns a failed cast into a message with hints. Descriptions
 * are single entries (anything, one value, one type) or unions, which union_of_accepted_inputs
 * grows entry by entry while keeping their order. describe_cast_error walks such a description
 * down to its single entries, renders each as text and joins them into an "expected ..." sentence.
 * The order of entries is therefore the order a reader sees in the error.
 */
#include "quorel/foundations/cast.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>

#include "quorel/foundations/list_format.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/value_compare.hpp"
#include "quorel/syntax/lexer.hpp"

namespace quorel {

AcceptedInput AcceptedInput::of_string(std::string_view text, std::string_view docs) {
    return of_value(Value(SharedString(text)), docs);
}

bool accepted_input_list_contains(std::span<const AcceptedInput> entries,
                                  const AcceptedInput& entry) {
    return std::any_of(entries.begin(), entries.end(), [&](const AcceptedInput& held) {
        return accepted_inputs_equal(held, entry);
    });
}

// Unions are compared position by position, so "a or b" differs from "b or a". Values must agree
// in their docs as well: the same string with other docs counts as a separate entry.
bool accepted_inputs_equal(const AcceptedInput& a, const AcceptedInput& b) {
    if (a.kind_ != b.kind_) return false;
    switch (a.kind_) {
        case AcceptedInput::Kind::Any:
            return true;
        case AcceptedInput::Kind::Value:
            return a.docs_ == b.docs_ && values_equal(a.value_, b.value_);
        case AcceptedInput::Kind::Type:
            return a.type_ == b.type_;
        case AcceptedInput::Kind::Union:
            if (a.entries_.size() != b.entries_.size()) return false;
            for (std::size_t i = 0; i < a.entries_.size(); ++i)
                if (!accepted_inputs_equal(a.entries_[i], b.entries_[i])) return false;
            return true;
    }
    return false;
}

// Left entries come before right ones: {int, str} joined with {str, bool} gives {int, str, bool}.
// The search for duplicates happens only when at least one side is already a union.
AcceptedInput union_of_accepted_inputs(AcceptedInput left, AcceptedInput right) {
    using Kind = AcceptedInput::Kind;
    if (left.kind_ == Kind::Union) {
        if (right.kind_ == Kind::Union) {
            for (AcceptedInput& entry : right.entries_)
                if (!accepted_input_list_contains(left.entries_, entry))
                    left.entries_.push_back(std::move(entry));
        } else if (!accepted_input_list_contains(left.entries_, right)) {
            left.entries_.push_back(std::move(right));
        }
        return left;
    }
    // A single left entry goes to the front to keep the reading order. If the right union already
    // holds it, that union is returned with its order unchanged.
    if (right.kind_ == Kind::Union) {
        if (!accepted_input_list_contains(right.entries_, left))
            right.entries_.insert(right.entries_.begin(), std::move(left));
        return right;
    }
    AcceptedInput out = AcceptedInput::empty_union();
    out.entries_.reserve(2);
    out.entries_.push_back(std::move(left));
    out.entries_.push_back(std::move(right));
    return out;
}

// Only the leaves are visited, at whatever depth; an empty union calls visit not at all.
void walk_accepted_input(const AcceptedInput& input,
                         const std::function<void(const AcceptedInput&)>& visit) {
    if (input.kind() != AcceptedInput::Kind::Union) {
        visit(input);
        return;
    }
    for (const AcceptedInput& entry : input.entries()) walk_accepted_input(entry, visit);
}

// When a listed value has the same type as the found one, for example a wrong string where certain
// strings are allowed, naming the found type would not help. The message then stops after the list
// and carries no hint.
HintedMessage describe_cast_error(const AcceptedInput& input, const Value& found) {
    const NativeTypeRecord& found_type = value_type(found);
    std::vector<SharedString> texts;
    bool listed_value_has_found_type = false;
    walk_accepted_input(input, [&](const AcceptedInput& entry) {
        switch (entry.kind()) {
            case AcceptedInput::Kind::Any:
                texts.emplace_back("anything");
                break;
            case AcceptedInput::Kind::Value:
                texts.push_back(repr_value(entry.value()));
                // Types are compared by the address of their record, so this relies on value_type
                // returning the same object for the same type.
                if (&value_type(entry.value()) == &found_type) listed_value_has_found_type = true;
                break;
            case AcceptedInput::Kind::Type:
                texts.emplace_back(entry.type().long_name);
                break;
            case AcceptedInput::Kind::Union:
                break;
        }
    });

    std::string message = "expected ";
    message += texts.empty() ? std::string("nothing") : join_with_conjunction(texts, "or");
    if (!listed_value_has_found_type) {
        message += ", found ";
        message += found_type.long_name;
    }
    // Room for the message and one hint; the chain below adds at most one.
    auto out = HintedMessage::with_capacity(2);
    out.push_back(SharedString(message));
    if (listed_value_has_found_type) return out;

    // Searches the rendered texts, so the hints depend on the exact long names of the types, such
    // as "length".
    auto lists = [&](std::string_view word) {
        return std::any_of(texts.begin(), texts.end(),
                           [&](const SharedString& text) { return text.view() == word; });
    };
    if (const auto* text = found.get_if<SharedString>(); text && lists("label")) {
        SharedString quoted = repr_string(text->view());
        // Only text that can stand in label syntax is offered in the angle bracket form; other
        // text gets the call form alone.
        if (syntax::is_label_text(text->view()))
            out.push_back(SharedString(fmt::format("use `<{}>` or `label({})` to create a label",
                                                   text->view(), quoted.view())));
        else
            out.push_back(
                SharedString(fmt::format("use `label({})` to create a label", quoted.view())));
    } else if (const auto* integer = found.get_if<int64_t>(); integer && lists("length")) {
        // The integer is reused in the suggestion: 12 leads to "did you mean 12pt?".
        out.push_back(
            SharedString(fmt::format("a length needs a unit - did you mean {}pt?", *integer)));
    } else if (found.is<Decimal>() && lists("float")) {
        out.push_back(
            SharedString("if loss of precision is acceptable, explicitly cast the decimal "
                         "to a float with `float(value)`"));
    }
    return out;
}

// One id gives a bare type entry, not a union of one, and accepted_inputs_equal tells these apart.
// With several ids the loop starts from an empty union, so repeated ids are dropped; no ids leave
// the union empty.
AcceptedInput accepted_types(std::initializer_list<NativeTypeId> ids) {
    return [&] {
        if (ids.size() == 1) return AcceptedInput::of_type(*ids.begin());
        AcceptedInput out = AcceptedInput::empty_union();
        for (NativeTypeId id : ids)
            out = union_of_accepted_inputs(std::move(out), AcceptedInput::of_type(id));
        return out;
    }();
}

// Builds a union even for one id, which does not alter the text because the walk sees only leaves.
// No ids produce "expected nothing".
HintedMessage describe_types_cast_error(std::span<const NativeTypeId> ids, const Value& found) {
    AcceptedInput input = AcceptedInput::empty_union();
    for (NativeTypeId id : ids)
        input = union_of_accepted_inputs(std::move(input), AcceptedInput::of_type(id));
    return describe_cast_error(input, found);
}

}  // namespace quorel
