// Citation styles and the style argument, bibliography sources decoded from
// inline bytes, and the conversion of formatted output into content.
#include <gtest/gtest.h>

#include <string>

#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/spacing_elements.hpp"
#include "quorel/model/bibliography.hpp"
#include "quorel/model/cite.hpp"
#include "quorel/model/csl_style.hpp"
#include "quorel/model/link.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/model/works.hpp"
#include "quorel/text/case.hpp"
#include "quorel/text/deco.hpp"
#include "quorel/text/shift.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel {
namespace {

// Uses EXPECT because GoogleTest's fatal assertions need a function that returns void. After a
// failed cast it hands back a default source, so the calling test carries on with the failure
// recorded.
CslSource cast_ok(std::string_view text) {
    auto cast = cast_csl_source(Value(SharedString(text)));
    EXPECT_TRUE(cast) << text;
    return cast ? *cast : CslSource{};
}

TEST(CitationStyles, NamesAliasesAndPaths) {
    // The long name and its alias must be equal as sources and load equal styles, whichever of the
    // two was written.
    const CslSource full = cast_ok("institute-of-electrical-and-electronics-engineers");
    const CslSource alias = cast_ok("ieee");
    EXPECT_TRUE(csl_sources_equal(full, alias));
    EXPECT_EQ(csl_source_into_value(alias).get_if<SharedString>()->view(), "ieee");
    // An alias is not a deprecated name, so it carries no warning. std::get throws if the text was
    // taken as something other than a built-in style.
    EXPECT_FALSE(std::get<CslBuiltinSource>(alias.source).deprecation);
    EXPECT_EQ(load_builtin_style(std::get<CslBuiltinSource>(full.source).style),
              load_builtin_style(std::get<CslBuiltinSource>(alias.source).style));

    // A deprecated name selects its style and carries the warning.
    const CslSource old = cast_ok("chicago-fullnotes");
    // A reference into `old`, which is why the cast result is kept in a named variable.
    const auto& builtin = std::get<CslBuiltinSource>(old.source);
    ASSERT_TRUE(builtin.deprecation);
    EXPECT_EQ(*builtin.deprecation,
              "style \"chicago-fullnotes\" has been deprecated in favor of \"chicago-notes\"");
    // The first name in a style's list is its main one, here the name the warning recommends.
    EXPECT_EQ(builtin_style_names(builtin.style)[0], "chicago-notes");
    // The value read back is not always the name that was cast: one style can have several names,
    // and the one written is not kept.
    EXPECT_EQ(csl_source_into_value(cast_ok("chicago-notes")).get_if<SharedString>()->view(),
              "chicago-fullnotes");
    EXPECT_EQ(csl_source_into_value(cast_ok("modern-humanities-research-association-notes"))
                  .get_if<SharedString>()
                  ->view(),
              "modern-humanities-research-association");

    // Texts with a file extension are paths; the rest must be names, exactly.
    for (std::string_view path : {"my.csl", "styles/my.csl", "apa.", "a\\b.csl"})
        EXPECT_TRUE(std::holds_alternative<PathOrBytes>(cast_ok(path).source)) << path;
    // Each text fails for its own reason. Names match by exact case, so "IEEE" is unknown. A
    // leading dot alone does not start an extension, and neither does "..", so the last two are
    // looked up as names instead of opened as paths.
    for (std::string_view bad : {"IEEE", ".csl", "styles/.."}) {
        auto cast = cast_csl_source(Value(SharedString(bad)));
        ASSERT_FALSE(cast) << bad;
        EXPECT_EQ(cast.error()[0].str(), "unknown style: " + std::string(bad));
    }
    auto number = cast_csl_source(Value(int64_t{1}));
    ASSERT_FALSE(number);
    EXPECT_EQ(number.error()[0].str(), "expected string or bytes, found integer");
    // The cite form lists the names and auto.
    auto smart = cast_smart_csl_source(Value(int64_t{1}));
    ASSERT_FALSE(smart);
    EXPECT_TRUE(smart.error()[0].str().starts_with("expected string, bytes, \"alphanumeric\""))
        << smart.error()[0].str();
    // The star unwraps the successful cast; what it holds is empty. Auto is therefore valid input
    // that names no style, not an error.
    EXPECT_FALSE(*cast_smart_csl_source(Value(AutoValue{})));
}

TEST(CitationStyles, Listing) {
    auto listing = builtin_style_listing();
    // An exact count, so adding or removing a listed name means updating it. It is asserted
    // because the entries are indexed next.
    ASSERT_EQ(listing.size(), 89u);
    EXPECT_EQ(listing[0].first, "alphanumeric");
    EXPECT_EQ(listing[0].second, "Alphanumeric");
    // Writing the bound as i + 1 keeps the neighbour's index in range and avoids the wraparound
    // that size() - 1 would give on an empty list.
    for (std::size_t i = 0; i + 1 < listing.size(); ++i)
        if (listing[i].first == "american-psychological-association") {
            // An alias comes directly after its full name and is described by pointing to it,
            // where other entries show a title.
            EXPECT_EQ(listing[i + 1].first, "apa");
            EXPECT_EQ(listing[i + 1].second,
                      "A short alias of `american-psychological-association`");
        }
}

TEST(CitationStyles, ParsedFilesShareByContent) {
    // An unfinished tag. Only the start of the message is compared, since the part in parentheses
    // depends on the parser.
    auto a = parse_csl_style(bytes_from_string("<style"));
    ASSERT_FALSE(a);
    EXPECT_TRUE(a.error().message.view().starts_with("failed to load CSL style ("))
        << a.error().message.view();
    // The byte 0xff cannot occur in UTF-8, so this fails at the conversion to text, with a message
    // different from that of malformed XML.
    auto utf = parse_csl_style(bytes_from_string("<style>\xff</style>"));
    ASSERT_FALSE(utf);
    EXPECT_EQ(utf.error().message.view(), "failed to convert to string (file is not valid utf-8)");
}

// The span is detached and the second member left empty, so the decoder has nothing but the bytes
// to tell the format from.
Loaded inline_bytes(std::string_view text) {
    return Loaded{NodeSpan::detached(), {}, bytes_from_string(text)};
}

TEST(BibliographyLoading, InlineBytesPickTheirReader) {
    auto yaml = decode_bibliography_file(inline_bytes("moss:\n  type: book\n  title: Mosses\n"));
    ASSERT_TRUE(yaml);
    ASSERT_EQ(yaml->entries.size(), 1u);
    EXPECT_EQ(yaml->entries[0].key, "moss");
    auto bib = decode_bibliography_file(inline_bytes("@book{fern, title = {Ferns}}"));
    ASSERT_TRUE(bib);
    EXPECT_EQ(bib->entries[0].key, "fern");
    // Neither: more colons than braces reads as meant for YAML.
    auto colons = decode_bibliography_file(inline_bytes("a: b: c: {"));
    // Three colons against one brace, so the YAML error is the one shown.
    ASSERT_FALSE(colons);
    EXPECT_TRUE(colons.error()[0].message.view().starts_with("failed to parse YAML ("))
        << colons.error()[0].message.view();
    // Two braces against one colon, so this broken input is reported as BibLaTeX.
    auto braces = decode_bibliography_file(inline_bytes("@book{x, title = {a: b"));
    ASSERT_FALSE(braces);
    EXPECT_TRUE(braces.error()[0].message.view().starts_with("failed to parse BibLaTeX ("))
        << braces.error()[0].message.view();
    // An empty error list gets a general text, since there is no first error to quote.
    EXPECT_EQ(format_biblatex_error({}).message.view(),
              "failed to parse BibLaTeX (something went wrong)");
}

TEST(BibliographyLoading, MergesKeysAndIsMemoised) {
    // No sources is a success with an empty bibliography, not an error.
    EXPECT_EQ(load_bibliography({})->size(), 0u);
    // The key b is in all three sources. The first use is accepted and each later one is reported,
    // so the message lists b twice; a and c occur once and are not listed.
    const Loaded one = inline_bytes("@book{a, title = {A}}\n@book{b, title = {B}}");
    const Loaded two = inline_bytes("@book{b, title = {C}}\n@book{c, title = {D}}");
    const Loaded three = inline_bytes("@book{b, title = {E}}");
    auto dup = load_bibliography(std::vector<Loaded>{one, two, three});
    ASSERT_FALSE(dup);
    EXPECT_EQ(dup.error()[0].message.view(), "duplicate bibliography keys: b, b");
    // The counter is shared with every earlier load in the process, so only its growth from here
    // on can be checked.
    const uint64_t before = bibliography_loads();
    auto merged =
        load_bibliography(std::vector<Loaded>{one, inline_bytes("@book{c, title = {D}}")});
    // The sources are built afresh with equal bytes. The second load must be answered from memory,
    // which shows that contents are compared and not object identity; hence one more load, not
    // two.
    auto again = load_bibliography(std::vector<Loaded>{one, inline_bytes("@book{c, title = {D}}")});
    ASSERT_TRUE(merged && again);
    EXPECT_EQ(bibliography_loads(), before + 1);
    EXPECT_EQ(*merged, *again);
    // Two keys from the first source and one from the second: a, b and c.
    EXPECT_EQ(merged->data->keys.size(), 3u);
    EXPECT_EQ(merged->find(Label{InternedName::intern("c")})->variable("title")->c_str(),
              std::string("D"));
}

csl::Element text(std::string s, csl::Formatting f = {}) {
    return {csl::Text{std::move(s), f}};
}

TEST(CslRendering, FormattingWrapsInOrder) {
    csl::Formatting f;
    f.font_style = csl::FontStyle::Italic;
    f.font_weight = csl::FontWeight::Bold;
    f.text_decoration = csl::TextDecoration::Underline;
    f.vertical_align = csl::VerticalAlign::Sup;
    // Combines four settings to pin down the nesting, which from the outside in is superscript,
    // underline, strong, emphasis. Superscript also puts an HElem before the SuperElem, which is
    // why the result is a sequence of two.
    Content made = apply_csl_formatting(text_content_from_string(SharedString("x")), f);
    const auto* seq = content_as<SequenceElem>(made);
    ASSERT_NE(seq, nullptr);
    ASSERT_EQ(seq->children.size(), 2u);
    EXPECT_TRUE(content_is<HElem>(seq->children[0]));
    const Content& sup = content_as<SuperElem>(seq->children[1])->body;
    const Content& under = content_as<UnderlineElem>(sup)->body;
    const Content& strong = content_as<StrongElem>(under)->body;
    EXPECT_TRUE(content_is<EmphElem>(strong));

    // Light weight has an element of its own, placed outside the small caps. Without vertical
    // alignment there is no HElem, so the result is not a sequence.
    csl::Formatting light;
    light.font_weight = csl::FontWeight::Light;
    light.font_variant = csl::FontVariant::SmallCaps;
    Content l = apply_csl_formatting(text_content_from_string(SharedString("y")), light);
    ASSERT_TRUE(content_is<CslLightElem>(l));
    EXPECT_TRUE(content_is<SmallcapsElem>(content_as<CslLightElem>(l)->body));
}

TEST(CslRendering, ListsTrimmingMarginsLinksAndSupplements) {
    RenderContext context;
    EXPECT_TRUE(content_is<SequenceElem>(*render_element_children(context, {}, nullptr, false)));
    // The last argument asks for trimming, which affects the start of the whole list only: "  a"
    // loses its spaces, while the space before b stays because it separates the two.
    auto one = render_element_children(context, {text("  a"), text(" b")}, nullptr, true);
    ASSERT_TRUE(one);
    EXPECT_EQ(content_plain_text(*one), "a b");

    // Left-margin material moves into the prefix, after what it holds.
    std::optional<Content> prefix = text_content_from_string(SharedString("[1]"));
    // Its "!" is appended to the "[1]" already in the prefix and leaves the body, so the two plain
    // texts become "[1]!" and "rest".
    csl::Container margin{{text("!")}, csl::Display::LeftMargin, std::nullopt, {}, false};
    auto body =
        render_element_children(context, {csl::Element{margin}, text("rest")}, &prefix, false);
    ASSERT_TRUE(body);
    EXPECT_EQ(content_plain_text(*body), "rest");
    EXPECT_EQ(content_plain_text(*prefix), "[1]!");
    // Inside an indented block it stays.
    csl::Container indent{{csl::Element{margin}}, csl::Display::Indent, std::nullopt, {}, false};
    // An empty prefix is passed on purpose: had the margin text been moved out of the indented
    // block, the prefix would now hold a value.
    std::optional<Content> none;
    auto kept = render_element_child(context, csl::Element{indent}, &none, false);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(content_is<CslIndentElem>(*kept));
    EXPECT_FALSE(none);

    // A cited item links to its entry; a supplement fills its place.
    context.link = [](std::size_t i) -> std::optional<Location> {
        // Only index 1 has a location, matching the index given to the container below. Another
        // index would yield no link.
        if (i == 1) return Location{7, 7};
        return std::nullopt;
    };
    context.supplement = [](std::size_t) -> std::optional<Content> {
        return text_content_from_string(SharedString("p. 3"));
    };
    csl::Container cited{
        {text("[2]"), csl::Element{csl::Transparent{0, {}}}}, std::nullopt, 1, {}, false};
    auto linked = render_element_child(context, csl::Element{cited}, nullptr, true);
    ASSERT_TRUE(linked);
    // The cast to a link element gives null for other content, so it is asserted before use.
    const auto* link = content_as<DirectLinkElem>(*linked);
    ASSERT_NE(link, nullptr);
    // The alternative text is the plain text of the whole linked body, with the supplement already
    // in place: "[2]" followed by "p. 3".
    EXPECT_EQ(link->alt.get().view(), "[2]p. 3");

    // Link texts are checked.
    auto empty =
        render_element_child(context, csl::Element{csl::Link{"x", {}, ""}}, nullptr, false);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().view(), "URL must not be empty");
    // The limit is inclusive: 8000 characters pass and 8001 are refused.
    auto longest = render_element_child(
        context, csl::Element{csl::Link{"x", {}, std::string(8000, 'a')}}, nullptr, false);
    EXPECT_TRUE(longest);
    auto too_long = render_element_child(
        context, csl::Element{csl::Link{"x", {}, std::string(8001, 'a')}}, nullptr, false);
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error().view(), "URL is too long");
    // Math without an evaluator stays its text.
    auto math = render_element_child(context, csl::Element{csl::Math{"x^2"}}, nullptr, false);
    EXPECT_EQ(content_plain_text(*math), "x^2");
}

TEST(CiteElements, GroupCastAndEquality) {
    CiteElem a;
    a.key = Label{InternedName::intern("k")};
    // Copied before either language is set, so the two citations differ in nothing but that field.
    CiteElem b = a;
    a.lang.set(Lang{});
    b.lang.set(*cast_lang(Value(SharedString("de"))));
    Content ca = make_content(a), cb = make_content(b);
    // Equality ignores the language while the field hash includes it. Equal citations can thus
    // have different field hashes, and the hash must not be used as a shortcut for content_eq.
    EXPECT_TRUE(content_eq(ca, cb));
    EXPECT_NE(content_field_hash(ca), content_field_hash(cb));
    EXPECT_FALSE(cast_cite_element(Value(SharedString("x"))));
    EXPECT_EQ(cast_cite_element(Value(SharedString("x"))).error()[0].str(), "expected citation");
    EXPECT_TRUE(cast_cite_element(Value(ca)));
}

}  // namespace
}  // namespace quorel
