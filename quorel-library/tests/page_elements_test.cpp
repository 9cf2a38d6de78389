// The page element, the paper table, page breaks and margins: set rules read
// back through style chains, constructors, casts and the margin fold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "element_args.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/layout/margin.hpp"
#include "quorel/layout/page.hpp"
#include "quorel/layout/pagebreak.hpp"
#include "quorel/layout/paper.hpp"
#include "quorel/layout/placement_elements.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel {
namespace {

using namespace element_tests;

// Takes a vector, so that a row of a test table can store its items and build the arguments later.
// The order is kept, because repeated names and positional papers are resolved by their order.
Arguments args_from(const std::vector<ArgumentItem>& items) {
    SharedVector<ArgumentItem> out;
    for (const ArgumentItem& item : items) out.push_back(item);
    return Arguments::from_items(NodeSpan{9}, std::move(out));
}
Value str(const char* text) {
    return Value(SharedString(text));
}
// Lengths print in points, so `cm(1)` reads back as `28.35pt`: 72 / 2.54 is 28.346, rounded to two
// places.
Value cm(double n) {
    return Value(Length::cm(n));
}
Value pt(double n) {
    return Value(Length::pt(n));
}
// Inserts the pairs one by one in the order written. The list is taken by value so that each value
// can be moved into the dictionary.
Value dict(std::vector<std::pair<std::string, Value>> pairs) {
    Dictionary d = dictionary_new();
    for (auto& [key, value] : pairs) dictionary_insert(d, SharedString(key), std::move(value));
    return Value(std::move(d));
}
Value align(Alignment alignment) {
    return alignment_value(alignment);
}

// The page's set rule with the final check, or "error: " and the first message.
DiagResult<Styles> page_set(Arguments args) {
    // The arguments are used up here, and whatever the element does not claim turns into an error.
    // Tests that look at the left-over items call `set` on a list of their own instead.
    return element_set_rule(PageElem::record(), no_engine(), std::move(args));
}
// Only the first diagnostic is read, with its hints in brackets behind the message. The list must
// hold at least one entry, so call this on a failed result only.
std::string error_of(const DiagnosticList& list) {
    std::string out = "error: " + list[0].message.str();
    for (const SharedString& hint : list[0].hints) out += " [" + hint.str() + "]";
    return out;
}

// Chains the lists, the first outermost, and reads fields of the page.
class PageChain {
  public:
    // Every link is chained onto the one before it, so the last list given is the innermost and is
    // asked first. Space for the empty root and one link per level is reserved up front: the
    // vector then never reallocates while it grows, and earlier links keep their address.
    explicit PageChain(std::vector<Styles> levels) : levels_(std::move(levels)) {
        links_.reserve(levels_.size() + 1);
        links_.emplace_back();
        for (const Styles& styles : levels_) links_.push_back(links_.back().chain(styles));
    }
    // `no field` means that the name lookup failed, which is also the answer for `paper` and
    // `body`; `nothing` means that the field exists but gave no value. Both differ from the
    // printed value `none`.
    std::string read(std::string_view field) const {
        auto id = PageElem::record().field_id_by_name(field);
        if (!id) return "no field";
        auto value = element_field_from_styles(PageElem::record(), *id, links_.back());
        return value ? repr_value(*value).str() : "nothing";
    }
    const StyleChain& chain() const { return links_.back(); }

