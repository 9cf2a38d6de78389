/*
 * Exercises Rc handles through the counts they report and through counters that the pointees
 * themselves raise and lower. Plain types, which get a box, and types derived from RcObject, which
 * carry their own count, go through the same copy, move, reset and make_mut operations. The
 * counters are locals declared outside the inner blocks, because a destructor still writes to them
 * when the last handle goes at the end of a block.
 */
#include "quorel/utils/rc.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorel {
namespace {

// Both constructors raise the shared counter and the destructor lowers it, so *alive is the number
// of objects in being. A copy takes over the source's counter, which is how a clone made by
// make_mut shows up in a test.
struct Tracked {
    explicit Tracked(int v, int* alive) : value(v), alive(alive) { ++*alive; }
    Tracked(const Tracked& o) : value(o.value), alive(o.alive) { ++*alive; }
    ~Tracked() { --*alive; }
    int value;
    int* alive;
};

TEST(Rc, CountsCopiesAndFreesWithTheLastHandle) {
    int alive = 0;
    {
        auto a = Rc<Tracked>::make(7, &alive);
        EXPECT_TRUE(a.is_unique());
        Rc<Tracked> b = a;
        EXPECT_EQ(a.use_count(), 2u);
        EXPECT_FALSE(a.is_unique());
        EXPECT_TRUE(ptr_eq(a, b));
        // The move passes b's share on to c: the count stays at 2 and b is left empty, reporting
        // 0.
        Rc<Tracked> c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(b.use_count(), 0u);
        EXPECT_EQ(a.use_count(), 2u);
        c.reset();
        EXPECT_TRUE(a.is_unique());
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}

TEST(Rc, MakeMutCopiesOnlyWhenShared) {
    int alive = 0;
    auto a = Rc<Tracked>::make(1, &alive);
    const Tracked* original = a.get();
    a.make_mut().value = 2;  // unique: in place
    EXPECT_EQ(a.get(), original);
    EXPECT_EQ(alive, 1);

    Rc<Tracked> b = a;
    b.make_mut().value = 3;  // shared: b gets its own copy
    EXPECT_NE(b.get(), original);
    EXPECT_EQ(a->value, 2);
    EXPECT_EQ(b->value, 3);
    EXPECT_TRUE(a.is_unique());
    EXPECT_TRUE(b.is_unique());
    // The original (2) belongs to a and the clone (3) to b, so neither handle sees the other's
    // writes.
    EXPECT_EQ(alive, 2);

    // An empty handle has no object to hand out or to clone, so make_mut throws instead of
    // returning a reference.
    Rc<Tracked> empty;
    EXPECT_THROW(empty.make_mut(), InternalError);
}

struct Shape : RcObject {
    virtual int sides() const = 0;
};
struct Square final : Shape {
    explicit Square(int* destroyed) : destroyed(destroyed) {}
    ~Square() override { ++*destroyed; }
    int sides() const override { return 4; }
    int* destroyed;
};
struct Line : Shape {
    int sides() const override { return 1; }
};

TEST(Rc, CountedHierarchiesUpcastDowncastAndDestroyTheDerivedObject) {
    int destroyed = 0;
    {
        Rc<Shape> shape = Rc<Square>::make(&destroyed);
        EXPECT_EQ(shape->sides(), 4);
        EXPECT_TRUE(shape.is_unique());
        // A successful cast is one more handle to the same object, hence the count of 2; a cast to
        // the wrong type yields an empty handle.
        Rc<Square> square = rc_dynamic_cast<Square>(shape);
        ASSERT_TRUE(square);
        EXPECT_EQ(shape.use_count(), 2u);
        EXPECT_FALSE(rc_dynamic_cast<Line>(shape));
        // A shared Shape cannot be copied through the base without slicing.
        EXPECT_THROW(shape.make_mut(), InternalError);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(Rc, ValuesWithoutABaseAreBoxed) {
    auto s = make_rc<std::string>("text");
    auto t = s;
    t.make_mut() += "!";
    EXPECT_EQ(*s, "text");
    EXPECT_EQ(*t, "text!");
    // The handle is a single pointer wide, so the count has to live outside it, next to the boxed
    // value.
    static_assert(sizeof(Rc<std::string>) == sizeof(void*));
}

TEST(RefCountDeathTest, OverflowIsFatal) {
    // Starting at the limit makes a single increment overflow, with no need to create that many
    // handles.
    RefCount count(RefCount::kMax);
    EXPECT_DEATH(count.increment(), "reference count overflow");
}

// Handles can be members of the type they point to, boxed or counted in place.
struct BoxedLink {
    int value = 0;
    Rc<BoxedLink> next;
};
struct CountedLink : RcObject {
    explicit CountedLink(int v, Rc<CountedLink> n = {}) : value(v), next(std::move(n)) {}
    int value;
    Rc<CountedLink> next;
};

TEST(Rc, PointeeMayHoldHandlesOfItself) {
    auto boxed = make_rc<BoxedLink>(1, make_rc<BoxedLink>(2, Rc<BoxedLink>()));
    EXPECT_EQ(boxed->next->value, 2);
    auto counted = make_rc<CountedLink>(1, make_rc<CountedLink>(2));
    Rc<CountedLink> tail = counted->next;
    EXPECT_EQ(tail.use_count(), 2u);
    // Destroying the first node also destroys its next handle, so the second node's count falls
    // from 2 to 1 and tail alone keeps it alive.
    counted.reset();
    EXPECT_EQ(tail.use_count(), 1u);
    EXPECT_EQ(tail->value, 2);
}

}  // namespace
}  // namespace quorel
