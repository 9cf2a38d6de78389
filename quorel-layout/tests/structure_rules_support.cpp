/*
 * Compiles a document to the end and then runs single paged rules on its elements, so that tests
 * can compare the result as one line of text. The constructor points the pass context at the
 * members of Compiled, including the introspector of the finished document. Elements found through
 * all or first can then be passed to show, or to shown_repr for the text form.
 */
#include "structure_rules_support.hpp"

#include <gtest/gtest.h>

#include "flow_support.hpp"
#include "quorel/driver/layout_document.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/native_rules.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/foundations/target.hpp"

namespace quorel::layout::test {

// Joins a multi-line repr by dropping each newline with the indent after it. A comma before a
// closing parenthesis goes too, and other commas get one space, so "f(", "  a,", "  b,", ")"
// becomes "f(a, b)".
std::string one_line(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') {
            out += text[i];
            continue;
        }
        while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
        if (i + 1 < text.size() && text[i + 1] == ')' && !out.empty() && out.back() == ',')
            out.pop_back();
        else if (!out.empty() && out.back() == ',')
            out += ' ';
    }
    return out;
}
std::string repr_of(const Content& content) {
    return one_line(repr_value(Value(content)).str());
}

Compiled::Compiled(std::string source)
    : host(std::move(source)), result(compile(host)), paged(target_styles(Target::Paged)) {
    EXPECT_TRUE(result.output.has_value())
        << (result.output ? "" : result.output.error().front().message.str());
    // The context holds pointers to this object's own members, so a Compiled must stay where it
    // was built while the engine is in use.
    engine.routines = &process_routines();
    engine.host = &host;
    engine.trace = &trace;
    engine.sink = &sink;
    if (result.output) {
        // After a failed compile there is no index, so the introspector is left as it was.
        tracked.emplace(result.output->introspector);
        engine.introspector = &*tracked;
    }
}
std::vector<Content> Compiled::all(const ElementRecord& kind) const {
    if (!result.output) return {};
    ContentList found = result.output->introspector.query(Selector::elem(kind));
    return std::vector<Content>(found.begin(), found.end());
}
Content Compiled::first(const ElementRecord& kind) const {
    std::vector<Content> found = all(kind);
    EXPECT_FALSE(found.empty()) << kind.name;
    return found.empty() ? Content() : found.front();
}
DiagResult<Content> Compiled::show(const Content& element, StyleChain styles) {
    const NativeRule* rule =
        native_rule_lookup(*process_routines().native_rules, Target::Paged, element.record());
    EXPECT_NE(rule, nullptr) << element.element().name;
    return apply_native_rule(*rule, element, engine, styles);
}
std::string Compiled::shown_repr(const Content& element, StyleChain styles) {
    auto shown = show(element, styles);
    // Errors come back as text too, so one string comparison covers both outcomes.
    if (!shown) return "error: " + shown.error()[0].message.str();
    return one_line(repr_value(Value(*shown)).str());
}

Styles set_rules(const std::string& source) {
    Doc doc(source);
    const StyledElem* styled = content_as<StyledElem>(doc.content);
    EXPECT_NE(styled, nullptr) << source;
    // The styles are returned by value, since the document they were read from ends with this
    // call.
    return styled ? styled->styles : Styles{};
}

// The content must be a sequence with more than i children. The reference points into it and is
// valid only as long as it lives.
const Content& pieces_at(const Content& sequence, std::size_t i) {
    return content_as<SequenceElem>(sequence)->children[i];
}

}  // namespace quorel::layout::test
