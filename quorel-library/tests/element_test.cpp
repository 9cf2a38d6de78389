/*
 * Checks how element kinds work through their records: the field table, construct and set reading
 * from arguments, access to fields by name, debug text and materializing. The construct and set
 * tests hand a record arguments built by args_of, then look at the result and at what is left in
 * the list. The ContentFields tests start from a piece of content and reach the same field table
 * through the content_ functions. The last part covers block strokes, which copies share until one
 * of them is set anew.
 */
#include <gtest/gtest.h>

#include <string>

#include "element_args.hpp"
#include "element_test_elements.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/messages.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/visualize/color.hpp"

namespace quorel::testing {
QUOREL_DEFINE_ELEMENT(SampleElem)
QUOREL_DEFINE_ELEMENT(MarkerElem)
}  // namespace quorel::testing

namespace quorel {
namespace {

using namespace element_tests;

using testing::MarkerElem;
using testing::SampleElem;

std::string message_of(const DiagnosticList& list) {
    return std::string(list[0].message.view());
}

// With std::nullopt the level stays unset, which is not the same as holding a number: the field
// then counts as not held.
Content sample(std::optional<int64_t> level, Content body) {
    SampleElem e;
    if (level) e.level = *level;
    e.body = std::move(body);
    return make_content(std::move(e));
}

TEST(ElementRecord, FieldTableFromTheStruct) {
    const ElementRecord& r = SampleElem::record();
    EXPECT_EQ(&r, &SampleElem::record());
    EXPECT_EQ(r.name, "heading");
    EXPECT_EQ(r.title, "Heading");
    ASSERT_EQ(r.fields.size(), 6u);  // the internal field is not in the table
    // An empty id means that the lookup finds nothing. A constructor parameter keeps its place in
    // the table, so outlined has id 2 and not 1, yet offset itself cannot be looked up. The
    // internal spare, the label and the cut-off name bod give nothing either.
    struct Row {
        std::string_view name;
        std::optional<FieldId> id;
    };
    for (Row row : {Row{"level", 0}, Row{"offset", std::nullopt}, Row{"outlined", 2},
                    Row{"size", 3}, Row{"depth", 4}, Row{"body", 5}, Row{"spare", std::nullopt},
                    Row{"label", std::nullopt}, Row{"bod", std::nullopt}}) {
        EXPECT_EQ(r.field_id_by_name(row.name), row.id) << row.name;
    }
    EXPECT_TRUE(r.fields[5].positional && r.fields[5].required);
    EXPECT_TRUE(r.fields[4].synthesized);
    // default_value is null for a field without a default, so test it before calling it. level has
    // none, outlined gives true and size gives 11.
    EXPECT_EQ(r.fields[0].default_value, nullptr);
    EXPECT_TRUE(r.fields[2].default_value().get<bool>());
    EXPECT_EQ(r.fields[3].default_value().get<int64_t>(), 11);
    // A field id is a byte, and 255 stands for the label wherever ids are stored.
    EXPECT_EQ(label_field_id, 255);
    EXPECT_LT(r.fields.size(), 255u);
}

TEST(ElementRecord, FieldKindsAnswerThroughTheirSlots) {
    // The slots differ in where they look: has and get ask only the content, get_from_styles only
    // the chain, and get_with_styles the content first and then the chain.
    const auto& f = SampleElem::record().fields;
    Content c = sample(std::nullopt, space_shared());
    StyleChain chain;
    // Optional stored field, not held: no value, style chain falls back to the default.
    EXPECT_FALSE(f[2].has(c));
    EXPECT_FALSE(f[2].get(c));
    EXPECT_TRUE(f[2].get_with_styles(c, chain)->get<bool>());
    // Style-only: never held, always the styled value.
    EXPECT_FALSE(f[3].has(c));
    EXPECT_EQ(f[3].get_with_styles(c, chain)->get<int64_t>(), 11);
    EXPECT_EQ(f[3].get_from_styles(chain)->get<int64_t>(), 11);
    // Constructor parameter and required field.
    EXPECT_FALSE(f[1].has(c));
    EXPECT_FALSE(f[1].get_with_styles(c, chain));
    EXPECT_TRUE(f[5].has(c));
    EXPECT_FALSE(f[5].get_from_styles(chain));
    // Synthesized fields never make instances unequal.
    SampleElem a, b;
    // depth is synthesized, so 1 against 2 still compares equal. Then outlined is false in a and
    // unset in b, which is enough to make them differ.
    a.depth = 1;
    b.depth = 2;
    EXPECT_TRUE(content_eq(make_content(a), make_content(b)));
    a.outlined = false;
    EXPECT_FALSE(content_eq(make_content(a), make_content(b)));
}

TEST(ElementRecord, GeneratedConstructReadsFieldsInTableOrder) {
    const ElementRecord& r = SampleElem::record();
    // Two values for level and one unknown name in a single list: construct takes out body and
    // both levels, keeps 3, and leaves other in place without reporting it.
    auto args = args_of({pos(Value(space_shared())), named("level", Value(int64_t{2})),
                         named("level", Value(int64_t{3})), named("other", Value(true))});
    auto built = r.construct(no_engine(), args);
    ASSERT_TRUE(built) << message_of(built.error());
    EXPECT_EQ(built->record(), &r);
    EXPECT_TRUE(built->span().is_detached());
    EXPECT_EQ(content_as<SampleElem>(*built)->level.get(), 3);  // the last one wins
    EXPECT_FALSE(content_as<SampleElem>(*built)->outlined.is_set());
    ASSERT_EQ(args.items().size(), 1u);  // left for the caller's final check
    EXPECT_EQ(args.items()[0].name->view(), "other");

    struct Case {
        Arguments args;
        std::string message;
        NodeSpan span;
    };
    Case cases[] = {
        {args_of({}), "missing argument: body", NodeSpan{9}},
        {args_of({pos(Value(space_shared())), named("level", Value(true))}),
         "expected integer, found boolean", NodeSpan{6}},
    };
    for (auto& c : cases) {
        auto failed = r.construct(no_engine(), c.args);
        ASSERT_FALSE(failed);
        EXPECT_EQ(message_of(failed.error()), c.message);
        EXPECT_EQ(failed.error()[0].span.bits, c.span.bits);
    }

    // An internal kind refuses construction even though its table is empty and no field could be
    // missing. The error carries span 9, as the missing argument did above.
    auto internal_args = args_of({pos(Value(true))});
    auto refused = MarkerElem::record().construct(no_engine(), internal_args);
    ASSERT_FALSE(refused);
    EXPECT_EQ(message_of(refused.error()), "cannot be constructed manually");
    EXPECT_EQ(refused.error()[0].span.bits, 9u);
    EXPECT_TRUE(refused.error()[0].hints.empty());
}

TEST(ElementRecord, GeneratedSetPushesOnePropertyPerGivenField) {
    auto args = args_of({named("size", Value(int64_t{12})), named("outlined", Value(false)),
                         pos(Value(space_shared()))});
    // set draws on settable and style-only fields, here outlined and size. A field that is not
    // given adds no entry, which is why level is absent from the result.
    auto styles = SampleElem::record().set(no_engine(), args);
    ASSERT_TRUE(styles);
    // outlined (field 2) before size (field 3): table order, not argument order.
    ASSERT_EQ(styles->entries.size(), 2u);
    EXPECT_EQ(styles->entries[0].property()->field, 2u);
    EXPECT_EQ(styles->entries[1].property()->field, 3u);
    EXPECT_EQ(args.items().size(), 1u);  // the body is not read

    // The integer 1 is not taken as true, and one value of the wrong type makes the whole set
    // fail.
    auto bad = args_of({named("justify", Value(int64_t{1}))});
    auto failed = LinebreakElem::record().set(no_engine(), bad);
    ASSERT_FALSE(failed);
    EXPECT_EQ(message_of(failed.error()), "expected boolean, found integer");

    auto none = args_of({named("children", Value(true))});
    auto empty = SequenceElem::record().set(no_engine(), none);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->entries.empty());
}

TEST(ElementRecord, SequenceAndStyledConstruct) {
    const ElementRecord& seq = SequenceElem::record();
    // None inside the array turns into empty content and keeps its place, so two items give two
    // children.
    auto items = SharedVector<Value>{Value(NoneValue{}), Value(space_shared())};
    auto args = args_of({pos(Value(Array::from_items(items)))});
    auto built = seq.construct(no_engine(), args);
    ASSERT_TRUE(built);
    const auto& children = content_as<SequenceElem>(*built)->children;
    ASSERT_EQ(children.size(), 2u);
    EXPECT_TRUE(children[0].is_empty());
    EXPECT_TRUE(content_is<SpaceElem>(children[1]));

    struct Case {
        const ElementRecord* record;
        Arguments args;
        std::string message;
    };
    // The checks go inward: the argument must be an array, then its items must be content, and the
    // message names the type of the item that failed. In the last case the single positional
    // argument fills the content, so styles is the one reported missing.
    Case cases[] = {
        {&seq, args_of({}), "missing argument: children"},
        {&seq, args_of({pos(Value(SharedString("a")))}), "expected array, found string"},
        {&seq, args_of({pos(Value(Array::from_items({Value(int64_t{1})})))}),
         "expected content, found integer"},
        {&StyledElem::record(), args_of({pos(Value(space_shared()))}), "missing argument: styles"},
    };
    for (auto& c : cases) {
        auto failed = c.record->construct(no_engine(), c.args);
        ASSERT_FALSE(failed) << c.message;
        EXPECT_EQ(message_of(failed.error()), c.message);
    }

    auto styled_args = args_of({pos(Value(space_shared())), pos(Value(Styles{}))});
    auto styled = StyledElem::record().construct(no_engine(), styled_args);
    ASSERT_TRUE(styled);
    EXPECT_TRUE(content_is<StyledElem>(*styled));
}

TEST(ElementRecord, CapabilitiesDebugAndStore) {
    EXPECT_NE(SpaceElem::record().capability(capability::unlabellable), nullptr);
    EXPECT_NE(ParbreakElem::record().capability(capability::unlabellable), nullptr);
    EXPECT_EQ(LinebreakElem::record().capability(capability::unlabellable), nullptr);
    EXPECT_EQ(SampleElem::record().capability(capability::plain_text), nullptr);

    std::string text;
    debug_content(linebreak_shared(), text);
    EXPECT_EQ(text, "LinebreakElem { justify: None }");
    text.clear();
    SampleElem e;
    e.level = 2;
    e.spare = true;
    e.body = space_shared();
    // The text takes its name from the fourth string of ElementInfo and lists the stored fields,
    // the internal spare included. Unset fields show as None, while the required body shows its
    // value without Some. offset and size have no storage in the struct, so they do not appear.
    debug_content(make_content(e), text);
    EXPECT_EQ(text,
              "HeadingElem { level: Some(2), outlined: None, depth: None, body: SpaceElem, "
              "spare: Some(true) }");
    text.clear();
    debug_content(sequence_from_items({space_shared(), parbreak_shared()}), text);
    EXPECT_EQ(text, "Sequence [SpaceElem, ParbreakElem]");

    const Scope& scope = element_scope(SequenceElem::record());
    EXPECT_EQ(&scope, &element_scope(SequenceElem::record()));
    EXPECT_EQ(scope.size(), 0u);
}

TEST(ElementArguments, TakingAllPositionalKeepsBothOrders) {
    // Many positional arguments among named ones, in a list another
    // handle shares: the positional ones come out in order, the named ones
    // stay in theirs, and the shared list is left as it was.
    SharedVector<ArgumentItem> items;
    // Items with i % 3 == 1 are named: 1, 4 and so on up to 1999, which makes 667 and leaves 1333
    // positional. Named values are negative and spans are i + 1, so an item that lost its place or
    // its span shows up.
    for (int i = 0; i < 2000; ++i) {
        if (i % 3 == 1)
            items.push_back({SharedString("n" + std::to_string(i)), Value(int64_t(-i)),
                             NodeSpan{uint64_t(i + 1)}, NodeSpan{uint64_t(i + 1)}});
        else
            items.push_back({std::nullopt, Value(int64_t(i)), NodeSpan{uint64_t(i + 1)},
                             NodeSpan{uint64_t(i + 1)}});
    }
    // args and items share one list from here on, so taking from args must not change that list in
    // place.
    Arguments args = Arguments::from_items(NodeSpan{1}, items);
    SharedVector<TakenArgument> taken = element_take_all_positional(args);
    ASSERT_EQ(taken.size(), 1333u);
    ASSERT_EQ(args.items().size(), 667u);
    // k counts positional items only, while i runs over the original places: taken[1] comes from
    // item 2, since item 1 is named.
    for (std::size_t k = 0, i = 0; i < 2000; ++i) {
        if (i % 3 == 1) continue;
        ASSERT_EQ(taken[k].value.get<int64_t>(), int64_t(i));
        EXPECT_EQ(taken[k].span.bits, i + 1);
        ++k;
    }
    // The named item at k stood at place 3 * k + 1, so k = 2 must be n7.
    for (std::size_t k = 0; k < args.items().size(); ++k)
        EXPECT_EQ(*args.items()[k].name, SharedString("n" + std::to_string(3 * k + 1)));
    EXPECT_EQ(items.size(), 2000u);
    EXPECT_EQ(items[1].value.get<int64_t>(), -1);
    EXPECT_TRUE(element_take_all_positional(args).empty());
}

TEST(ContentFields, AccessByName) {
    Content c = sample(1, space_shared());
    EXPECT_TRUE(content_has_field(c, "level"));
    EXPECT_FALSE(content_has_field(c, "outlined"));
    EXPECT_FALSE(content_has_field(c, "offset"));
    EXPECT_FALSE(content_has_field(c, "label"));
    EXPECT_EQ(content_field_by_name(c, "level")->get<int64_t>(), 1);
    EXPECT_EQ(content_get_by_name(c, "nope", Value(int64_t{5}))->get<int64_t>(), 5);
    EXPECT_EQ(content_get_by_name(c, "level", Value(int64_t{5}))->get<int64_t>(), 1);

    // access is the error of a plain field access, at that of a lookup without a default. Unknown
    // names and an absent label get one wording; outlined and size, which are in the table but not
    // held by this content, get the other.
    struct Case {
        std::string_view name;
        std::string access;
        std::string at;
    };
    Case cases[] = {
        {"nope", "heading does not have field \"nope\"",
         "heading does not have field \"nope\" and no default was specified"},
        {"label", "heading does not have field \"label\"",
         "heading does not have field \"label\" and no default was specified"},
        {"outlined", "field \"outlined\" in heading is not known at this point",
         "field \"outlined\" in heading is not known at this point and no default was specified"},
        {"size", "field \"size\" in heading is not known at this point",
         "field \"size\" in heading is not known at this point and no default was specified"},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(content_field_by_name(c, k.name).error().view(), k.access);
        EXPECT_EQ(content_get_by_name(c, k.name, std::nullopt).error().view(), k.at);
    }

    Label label{InternedName::intern("intro")};
    c = content_labelled(std::move(c), label);
    EXPECT_TRUE(content_has_field(c, "label"));
    EXPECT_EQ(content_field_by_name(c, "label")->get<Label>().name, label.name);
    auto fields = content_fields(c);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].first, "level");
    EXPECT_EQ(fields[1].first, "body");
    EXPECT_EQ(fields[2].first, "label");

    // The element name comes first under func, so the three held fields become four entries.
    auto serialized = content_serialized_fields(c);
    ASSERT_EQ(serialized.size(), 4u);
    EXPECT_EQ(serialized.front().first, "func");
    EXPECT_EQ(serialized.front().second.get<SharedString>().view(), "heading");
    EXPECT_EQ(serialized.back().first, "label");
    Function func = content_func(c);
    EXPECT_EQ(func.kind(), FunctionKind::element);
    EXPECT_EQ(std::get<const ElementRecord*>(func.repr), &SampleElem::record());

    // A kind without fields knows no field but the label.
    EXPECT_EQ(content_field_by_name(space_shared(), "x").error().view(),
              "space does not have field \"x\"");
}