  private:
    // Declared before `links_`, so that the styles outlive the links built from them: members are
    // destroyed in reverse order.
    std::vector<Styles> levels_;
    std::vector<StyleChain> links_;
};

TEST(PageElement, RecordAndFieldTable) {
    const ElementRecord& record = PageElem::record();
    EXPECT_EQ(record.name, "page");
    EXPECT_EQ(record.title, "Page");
    ASSERT_EQ(record.fields.size(), 18u);
    EXPECT_EQ(record.fields[0].name, "paper");
    EXPECT_EQ(record.fields[17].name, "body");
    EXPECT_EQ(repr_value(record.fields[0].default_value()).str(), "\"a4\"");
    // `paper` and `body` occupy the two ends of the table but cannot be looked up by name, so
    // their slots are reached by index only.
    EXPECT_EQ(record.field_id_by_name("paper"), std::nullopt);
    EXPECT_EQ(record.field_id_by_name("body"), std::nullopt);
    const char* names[] = {"width",      "height",         "flipped",    "margin",
                           "binding",    "columns",        "fill",       "numbering",
                           "supplement", "number-align",   "header",     "header-ascent",
                           "footer",     "footer-descent", "background", "foreground"};
    // The sixteen readable fields lie between those two, so `names[i]` has the id i + 1: `width`
    // is 1 and `foreground` is 16. Other tests here use these ids as bare numbers, so a field
    // inserted in the middle shifts them too.
    for (FieldId i = 0; i < 16; ++i) {
        EXPECT_EQ(record.field_id_by_name(names[i]), FieldId(i + 1)) << names[i];
        EXPECT_TRUE(record.fields[i + 1].settable) << names[i];
    }
    std::string debug;
    debug_content(make_content(PageElem{}), debug);
    EXPECT_EQ(debug, "PageElem");
}

TEST(PageElement, DefaultsWithoutARule) {
    // Without levels the chain is just its empty root, so each read below falls through to the
    // default of the field.
    PageChain none(std::vector<Styles>{});
    const std::pair<const char*, const char*> rows[] = {
        {"width", "595.28pt"},  {"height", "841.89pt"},
        {"flipped", "false"},   {"margin", "auto"},
        {"binding", "auto"},    {"columns", "1"},
        {"fill", "auto"},       {"numbering", "none"},
        {"supplement", "auto"}, {"number-align", "center + bottom"},
        {"header", "auto"},     {"header-ascent", "30% + 0pt"},
        {"footer", "auto"},     {"footer-descent", "30% + 0pt"},
        {"background", "none"}, {"foreground", "none"},
    };
    for (const auto& [field, expected] : rows) EXPECT_EQ(none.read(field), expected) << field;
    auto width = element_field_from_styles(PageElem::record(), 1, none.chain());
    ASSERT_TRUE(width);
    // The printed `595.28pt` is rounded, so the raw value is compared as well. The default paper
    // is `a4`, 210 mm wide, which makes 360 raw units to the millimetre.
    EXPECT_EQ(width->get<Length>().abs.to_raw(), 75600);
}

TEST(PageElement, PapersFillWidthAndHeight) {
    struct Row {
        std::vector<ArgumentItem> items;
        double width, height;  // mm; a negative height: auto
        bool flipped;
    };
    // A width or height given by name replaces that side of the paper only: `a4` with a width of
    // 10 cm is 100 by 297. `flipped` is stored beside the size and does not swap it, so
    // `us-letter` still reads 215.9 by 279.4. Of two named papers the later one counts.
    const Row rows[] = {
        {{pos(str("a5"))}, 148, 210, false},
        {{named("paper", str("a5"))}, 148, 210, false},
        {{pos(str("a4")), named("height", Value(AutoValue{}))}, 210, -1, false},
        {{pos(str("a4")), named("width", cm(10))}, 100, 297, false},
        {{pos(str("us-letter")), named("flipped", Value(true))}, 215.9, 279.4, true},
        {{named("paper", str("a4")), named("paper", str("a5"))}, 148, 210, false},
        {{pos(str("fr-jésus"))}, 560, 760, false},
        {{pos(str("us-executive"))}, 184.15, 266.7, false},
    };
    for (const Row& row : rows) {
        Arguments args = args_from(row.items);
        auto styles = PageElem::record().set(no_engine(), args);
        ASSERT_TRUE(styles) << error_of(styles.error());
        PageChain chain(std::vector<Styles>{*styles});
        auto width = element_field_from_styles(PageElem::record(), 1, chain.chain());
        auto height = element_field_from_styles(PageElem::record(), 2, chain.chain());
        EXPECT_DOUBLE_EQ(width->get<Length>().abs.to_mm(), row.width);
        if (row.height < 0)
            EXPECT_TRUE(height->is<AutoValue>());
        else
            EXPECT_DOUBLE_EQ(height->get<Length>().abs.to_mm(), row.height);
        EXPECT_EQ(chain.read("flipped"), row.flipped ? "true" : "false");
    }
    // Without a paper nothing is stored for the size.
    auto plain = page_set(args_of({named("flipped", Value(true))}));
    ASSERT_TRUE(plain);
    // The single entry is `flipped`. Were the default paper stored too, this rule would override a
    // size set further out.
    EXPECT_EQ(plain->entries.size(), 1u);
}

TEST(PageElement, PaperNamesAndLeftOverArguments) {
    EXPECT_EQ(paper_table().size(), 107u);
    EXPECT_EQ(paper_table().front().name, "a0");
    EXPECT_EQ(paper_table().back().name, "presentation-4-3");
    EXPECT_EQ(default_paper().name, "a4");
    // Names match exactly: a capital, a trailing blank, the bare `letter` instead of `us-letter`
    // and the empty string are all refused.
    for (const char* name : {"A4", "a4 ", "letter", ""}) {
        EXPECT_FALSE(is_paper_name(str(name))) << name;
        auto cast = cast_paper(str(name));
        ASSERT_FALSE(cast);
        EXPECT_TRUE(cast.error()[0].view().starts_with("expected \"a0\", \"a1\""));
        // A listed string value leaves out the found type.
        EXPECT_TRUE(cast.error()[0].view().ends_with("or \"presentation-4-3\""));
    }
    EXPECT_TRUE(is_paper_name(str("fr-jésus")));
    EXPECT_FALSE(is_paper_name(Value(int64_t{4})));
    const Paper* id1 = find_paper("iso-id-1");
    ASSERT_NE(id1, nullptr);
    EXPECT_EQ(id1->height_mm, 53.98);
    EXPECT_EQ(find_paper("presentation-16-9")->height_mm, 167.0625);

    // A named paper wins over a positional one, which is left for the check.
    Arguments both = args_of({pos(str("a5")), named("paper", str("a6"))});
    auto styles = PageElem::record().set(no_engine(), both);
    ASSERT_TRUE(styles);
    EXPECT_DOUBLE_EQ(element_field_from_styles(PageElem::record(), 1,
                                               PageChain(std::vector<Styles>{*styles}).chain())
                         ->get<Length>()
                         .abs.to_mm(),
                     105);
    // The positional `a5` is still in the list after `set`. The same items passed through
    // `page_set` below therefore end in `unexpected argument`.
    EXPECT_EQ(both.items().size(), 1u);
    EXPECT_EQ(error_of(page_set(args_of({pos(str("a5")), named("paper", str("a6"))})).error()),
              "error: unexpected argument");
    EXPECT_EQ(error_of(page_set(args_of({pos(str("letter"))})).error()),
              "error: unexpected argument");
    // The first bad named paper ends the read, even before a good one.
    auto bad = page_set(args_of({named("paper", Value(int64_t{3}), 7), named("paper", str("a5"))}));
    ASSERT_FALSE(bad);
    // The 7 given to the bad item above comes back as the span of the diagnostic, so the error
    // points at that item and not at the whole argument list.
    EXPECT_EQ(bad.error()[0].span.bits, 7u);
    // Positionally, items before the paper that are not papers stay.
    Arguments mixed = args_of({pos(str("x")), pos(str("a6"))});
    auto found = take_named_or_find_paper(mixed, "paper");
    // There are two layers to check: the outer one says that no cast failed, the inner one that a
    // paper was found at all.
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->name, "a6");
    EXPECT_EQ(mixed.items().size(), 1u);
}

