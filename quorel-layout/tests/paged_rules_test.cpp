// The paged show rules: registration, the layouter blocks, repeat layout,
// the layout callback, cell padding and the fields rules read through the
// style chain.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "flow_support.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/foundations/native_rules.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/layout/align_element.hpp"
#include "quorel/layout/pad_element.hpp"
#include "quorel/layout/placement_elements.hpp"
#include "quorel/layout/rules/layout_routines.hpp"
#include "quorel/layout/rules/paged_rules.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/query/layout_function.hpp"
#include "quorel/text/deco.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_run.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/visualize/shape_elements.hpp"
#include "rules/layouter_block.hpp"
#include "shaping_support.hpp"

namespace quorel::layout::test {
namespace {

// Passed only as the second rule for an element that already has one; the tests use its address
// and do not call it.
DiagResult<Content> no_rule(const Content& content, PassContext&, const StyleChain&) {
    return content;
}

// The table of the whole process, which shown_block reads. The registration test fills a map of
// its own instead, so its duplicates never reach this one.
const NativeRuleMap& paged_map() {
    return *process_routines().native_rules;
}

TEST(PagedRules, RegistrationStopsAtADuplicate) {
    NativeRuleMap map = new_native_rule_map();
    register_paged_rules(map);
    for (const ElementRecord* element :
         {&StrongElem::record(), &EmphElem::record(), &StrikeElem::record(), &AlignElem::record(),
          &ColumnsElem::record(), &RepeatElem::record(), &LayoutElem::record()}) {
        // Each element is looked up for both targets, because the same element may have a rule for
        // one and none for the other.
        EXPECT_NE(native_rule_lookup(map, Target::Paged, element), nullptr) << element->name;
        EXPECT_EQ(native_rule_lookup(map, Target::Html, element), nullptr) << element->name;
    }
    // A smart quote has no rule: realization leaves it as it is.
    EXPECT_EQ(native_rule_lookup(map, Target::Paged, &SmartQuoteElem::record()), nullptr);
    // Caught by hand because the message matters too: it has to name the element and the target.
    // Without a throw, ADD_FAILURE makes the test fail.
    try {
        register_native_rule(map, StrongElem::record(), Target::Paged, &no_rule);
        ADD_FAILURE() << "no error for a second rule";
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(), "duplicate native show rule for `strong` on Paged target");
    }
    // The map already holds these rules, so a second full registration must throw as well and not
    // silently replace them.
    EXPECT_THROW(register_paged_rules(map), InternalError);
}

// The block a layout element's rule puts in its place.
const BlockElem& shown_block(const Content& element, const StyleChain& styles, Content& holder) {
    // Goes through the registered table, so a missing or wrong registration shows up here as well
    // as a wrong rule.
    const NativeRule* rule = native_rule_lookup(paged_map(), Target::Paged, element.record());
    EXPECT_NE(rule, nullptr);
    PassContext engine;
    auto shown = apply_native_rule(*rule, element, engine, styles);
    EXPECT_TRUE(shown.has_value());
    // The caller's holder has to own the block before a reference into it is returned, since the
    // local result ends with this function.
    holder = *shown;
    return *content_as<BlockElem>(holder);
}

TEST(PagedRules, LayoutElementsBecomeBlocksAroundTheElement) {
    Doc doc("#set block(breakable: true)");
    // A document that is just a set rule evaluates to a styled element. The reference points into
    // doc.content, so doc must live as long as the chain.
    const Styles& set = content_as<StyledElem>(doc.content)->styles;
    StyleChain root;
    StyleChain chain = root.chain(set);
    // multi says which layouter the block's body must hold. std::get throws on the other
    // alternative, so a rule that picks the wrong kind fails the test.
    struct Case {
        const char* code;
        bool multi;
    };
    for (const Case& c :
         {Case{"columns(2)[x]", true}, Case{"repeat[.]", false}, Case{"layout(size => [])", true},
          Case{"line()", false}, Case{"polygon((0pt, 0pt))", false}, Case{"curve()", false},
          Case{"path((0pt, 0pt))", false}, Case{"pad[x]", true}, Case{"stack([x])", true},
          Case{"move[x]", false}, Case{"scale(50%)[x]", false}, Case{"rotate(10deg)[x]", false},
          Case{"skew[x]", false}}) {
        SCOPED_TRACE(c.code);
        Content element = code_content(c.code);
        Content holder;
        const BlockElem& block = shown_block(element, chain, holder);
        // Two conditions: the field was given a value, and that value is not empty. The variant
        // inside is read only after both hold.
        ASSERT_TRUE(block.body.is_set() && block.body.get());
        const auto& body = block.body.get()->body;
        const Content& captured = c.multi ? std::get<MultiLayouter>(body).captured
                                          : std::get<SingleLayouter>(body).captured;
        // The same shared element, not a copy.
        EXPECT_EQ(captured.header(), element.header());
        // A single-region block never breaks, whatever the chain says; the
        // others leave it to the chain.
        EXPECT_EQ(block.breakable.is_set(), !c.multi);
        if (!c.multi) {
            // The chain says breakable: true, so false can only come from the block's own field.
            EXPECT_FALSE(block.breakable.get());
        }
        // These rules put no size or inset on the block; a size belongs to the element inside,
        // which reads its own fields when it is laid out.
        EXPECT_FALSE(block.width.is_set() || block.height.is_set() || block.inset.is_set());
        EXPECT_TRUE(holder.span().is_detached());
    }
}

// Fills the layout function parameter of the rule template below. That test looks only at the
// block's fields and never lays the block out.
DiagResult<Frame> no_layout(const Content&, PassContext&, Locator, StyleChain, LayoutRegion) {
    return frame_new_soft(dims(0, 0));
}

TEST(PagedRules, SizedBlocksTakeTheElementsSize) {
    // The rule is instantiated here and called directly, without the table. The field ids are
    // template arguments, so a misspelt field name cannot go unnoticed until a lookup at run time.
    constexpr auto rule =
        &sized_single_layouter_rule<RectElem, &no_layout, element_field_id<RectElem>("width"),
                                    element_field_id<RectElem>("height")>;
    PassContext engine;
    StyleChain root;
    struct Case {
        const char* code;
        const char* width;
        const char* height;
    };
    for (const Case& c :
         {Case{"rect(width: 50%)", "50% + 0pt", "auto"}, Case{"rect()", "auto", "auto"},
          Case{"rect(height: 1fr)", "auto", "1fr"}}) {
        Content element = code_content(c.code);
        auto shown = rule(element, engine, root);
        ASSERT_TRUE(shown.has_value());
        const BlockElem& block = *content_as<BlockElem>(*shown);
        // Both fields must be set even for a plain rect(), where the value written is auto.
        // Leaving them unset would be a different result, because an unset field is looked up in
        // the chain.
        ASSERT_TRUE(block.width.is_set() && block.height.is_set()) << c.code;
        // Compared as printed text, which covers every kind of size with one check: 50% is a
        // relative length and prints with its absolute part as 50% + 0pt, while 1fr is a fraction.
        EXPECT_EQ(repr_value(*content_field_by_name(*shown, "width")).str(), c.width) << c.code;
        EXPECT_EQ(repr_value(*content_field_by_name(*shown, "height")).str(), c.height) << c.code;
        EXPECT_FALSE(block.breakable.get());
        // The element keeps its own fields.
        EXPECT_EQ(std::get<SingleLayouter>(block.body.get()->body).captured.header(),
                  element.header());
    }
    // So is an image, by its own width and height.
    const std::string svg =
        "bytes(\"<svg xmlns='http://www.w3.org/2000/svg' width='4' "
        "height='2'></svg>\")";
    // Images take the registered rule through shown_block. SVG in the code is a placeholder that
    // is replaced by the bytes of a 4 by 2 picture; auto in the results shows that the picture's
    // own size is not resolved at this stage.
    for (const Case& c :
         {Case{"image(SVG, width: 50%)", "50% + 0pt", "auto"}, Case{"image(SVG)", "auto", "auto"},
          Case{"image(SVG, height: 2fr)", "auto", "2fr"}}) {
        std::string code = c.code;
        code.replace(code.find("SVG"), 3, svg);
        Content holder;
        const BlockElem& block = shown_block(code_content(code), root, holder);
        EXPECT_EQ(repr_value(*content_field_by_name(holder, "width")).str(), c.width) << c.code;
        EXPECT_EQ(repr_value(*content_field_by_name(holder, "height")).str(), c.height) << c.code;
        EXPECT_FALSE(block.breakable.get()) << c.code;
    }
    // The registered shapes that may hold a body are sized this way.
    for (const char* code : {"rect(width: 5pt)", "square(size: 5pt)", "ellipse(width: 5pt)",
                             "circle(radius: 2.5pt)"}) {
        Content holder;
        shown_block(code_content(code), root, holder);
        // All four come to the same width: a circle of radius 2.5pt is 2 * 2.5 = 5pt wide, and the
        // square's size counts as its width.
        EXPECT_EQ(repr_value(*content_field_by_name(holder, "width")).str(), "0% + 5pt") << code;
    }
}

// The x positions of the copies (the groups of the given width).
std::vector<double> copies_at(const Frame& frame, double width) {
    // Groups of another width are skipped, so a test picks a body width that nothing else in the
    // frame has. The positions keep the order in which groups() lists them.
    std::vector<double> out;
    for (const Placed& p : groups(frame))
        if (std::abs(p.size.width.to_pt() - width) < 1e-9) out.push_back(p.at.x.to_pt());
    return out;
}

// Calls the layout function directly, without the show rule and its block. With no styles given
// the chain is empty, so the set alignment of a test's document applies only where its chain is
// passed in.
DiagResult<Frame> repeat_in(Doc& doc, const std::string& code, Dimensions size,
                            StyleChain styles = {}) {
    return layout_repeat(code_content(code), doc.engine, Locator{}, styles, LayoutRegion{size});
}

TEST(RepeatLayout, FillsTheWidthWithCopies) {
    Doc doc("#set align(center)");
    StyleChain root;
    StyleChain centred = root.chain(content_as<StyledElem>(doc.content)->styles);
    const std::string body = "block(width: 10pt, height: 5pt, fill: red)";

    // Nine copies fit, as floor(95 / 10) = 9, and take 90pt.
    auto justified = repeat_in(doc, "repeat(" + body + ")", dims(95, 50));
    ASSERT_TRUE(justified.has_value()) << justified.error().front().message.str();
    // The width is that of the region, but the height is the 5pt of one copy and not the 50pt
    // available.
    EXPECT_EQ(justified->size(), dims(95, 5));
    std::vector<double> spread = copies_at(*justified, 10);
    ASSERT_EQ(spread.size(), 9u);
    // The 5pt left over is shared by the 8 gaps.
    for (std::size_t i = 0; i < spread.size(); ++i) EXPECT_NEAR(spread[i], i * 10.625, 1e-9);

    // Without justification the gaps stay at zero and the 5pt left over is split by the alignment:
    // 2.5pt before the first copy, then one copy every 10pt.
    auto packed = repeat_in(doc, "repeat(justify: false, " + body + ")", dims(95, 50), centred);
    ASSERT_TRUE(packed.has_value());
    std::vector<double> centre = copies_at(*packed, 10);
    ASSERT_EQ(centre.size(), 9u);
    for (std::size_t i = 0; i < centre.size(); ++i) EXPECT_NEAR(centre[i], 2.5 + i * 10, 1e-9);

    // One copy that fits once is aligned even when justified.
    auto once = repeat_in(doc, "repeat(" + body + ")", dims(15, 50), centred);
    ASSERT_TRUE(once.has_value());
    // (15 - 10) / 2 = 2.5. With a single copy there is no gap that could take up the rest.
    EXPECT_EQ(copies_at(*once, 10), std::vector<double>{2.5});

    // A copy without width would fit any number of times, so the count cannot come from a
    // division. The frame keeps the full width and holds no copies.
    auto empty = repeat_in(doc, "repeat(block(width: 0pt, height: 5pt, fill: red))", dims(95, 50));
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->width(), pt(95));
    EXPECT_TRUE(groups(*empty).empty());

