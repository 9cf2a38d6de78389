/*
 * Offers each entry of the HTML element table as a native function that builds that element from
 * call arguments. The function records are made once, and each points to template instances fixed
 * to one table index. A call takes the attributes the element knows out of the arguments, casts
 * them, and then looks for a body among what is left. Attributes are found by bisection, first
 * among the element's own and then among the global ones, which form the start of the attribute
 * table.
 */
#include <algorithm>
#include <array>
#include <atomic>
#include <utility>
#include <vector>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/html/elements.hpp"
#include "quorel/html/module.hpp"
#include "quorel/html/typed.hpp"
#include "quorel/utils/internal_error.hpp"
#include "typed/tables.hpp"

namespace quorel::html {

namespace {

// Void elements, such as `br` and `img`, can't have content. The parameter list and the
// constructor both ask here, so they agree on whether a body is accepted.
bool is_void(const HtmlElementEntry& element) {
    return html_tag_is_void(HtmlTag::constant(element.name));
}

constexpr std::string_view kTypedKeywords[] = {"typed-html"};

std::atomic<std::size_t> builds{0};

// By bisection over a list sorted by name, comparing bytes.
template <class Index>
const HtmlAttributeEntry* bisect(std::span<const Index> indices, std::string_view name,
                                 std::size_t offset) {
    // The indices must list their attributes in byte order of the names, or entries will be
    // missed. The result points into the attribute table, and null means not found.
    const auto table = html_attribute_table();
    std::size_t lo = 0, hi = indices.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        const HtmlAttributeEntry& entry = table[static_cast<std::size_t>(indices[mid]) + offset];
        if (entry.name == name) return &entry;
        if (entry.name < name) {
            lo = mid + 1;
        } else {
            // The range excludes `hi`, so `mid`, already compared, drops out on this side too and
            // the loop ends.
            hi = mid;
        }
    }
    return nullptr;
}

// The numbers 0, 1, 2 and so on, made at compile time so that the global attributes can go through
// the same search as an element's own. The count must stay within what a uint8_t can index.
constexpr auto kGlobalIndices = [] {
    std::array<uint8_t, global_attribute_count> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i);
    return out;
}();

}  // namespace

// An element's own attribute hides a global one of the same name, so it can have a different type
// there.
const HtmlAttributeEntry* find_element_attribute(const HtmlElementEntry& element,
                                                 std::string_view name) {
    if (const HtmlAttributeEntry* own = bisect(element.own_attributes, name, 0)) return own;
    return bisect(std::span<const uint8_t>(kGlobalIndices), name, 0);
}

// Lists the element's own attributes, then the global ones, then the body. The body is positional
// and the attributes are named, as construct_typed_element reads them.
std::vector<ParameterInfo> typed_element_parameters(const HtmlElementEntry& element) {
    std::vector<ParameterInfo> params;
    const auto table = html_attribute_table();
    auto add = [&](const HtmlAttributeEntry& attribute) {
        params.push_back(ParameterInfo{.name = attribute.name,
                                       .docs = attribute.docs,
                                       .input = html_value_describe_input(attribute.type),
                                       .named = true});
    };
    for (uint8_t index : element.own_attributes) add(table[index]);
    for (std::size_t i = 0; i < global_attribute_count; ++i) add(table[i]);
    if (!is_void(element))
        params.push_back(ParameterInfo{.name = "body",
                                       .docs = "The contents of the HTML element.",
                                       .input = AcceptedInput::of_type(NativeTypeId::content),
                                       .positional = true});
    return params;
}

// Consumes what it uses from the arguments. Unknown names and further positional values stay in
// `args` for the caller to deal with.
DiagResult<Value> construct_typed_element(const HtmlElementEntry& element, Arguments& args) {
    // One walk: attributes are taken and cast, everything else stays in order.
    auto kept = SharedVector<ArgumentItem>::with_capacity(args.items().size());
    HtmlAttrs attrs;
    DiagnosticList errors;
    for (const ArgumentItem& item : args.items()) {
        const HtmlAttributeEntry* attribute =
            item.name ? find_element_attribute(element, item.name->view()) : nullptr;
        if (!attribute) {
            kept.push_back(item);
            continue;
        }
        // There are three outcomes: an error, a value to write, or success without a value, which
        // leaves the attribute out.
        HtmlValueCast cast = html_value_cast(attribute->type, item.value);
        if (!cast) {
            DiagnosticList placed =
                hinted_error_at_span(item.value_span, std::move(cast).error()).error();
            // Errors are gathered over the whole walk, so a call with two bad attributes reports
            // both.
            for (const Diagnostic& d : placed) errors.push_back(d);
        } else if (*cast) {
            attrs.push(HtmlAttr::constant(attribute->name), std::move(**cast));
        }
    }
    args.storage = std::move(kept);
    if (!errors.empty()) return std::unexpected(std::move(errors));

    HtmlElem elem = HtmlElem::of(HtmlTag::constant(element.name));
    if (!attrs.empty()) elem.attrs.set(std::move(attrs));
    if (!is_void(element)) {
        std::optional<Content> body;
        const auto& items = args.items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].name) continue;
            // Copied before the erase, which removes the original. Only the first positional
            // argument becomes the body.
            const ArgumentItem item = items[i];
            args.items_mut().erase(i);
            // An explicit none gives an empty body, while a call without a positional argument
            // leaves `body` without content.
            if (item.value.is<NoneValue>()) {
                body = empty_content();
            } else {
                body = QTRY(result_at_span(content_from_value(item.value), item.value_span));
            }
            break;
        }
        elem.body.set(std::move(body));
    }
    return Value(make_content(std::move(elem)));
}

namespace {

// The record holds a plain function pointer, which can't carry data, so the element's index is
// part of the type.
template <std::size_t I>
DiagResult<Value> typed_call(PassContext&, const Context&, Arguments& args) {
    return construct_typed_element(html_element_table()[I], args);
}

// Each index has its own static list, built when the parameters of that element are first asked
// for.
template <std::size_t I>
const std::vector<ParameterInfo>& typed_params() {
    static const std::vector<ParameterInfo> params =
        typed_element_parameters(html_element_table()[I]);
    return params;
}

template <std::size_t... I>
std::vector<NativeFuncRecord> build_records(std::index_sequence<I...>) {
    const auto table = html_element_table();
    return {NativeFuncRecord{.name = table[I].name,
                             .title = table[I].title,
                             .docs = table[I].docs,
                             .keywords = kTypedKeywords,
                             .call = &typed_call<I>,
                             .params = &typed_params<I>,
                             .returns = &returns_type<NativeTypeId::content>}...};
}

// A compile-time copy of the table's length, needed for the index sequence; it has to change
// together with the table.
constexpr std::size_t kElementCount = 112;

}  // namespace

std::span<const NativeFuncRecord> typed_element_functions() {
    static const std::vector<NativeFuncRecord> records = [] {
        // With a wrong count, some elements would get no function or an index would run past the
        // table, so this is checked before the records are built.
        if (html_element_table().size() != kElementCount)
            throw_internal_error("the element table changed size");
        builds.fetch_add(1, std::memory_order_relaxed);
        return build_records(std::make_index_sequence<kElementCount>());
    }();
    return records;
}

// The count goes up only inside the static's initialiser, so it shows whether the records were
// built more than once. Relaxed order is enough, as no other data depends on it.
std::size_t typed_element_function_builds() {
    return builds.load(std::memory_order_relaxed);
}

}  // namespace quorel::html
