/*
 * Checks how content handles share, copy and compare their elements, then how content is joined,
 * styled, searched and converted from values. The tests build small trees from sample and the
 * ready-made space and break pieces, and compare header addresses and counts to tell a change made
 * in place from one made on a copy. Which of the two happens depends on whether another handle
 * holds the same header, so the order of copies and moves inside a test is part of what it checks.
 * Expected counts are exact, and one extra handle in a test shifts them.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "element_test_elements.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/symbol.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel {
namespace {

using testing::SampleElem;
using testing::test_hooks;

// The element is moved into the new content, so the result starts with a count of 1. The body
// keeps any other holders it already had.
Content sample(int64_t level, Content body) {
    SampleElem e;
    e.level = level;
    e.body = std::move(body);
    return make_content(std::move(e));
}

// Hashes from a fresh state, so two results can be compared directly. Unlike content_field_hash,
// this takes in header state such as the label, location and guards.
Hash128 full_hash(const Content& c) {
    Hasher128 h;
    hash_content(h, c);
    return h.finish128();
}

// Makes one revocation entry per word and keeps their order, so tests can recognise entries by
// index after lists are merged.
Styles styles_of(std::initializer_list<uint64_t> words) {
    Styles s;
    for (uint64_t w : words) s.entries.push_back(StyleEntry(Revocation{w}));
    return s;
}

// Reads the raw counter. For the shared singletons this gives the kUncounted mark, not a number of
// holders.
int64_t count_of(const Content& c) {
    return c.header()->count.load();
}

TEST(Content, CopyOnWriteKeepsOtherHoldersUnchanged) {
    Content a = sample(1, space_shared());
    Content b = a;
    EXPECT_EQ(a.header(), b.header());
    EXPECT_EQ(count_of(a), 2);
    // Hashing before the write fills the cache that a and b still share, so the copy made below
    // has a value to carry along.
    Hash128 cached = content_field_hash(a);

    // Two handles hold the header, so the label goes to a fresh copy for b. The count of 2 splits
    // into 1 and 1, and a stays unlabelled.
    content_set_label(b, Label{InternedName::intern("x")});
    EXPECT_NE(a.header(), b.header());
    EXPECT_FALSE(content_label(a));
    EXPECT_TRUE(content_label(b));
    EXPECT_EQ(count_of(a), 1);
    EXPECT_EQ(count_of(b), 1);
    // The copy carries the cached hash along; label and location leave it alone.
    EXPECT_EQ(Hash128::from_u128(b.header()->field_hash), cached);
    // Kept to prove that the next call reuses this header. Passing b by move matters: a plain copy
    // as the argument would raise the count to 2 and force a clone.
    const PackedElementHeader* unique = b.header();
    b = content_with_location(std::move(b), Hash128{7, 8});
    EXPECT_EQ(b.header(), unique);  // unique: changed in place
    EXPECT_EQ(Hash128::from_u128(b.header()->field_hash), cached);
    EXPECT_EQ(content_location(b), (Hash128{7, 8}));
    EXPECT_FALSE(content_location(a));

    // Changing a field resets it; the next hash recomputes.
    content_fields_mut<SampleElem>(b).level = 2;
    // Zero marks a hash that is not computed yet. Without this reset, the next call would return
    // the hash of level 1 for an element whose level is 2.
    EXPECT_EQ(b.header()->field_hash, 0u);
    EXPECT_NE(content_field_hash(b), cached);

    // A copy of an unhashed instance is unhashed too.
    Content fresh = sample(3, space_shared());
    // Nothing has asked for the hash of fresh, so its cache is still zero. Marking other as
    // prepared splits the two handles and must not compute a hash on the way.
    Content other = fresh;
    content_mark_prepared(other);
    EXPECT_EQ(other.header()->field_hash, 0u);
    EXPECT_TRUE(content_is_prepared(other));
    EXPECT_FALSE(content_is_prepared(fresh));
}

TEST(Content, CountOverflowStopsWithoutChangingTheCount) {
    Content c = sample(1, space_shared());
    // The header is read-only through the handle, so the cast is needed to put the counter at its
    // limit without making that many copies.
    auto& count = const_cast<PackedElementHeader*>(c.header())->count;
    count.store(std::numeric_limits<int64_t>::max());
    try {
        Content copy = c;
        // Reached only if the copy did not throw.
        ADD_FAILURE() << "copied past the top";
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(), "reference count overflow");
    }
    // A failed copy creates no handle that could give its reference back later, so the counter has
    // to read exactly what it did before.
    EXPECT_EQ(count.load(), std::numeric_limits<int64_t>::max());
    // Puts back the true count of one holder, so that c frees its element when it goes out of
    // scope.
    count.store(1);
}

// Flags past the first 64 live in a separate list of 64-bit words, which stays empty until such a
// flag is set.
TEST(Content, LifecycleOverflowGrowsOnlyWhenSet) {
    Content c = sample(1, space_shared());
    EXPECT_TRUE(c.header()->lifecycle.overflow.empty());
    c = content_guarded(std::move(c), 70);
    ASSERT_EQ(c.header()->lifecycle.overflow.size(), 1u);
    // Index 70 lies 6 past the first 64 flags, so it is bit 6 of the first overflow word.
    EXPECT_EQ(c.header()->lifecycle.overflow[0], uint64_t{1} << 6);
    EXPECT_TRUE(content_is_guarded(c, 70));
    // Index 200 lies beyond the single stored word. The query must answer false without reading
    // past the list, and the size check below shows that it does not grow it either.
    EXPECT_FALSE(content_is_guarded(c, 200));
    EXPECT_FALSE(content_is_guarded(c, 69));
    EXPECT_EQ(c.header()->lifecycle.overflow.size(), 1u);
    EXPECT_FALSE(content_is_prepared(c));  // recipes never touch bit 0

    // Flags beyond the first 64 survive a copy; the copy's list is its own.
    Content copy = c;
    // Although moved, copy still shares its header with c, so the guard is set on a clone. Index
    // 140 is 76 past the first 64, which needs a second overflow word.
    copy = content_guarded(std::move(copy), 140);
    EXPECT_TRUE(content_is_guarded(copy, 70));
    EXPECT_TRUE(content_is_guarded(copy, 140));
    EXPECT_FALSE(content_is_guarded(c, 140));
}

TEST(Content, EqualityIgnoresHeaderAndSpan) {
    // The two contents have equal fields, while marked also gets a label, a location, a guard and
    // a span. Equality and the field hash must see no difference.
    Content plain = sample(1, space_shared());
    Content marked = content_labelled(sample(1, space_shared()), Label{InternedName::intern("a")});
    marked = content_with_location(std::move(marked), Hash128{1, 2});
    marked = content_guarded(std::move(marked), 3);
    marked.set_span(NodeSpan{42});
    EXPECT_TRUE(content_eq(plain, marked));
    EXPECT_EQ(content_field_hash(plain), content_field_hash(marked));
    EXPECT_NE(full_hash(plain), full_hash(marked));  // the outer hash sees the header
    EXPECT_EQ(full_hash(plain), full_hash(sample(1, space_shared())));

    EXPECT_FALSE(content_eq(plain, sample(2, space_shared())));
    EXPECT_FALSE(content_eq(plain, sample(1, parbreak_shared())));
    EXPECT_FALSE(content_eq(space_shared(), parbreak_shared()));
    // One side is the shared singleton and the other a newly made element, so equality cannot rest
    // on the header address.
    EXPECT_TRUE(content_eq(linebreak_shared(), make_content(LinebreakElem{})));

    // Styled pieces compare their children only.
    Content s1 = content_with_styles(space_shared(), styles_of({1}));
    Content s2 = content_with_styles(space_shared(), styles_of({2, 3}));
    EXPECT_TRUE(content_eq(s1, s2));
    EXPECT_FALSE(content_eq(s1, content_with_styles(parbreak_shared(), styles_of({1}))));
    // These two are equal under content_eq yet hash apart, because the field hash takes in the
    // styles. For styled content, different field hashes therefore do not prove that content_eq is
    // false.
    EXPECT_NE(content_field_hash(s1), content_field_hash(s2));
    // Index 1 is the styles field, after the child. Its own comparison does look at the styles,
    // unlike content_eq on the whole element.
    const auto& styles_field = StyledElem::record().fields[1];
    EXPECT_FALSE(styles_field.eq(s1, s2));
}

// What the full hash reads, compared without hashing: alike exactly where
// the full hashes are, whichever of its inputs differs.
TEST(Content, HashInputsCompareAsTheFullHash) {
    const Hash128 at{1, 2};
    // The base has a location so that the cases can both change it and leave it out.
    const Content base = content_with_location(sample(1, space_shared()), at);
    Content respanned = base;
    respanned.set_span(NodeSpan{42});
    struct Case {
        const char* what;
        Content other;
    };
    // Apart from the first and last, the cases have headers of their own, since guarding or
    // labelling base while it is shared makes a copy.
    const Case cases[] = {
        {"the same", base},
        {"made anew", content_with_location(sample(1, space_shared()), at)},
        {"another field", content_with_location(sample(2, space_shared()), at)},
        {"another child", content_with_location(sample(1, parbreak_shared()), at)},
        {"another kind", content_with_location(make_content(LinebreakElem{}), at)},
        {"labelled", content_labelled(base, Label{InternedName::intern("a")})},
        {"located elsewhere", content_with_location(sample(1, space_shared()), Hash128{1, 3})},
        {"not located", sample(1, space_shared())},
        {"guarded", content_guarded(base, 3)},
        {"guarded past the first word", content_guarded(base, 70)},
        {"the same header, another span", respanned},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        const bool alike = hash_content_inputs_equal(base, one.other);
        // The comparison must give the same answer with its arguments swapped.
        EXPECT_EQ(hash_content_inputs_equal(one.other, base), alike);
        // No case states its expected answer: the full hashes decide it. A new input to the full
        // hash needs a case here and the same input in the comparison.
        EXPECT_EQ(alike, full_hash(base) == full_hash(one.other));
    }
    // The loop asks for agreement alone. This pins one answer to true for two separate headers
    // with the same inputs.
    EXPECT_TRUE(hash_content_inputs_equal(base, cases[1].other));
    // Each call clones the shared base, so the two overflow lists are separate and have to be
    // compared by their contents.
    EXPECT_TRUE(hash_content_inputs_equal(content_guarded(base, 70), content_guarded(base, 70)));
}

TEST(Content, SequencesFromPieces) {
    // No pieces give the shared empty content, not a new sequence without children.
    Content none = sequence_from_items({});
    EXPECT_TRUE(none.is_empty());
    EXPECT_EQ(none.header(), empty_content().header());
    EXPECT_EQ(repr_content(none, test_hooks), "[]");

    Content one = content_labelled(sample(1, space_shared()), Label{InternedName::intern("l")});
    one.set_span(NodeSpan{77});
    const PackedElementHeader* header = one.header();
    // A single piece comes back as it is, with its label and span, instead of being wrapped.
    Content same = sequence_from_items({one});
    EXPECT_EQ(same.header(), header);
    EXPECT_EQ(same.span().bits, 77u);
    EXPECT_TRUE(content_label(same));

    // From two pieces on, a new sequence is made, even if one piece is empty. It takes no span
    // from its children.
    Content two = sequence_from_items({one, empty_content()});
    ASSERT_TRUE(content_is<SequenceElem>(two));
    EXPECT_TRUE(two.span().is_detached());
    EXPECT_EQ(content_as<SequenceElem>(two)->children.size(), 2u);  // no flattening
    EXPECT_EQ(repr_content(two, test_hooks), "sequence(heading(level: 1, body: [ ]), [])");
    // The level was never set, so the text leaves it out.
    EXPECT_EQ(repr_content(make_content(SampleElem{}), test_hooks), "heading(body: [])");
    EXPECT_EQ(repr_content(linebreak_shared(), test_hooks), "linebreak()");
}

TEST(Content, JoiningSplicesSequences) {
    Content a = space_shared(), b = parbreak_shared(), c = linebreak_shared();
    // Reads the children without checking the kind, so it may be given sequences only.
    auto sizes = [](const Content& s) { return content_as<SequenceElem>(s)->children.size(); };
    Content ab = content_concat(a, b);
    EXPECT_EQ(sizes(ab), 2u);
    Content kept = ab;
    Content abc = content_concat(ab, c);  // sequence + piece appends
    EXPECT_EQ(sizes(abc), 3u);
    EXPECT_EQ(sizes(kept), 2u);             // the shared left side was copied first
    Content cab = content_concat(c, kept);  // piece + sequence inserts in front
    ASSERT_EQ(sizes(cab), 3u);
    EXPECT_TRUE(content_is<LinebreakElem>(content_as<SequenceElem>(cab)->children[0]));
    // Two sequences of 3 join into one flat list of 6, not a list holding two sequences.
    EXPECT_EQ(sizes(content_concat(abc, cab)), 6u);

    // A unique sequence grows in place.
    const PackedElementHeader* header = abc.header();
    // The earlier joins have released their handles, so the moved abc is the sole holder and its
    // list grows from 3 to 4 under the same header.
    abc = content_concat(std::move(abc), a);
    EXPECT_EQ(abc.header(), header);
    EXPECT_EQ(sizes(abc), 4u);
}

TEST(Content, StylingMergesIntoOneWrapper) {
    Content body = space_shared();
    // Empty styles add no wrapper, so the very same header comes back.
    Content unchanged = content_with_styles(body, Styles{});
    EXPECT_EQ(unchanged.header(), body.header());

    Content once = content_with_styles(body, styles_of({1, 2}));
    Content kept = once;
    // The new entries go in front of those already there: 3 joined to 1, 2 gives 3, 1, 2. Since
    // kept also holds the old wrapper, the merge works on a copy.
    Content twice = content_with_styles(once, styles_of({3}));
    ASSERT_TRUE(content_is<StyledElem>(twice));
    const auto& entries = content_as<StyledElem>(twice)->styles.entries;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].revocation()->index, 3u);
    EXPECT_EQ(entries[1].revocation()->index, 1u);
    EXPECT_EQ(entries[2].revocation()->index, 2u);
    // The child is the space itself, which shows that no second wrapper was nested inside.
    EXPECT_TRUE(content_is<SpaceElem>(content_as<StyledElem>(twice)->child));
    EXPECT_EQ(content_as<StyledElem>(kept)->styles.entries.size(), 2u);
    EXPECT_EQ(repr_content(twice, test_hooks), "styled(child: [ ], ..)");

    std::string debug;
    debug_content(twice, debug);
    EXPECT_EQ(debug, "#RecipeIndex(3)\n#RecipeIndex(1)\n#RecipeIndex(2)\nSpaceElem");
}

TEST(Content, ReleaseAndCloneTakeAndGiveBackFieldReferences) {
    Content child = sample(1, space_shared());
    EXPECT_EQ(count_of(child), 1);
    {
        Content seq = sequence_from_items({child, child});
        // One reference is held by child itself and two by the list.
        EXPECT_EQ(count_of(child), 3);
        Content copy = seq;
        content_set_label(copy, Label{InternedName::intern("c")});
        EXPECT_EQ(count_of(child), 3);  // the children list is shared, not rebuilt
        // Writing to the shared list first copies it, which adds two references, and the pushed
        // child adds one more: 3 + 2 + 1 = 6.
        content_fields_mut<SequenceElem>(copy).children.push_back(child);
        EXPECT_EQ(count_of(child), 6);
        EXPECT_EQ(content_as<SequenceElem>(seq)->children.size(), 2u);
    }
    // Both sequences are gone, so all five references they held must have been given back.
    EXPECT_EQ(count_of(child), 1);
}

TEST(Content, SingletonsAreSharedAndNeverFreed) {
    using Maker = Content (*)();
    for (Maker make : {Maker{&empty_content}, Maker{&space_shared}, Maker{&linebreak_shared},
                       Maker{&parbreak_shared}, Maker{&align_point_shared}}) {
        Content first = make();
        // Copies, from any thread, count nothing: the shared word is only read.
        EXPECT_EQ(count_of(first), PackedElementHeader::kUncounted);
        // An uncounted header never passes as unique, which is what sends each write to a copy
        // instead of the shared element.
        EXPECT_FALSE(first.is_unique());
        {
            std::vector<std::thread> threads;
            for (int t = 0; t < 4; ++t)
                threads.emplace_back([&] {
                    for (int i = 0; i < 1000; ++i) {
                        Content more = make();
                        EXPECT_EQ(more.header(), first.header());
                    }
                });
            // The threads use first and make by reference, so they must end before the loop body
            // goes on to change first.
            for (auto& thread : threads) thread.join();
        }
        EXPECT_EQ(count_of(first), PackedElementHeader::kUncounted);
        const PackedElementHeader* header = first.header();
        // A write goes to a copy of its own, which counts as any other.
        Content written = make();
        content_set_label(written, Label{InternedName::intern("w")});
        EXPECT_NE(written.header(), header);
        EXPECT_EQ(count_of(written), 1);
        EXPECT_EQ(make().header()->label, 0u);
        // Drops this handle to the singleton. The next call must still find the same header, as no
        // release may free it.
        first = sample(1, space_shared());
        EXPECT_EQ(make().header(), header);
        EXPECT_TRUE(make().span().is_detached());
    }
    // Only the sole reference can become uncounted.
    Content shared = sample(2, space_shared());
    Content other = shared;
    // The element has two holders, and making it uncounted would lose track of the other one, so
    // the call throws.
    EXPECT_THROW(Content(std::move(shared)).uncounted(), InternalError);
    EXPECT_EQ(align_point_shared().element().name, "align-point");
    EXPECT_TRUE(Content().is_empty());
}

TEST(Content, PlainTextAndFirstMatch) {
    Content seq = sequence_from_items({space_shared(), linebreak_shared(), space_shared()});
    // The line break adds nothing to the plain text, so the two spaces are all that remain.
    EXPECT_EQ(content_plain_text(seq), "  ");
    EXPECT_EQ(content_plain_text(content_with_styles(space_shared(), styles_of({1}))), " ");
    EXPECT_EQ(content_plain_text(sample(1, seq)), "  ");

    auto is_heading = [](const Content& c, const void*) { return content_is<SampleElem>(c); };
    Content inner = sample(2, space_shared());
    Content outer = sample(1, sequence_from_items({parbreak_shared(), inner}));
    // The search tests a content before its children, so outer matches before the heading inside
    // it.
    auto found = content_query_first(outer, is_heading, nullptr);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->header(), outer.header());
    // Children are searched in list order: the paragraph break fails the test and inner comes
    // before outer.
    found = content_query_first(sequence_from_items({parbreak_shared(), inner, outer}), is_heading,
                                nullptr);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->header(), inner.header());
    auto is_marker = [](const Content& c, const void*) { return c.element().name == "marker"; };
    EXPECT_FALSE(content_query_first(outer, is_marker, nullptr));
}

TEST(Content, FromValue) {
    // Folds each outcome into one string, so a failure or a wrong kind of element shows up in the
    // comparison itself.
    auto text_of = [](const MessageResult<Content>& c) -> std::string {
        if (!c) return "error: " + c.error().str();
        if (!content_is<TextElem>(*c)) return "not text: " + repr_content(*c).str();
        return content_as<TextElem>(*c)->text.str();
    };
    EXPECT_EQ(text_of(content_from_value(Value(SharedString("abc")))), "abc");
    // A symbol stays a symbol element (math lays it out as a glyph).
    MessageResult<Content> arrow = content_from_value(Value(Symbol{StaticSymbolText{"\u2192", 3}}));
    // The error check comes first, so a failed conversion is never dereferenced. The 3 above is
    // the UTF-8 length of the arrow in bytes.
    ASSERT_TRUE(arrow && content_is<SymbolElem>(*arrow));
    EXPECT_EQ(content_as<SymbolElem>(*arrow)->text.str(), "\u2192");
    EXPECT_EQ(text_of(content_from_value(Value(int64_t{1}))),
              "error: expected content, found integer");
    // A none value becomes the shared empty content, and a content value below passes through with
    // its header unchanged.
    EXPECT_EQ(content_from_value(Value())->header(), empty_content().header());
    Content piece = sample(1, space_shared());
    EXPECT_EQ(content_from_value(Value(piece))->header(), piece.header());
}

}  // namespace
}  // namespace quorel
