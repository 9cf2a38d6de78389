// The `title` element as documents use it: what its body resolves to under
// the set rules before it, and its built-in show-set styles.
#include <gtest/gtest.h>

#include <deque>

#include "quorel/foundations/content_elements.hpp"
#include "quorel/model/title_element.hpp"
#include "source_eval.hpp"

namespace quorel {
namespace {

using source_test::run_table;

// Evaluates code ending in one title and resolves its body under the styles
// around it: the body's plain text, or the error with its hints.
std::string resolved_title(std::string_view code) {
    eval::StandInHost host{"", "test.qrl", default_library()};
    DiagnosticSink sink;
    auto value = eval::eval_string(process_routines(), host, sink, code, NodeSpan::detached(),
                                   EvalMode::code, Scope());
    if (!value) return "eval error: " + value.error().front().message.str();
    Content content = value->get<Content>();
    std::deque<StyleChain> links{StyleChain{}};
    for (;;) {
        if (const auto* styled = content_as<StyledElem>(content)) {
            links.push_back(links.back().chain(styled->styles));
            Content child = styled->child;
            content = std::move(child);
        } else if (const auto* seq = content_as<SequenceElem>(content);
                   seq && !seq->children.empty()) {
            // The first title or styled part: what follows it does not reach it.
            Content first = seq->children.front();
            for (const Content& child : seq->children)
                if (content_is<TitleElem>(child) || content_is<StyledElem>(child)) {
                    first = child;
                    break;
                }
            content = std::move(first);
        } else {
            break;
        }
    }
    const TitleElem* title = content_as<TitleElem>(content);
    if (!title) return "no title";
    auto body = title_body(*title, links.back());
    if (!body) {
        std::string out = "error:";
        for (const SharedString& text : body.error()) out += " [" + text.str() + "]";
        return out;
    }
    return repr_content(*body).str();
}

TEST(TitleSource, BodyFromTheElementTheSetRuleOrTheDocument) {
    const std::string unset =
        "error: [document title was not set] [set the title with `set document(title: [...])`] "
        "[or provide an explicit body with `title[..]`]";
    struct Row {
        const char* code;
        std::string expected;
    } rows[] = {
        {"title()", unset},
        {"{ set document(title: [My _Doc_]); title() }", "sequence([My], [ ], emph(body: [Doc]))"},
        {"{ set document(title: [D]); set title([S]); title[E] }", "[E]"},
        {"{ set document(title: [D]); set title([S]); title() }", "[S]"},
        {"{ set document(title: [D]); set title([S]); title(auto) }", "[D]"},
        {"title(none)", "[]"},
        {"{ title(); set document(title: [Late]) }", unset},
    };
    for (const Row& row : rows) EXPECT_EQ(resolved_title(row.code), row.expected) << row.code;
}

TEST(TitleSource, ArgumentsAndFields) {
    run_table({
        {"title(5)", "error: unexpected argument"},
        {"title[x].body", "[x]"},
        {"title().has(\"body\")", "false"},
        {"title(auto).body", "auto"},
    });
}

}  // namespace
}  // namespace quorel