TEST(PageElement, NamedOrFoundPaintAndLength) {
    // The search goes by type and not by position: the length is second and the color third, yet
    // each is found by its own call and removed from the list.
    Arguments args = args_of(
        {pos(Value(Ratio::from(0.5))), pos(cm(1)), pos(Value(Color::rgb(1.0f, 0.0f, 0.0f)))});
    auto size = take_named_or_find_length(args, "size");
    ASSERT_TRUE(size && *size);
    EXPECT_DOUBLE_EQ(size->value().abs.to_mm(), 10);
    auto fill = take_named_or_find_paint(args, "fill");
    ASSERT_TRUE(fill && *fill);
    EXPECT_EQ(args.items().size(), 1u);  // the ratio is neither
    // A value given under the name has to cast. The length therefore fails here, while the
    // positional ratio above was merely passed over.
    Arguments named_bad = args_of({named("fill", cm(1))});
    auto failed = take_named_or_find_paint(named_bad, "fill");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error()[0].message.str(), "expected color, gradient, or tiling, found length");
}

TEST(PageElement, SetRuleErrorsStopAtTheFirst) {
    struct Row {
        std::vector<ArgumentItem> items;
        const char* error;
    };
    // `binding` takes a purely horizontal left or right: `center`, `start` and left combined with
    // top are alignments, so they get the message about the allowed values, while a string gets
    // the one about its type. In the row with two bad values, the error for `flipped` has to come
    // first.
    const Row rows[] = {
        {{named("binding", align(Alignment::h(HAlignment::Center)))},
         "error: must be `left` or `right`"},
        {{named("binding", align(Alignment::h(HAlignment::Start)))},
         "error: must be `left` or `right`"},
        {{named("binding", align(Alignment::both(HAlignment::Left, VAlignment::Top)))},
         "error: must be `left` or `right`"},
        {{named("binding", str("left"))}, "error: expected alignment or auto, found string"},
        {{named("columns", Value(int64_t{0}))}, "error: number must be positive"},
        {{named("columns", Value(int64_t{-2}))}, "error: number must be positive"},
        {{named("flipped", Value(int64_t{1})), named("columns", Value(int64_t{0}))},
         "error: expected boolean, found integer"},
        {{named("paper", Value(int64_t{5}))}, nullptr},
        {{named("width", Value(Ratio::from(0.5)))}, "error: expected length or auto, found ratio"},
        {{named("fill", cm(1))},
         "error: expected color, gradient, tiling, none, or auto, found length"},
        {{named("numbering", Value(int64_t{1}))},
         "error: expected string, function, or none, found integer"},
        {{named("numbering", str("x"))}, "error: invalid numbering pattern"},
        {{named("supplement", Value(int64_t{1}))},
         "error: expected content, none, or auto, found integer"},
        {{named("number-align", align(Alignment::v(VAlignment::Horizon)))}, nullptr},
        {{named("header-ascent", Value(true))}, "error: expected relative length, found boolean"},
        {{named("background", Value(AutoValue{}))}, "error: expected content or none, found auto"},
        {{named("margin", Value(NoneValue{}))},
         "error: expected auto, relative length, or dictionary, found none"},
    };
    for (const Row& row : rows) {
        auto styles = page_set(args_from(row.items));
        ASSERT_FALSE(styles);
        // A null message means that the row is only required to fail.
        if (row.error) {
            EXPECT_EQ(error_of(styles.error()), row.error);
        }
    }
    // The message lists the paper names, so only its end is compared. A value that is not a string
    // has its type named, unlike an unknown paper name, which ends with the list.
    auto paper = page_set(args_of({named("paper", Value(int64_t{5}))}));
    EXPECT_TRUE(error_of(paper.error()).ends_with("or \"presentation-4-3\", found integer"));
}

