#pragma once
// The `title` element: the document's main title, shown once. Its body is
// given, set by a `title` set rule, or taken from the document's title.
#include <tuple>

#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/style_chain.hpp"

namespace quorel {

struct TitleElem {
    static constexpr ElementInfo info{
        "title", "Title",
        "A document title.\n\nThis should be used to display the main title of the whole "
        "document and\nshould occur only once per document. In contrast, level 1\nheadings are "
        "intended to be used for the top-level sections of the\ndocument.",
        "TitleElem"};
    Settable<Smart<Content>> body;
    static constexpr auto fields() {
        return std::tuple{field<&TitleElem::body>(
            "body",
            "The content of the title.\n\nWhen omitted (or `auto`), this will default to "
            "`document.title`.",
            field_flag::positional | field_flag::settable,
            [] { return Smart<Content>::automatic(); })};
    }
    // The first positional content, string, symbol, none or auto is the body.
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// The content the title shows: its own body, else the `title` set rule's,
// else the document's title with its formatting; an explicit auto skips the
// set rule. Without any, "document title was not set" with two hints and no
// span (the caller places it).
HintedMessageResult<Content> title_body(const TitleElem& title, const StyleChain& styles);

// Large bold text in a sticky block: text size 1.7em and weight 700, block
// spacing 1.125em above and 0.75em below.
Styles title_show_set(const Content& content, const StyleChain& styles);

}  // namespace quorel