    // 95 / 0.01 would give about 9500 copies; the count is capped at 1000.
    auto narrow =
        repeat_in(doc, "repeat(block(width: 0.01pt, height: 5pt, fill: red))", dims(95, 50));
    ASSERT_TRUE(narrow.has_value());
    EXPECT_EQ(copies_at(*narrow, 0.01).size(), 1000u);

    // An infinite width gives the count no bound, so the result is an error and not a frame.
    auto unbounded =
        repeat_in(doc, "repeat(" + body + ")", Dimensions{AbsoluteLength::inf(), pt(50)});
    ASSERT_FALSE(unbounded.has_value());
    EXPECT_EQ(unbounded.error().front().message.str(), "repeat with no size restrictions");
}

// Walks into groups depth first, so runs come out in drawing order. The pointers point into the
// frame, which must outlive the list.
void collect_runs(const Frame& frame, std::vector<const TextRun*>& out) {
    for (const FrameItem& item : frame.items()) {
        if (const TextRun* run = item.second.text()) out.push_back(run);
        if (const GroupEntry* g = item.second.group()) collect_runs(g->frame, out);
    }
}

// A piece that is text alone is repeated inside one run (one text operation
// in the output), each copy where a piece of its own would stand.
TEST(RepeatLayout, RepeatsTextInOneRun) {
    Doc doc("");
    FontedHost fonts("");
    // The text needs a host with fonts to be shaped. The engine keeps only a pointer, so fonts has
    // to stay alive for every layout below.
    doc.engine.host = &fonts;
    const Styles styles = font_styles({family(kDejaVu)});
    // One dot is laid out alone to measure its width, so the expected numbers follow from the font
    // and are not written down here.
    auto piece = layout_frame(doc.engine, code_content("[.]"), Locator{}, chain_of(styles),
                              LayoutRegion{dims(95, 50), {false, false}});
    ASSERT_TRUE(piece.has_value());
    const double width = piece->width().to_pt();
    // Rules out an empty piece, and keeps the count far below the cap of 1000: at more than 0.5pt
    // plus the 2pt gap, at most 38 copies fit into 95pt.
    ASSERT_GT(width, 0.5);

    auto repeated =
        repeat_in(doc, "repeat(gap: 2pt, justify: false)[.]", dims(95, 50), chain_of(styles));
    ASSERT_TRUE(repeated.has_value());
    std::vector<const TextRun*> runs;
    collect_runs(*repeated, runs);
    ASSERT_EQ(runs.size(), 1u);
    const TextRun& run = *runs[0];
    // n copies have only n - 1 gaps, so n * width + (n - 1) * 2 <= 95, which gives n <= (95 + 2) /
    // (width + 2). With a width of 3pt that is floor(97 / 5) = 19 copies, taking 57 + 36 = 93pt.
    const auto copies = static_cast<std::size_t>(std::floor((95 + 2) / (width + 2)));
    ASSERT_EQ(run.glyphs.size(), copies);
    EXPECT_EQ(run.text.view(), std::string(copies, '.'));
    // Follows the pen through the run. The gap is part of a glyph's advance, which is relative to
    // the font size and so is multiplied by it. With a width of 3pt the copies start at 0, 5, 10
    // and so on.
    double pen = 0;
    for (std::size_t i = 0; i < copies; ++i) {
        EXPECT_NEAR(pen, i * (width + 2), 1e-6) << i;
        // Every copy is one byte of the run's text, so glyph i covers exactly the range from i to
        // i + 1. Copies that all kept the range of the first would break the link between glyphs
        // and text.
        EXPECT_EQ(run.glyphs[i].range_start, i);
        EXPECT_EQ(run.glyphs[i].range_end, i + 1);
        pen += run.glyphs[i].x_advance * run.size.to_pt();
    }
    // The last copy keeps its own width.
    EXPECT_NEAR(pen, copies * (width + 2) - 2, 1e-6);
}