TEST(PageElement, SetRuleStoresEveryArgumentInFieldOrder) {
    // The arguments are out of field order and the paper comes last, so the sorted ids below must
    // come from the rule and not from the call.
    auto styles = page_set(args_of({
        named("foreground", str("f")),
        named("binding", align(Alignment::h(HAlignment::Right))),
        named("numbering", str("i")),
        named("number-align", align(Alignment::both(HAlignment::Right, VAlignment::Top))),
        named("header", Value(NoneValue{})),
        named("fill", Value(NoneValue{})),
        named("columns", Value(int64_t{3})),
        named("footer-descent", cm(1)),
        pos(str("a6")),
    }));
    ASSERT_TRUE(styles) << error_of(styles.error());
    std::vector<int> fields;
    for (const StyleEntry& entry : styles->entries) fields.push_back(entry.property()->field);
    // Nine arguments make ten entries, because the paper is stored as `width` and `height`, ids 1
    // and 2. The id 0 of `paper` itself does not occur.
    EXPECT_EQ(fields, (std::vector<int>{1, 2, 5, 6, 7, 8, 10, 11, 14, 16}));
    PageChain chain({*styles});
    EXPECT_EQ(chain.read("binding"), "right");
    EXPECT_EQ(chain.read("numbering"), "\"i\"");
    EXPECT_EQ(chain.read("number-align"), "right + top");
    // An explicit `none` must survive as a value of its own: `header` and `fill` both default to
    // `auto`, which is what would show if it were taken for unset.
    EXPECT_EQ(chain.read("header"), "none");
    EXPECT_EQ(chain.read("fill"), "none");
    EXPECT_EQ(chain.read("columns"), "3");
    // Values are read after their cast: a plain length has become a relative one with a zero
    // ratio, and the string `f` below has become content, hence the brackets.
    EXPECT_EQ(chain.read("footer-descent"), "0% + 28.35pt");
    EXPECT_EQ(chain.read("foreground"), "[f]");
    // The innermost property wins.
    auto outer = page_set(args_of({named("columns", Value(int64_t{2}))}));
    auto inner = page_set(args_of({named("columns", Value(int64_t{4}))}));
    EXPECT_EQ(PageChain(std::vector<Styles>{*outer, *inner}).read("columns"), "4");
}

