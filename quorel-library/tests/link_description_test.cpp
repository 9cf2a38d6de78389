// The alternative texts of links over a hand-built previous pass, and the
// quote builders the show rules use.
#include "quorel/model/link_description.hpp"

#include <gtest/gtest.h>

#include "quorel/model/cite.hpp"

#include <string>
#include <vector>

#include "element_index_support.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/model/numbering.hpp"
#include "quorel/model/quote.hpp"
#include "quorel/query/tracked_index.hpp"
#include "quorel/text/lang.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"

namespace quorel {
namespace {

using testing::loc;

// The result of the cast is dereferenced without a check, so the argument must be a language code
// that the cast accepts.
Styles language(std::string_view lang) {
    Styles styles;
    push_style_text_lang(styles, *cast_lang(Value(SharedString(lang))));
    return styles;
}

// Three pages, the first two without numbering and the third in roman
// numerals; one element on each.
struct Pages {
    // The element on frame i is located at i + 1, so in these tests location 2 lies on page 2 and
    // location 3 on page 3.
    static std::vector<Frame> make_frames() {
        std::vector<Frame> frames;
        for (uint64_t i = 0; i < 3; ++i) {
            frames.push_back(testing::blank_page());
            testing::push_start(frames.back(), testing::pt_at(0, 10), testing::located(i + 1));
        }
        return frames;
    }
    // The page records hold pointers into the vector of frames, so it must not grow or move while
    // they are in use.
    static Introspector index_of(const std::vector<Frame>& frames) {
        std::vector<IntrospectedPage> introspected;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            std::optional<NumberingSpec> numbering;
            if (i == 2) numbering = NumberingSpec{*parse_numbering_pattern("i")};
            introspected.push_back(IntrospectedPage{&frames[i], numbering, empty_content()});
        }
        return introspect_pages(introspected);
    }
    // Members are initialised in the order of their declaration below: the frames, the index made
    // from them, then the tracked view of that index. The introspector is set in the body, once
    // the engine exists.
    Pages() : frames(make_frames()), index(index_of(frames)), tracked(index) {
        engine.introspector = &tracked;
    }
    // An error becomes part of the returned string, so a failed lookup shows up as a text mismatch
    // with its message.
    std::string described(const LinkTarget& target, StyleChain styles = {}) {
        auto text = link_destination_description(target, engine, styles);
        if (!text) return "error: " + text.error()[0].message.str();
        return text->str();
    }
    std::vector<Frame> frames;
    Introspector index;
    TrackedIntrospector tracked;
    DiagnosticSink sink;
    RoutineTable routines;
    // Holds pointers to the table and the sink of this same object, so both must be declared
    // before it. A copied Pages would still point into the original.
    PassContext engine{.routines = &routines, .sink = &sink};
};

TEST(LinkDescription, PagesAndUrls) {
    Pages pages;
    const StyleChain root;
    const Styles german = language("de");
    auto url = [](std::string_view text) { return LinkTarget(LinkUrl{SharedString(text)}); };
    // A null styles pointer stands for the root chain, where the texts come out in English.
    struct Case {
        LinkTarget target;
        const Styles* styles;
        const char* text;
    };
    // The prefixes match by case and need their colon: "Mailto:x" and "tel" come back unchanged,
    // while a bare "mailto:" still gives the word and a trailing space. Page 4 does not exist
    // among the three pages, yet a position is described by its own number without a lookup.
    for (const Case& c : {
             Case{url("mailto:ann@example.com"), nullptr, "Email ann@example.com"},
             Case{url("mailto:"), nullptr, "Email "},
             Case{url("tel:123"), nullptr, "Telephone 123"},
             Case{url("Mailto:x"), nullptr, "Mailto:x"},
             Case{url("tel"), nullptr, "tel"},
             Case{url("https://example.com"), nullptr, "https://example.com"},
             Case{url("tel:123"), &german, "Telefon 123"},
             Case{LinkTarget(PagePosition{4, {}}), nullptr, "page 4"},
             Case{LinkTarget(PagePosition{4, {}}), &german, "Seite 4"},
             // The second page has no numbering: arabic; the third its roman one.
             Case{LinkTarget(loc(2)), nullptr, "page 2"},
             Case{LinkTarget(loc(3)), nullptr, "page iii"},
         }) {
        const StyleChain styles = c.styles ? root.chain(*c.styles) : root;
        EXPECT_EQ(pages.described(c.target, styles), c.text) << c.text;
    }
    // Asking for the page text of a location directly gives the same words as describing it as a
    // link target.
    auto alt = page_alt_text(loc(3), root, pages.engine);
    ASSERT_TRUE(alt.has_value());
    EXPECT_EQ(alt->str(), "page iii");
}

TEST(QuoteBuilders, MarksAlternateWithTheNestingLevel) {
    const StyleChain root;
    Content body = text_content_from_string(SharedString("x"));
    // Returns the plain text of the quoted child and, on the way, checks that the styles around it
    // raise the nesting level by one. That is what makes a quote inside this one switch its marks.
    auto marked = [&](const StyleChain& styles) {
        Content quoted = quote_with_marks(styles, body);
        const StyledElem* styled = content_as<StyledElem>(quoted);
        EXPECT_NE(styled, nullptr);
        // An ASSERT cannot be used in a lambda that returns a value, so the null case is left by
        // hand before the pointer is used.
        if (!styled) return std::string();
        // One level deeper inside.
        EXPECT_EQ(quote_nesting_level(styles.chain(styled->styles)),
                  quote_nesting_level(styles) + 1);
        return content_plain_text(styled->child);
    };
    EXPECT_EQ(marked(root), "\u201cx\u201d");
    // Each of the two styles adds 1, and the levels sum along the chain. The root gives double
    // marks, level 1 single ones, and both together make level 2, which is back to double.
    Styles one, two;
    push_quote_nesting_level(one, 1);
    push_quote_nesting_level(two, 1);
    const StyleChain inner = root.chain(one);
    EXPECT_EQ(marked(inner), "\u2018x\u2019");
    EXPECT_EQ(marked(inner.chain(two)), "\u201cx\u201d");
    // The marks also follow the language of the chain: at level 0 German opens with a low mark and
    // closes with the one that opens an English quote.
    const Styles german = language("de");
    EXPECT_EQ(marked(root.chain(german)), "\u201ex\u201c");
}

TEST(QuoteBuilders, AttributionLine) {
    Content who = text_content_from_string(SharedString("A"));
    auto line = quote_attribution(QuoteAttribution(who), NodeSpan::detached());
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(content_plain_text(*line), "\u2014 A");
    // The attribution itself, not a copy.
    const auto& pieces = content_as<SequenceElem>(*line)->children;
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[2].header(), who.header());
    EXPECT_EQ(pieces[1].header(), space_shared().header());
    // A label takes the same third place but is wrapped in a citation with the label as its key
    // and the supplement left unset.
    auto cited =
        quote_attribution(QuoteAttribution(Label{InternedName::intern("x")}), NodeSpan::detached());
    ASSERT_TRUE(cited.has_value());
    const auto& parts = content_as<SequenceElem>(*cited)->children;
    ASSERT_EQ(parts.size(), 3u);
    const CiteElem* cite = content_as<CiteElem>(parts[2]);
    ASSERT_NE(cite, nullptr);
    EXPECT_EQ(cite->key.name.resolve().view(), "x");
    EXPECT_FALSE(cite->supplement.is_set());
}

}  // namespace
}  // namespace quorel