TEST(LayoutCallback, SeesTheFullHeightOfTheRegion) {
    Doc doc("");
    // The callback turns the height it is given into the block's width, which makes that height
    // visible in the frame.
    Content element = code_content(
        "layout(size => block(width: size.height, height: 1pt, "
        "fill: red))");
    LayoutRegions regions = regions_of(dims(500, 40), {});
    // 40pt are left in the region but its full height is 100pt. A block 100pt wide proves that the
    // callback saw the full height; with the remaining one it would be 40pt.
    regions.full = pt(100);
    auto fragment =
        layout_with_size_callback(element, doc.engine, Locator{}, StyleChain{}, regions);
    ASSERT_TRUE(fragment.has_value()) << fragment.error().front().message.str();
    EXPECT_TRUE(find_width((*fragment)[0], 100).has_value());

    // A panic in the user's function comes back as the error of the result, with its message
    // intact.
    Content failing = code_content("layout(size => panic(\"no\"))");
    auto failed = layout_with_size_callback(failing, doc.engine, Locator{}, StyleChain{}, regions);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().front().message.str(), "panicked with: \"no\"");
}

TEST(CellBody, PadsOnlyWhatItMustAndAligns) {
    Content body = text_content_from_string(SharedString("x"));
    Relative zero{};
    SidesRel zeros{zero, zero, zero, zero};
    // Three ways of asking for no padding: auto, four zero sides, and no side given at all. In
    // each case the very same element must come back, with no wrapper around it.
    for (const Smart<SidesRel>& inset :
         {Smart<SidesRel>::automatic(), Smart<SidesRel>::of(zeros), Smart<SidesRel>::of({})}) {
        Content same = pad_and_align_cell(body, inset, std::nullopt);
        EXPECT_EQ(same.header(), body.header());
    }

    SidesRel left;
    left.left = Relative::from_length(Length::pt(5));
    Content padded = pad_and_align_cell(body, Smart<SidesRel>::of(left), std::nullopt);
    const PadElem* pad = content_as<PadElem>(padded);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->left.get().length.abs, pt(5));
    // The sides that were not given are written as explicit zeros. Left unset, they would be open
    // to values from the style chain.
    for (const Settable<Relative>* side : {&pad->top, &pad->right, &pad->bottom}) {
        ASSERT_TRUE(side->is_set());
        EXPECT_TRUE(side->get().is_zero());
    }

    // Alignment is a style put around the body, not a change to it, so the child is still the same
    // shared element.
    Content aligned =
        pad_and_align_cell(body, Smart<SidesRel>::automatic(), Alignment::h(HAlignment::Right));
    const StyledElem* styled = content_as<StyledElem>(aligned);
    ASSERT_NE(styled, nullptr);
    EXPECT_EQ(styled->child.header(), body.header());
    std::string debug;
    // The entry holds the horizontal part alone, so the cell's alignment says nothing about the
    // vertical one.
    debug_style_entry(styled->styles.entries[0], debug);
    EXPECT_EQ(debug, "Set(align.alignment: H(Right))");
}