TEST(ContentFields, MaterializeWritesStyledValuesAndResetsTheHash) {
    Content c = sample(1, space_shared());
    // A second handle to the same content, and below it a hash from before the change: they show
    // that materializing leaves other holders alone and keeps no old hash.
    Content shared = c;
    Hash128 before = content_field_hash(c);
    content_materialize(c, StyleChain{});
    EXPECT_NE(c.header(), shared.header());  // made unique first
    EXPECT_TRUE(content_has_field(c, "outlined"));
    EXPECT_FALSE(content_has_field(shared, "outlined"));
    // Read before content_field_hash runs again, so that call cannot influence the zero. The new
    // hash differs because outlined is now held, with its default true.
    EXPECT_EQ(c.header()->field_hash, 0u);
    EXPECT_NE(content_field_hash(c), before);
    EXPECT_FALSE(content_has_field(c, "size"));  // style-only stays out
    ASSERT_EQ(content_fields(c).size(), 3u);
}

}  // namespace
}  // namespace quorel

namespace quorel {
namespace {

// Of the two optionals, the outer one says whether a side is set and the inner one whether it has
// a stroke. Only the red channel varies between calls, so blocks built with the same red must be
// equal.
Content block_with_stroke(float red) {
    Stroke stroke;
    stroke.paint = Smart<Paint>::of(Paint(Color::rgb(red, 0.0f, 0.0f)));
    BlockElem block;
    block.stroke = SidesStroke::splat(std::optional<std::optional<Stroke>>(stroke));
    return make_content(std::move(block));
}

Hash128 hash_of(const Content& content) {
    Hasher128 hasher;
    hash_content(hasher, content);
    return hasher.finish128();
}

// A block's strokes are kept apart from the block: copies share them, a
// copy set anew leaves the others alone, and blocks still compare and hash
// by the values they hold.
TEST(Settable, LargeValuesAreSharedByCopiesYetCompareByValue) {
    BlockElem a;
    EXPECT_FALSE(a.stroke.is_set());
    EXPECT_EQ(a.stroke.get_if(), nullptr);
    // Set to none on every side: the outer optional holds an empty stroke.
    a.stroke = SidesStroke::splat(std::optional<std::optional<Stroke>>(std::in_place));
    BlockElem b = a;
    ASSERT_TRUE(b.stroke.is_set());
    EXPECT_EQ(&a.stroke.get(), &b.stroke.get());
    b.stroke.set(SidesStroke::splat(std::optional<std::optional<Stroke>>(Stroke{})));
    // left-> reaches the inner optional: it is empty in a, whose sides are set to none, and filled
    // in b, which now has a default stroke.
    EXPECT_FALSE(a.stroke.get().left->has_value());
    EXPECT_TRUE(b.stroke.get().left->has_value());
    b.stroke.unset();
    EXPECT_FALSE(b.stroke.is_set());
    EXPECT_TRUE(a.stroke.is_set());

    // red and red_again are built separately, so their equality has to come from the values and
    // not from shared storage. The third block differs only in its red channel, 0 against 1.
    const Content red = block_with_stroke(1.0f);
    const Content red_again = block_with_stroke(1.0f);
    const Content blue = block_with_stroke(0.0f);
    EXPECT_TRUE(content_eq(red, red_again));
    EXPECT_EQ(hash_of(red), hash_of(red_again));
    EXPECT_FALSE(content_eq(red, blue));
    EXPECT_NE(hash_of(red), hash_of(blue));
}

}  // namespace
}  // namespace quorel