TEST(PageElement, ConstructorWrapsTheBodyInSharedBreaks) {
    Content hello = text_content_from_string(SharedString("Hello"));
    Arguments args = args_of({pos(Value(hello))});
    auto plain = PageElem::record().construct(no_engine(), args);
    ASSERT_TRUE(plain);
    std::string debug;
    debug_content(*plain, debug);
    EXPECT_EQ(debug,
              "Sequence [PagebreakElem { weak: Some(true), to: None, boundary: None }, FlushElem, "
              "TextElem { text: \"Hello\" }, PagebreakElem { weak: Some(true), to: None, "
              "boundary: Some(true) }]");
    Arguments again_args = args_of({pos(Value(hello))});
    auto again = PageElem::record().construct(no_engine(), again_args);
    const auto& first = content_as<SequenceElem>(*plain)->children;
    const auto& second = content_as<SequenceElem>(*again)->children;
    // Equal content is not enough here. Both calls must give the same header for the breaks at
    // either end, which shows that these are shared objects, while the flush element at index 1 is
    // made anew for each page.
    EXPECT_EQ(first[0].header(), second[0].header());
    EXPECT_EQ(first[3].header(), second[3].header());
    EXPECT_NE(first[1].header(), second[1].header());
    EXPECT_FALSE(pagebreak_is_boundary(first[0]));
    EXPECT_TRUE(pagebreak_is_boundary(first[3]));

    Arguments sized = args_of({named("width", cm(5)), pos(Value(hello))});
    auto styled = PageElem::record().construct(no_engine(), sized);
    ASSERT_TRUE(styled);
    // As soon as a field is set, the sequence becomes the child of a `StyledElem` that carries the
    // styles. Without one, as above, the bare sequence is returned, so a caller has to expect both
    // shapes.
    const StyledElem* wrapper = content_as<StyledElem>(*styled);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->styles.entries.size(), 1u);
    EXPECT_TRUE(content_is<SequenceElem>(wrapper->child));

    // A paper name first is the paper; a string that is none is the body.
    Arguments paper_first = args_of({pos(str("a5")), pos(Value(hello))});
    ASSERT_TRUE(PageElem::record().construct(no_engine(), paper_first));
    // Both items are consumed, the first as paper and the second as body.
    EXPECT_TRUE(paper_first.items().empty());
    Arguments letter = args_of({pos(Value(hello)), pos(str("letter"))});
    ASSERT_TRUE(PageElem::record().construct(no_engine(), letter));
    // `letter` is not a paper, so nothing is taken for the size. One of the two items becomes the
    // body and the other is left over.
    EXPECT_EQ(letter.items().size(), 1u);

    Arguments empty = args_of({});
    EXPECT_EQ(error_of(PageElem::record().construct(no_engine(), empty).error()),
              "error: missing argument: body");
    // A named `body` is not reported as missing: it gets a message of its own, with a hint on how
    // to correct the call.
    Arguments named_body = args_of({named("body", Value(hello))});
    EXPECT_EQ(error_of(PageElem::record().construct(no_engine(), named_body).error()),
              "error: the argument `body` is positional [try removing `body:`]");
}