// The value a field has under the document's own set rules, through the
// record's read with styles: the document is one element under set rules.
std::string field_under_set_rules(const std::string& source, std::string_view field) {
    Doc doc(source);
    const StyledElem* styled = content_as<StyledElem>(doc.content);
    // A fatal assertion needs a function that returns void, so the failure is recorded here and
    // the function leaves early with an empty string.
    EXPECT_NE(styled, nullptr) << source;
    if (!styled) return "";
    StyleChain root;
    StyleChain chain = root.chain(styled->styles);
    const Content& element = styled->child;
    for (const ElementFieldEntry& entry : element.element().fields) {
        if (entry.name != field) continue;
        // Reads the element's own value combined with the chain. A field with no value from either
        // gives "unset", which cannot be mistaken for the value none.
        auto value = entry.get_with_styles(element, chain);
        return value ? repr_value(*value).str() : "unset";
    }
    // Reached only when no field has that name, so a typo in a case is reported as such and not
    // only as a wrong value.
    ADD_FAILURE() << "no field " << field;
    return "";
}

TEST(FieldsWithStyles, OwnValuesCombineWithTheChainByTheFieldsRule) {
    struct Case {
        const char* source;
        const char* field;
        const char* expected;
    };
    // The cases show different rules. Strokes fold: 2pt keeps its thickness and takes red from the
    // set rule. An explicit auto or none replaces the set value. Sides fold one by one: block
    // keeps its own left of 5pt and gains the set top of 2pt, and table fills the sides nobody
    // gave with its default of 5pt. The inset of grid.cell does not fold: its own left of 1pt
    // replaces the whole set value, and the set top of 2pt is gone.
    const Case cases[] = {
        {"#set strike(stroke: red)\n#strike(stroke: 2pt)[x]", "stroke", "2pt + rgb(\"#ff4136\")"},
        {"#set strike(stroke: red)\n#strike(stroke: auto)[x]", "stroke", "auto"},
        {"#set strike(stroke: red)\n#strike[x]", "stroke", "rgb(\"#ff4136\")"},
        {"#set heading(supplement: [S])\n#heading(supplement: none)[x]", "supplement", "none"},
        {"#set ref(supplement: [S])\n#ref(<a>, supplement: none)", "supplement", "none"},
        {"#set math.equation(supplement: [E])\n#math.equation(supplement: none, $x$)", "supplement",
         "none"},
        {"#set overline(stroke: red)\n#overline(stroke: 2pt)[x]", "stroke",
         "2pt + rgb(\"#ff4136\")"},
        {"#set box(stroke: red)\n#box(stroke: (left: 2pt))[x]", "stroke",
         "(\n  left: 2pt + rgb(\"#ff4136\"),\n  top: rgb(\"#ff4136\"),\n  right: "
         "rgb(\"#ff4136\"),\n"
         "  bottom: rgb(\"#ff4136\"),\n)"},
        {"#set block(inset: (left: 1pt, top: 2pt))\n#block(inset: (left: 5pt))[x]", "inset",
         "(left: 0% + 5pt, top: 0% + 2pt)"},
        {"#set grid.cell(inset: (top: 2pt))\n#grid.cell(inset: (left: 1pt))[x]", "inset",
         "(left: 0% + 1pt)"},
        {"#set table.cell(stroke: red)\n#table.cell(stroke: (left: 2pt))[x]", "stroke",
         "(\n  left: 2pt + rgb(\"#ff4136\"),\n  top: rgb(\"#ff4136\"),\n  right: "
         "rgb(\"#ff4136\"),\n  bottom: rgb(\"#ff4136\"),\n)"},
        {"#set line(stroke: red)\n#line(stroke: 2pt)", "stroke", "2pt + rgb(\"#ff4136\")"},
        {"#set table(inset: (left: 1pt))\n#table(inset: (top: 2pt))[x]", "inset",
         "(\n  left: 0% + 1pt,\n  top: 0% + 2pt,\n  right: 0% + 5pt,\n  bottom: 0% + 5pt,\n)"},
        {"#set table.hline(stroke: red)\n#table.hline(stroke: none)", "stroke", "none"},
        {"#set circle(stroke: red)\n#circle(stroke: 2pt)", "stroke", "2pt + rgb(\"#ff4136\")"},
        {"#set circle(stroke: red)\n#circle(stroke: none)", "stroke", "none"},
        {"#set rect(inset: (left: 1pt))\n#rect(inset: (top: 2pt))", "inset",
         "(\n  left: 0% + 1pt,\n  top: 0% + 2pt,\n  right: 0% + 5pt,\n  bottom: 0% + 5pt,\n)"},
        {"#set highlight(radius: 2pt)\n#highlight(radius: (top-left: 1pt))[x]", "radius",
         "(\n  top-left: 0% + 1pt,\n  top-right: 0% + 2pt,\n  bottom-right: 0% + 2pt,\n"
         "  bottom-left: 0% + 2pt,\n)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(field_under_set_rules(c.source, c.field), c.expected) << c.source;
}

}  // namespace
}  // namespace quorel::layout::test
