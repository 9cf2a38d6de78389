/*
 * Turns text into a label by interning it, and refuses empty text. The constructor call runs
 * through the same check and attaches the span of the call to a failure.
 */
#include "quorel/foundations/label.hpp"

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/castable.hpp"

namespace quorel {

namespace {

constexpr NativeFuncRecord label_record{"label", "Construct", "Creates a label from a string.", {}};

}  // namespace

const NativeFuncRecord& label_constructor_record() {
    return label_record;
}

MessageResult<Label> label_from_text(SharedString text) {
    if (text.view().empty()) return std::unexpected(SharedString("label name must not be empty"));
    return Label{InternedName::intern(text.view())};
}

DiagResult<Value> construct_label(Arguments args) {
    // Copied out now, because args is moved away before the span is needed for the error.
    const NodeSpan span = args.span;
    SharedString name = QTRY(expect_positional<Castable<SharedString>>(args, "name"));
    QTRY(finish_arguments(std::move(args)));
    return Value(QTRY(result_at_span(label_from_text(std::move(name)), span)));
}

}  // namespace quorel
