/*
 * Exercises style lists and the chains that link them, from pushing a property to reading it back
 * through several levels. Plain fields take the innermost match, folding fields merge matches from
 * the inside out and end with the default, and show rules are searched in the same direction but
 * numbered from the outside. The remaining tests cover hashing and copy-on-write of lists,
 * flattening and cutting chains, the styles shared by a run of content, and the boxes that own the
 * values. Lists are declared before the chains built on them and outlive them here, and most
 * results are compared through the debug text, which lists outer entries first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "element_test_elements.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/foundations/style_fold.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel {

// Compound test values: a partial stroke folds part by part, a per-side
// record side by side, and a stroke that may be none lets an inner none win.
struct TStroke {
    // An empty optional means not given, which is distinct from a given zero. The fold fills empty
    // ones and leaves a zero alone.
    std::optional<uint32_t> paint;
    std::optional<int64_t> thickness;
};
struct TSides {
    std::optional<int64_t> left, top, right, bottom;
};
struct TMaybeStroke {
    std::optional<TStroke> stroke;  // nullopt: none
};

// Each part is chosen on its own: the inner one if given, else the outer one. A paint without
// thickness over a thickness without paint gives both.
template <>
struct StyleFold<TStroke> {
    static TStroke fold(TStroke in, TStroke out) {
        return {fold_given(in.paint, out.paint), fold_given(in.thickness, out.thickness)};
    }
};
// The sides do not affect each other: 1 on the left over 5 all round gives 1, 5, 5, 5. A side that
// neither value gives stays empty.
template <>
struct StyleFold<TSides> {
    static TSides fold(TSides in, TSides out) {
        return {fold_given(in.left, out.left), fold_given(in.top, out.top),
                fold_given(in.right, out.right), fold_given(in.bottom, out.bottom)};
    }
};
template <>
struct StyleFold<TMaybeStroke> {
    static TMaybeStroke fold(TMaybeStroke in, TMaybeStroke out) {
        // The first function tells which values count as none, and the second merges two real
        // strokes. An inner none wins, and an inner stroke over an outer none is kept as it is.
        return fold_marked(
            std::move(in), std::move(out), [](const TMaybeStroke& s) { return !s.stroke; },
            [](TMaybeStroke a, TMaybeStroke b) {
                // Both dereferences need a stroke on each side, so this step relies on the none
                // cases being settled before it.
                return TMaybeStroke{StyleFold<TStroke>::fold(*a.stroke, *b.stroke)};
            });
    }
};

// Just enough for a field type: these values never cross into the language.
template <class T>
struct OpaqueOps {
    static Value into(const T&) { return Value(); }
    static MessageResult<T> from(const Value& v) {
        return std::unexpected(field_cast_error({}, v));
    }
    static std::span<const NativeTypeId> accepts() { return {}; }
    static void hash(Hasher128& h, const T&) { h.write_u8(0); }
    // Any two values count as equal, and the constant hash above agrees with that, since equal
    // values must hash the same.
    static bool eq(const T&, const T&) { return true; }
    static void debug(std::string& out, const T&) { out += "T"; }
};
// As one number (left, top, right, bottom as digits), so tests can see a result.
template <>
struct FieldOps<TSides> : OpaqueOps<TSides> {
    // Left 1 and 5 on the other sides read as 1555. The digits stay apart just for sides from 0 to
    // 9, and a side not given shows as 0, like a given zero.
    static Value into(const TSides& v) {
        return Value(int64_t{v.left.value_or(0) * 1000 + v.top.value_or(0) * 100 +
                             v.right.value_or(0) * 10 + v.bottom.value_or(0)});
    }
};
template <>
struct FieldOps<TMaybeStroke> : OpaqueOps<TMaybeStroke> {};

namespace {

using testing::SampleElem;

// inset is a member, so an instance can hold its own value beside the ones in the chain. stroke
// has no member and is read from styles alone. Having both kinds lets the tests compare a read
// with and without an own value.
struct BoxElem {
    static constexpr ElementInfo info{"box", "Box", "A box.", "BoxElem"};
    Settable<TSides> inset;
    static constexpr auto fields() {
        return std::tuple{
            field<&BoxElem::inset>("inset", "Per side.", field_flag::settable,
                                   [] {
                                       // The default gives every side, so a folded read of inset
                                       // that ends here has no empty side left.
                                       return TSides{0, 0, 0, 0};
                                   }),
            style_field<TMaybeStroke>("stroke", "None or a stroke.",
                                      [] {
                                          // The thickness of 100 appears in no list below, so a
                                          // result that shows it can have come from the default
                                          // alone.
                                          return TMaybeStroke{TStroke{0, 100}};
                                      }),
        };
    }
    static const ElementRecord& record();
};

}  // namespace

QUOREL_DEFINE_ELEMENT(BoxElem)

namespace {

// A field id is an index within one element and means nothing without it, so the first two belong
// to SampleElem and the last two to BoxElem.
constexpr FieldId kSize = element_field_id<SampleElem>("size");
constexpr FieldId kOutlined = element_field_id<SampleElem>("outlined");
constexpr FieldId kInset = element_field_id<BoxElem>("inset");
constexpr FieldId kStroke = element_field_id<BoxElem>("stroke");

// Pushes the values into one list in the order given, so the last one is the value a read of that
// list finds.
Styles sizes(std::initializer_list<int64_t> values) {
    Styles s;
    for (int64_t v : values) push_style<SampleElem, kSize>(s, v);
    return s;
}

// The fixed span of 7 is checked later, when the content that a rule puts in place has to carry
// the rule's span.
StyleEntry element_show(const ElementRecord& element, ShowTransform transform) {
    return make_show_rule(Selector::elem(element), std::move(transform), NodeSpan{7});
}

std::string debug_of(const StyleEntry& entry) {
    std::string out;
    debug_style_entry(entry, out);
    return out;
}

TEST(StyleChain, TypedReadTakesLaterEntryThenInnerListElseDefault) {
    StyleChain root;
    EXPECT_EQ((style_get<SampleElem, kSize>(root)), 11);  // default

    Styles outer = sizes({1, 2});
    StyleChain a = root.chain(outer);
    EXPECT_EQ((style_get<SampleElem, kSize>(a)), 2);  // later entry of one list

    Styles inner = sizes({5});
    push_style<SampleElem, kOutlined>(inner, false);
    StyleChain b = a.chain(inner);
    EXPECT_EQ((style_get<SampleElem, kSize>(b)), 5);
    EXPECT_FALSE((style_get<SampleElem, kOutlined>(b)));

    // Another element's property with the same field index never matches.
    Styles other;
    // kSize is used here with BoxElem's record. The lookup has to compare the element as well as
    // the index, or 99 would win as the innermost entry.
    push_style_property<int64_t>(other, BoxElem::record(), kSize, 99);
    StyleChain c = b.chain(other);
    EXPECT_EQ((style_get<SampleElem, kSize>(c)), 5);

    // An empty list adds no link; lookups go on outwards through empty links.
    Styles none;
    StyleChain d = c.chain(none);
    EXPECT_TRUE(d == c);
    // The count of 4 takes in the root beside the lists outer, inner and other. The empty list
    // added nothing.
    EXPECT_EQ(d.link_count(), 4u);
    // d is the same as c, so one pop takes off the other list and leads to b.
    EXPECT_TRUE(d.pop() == b);
    // Popping a chain that has nothing to take off gives the empty chain again.
    EXPECT_TRUE(root.pop() == StyleChain{});
}

TEST(StyleChain, FieldSlotsAndMaterializeReadTheChain) {
    const auto& f = SampleElem::record().fields;
    Styles set_rule = sizes({4});
    push_style<SampleElem, kOutlined>(set_rule, false);
    StyleChain root;
    StyleChain chain = root.chain(set_rule);

    // The instance sets neither size nor outlined, so both reads below have to get their values
    // from the chain.
    Content c = make_content(SampleElem{{}, {}, {}, space_shared(), {}});
    EXPECT_FALSE(f[kOutlined].get_with_styles(c, chain)->get<bool>());
    EXPECT_EQ(f[kSize].get_from_styles(chain)->get<int64_t>(), 4);
    Content shared = c;
    // Writes the values found in the chain into the element itself. The second handle was made
    // just before, so the change has to go to a copy and not to the storage both share.
    content_materialize(c, chain);
    EXPECT_TRUE(f[kOutlined].has(c));
    EXPECT_FALSE(f[kOutlined].has(shared));  // the other handle keeps its view

    // The generated set slot pushes what the chain then reads.
    static PassContext engine;  // the generated slot never touches it
    auto args = Arguments::from_items(
        NodeSpan{9}, SharedVector<ArgumentItem>{ArgumentItem{
                         SharedString("size"), Value(int64_t{8}), NodeSpan{6}, NodeSpan{6}}});
    auto styles = SampleElem::record().set(engine, args);
    ASSERT_TRUE(styles);
    // The list returned by the set slot goes on as the innermost level, so its 8 hides the 4 from
    // further out.
    StyleChain from_set = chain.chain(*styles);
    EXPECT_EQ((style_get<SampleElem, kSize>(from_set)), 8);
}

TEST(StyleChain, ReadingAnotherTypeIsAnInternalError) {
    Styles s;
    // The explicit type argument gets a bool into an integer field. The mistake comes to light at
    // the read and not at the push.
    push_style_property<bool>(s, SampleElem::record(), kSize, true);
    StyleChain root;
    StyleChain chain = root.chain(s);
    // The typed read compares the stored type with the one asked for and throws, where
    // reinterpreting the bits would return a wrong number. The message names the element, the
    // field and the stored value.
    try {
        (void)style_get<SampleElem, kSize>(chain);
        FAIL() << "no error";
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(),
                     "attempted to read a value of a different type than was written "
                     "heading.size: true");
    }
}

TEST(StyleFold, CompoundValuesMergeInnerOverOuter) {
    TStroke red{0xff0000, std::nullopt}, thick{std::nullopt, 2};
    // Red has no thickness and thick has no paint, so nothing competes and the result takes one
    // part from each.
    TStroke both = StyleFold<TStroke>::fold(red, thick);
    EXPECT_EQ(both.paint, 0xff0000u);
    EXPECT_EQ(both.thickness, 2);
    // An explicit none inside wins; an inner stroke over an outer none stays.
    EXPECT_FALSE(StyleFold<TMaybeStroke>::fold({}, {red}).stroke);
    EXPECT_EQ(StyleFold<TMaybeStroke>::fold({thick}, {}).stroke->thickness, 2);

    // Different axes combine, whichever side they come from. On a shared axis the inner value
    // wins, so left and top over bottom stays left and top.
    struct Case {
        Alignment inner, outer, expected;
    } cases[] = {
        {Alignment::h(HAlignment::Left), Alignment::v(VAlignment::Bottom),
         Alignment::both(HAlignment::Left, VAlignment::Bottom)},
        {Alignment::v(VAlignment::Top), Alignment::h(HAlignment::Right),
         Alignment::both(HAlignment::Right, VAlignment::Top)},
        {Alignment::both(HAlignment::Left, VAlignment::Top), Alignment::v(VAlignment::Bottom),
         Alignment::both(HAlignment::Left, VAlignment::Top)},
        {Alignment::h(HAlignment::Left), Alignment::h(HAlignment::Right),
         Alignment::h(HAlignment::Left)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StyleFold<Alignment>::fold(c.inner, c.outer), c.expected) << c.inner.debug();
}

TEST(StyleFold, FoldedReadGoesInnermostFirstAndEndsWithTheDefault) {
    StyleChain root;
    // No match: the default as it is.
    TSides d = style_get<BoxElem, kInset>(root);
    EXPECT_EQ(d.left, 0);

    // Inset: left 1pt inside, 5pt all round outside.
    Styles outer, inner;
    push_style<BoxElem, kInset>(outer, TSides{5, 5, 5, 5});
    push_style<BoxElem, kInset>(inner, TSides{1, {}, {}, {}});
    StyleChain a = root.chain(outer);
    StyleChain b = a.chain(inner);
    // The inner list gives the left side alone, so the fold takes 1 from it and 5 for the others
    // from the outer list. The default of zeros is then covered completely.
    TSides inset = style_get<BoxElem, kInset>(b);
    EXPECT_EQ(inset.left, 1);
    EXPECT_EQ(inset.top, 5);
    EXPECT_EQ(inset.bottom, 5);

    // Margin-like: only the top inside, two sides outside, the default fills the rest.
    Styles top_only, two;
    push_style<BoxElem, kInset>(two, TSides{2, {}, 2, {}});
    push_style<BoxElem, kInset>(top_only, TSides{{}, 3, {}, {}});
    StyleChain c = root.chain(two);
    StyleChain e = c.chain(top_only);
    // Three levels take part: top 3 from the inner list, left and right 2 from the outer one, and
    // bottom 0 from the default, since neither list gives it.
    TSides margin = style_get<BoxElem, kInset>(e);
    EXPECT_EQ(margin.left, 2);
    EXPECT_EQ(margin.top, 3);
    EXPECT_EQ(margin.right, 2);
    EXPECT_EQ(margin.bottom, 0);

    // Stroke: inner paint over outer thickness over the default; inner none wins.
    Styles thick, red, none;
    push_style<BoxElem, kStroke>(thick, TMaybeStroke{TStroke{{}, 2}});
    push_style<BoxElem, kStroke>(red, TMaybeStroke{TStroke{0xff0000, {}}});
    push_style<BoxElem, kStroke>(none, TMaybeStroke{});
    StyleChain t = root.chain(thick);
    StyleChain r = t.chain(red);
    // The paint comes from the inner list and the thickness of 2 from the outer one. The default's
    // 100 is used by neither.
    TMaybeStroke s = style_get<BoxElem, kStroke>(r);
    EXPECT_EQ(s.stroke->paint, 0xff0000u);
    EXPECT_EQ(s.stroke->thickness, 2);
    StyleChain n = r.chain(none);
    EXPECT_FALSE((style_get<BoxElem, kStroke>(n).stroke));

    // An own value of a folding field overrides only the parts it sets.
    const auto& inset_field = BoxElem::record().fields[kInset];
    Content own = make_content(BoxElem{TSides{9, {}, {}, {}}});
    // The element's own 9 is folded over the chain's 1, 5, 5, 5, which gives 9555. Reading the
    // styles alone, as on the next line, leaves the 9 out.
    EXPECT_EQ(inset_field.get_with_styles(own, b)->get<int64_t>(), 9555);
    EXPECT_EQ(inset_field.get_from_styles(b)->get<int64_t>(), 1555);
}

TEST(Styles, HashesFollowSpanFlagsAndCopyOnWrite) {
    Styles native = sizes({3});
    Styles set_rule = sizes({3});
    // The lists were built apart, so equal hashes here come from their contents and not from
    // shared storage.
    EXPECT_TRUE(styles_hash_eq(native, set_rule));
    // This second handle is taken before the changes, so that the checks further down can tell
    // whether a change leaked into it.
    Styles shared = set_rule;
    styles_spanned(set_rule, NodeSpan{(uint64_t{2} << 48) | 5});
    styles_liftable(set_rule);
    // The span and the liftable flag are part of the hash, so two lists that set the same size can
    // still differ.
    EXPECT_FALSE(styles_hash_eq(native, set_rule));
    EXPECT_TRUE(set_rule.entries[0].property()->liftable);
    // The shared storage was copied before the change.
    EXPECT_TRUE(styles_hash_eq(shared, native));
    EXPECT_FALSE(shared.entries[0].property()->liftable);

    // Different types with equal bits hash apart.
    Styles as_bool;
    push_style_property<bool>(as_bool, SampleElem::record(), kSize, true);
    Styles as_int;
    push_style_property<int64_t>(as_int, SampleElem::record(), kSize, 1);
    // true and 1 have the same bits. The type takes part in the hash, which keeps a cached result
    // for one from being used for the other.
    EXPECT_FALSE(styles_hash_eq(as_bool, as_int));

    // Show rules keep their span; marking reaches them too.
    Styles rules = styles_from_one(element_show(SampleElem::record(), Styles{}));
    Hash128 before = rules.entries[0].hash();
    styles_spanned(rules, NodeSpan{(uint64_t{3} << 48) | 1});
    // Giving a span to the list leaves a show rule's own span alone, so its hash must not move.
    EXPECT_EQ(rules.entries[0].hash(), before);
    styles_mark_all(rules);
    // Unlike the span, the outside mark does reach a show rule, and it changes the hash.
    EXPECT_TRUE(rules.entries[0].show_rule()->outside);
    EXPECT_NE(rules.entries[0].hash(), before);
}

TEST(Styles, ListOperationsKeepOuterFirst) {
    Styles a = sizes({1, 2});
    Styles b = sizes({3});
    // Keeps a second handle on b's storage, so extending a cannot move the entries out and has to
    // copy them.
    Styles keep_b = b;
    extend_style_list(a, b);  // shared source: cloned
    ASSERT_EQ(a.entries.size(), 3u);
    EXPECT_EQ(keep_b.entries.size(), 1u);
    // The outer list goes in front of what a holds, and the revocation then in front of that. The
    // text below runs from the outermost entry to the innermost.
    styles_apply_outer(a, sizes({0}));
    styles_insert_front(a, StyleEntry(Revocation{9}));
    std::string out;
    debug_styles(a, out);
    EXPECT_EQ(out,
              "[RecipeIndex(9), Set(heading.size: 0), Set(heading.size: 1), "
              "Set(heading.size: 2), Set(heading.size: 3)]");
    Styles empty;
    // An empty list reserves no memory, so making many of them costs no allocation.
    EXPECT_EQ(empty.entries.capacity(), 0u);
}

TEST(Styles, DebugTextOfEntries) {
    StyleProperty label;
    label.element = &SampleElem::record();
    label.field = label_field_index;
    // The property is filled in by hand with a bool. The text comes from the ops stored with the
    // value, so it prints as true whatever the field would normally hold.
    label.value = StyleValueBox::make<bool, FieldOps<bool>>(true);
    StyleProperty internal = label;
    // No field has this index, so the text falls back to the word internal in place of a name.
    internal.field = 200;
    Styles inner_list = sizes({4});
    struct Case {
        StyleEntry entry;
        const char* text;
    } cases[] = {
        {StyleEntry(label), "Set(heading.label: true)"},
        {StyleEntry(internal), "Set(heading.internal: true)"},
        {element_show(SampleElem::record(), inner_list),
         "Show(Elem(HeadingElem), Styles [Set(heading.size: 4)])"},
        {make_show_rule(std::nullopt, Function{&SampleElem::record()}, NodeSpan{1}),
         "Show(Func(heading))"},
        {StyleEntry(Revocation{2}), "RecipeIndex(2)"},
    };
    for (const Case& c : cases) EXPECT_EQ(debug_of(c.entry), c.text);
}

TEST(StyleChain, ShowRulesAreNumberedFromTheOutsideAndShowSetRulesCollect) {
    Content target = make_content(SampleElem{{}, {}, {}, space_shared(), {}});
    Styles outer = styles_from_one(element_show(SampleElem::record(), sizes({1})));
    outer.entries.push_back(element_show(SampleElem::record(), Content(space_shared())));
    Styles inner = styles_from_one(element_show(SampleElem::record(), sizes({2})));
    // This rule names no selector, so it never matches the target, but it still takes a number in
    // the count.
    inner.entries.push_back(make_show_rule(std::nullopt, Content(space_shared()), NodeSpan{1}));
    StyleChain root;
    StyleChain a = root.chain(outer);
    StyleChain b = a.chain(inner);

    ShowRuleMatch m = find_show_rule(b, target);
    ASSERT_TRUE(m.rule);
    // From the outside, the show-set rule is 1, the content rule 2, the inner show-set 3 and the
    // rule without a selector 4. The walk starts at 4, collects 3 on its way and finds its match
    // at 2.
    EXPECT_EQ(m.index, 2u);  // four rules; the innermost would be 4
    // An unprepared target collects the show-set lists beyond the match too,
    // the outer one in front.
    std::string collected;
    debug_styles(m.collected, collected);
    EXPECT_EQ(collected, "[Set(heading.size: 1), Set(heading.size: 2)]");

    // Guarded against 2: the walk goes on and collects the outer show-set in front.
    Content guarded = content_guarded(target, 2);
    ShowRuleMatch none = find_show_rule(b, guarded);
    EXPECT_FALSE(none.rule);
    collected.clear();
    debug_styles(none.collected, collected);
    EXPECT_EQ(collected, "[Set(heading.size: 1), Set(heading.size: 2)]");

    // A prepared target collects nothing and stops at the match.
    content_mark_prepared(guarded);
    // The guarded copy is now prepared as well, so the lists that were collected a moment ago are
    // no longer gathered.
    EXPECT_TRUE(find_show_rule(b, guarded).collected.entries.empty());
    Content prepared = target;
    content_mark_prepared(prepared);
    EXPECT_EQ(find_show_rule(b, prepared).index, 2u);

    // Applying: content replaces the match and takes the rule's span; a list wraps it.
    PassContext engine;
    DiagResult<Content> replaced = apply_show_transformation(*m.rule, engine, Context{}, target);
    EXPECT_EQ(replaced->record(), space_shared().record());
    // The new content carries the 7 given in element_show and not the span of the element it
    // replaces.
    EXPECT_EQ(replaced->span().bits, 7u);
    const ShowRule& show_set = *outer.entries[0].show_rule()->rule;
    DiagResult<Content> wrapped = apply_show_transformation(show_set, engine, Context{}, target);
    // A list of styles does not replace the element: the result is a styled element around it.
    EXPECT_EQ(wrapped->element().name, "styled");

    // Three rules: the innermost has index 3.
    Styles three;
    for (int i = 0; i < 3; ++i)
        three.entries.push_back(element_show(SampleElem::record(), Content(space_shared())));
    StyleChain c = root.chain(three);
    // All three rules fit the target. The search takes the innermost one, which has the highest
    // number because counting starts outside.
    EXPECT_EQ(find_show_rule(c, target).index, 3u);
}

TEST(StyleChain, FilteredShowRulesReadFieldsThroughTheChain) {
    FieldFilter level2;
    // Field 0 is the level, as the debug text below shows. The condition compares it with the
    // integer 2.
    level2.push_back(FieldCondition{0, Value(int64_t{2})});
    Styles rules = styles_from_one(make_show_rule(Selector::elem(SampleElem::record(), level2),
                                                  Content(space_shared()), NodeSpan{7}));
    EXPECT_EQ(debug_of(rules.entries[0]), "Show(Elem(HeadingElem, [level: 2]), SpaceElem)");
    EXPECT_EQ(style_entry_element(rules.entries[0]), &SampleElem::record());
    // The filter takes part in the entry's identity.
    EXPECT_NE(rules.entries[0].hash(),
              element_show(SampleElem::record(), Content(space_shared())).hash());

    Content unset = make_content(SampleElem{{}, {}, {}, space_shared(), {}});
    Content level1 = make_content(SampleElem{int64_t{1}, {}, {}, space_shared(), {}});
    StyleChain root;
    StyleChain with_rules = root.chain(rules);
    // The element holds no level and the chain sets none, so the condition finds no 2 to match.
    EXPECT_FALSE(find_show_rule(with_rules, unset).rule);
    // A level set outside the rule reaches the element that holds none.
    Styles levels;
    // Pushed by index, without the typed helper. The filter then reads the level through the
    // chain, so this 2 makes the unset element match.
    push_style_property<int64_t>(levels, SampleElem::record(), 0, 2);
    StyleChain set_level = root.chain(levels);
    StyleChain both = set_level.chain(rules);
    EXPECT_TRUE(find_show_rule(both, unset).rule);
    // The element's own level of 1 comes before the 2 in the chain, so the filter fails.
    EXPECT_FALSE(find_show_rule(both, level1).rule);

    // A label rule names no element; it matches the labelled instance only.
    Styles by_label = styles_from_one(make_show_rule(
        Selector::label(Label{InternedName::intern("x")}), Content(space_shared()), NodeSpan{7}));
    // Callers have to expect null here, because a rule that selects by label can apply to more
    // than one kind of element.
    EXPECT_EQ(style_entry_element(by_label.entries[0]), nullptr);
    StyleChain labels = root.chain(by_label);
    EXPECT_TRUE(
        find_show_rule(labels, content_labelled(unset, Label{InternedName::intern("x")})).rule);
    // content_labelled gave back a labelled element and left unset without a label, so the rule
    // does not match it.
    EXPECT_FALSE(find_show_rule(labels, unset).rule);
}

TEST(StyleChain, FlattenTrunkAndRootStyles) {
    Styles l1 = sizes({1}), l2 = sizes({2}), l3 = sizes({3});
    StyleChain root;
    // The chains form a tree: ab and ac both grow from a, and abc continues ab with the same list
    // that ac uses.
    StyleChain a = root.chain(l1);
    StyleChain ab = a.chain(l2);
    StyleChain ac = a.chain(l3);
    StyleChain abc = ab.chain(l3);
    std::string flat;
    debug_styles(style_chain_flatten(abc), flat);
    EXPECT_EQ(flat, "[Set(heading.size: 1), Set(heading.size: 2), Set(heading.size: 3)]");

    Content piece = space_shared();
    Content tag = TagElem::packed(Tag::end(Location{1, 2}, Hash128{3, 4}, TagFlags{true, false}));
    std::vector<ContentWithChain> run{{&piece, abc}, {&tag, root}, {&piece, ac}};
    // abc and ac share just the link a. The tag sits on the bare root and is passed over; if it
    // counted, the trunk would shrink to the root.
    EXPECT_TRUE(*styles_common_trunk(run) == a);
    StyleChain other = root.chain(l2);
    std::vector<ContentWithChain> apart{{&piece, ab}, {&piece, other}};
    // Both chains hold l2, but ab has l1 beneath it and other does not. A shared list is not
    // enough: the links below it have to agree too, which leaves nothing in common.
    EXPECT_TRUE(*styles_common_trunk(apart) == StyleChain{});
    std::vector<ContentWithChain> tags{{&tag, abc}};
    // A run of tags has no trunk at all, which differs from the empty trunk of the run before it.
    EXPECT_FALSE(styles_common_trunk(tags));

    // Root styles: outside entries kept by the prefix rule or liftability.
    Styles marked;
    push_style<SampleElem, kSize>(marked, 1);  // outside, in the shared prefix
    push_style<SampleElem, kSize>(marked, 2);  // outside, liftable, beyond it
    push_style<SampleElem, kSize>(marked, 3);  // outside, beyond it: dropped
    marked.entries.push_back(element_show(SampleElem::record(), Styles{}));
    // Pushed to show the difference from the show rule before it: the rule is in the result below
    // and the revocation is not.
    marked.entries.push_back(StyleEntry(Revocation{1}));
    // Marks the five entries pushed so far. The liftable flag on the second entry and the copy of
    // the first one both follow this step.
    styles_mark_all(marked);
    // Sets the flag on the entry with size 2. That is the one difference from size 3, and it
    // decides which of the two is kept.
    marked.entries.mut(1).property_mut()->liftable = true;
    Styles plain = sizes({4});  // not outside: dropped
    // Copied after the marking, so it equals the first entry of marked, and size 1 counts as part
    // of the prefix shared with the initial chain.
    Styles prefix = styles_from_one(marked.entries[0]);
    StyleChain initial = root.chain(prefix);
    StyleChain m = root.chain(marked);
    StyleChain mp = m.chain(plain);
    std::vector<ContentWithChain> page{{&piece, mp}};
    std::string kept;
    debug_styles(styles_root(page, initial), kept);
    EXPECT_EQ(kept,
              "[Set(heading.size: 1), Set(heading.size: 2), Show(Elem(HeadingElem), Styles [])]");
    // Only tags: computed from the initial chain.
    std::vector<ContentWithChain> only_tags{{&tag, mp}};
    kept.clear();
    debug_styles(styles_root(only_tags, initial), kept);
    EXPECT_EQ(kept, "[Set(heading.size: 1)]");
}

TEST(StyleChain, SuffixListsTheInnerLinksAndReappliesOverTheOuterOnes) {
    Styles l1 = sizes({1, 2}), l2 = sizes({3, 4}), l3 = sizes({5});
    push_style<SampleElem, kOutlined>(l2, false);
    StyleChain root;
    StyleChain a = root.chain(l1);
    StyleChain ab = a.chain(l2);
    StyleChain abc = ab.chain(l3);
    auto text = [](const Styles& styles) {
        std::string out;
        debug_styles(styles, out);
        return out;
    };
    // The number counts links from the outside and not entries. abc has three lists with 2, 3 and
    // 1 entries, so skipping one link drops two entries, and skipping two drops five.
    struct Case {
        std::size_t len;
        const char* expected;
    };
    const Case cases[] = {
        {0,
         "[Set(heading.size: 1), Set(heading.size: 2), Set(heading.size: 3), "
         "Set(heading.size: 4), Set(heading.outlined: false), Set(heading.size: 5)]"},
        {1,
         "[Set(heading.size: 3), Set(heading.size: 4), Set(heading.outlined: false), "
         "Set(heading.size: 5)]"},
        {2, "[Set(heading.size: 5)]"},
        {3, "[]"},
        {7, "[]"},
    };
    // A count at or beyond the number of lists gives an empty result and no error, as the cases 3
    // and 7 show.
    for (const Case& c : cases)
        EXPECT_EQ(text(style_chain_suffix(abc, c.len)), c.expected) << c.len;
    EXPECT_EQ(text(style_chain_suffix(root, 0)), "[]");
    EXPECT_EQ(text(style_chain_suffix(StyleChain{}, 2)), "[]");
    // With nothing skipped, the suffix is the same as flattening the whole chain, down to the
    // hash.
    EXPECT_TRUE(styles_hash_eq(style_chain_suffix(abc, 0), style_chain_flatten(abc)));

    // Over the outer link the suffix reads as the whole chain did.
    Styles suffix = style_chain_suffix(abc, 1);
    // The suffix puts the entries of two lists into a single link. The number of links changes,
    // but the order of the entries and so the reads stay the same.
    StyleChain again = a.chain(suffix);
    // Two sizes come from l1 and three from the suffix. The outlined entry in the suffix belongs
    // to another field and is not counted.
    EXPECT_EQ(style_collect_outer_first<int64_t>(again, SampleElem::record(), kSize).size(), 5u);
    EXPECT_EQ((style_get<SampleElem, kSize>(again)), (style_get<SampleElem, kSize>(abc)));
    EXPECT_EQ((style_get<SampleElem, kOutlined>(again)), (style_get<SampleElem, kOutlined>(abc)));
    Styles inner_only = sizes({6});
    StyleChain deeper = again.chain(inner_only);
    // A chain rebuilt from a suffix can be extended like any other, and the new innermost list
    // wins.
    EXPECT_EQ((style_get<SampleElem, kSize>(deeper)), 6);
}

TEST(StyleChain, RunStylesBeyondTheOuterChain) {
    Styles l1 = sizes({1}), l2 = sizes({2}), l3 = sizes({3});
    StyleChain root;
    StyleChain a = root.chain(l1);
    StyleChain ab = a.chain(l2);
    StyleChain abc = ab.chain(l3);
    Content piece = space_shared();
    Content tag = TagElem::packed(Tag::start(space_shared(), {}));
    auto text = [](const Styles& styles) {
        std::string out;
        debug_styles(styles, out);
        return out;
    };
    std::vector<ContentWithChain> same{{&piece, a}, {&piece, a}};
    EXPECT_EQ(text(run_styles_beyond_outer(same, a)), "[]");
    std::vector<ContentWithChain> deeper{{&piece, abc}, {&piece, ab}};
    // The two pieces share ab, and a is taken off as the outer part, which leaves size 2. Size 3
    // holds for the first piece alone and is left out.
    EXPECT_EQ(text(run_styles_beyond_outer(deeper, a)), "[Set(heading.size: 2)]");
    std::vector<ContentWithChain> one{{&piece, abc}, {&tag, root}};
    // The tag does not count, so the one piece is compared with nobody and its whole chain is the
    // trunk.
    EXPECT_EQ(text(run_styles_beyond_outer(one, root)),
              "[Set(heading.size: 1), Set(heading.size: 2), Set(heading.size: 3)]");
    // Equal entries in other lists count as the shared prefix.
    Styles copy = sizes({1});
    StyleChain outer = root.chain(copy);
    // outer holds size 1 in a list of its own, so the prefix has to be found by comparing entries;
    // comparing links would put size 1 back into the result.
    EXPECT_EQ(text(run_styles_beyond_outer(deeper, outer)), "[Set(heading.size: 2)]");
    // Only tags: no trunk, nothing beyond.
    std::vector<ContentWithChain> tags{{&tag, abc}};
    EXPECT_EQ(text(run_styles_beyond_outer(tags, root)), "[]");
    std::vector<ContentWithChain> none;
    // An empty run behaves like a run of tags: with no trunk there is nothing to report.
    EXPECT_EQ(text(run_styles_beyond_outer(none, root)), "[]");
}

// Counts its live copies, so the box's release and clone are visible.
struct Counted {
    static inline int live = 0;
    Counted() { ++live; }
    // There is no move constructor, so a move runs this copy as well and is counted. The
    // destructor takes one off for each object, which makes live the number of objects in
    // existence.
    Counted(const Counted&) { ++live; }
    ~Counted() { --live; }
};
// Supplies the hash and the debug text, which is enough to put a type into a box. The casts to and
// from language values are not needed.
struct CountedOps {
    static void hash(Hasher128& h, const Counted&) { h.write_u8(1); }
    static void debug(std::string& out, const Counted&) { out += "Counted"; }
};

TEST(StyleValue, BoxesReleaseOnceAndCloneTheirValue) {
    {
        StyleValueBox box = StyleValueBox::make<Counted, CountedOps>(Counted{});
        // The temporary passed to make has ended with its statement, so the one object left is the
        // box's own.
        EXPECT_EQ(Counted::live, 1);
        StyleValueBox copy = box;
        EXPECT_EQ(Counted::live, 2);
        // Copying a box copies the value into storage of its own, so the two can be changed and
        // released independently.
        EXPECT_NE(copy.get_if<Counted>(), box.get_if<Counted>());
        // Asking for another type gives null and does not read the bytes as that type.
        EXPECT_EQ(box.get_if<int>(), nullptr);
        EXPECT_EQ(box.vtable()->size, sizeof(Counted));
    }
    // Both boxes ended with the block. A value left behind would give a count above 0, and one
    // released twice a count below it.
    EXPECT_EQ(Counted::live, 0);
    // An integer has nothing to destroy, so its table holds a null release, and code that uses the
    // table has to check before calling it.
    EXPECT_EQ((style_value_vtable<int64_t, FieldOps<int64_t>>.release), nullptr);
    EXPECT_NE(style_type_id<int64_t>, style_type_id<bool>);
}

}  // namespace
}  // namespace quorel
