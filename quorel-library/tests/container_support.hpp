#pragma once
// What the container and placement element tests share: value builders,
// construction and set rules without an engine, and reads of the built
// elements' fields.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "element_args.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel::container_support {

using namespace element_tests;

inline Value pt(double n) {
    return Value(Length::pt(n));
}
inline Value em(double n) {
    return Value(Length::ems(n));
}
inline Value body(const char* text = "X") {
    return Value(text_content_from_string(SharedString(text)));
}
inline Value dict(std::vector<std::pair<std::string, Value>> pairs) {
    Dictionary d = dictionary_new();
    for (auto& [key, value] : pairs) dictionary_insert(d, SharedString(key), std::move(value));
    return Value(std::move(d));
}
inline const Color kRed = Color::rgb(1.0f, 0.0f, 0.0f);

inline std::string first_error(const DiagnosticList& list) {
    return "error: " + list[0].message.str();
}
// The built element, or "error: " and the first message.
inline std::string construct(const ElementRecord& record, Arguments args) {
    auto result = record.construct(no_engine(), args);
    if (!result) return first_error(result.error());
    std::string out;
    debug_content(*result, out);
    return out;
}
inline Content built(const ElementRecord& record, Arguments args) {
    return record.construct(no_engine(), args).value();
}
inline Styles styles_of(const ElementRecord& record, Arguments args) {
    return element_set_rule(record, no_engine(), std::move(args)).value();
}
inline std::string repr_of(const std::optional<Value>& value) {
    return value ? repr_value(*value).str() : "nothing";
}
// A field as an element instance reads it under a chain.
inline std::string styled(const Content& content, std::string_view field, const StyleChain& chain) {
    auto id = content.record()->field_id_by_name(field);
    if (!id) return "no field";
    return repr_of(content.record()->fields[*id].get_with_styles(content, chain));
}
// The field ids of every property in a style list, in order.
inline std::vector<int> pushed_fields(const Styles& styles) {
    std::vector<int> out;
    for (const StyleEntry& entry : styles.entries)
        if (const StyleProperty* p = entry.property()) out.push_back(p->field);
    return out;
}

}  // namespace quorel::container_support
