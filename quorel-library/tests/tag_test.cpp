/*
 * Pins down how start and end tags are hashed, printed and wrapped as content. Tags are compared
 * by their 128-bit digests through one helper, and the shared location and key stay fixed, so an
 * inequality between two end tags comes from the one part that was changed. The last test packs a
 * tag into an element, reads it back out, and then calls the element's constructor to get its
 * error.
 */
#include "quorel/query/tag.hpp"

#include <gtest/gtest.h>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel {
namespace {

Hash128 digest(const Tag& tag) {
    Hasher128 hasher;
    hash(hasher, tag);
    return hasher.finish128();
}

const Location kHere{0x12345, 7};
const Hash128 kKey{9, 9};

TEST(Tag, HashesAndDebugTextsTellMarkersApart) {
    Content element = content_with_location(space_shared(), kHere);
    TagFlags both{true, true};
    // A start tag takes its location from the element it holds, while an end tag is handed the
    // location and key directly.
    Tag start = Tag::start(element, both);
    Tag end = Tag::end(kHere, kKey, both);

    EXPECT_EQ(start.location(), kHere);
    EXPECT_EQ(end.location(), kHere);
    EXPECT_NE(digest(start), digest(end));
    EXPECT_NE(digest(end), digest(Tag::end(kHere, kKey, {true, false})));
    EXPECT_NE(digest(start), digest(Tag::start(element, {true, false})));
    EXPECT_NE(digest(end), digest(Tag::end(kHere, Hash128{9, 8}, both)));
    EXPECT_EQ(digest(end), digest(Tag::end(kHere, kKey, both)));

    // The variant word, the location and key, then the flag bytes.
    Hasher128 expected;
    expected.write_u64(1);
    expected.write_hash(kHere);
    expected.write_hash(kKey);
    expected.write_u8(1);
    expected.write_u8(0);
    // The flags {true, false} go in as two separate bytes, 1 then 0. Changing the order or width
    // of a write changes this digest.
    EXPECT_EQ(digest(Tag::end(kHere, kKey, {true, false})), expected.finish128());

    // 0x12345 is 74565, and 74565 - 65536 = 9029, so the printed number matches the low 16 bits of
    // the first word. The second word, 7, does not show.
    EXPECT_EQ(debug_tag(start), "Start(space, Location(9029))");
    EXPECT_EQ(debug_tag(end), "End(Location(9029))");
}

TEST(Tag, StartOfAnUnlocatedElementHasNoLocation) {
    Tag start = Tag::start(space_shared(), {});
    EXPECT_THROW((void)start.location(), InternalError);
}

TEST(Tag, ElementIsPreparedUnlabellableAndNotConstructible) {
    const ElementRecord& record = TagElem::record();
    EXPECT_EQ(record.name, "tag");
    EXPECT_EQ(record.title, "Tag");
    EXPECT_TRUE(record.fields.empty());
    EXPECT_FALSE(record.field_id_by_name("tag"));
    EXPECT_NE(record.capability(capability::unlabellable), nullptr);
    EXPECT_EQ(record.capability(capability::locatable), nullptr);

    Tag end = Tag::end(kHere, kKey, {true, false});
    Content packed = TagElem::packed(end);
    EXPECT_TRUE(content_is_prepared(packed));
    ASSERT_NE(content_tag(packed), nullptr);
    EXPECT_EQ(digest(*content_tag(packed)), digest(end));
    EXPECT_EQ(content_tag(space_shared()), nullptr);
    // The element's hash is its tag's.
    Content other = TagElem::packed(Tag::end(kHere, kKey, {true, true}));
    // The two packed tags differ only in their second flag.
    EXPECT_NE(content_field_hash(packed), content_field_hash(other));
    std::string debug;
    debug_content(packed, debug);
    EXPECT_EQ(debug, "TagElem { tag: End(Location(9029)) }");

    PassContext engine;
    const NodeSpan span = NodeSpan::from_range(syntax::FileId{4}, 1, 2);
    Arguments args = Arguments::from_items(span, {});
    auto constructed = record.construct(engine, args);
    ASSERT_FALSE(constructed);
    EXPECT_EQ(constructed.error()[0].message.view(), "cannot be constructed manually");
    EXPECT_EQ(constructed.error()[0].span, span);
}

}  // namespace
}  // namespace quorel