TEST(Pagebreak, ConstructorSetRuleAndFields) {
    const ElementRecord& record = PagebreakElem::record();
    EXPECT_EQ(record.title, "Page Break");
    ASSERT_EQ(record.fields.size(), 2u);
    EXPECT_EQ(record.field_id_by_name("weak"), FieldId(0));
    EXPECT_EQ(record.field_id_by_name("to"), FieldId(1));
    // `boundary` appears in the debug text and affects the hash, but it has no entry in the field
    // table and cannot be looked up by name.
    EXPECT_EQ(record.field_id_by_name("boundary"), std::nullopt);

    // The argument list is local to the lambda, so left-over items are lost. The check on a
    // surplus body further down therefore builds its own list.
    auto build = [&](std::initializer_list<ArgumentItem> items) {
        Arguments args = args_of(items);
        return record.construct(no_engine(), args);
    };
    auto debug_of = [](const Content& c) {
        std::string out;
        debug_content(c, out);
        return out;
    };
    EXPECT_EQ(debug_of(*build({})), "PagebreakElem { weak: None, to: None, boundary: None }");
    // `to` has two layers: the outer `None` means that it was not given, `Some(None)` that it was
    // given as `none`. The difference decides whether a set rule applies, as the checks on `unset`
    // and `none` below show.
    EXPECT_EQ(debug_of(*build({named("to", Value(NoneValue{}))})),
              "PagebreakElem { weak: None, to: Some(None), boundary: None }");
    EXPECT_EQ(debug_of(*build({named("to", str("odd")), named("weak", Value(true))})),
              "PagebreakElem { weak: Some(true), to: Some(Some(Odd)), boundary: None }");
    EXPECT_EQ(error_of(build({named("to", str("Odd"))}).error()),
              "error: expected \"even\", \"odd\", or none");
    EXPECT_EQ(error_of(build({named("to", Value(int64_t{1}))}).error()),
              "error: expected \"even\", \"odd\", or none, found integer");
    EXPECT_EQ(error_of(build({named("weak", Value(int64_t{1}))}).error()),
              "error: expected boolean, found integer");
    // The bad value comes first and a good one follows, yet the result still fails: a later value
    // does not make up for an earlier one.
    auto twice = build({named("weak", Value(int64_t{1})), named("weak", Value(true))});
    EXPECT_FALSE(twice);
    // The parity cast alone refuses `none`. The field `to` accepts it on top of that, which is why
    // its messages above end in `or none`.
    auto parity = cast_parity(Value(NoneValue{}));
    ASSERT_FALSE(parity);
    EXPECT_EQ(parity.error()[0].str(), "expected \"even\" or \"odd\", found none");
    EXPECT_EQ(cast_parity(str("even")).value(), Parity::Even);

    Content unset = *build({});
    Content none = *build({named("to", Value(NoneValue{}))});
    EXPECT_FALSE(record.fields[1].has(unset));
    EXPECT_TRUE(record.fields[1].has(none));

    // A set rule reaches breaks without their own value only.
    Styles styles = *element_set_rule(record, no_engine(), args_of({named("to", str("even"))}));
    StyleChain root;
    StyleChain chain = root.chain(styles);
    // `unset` takes `even` from the chain, while `none` keeps its own explicit value. The rule
    // says nothing about `weak`, so that one falls back to its default.
    EXPECT_EQ(repr_value(*record.fields[1].get_with_styles(unset, chain)).str(), "\"even\"");
    EXPECT_EQ(repr_value(*record.fields[1].get_with_styles(none, chain)).str(), "none");
    EXPECT_EQ(repr_value(*record.fields[0].get_with_styles(unset, chain)).str(), "false");
    Arguments body = args_of({pos(Value(text_content_from_string(SharedString("x"))))});
    ASSERT_TRUE(record.construct(no_engine(), body));
    EXPECT_EQ(body.items().size(), 1u);  // left for the caller's check

    // Breaks that differ only in the boundary hash apart.
    EXPECT_NE(content_field_hash(PagebreakElem::shared_weak()),
              content_field_hash(PagebreakElem::shared_weak_boundary()));
    // An explicit `none` must also hash apart from an unset `to`, since the two resolve
    // differently under the same set rule.
    EXPECT_NE(content_field_hash(unset), content_field_hash(none));
}

// --- Margins ---------------------------------------------------------------

