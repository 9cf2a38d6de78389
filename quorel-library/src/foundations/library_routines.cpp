/*
 * Small helpers for alignments, versions, supplements and relative lengths. They share no state;
 * failures come back as results, and the division exists in one form that returns nothing and one
 * that returns a message.
 */
#include "quorel/foundations/library_routines.hpp"

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/repr.hpp"

namespace quorel {

MessageResult<TopOrBottom> alignment_to_top_or_bottom(Alignment alignment) {
    // An alignment of another kind and a vertical one that is neither top nor bottom both fall
    // through to the same message.
    if (alignment.kind() == Alignment::Kind::V) {
        if (alignment.y() == VAlignment::Top) return TopOrBottom::top;
        if (alignment.y() == VAlignment::Bottom) return TopOrBottom::bottom;
    }
    std::string text = "expected `top` or `bottom`, found ";
    text += repr_alignment(alignment);
    return std::unexpected(SharedString(text));
}

Version version_from_components(uint32_t major, uint32_t minor, uint32_t patch) {
    Version version;
    version.components = SharedVector<uint32_t>::with_capacity(3);
    version.components.push_back(major);
    version.components.push_back(minor);
    version.components.push_back(patch);
    return version;
}

Version language_version() {
    return version_from_components(0, 14, 2);
}

DiagResult<Content> resolve_content_or_func(const Supplement& supplement, PassContext& engine,
                                            const StyleChain& styles, Content argument) {
    // Ready content is returned as it is and the argument is dropped; only a function gets to see
    // it.
    if (const Content* content = std::get_if<Content>(&supplement)) return *content;
    const Function& func = std::get<Function>(supplement);
    // The function sees the given styles but no location, as the first field is left empty.
    Context context{std::nullopt, styles};
    Arguments args = arguments_from_values(func.span, Value(std::move(argument)));
    Value value = QTRY(call_function(func, engine, context, std::move(args)));
    return display_value(std::move(value));
}

std::optional<double> relative_try_div(const Relative& left, const Relative& right) {
    // A quotient exists only when both sides are pure lengths or both pure ratios. With zero
    // lengths, 30% over 60% gives 0.5, while 30% + 1pt over 60% fits neither test and gives
    // nothing.
    if (left.ratio.is_zero() && right.ratio.is_zero())
        return divide_lengths(left.length, right.length);
    if (left.length.is_zero() && right.length.is_zero())
        return left.ratio.get() / right.ratio.get();
    return std::nullopt;
}

MessageResult<double> relative_div(const Relative& left, const Relative& right) {
    if (auto quotient = relative_try_div(left, right)) return *quotient;
    return std::unexpected(SharedString("cannot divide these two relative lengths"));
}

}  // namespace quorel