std::string margin_read(std::vector<Value> margins) {
    // Each margin becomes a set rule of its own, so that the fold between levels takes part in the
    // reading. The first rule that fails ends the work and its message is returned in place of a
    // margin, which lets one table hold readings and errors alike.
    std::vector<Styles> levels;
    for (Value& margin : margins) {
        auto styles = page_set(args_of({named("margin", std::move(margin))}));
        if (!styles) return error_of(styles.error());
        levels.push_back(std::move(*styles));
    }
    std::string text = PageChain(std::move(levels)).read("margin");
    // Dictionaries print one entry a line; a row reads better on one.
    std::string out;
    // Turns `(`, a break, `  top: auto,`, a break, `  left: auto,`, a break and `)` into `(top:
    // auto, left: auto)`. The first two branches each match three characters: two are skipped by
    // hand and the third by the loop.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "\n  ") == 0) {
            // The break after the opening bracket vanishes and later ones become a blank. Looking
            // at the last character requires that something was written before the first break.
            out += out.back() == '(' ? "" : " ";
            i += 2;
        } else if (text.compare(i, 3, ",\n)") == 0) {
            out += ')';
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

TEST(PageMargin, CastAndReadBack) {
    struct Row {
        std::vector<Value> margins;  // outermost first
        const char* expected;
    };
    const Value autov = Value(AutoValue{});
    // The narrower key wins whatever the order: `left` over `x`, and `x` or `y` over `rest`. So
    // `x` of 10pt with `left` of 20pt gives 20pt on the left and 10pt on the right. Sides that
    // were not named read as `auto`, and four equal sides without `inside` or `outside` read back
    // as one value. A second margin is folded over the first, side by side.
    const Row rows[] = {
        {{dict({{"x", pt(10)}, {"left", pt(20)}})},
         "(top: auto, bottom: auto, left: 0% + 20pt, right: 0% + 10pt)"},
        {{dict({{"rest", pt(10)}, {"y", pt(20)}})},
         "(top: 0% + 20pt, bottom: 0% + 20pt, left: 0% + 10pt, right: 0% + 10pt)"},
        {{dict({{"inside", pt(30)}})},
         "(top: auto, bottom: auto, inside: 0% + 30pt, outside: auto)"},
        {{dict({{"x", autov}, {"y", pt(10)}})},
         "(top: 0% + 10pt, bottom: 0% + 10pt, left: auto, right: auto)"},
        {{pt(40)}, "0% + 40pt"},
        {{Value(Ratio::from(0.1))}, "10% + 0pt"},
        {{dict({{"left", pt(10)}, {"right", pt(10)}, {"top", pt(10)}, {"bottom", pt(10)}})},
         "0% + 10pt"},
        {{dict({{"rest", pt(10)}})}, "0% + 10pt"},
        {{autov}, "auto"},
        {{dict({})}, "auto"},
        {{pt(20), dict({{"top", pt(10)}})},
         "(top: 0% + 10pt, bottom: 0% + 20pt, left: 0% + 20pt, right: 0% + 20pt)"},
        {{pt(20), autov}, "auto"},
        {{dict({{"inside", Value(true)}})},
         "error: expected relative length or auto, found boolean"},
        {{dict({{"inside", pt(10)}, {"right", pt(10)}})},
         "error: `inside` and `outside` are mutually exclusive with `left` and `right`"},
        {{dict({{"outside", pt(10)}, {"left", pt(10)}, {"foo", pt(10)}})},
         "error: `inside` and `outside` are mutually exclusive with `left` and `right`"},
        {{dict({{"top", pt(10)}, {"foo", pt(10)}})},
         "error: unexpected key \"foo\", valid keys are \"left\", \"top\", \"right\", \"bottom\", "
         "\"outside\", \"inside\", \"x\", \"y\", and \"rest\""},
        {{dict({{"foo", Value(true)}, {"rest", Value(true)}})},
         "error: expected relative length or auto, found boolean"},
        {{Value(NoneValue{})}, "error: expected auto, relative length, or dictionary, found none"},
    };
    // Some error rows hold two mistakes and thereby fix the order of the checks: a clash of
    // binding and physical sides, or a bad value under a known key, is reported before the unknown
    // key `foo`.
    for (const Row& row : rows) EXPECT_EQ(margin_read(row.margins), row.expected) << row.expected;
}

TEST(PageMargin, TwoSidedFoldsLikeASide) {
    const Value binding =
        dict({{"inside", Value(Length::pt(30))}, {"outside", Value(Length::pt(10))}});
    // A later rule giving only the top keeps the inside and outside.
    EXPECT_EQ(margin_read({binding, dict({{"top", pt(20)}})}),
              "(top: 0% + 20pt, bottom: auto, inside: 0% + 30pt, outside: 0% + 10pt)");
    // An empty dictionary changes nothing.
    EXPECT_EQ(margin_read({binding, dict({})}),
              "(top: auto, bottom: auto, inside: 0% + 30pt, outside: 0% + 10pt)");
    // An empty dictionary names no side, so the outer 20pt stays. `auto` in the same place is a
    // value and replaces it, as a row of the table above shows.
    EXPECT_EQ(margin_read({pt(20), dict({})}), "0% + 20pt");
    // A physical side given later turns the binding sides back into left and right.
    EXPECT_EQ(margin_read({binding, dict({{"left", pt(20)}})}),
              "(top: auto, bottom: auto, left: 0% + 20pt, right: 0% + 10pt)");

    Margin folded =
        StyleFold<Margin>::fold(*cast_margin(dict({{"top", pt(20)}})), *cast_margin(binding));
    // Only `binding` names `inside` or `outside`. The dictionary with just `top` leaves the flag
    // unset, so the fold has to carry the true over instead of resetting it.
    EXPECT_EQ(folded.two_sided, std::optional<bool>(true));
    std::string debug;
    // `x` fills left and right with an explicit `auto`, while top and bottom stay unset. A reading
    // prints `auto` for both, so only the debug text tells them apart. `x` also leaves `two_sided`
    // unset, because it does not decide between physical and binding sides.
    debug_margin(debug, *cast_margin(dict({{"x", Value(AutoValue{})}})));
    EXPECT_EQ(debug,
              "Margin { sides: Sides { left: Some(Auto), top: None, right: Some(Auto), bottom: "
              "None }, two_sided: None }");
}

TEST(PageMargin, CastLeavesTheDocumentsDictionaryAlone) {
    Value given = dict({{"top", pt(10)}, {"rest", pt(20)}});
    ASSERT_TRUE(cast_margin(given));
    // Both entries must still be there after the cast, even though it resolves `rest` and `top`
    // into sides.
    EXPECT_EQ(dictionary_len(given.get<Dictionary>()), 2u);
    Hasher128 a, b;
    // Both margins give 10pt to a single side, so the hash has to take in which kind of side was
    // named.
    hash_margin(a, *cast_margin(dict({{"left", pt(10)}})));
    hash_margin(b, *cast_margin(dict({{"inside", pt(10)}})));
    EXPECT_NE(a.finish128(), b.finish128());
    // `rest`, and `x` together with `y`, reach all four sides without deciding between physical
    // and binding ones. The result is therefore equal to a plain length, not merely printed like
    // one.
    EXPECT_TRUE(margins_equal(*cast_margin(pt(10)), *cast_margin(dict({{"rest", pt(10)}}))));
    EXPECT_TRUE(
        margins_equal(*cast_margin(pt(10)), *cast_margin(dict({{"x", pt(10)}, {"y", pt(10)}}))));
    // Naming a physical side makes the margin one-sided, which differs from unset.
    EXPECT_FALSE(margins_equal(
        *cast_margin(pt(10)),
        *cast_margin(
            dict({{"left", pt(10)}, {"right", pt(10)}, {"top", pt(10)}, {"bottom", pt(10)}}))));
}

}  // namespace
}  // namespace quorel

namespace quorel {
namespace {

TEST(PageElement, LocalizedPageWordFollowsTheTextLanguage) {
    // Builds a one-level chain from text arguments alone, since the word depends on the text
    // styles and not on the page. It is copied into a string before `styles` and `root` go out of
    // scope.
    auto word = [](std::initializer_list<ArgumentItem> text_args) {
        Styles styles = *element_set_rule(TextElem::record(), no_engine(), args_of(text_args));
        StyleChain root;
        return std::string(localized_page_word(root.chain(styles)));
    };
    // With no arguments the rule sets nothing, so this is the word for the default language.
    EXPECT_EQ(word({}), "page");
    EXPECT_EQ(word({named("lang", str("de"))}), "Seite");
    EXPECT_EQ(word({named("lang", str("zh"))}), "页");
    // The region can change the word within one language: `TW` gives another character than plain
    // `zh`, while `SG` below gives the same one.
    EXPECT_EQ(word({named("lang", str("zh")), named("region", str("TW"))}), "頁");
    EXPECT_EQ(word({named("lang", str("zh")), named("region", str("SG"))}), "页");
}

}  // namespace
}  // namespace quorel
