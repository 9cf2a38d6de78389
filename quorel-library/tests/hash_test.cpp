/*
 * Checks how values, functions, scopes and syntax nodes are turned into 128-bit hashes. Some tests
 * replay the expected feed into a second hasher, which fixes the variant words and the payload
 * order; others only require that equal structures agree and that near variants differ. Byte
 * buffers and closure bodies keep their hash in a cached slot where zero means not computed, so
 * the tests on them also depend on which calls have already filled that slot.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "quorel/foundations/element.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"

namespace quorel {
namespace {

using syntax::SyntaxKind;
using syntax::SyntaxNode;

// Moves the values into a new shared vector, so arrays from separate calls have separate item
// storage and can only agree by content.
Value array_of(std::vector<Value> values) {
    SharedVector<Value> items;
    for (Value& v : values) items.push_back(std::move(v));
    return Array::from_items(std::move(items));
}

Value str(const char* text) {
    return Value(SharedString(text));
}

TEST(Hash, DistinctValuesHashApart) {
    // Pairs that a careless feeding would confuse.
    struct Case {
        // Printed when the two hashes collide, to tell which pair failed. In the first pair both
        // sides join to abc, so only a boundary after each string keeps them apart; in the version
        // pair 1.2 and 1.2.0 differ just by a trailing zero, so the number of components has to
        // count.
        const char* what;
        Value a;
        Value b;
    } cases[] = {
        {"string splits", array_of({str("ab"), str("c")}), array_of({str("a"), str("bc")})},
        {"signed zero", 0.0, -0.0},
        {"signed zero length", Length::pt(0.0), Length::pt(-0.0)},
        {"decimal scale", Decimal::parse("1.5").value(), Decimal::parse("1.50").value()},
        {"none and auto", Value(), AutoValue{}},
        {"empty array and dictionary", array_of({}), Dictionary{}},
        {"int and float", int64_t{1}, 1.0},
        {"length parts", Length::pt(1.0), Length::ems(1.0)},
        {"ratio and fraction", Ratio::one(), Fraction::one()},
        {"types", Type(NativeTypeId::int_), Type(NativeTypeId::float_)},
        {"nested arrays", array_of({array_of({}), array_of({})}),
         array_of({array_of({array_of({})})})},
        {"empty string and none", str(""), Value()},
        {"versions", Version{SharedVector<uint32_t>{1, 2}},
         Version{SharedVector<uint32_t>{1, 2, 0}}},
    };
    for (const Case& c : cases) EXPECT_NE(hash128_value(c.a), hash128_value(c.b)) << c.what;
}

TEST(Hash, FeedsVariantWordThenPayload) {
    // Runs a hand-written feed on a fresh hasher, giving the hash that the value must reproduce.
    auto fed = [](auto feed) {
        Hasher128 h;
        feed(h);
        return h.finish128();
    };
    EXPECT_EQ(hash128_value(Value()), fed([](Hasher128& h) { h.write_u64(0); }));
    EXPECT_EQ(hash128_value(AutoValue{}), fed([](Hasher128& h) { h.write_u64(1); }));
    EXPECT_EQ(hash128_value(true), fed([](Hasher128& h) {
                  h.write_u64(2);
                  h.write_u8(1);
              }));
    EXPECT_EQ(hash128_value(array_of({})), fed([](Hasher128& h) {
                  // The variant word comes first and the item count second. An empty array and an
                  // empty dictionary both feed a count of 0, so 23 against 24 is all that
                  // separates them.
                  h.write_u64(23);
                  h.write_u64(0);
              }));
    EXPECT_EQ(hash128_value(Dictionary{}), fed([](Hasher128& h) {
                  h.write_u64(24);
                  h.write_u64(0);
              }));
    // The empty text is the single byte 0xFF.
    EXPECT_EQ(hash128_value(str("")), fed([](Hasher128& h) {
                  h.write_u64(15);
                  h.write_u8(0xFF);
              }));
    EXPECT_EQ(hash128_value(Decimal::parse("1.5").value()), fed([](Hasher128& h) {
                  // The serial form keeps the scale, which is why 1.5 and 1.50 hash apart in the
                  // test above. Its length, 16, is fed before the bytes.
                  auto serial = Decimal::parse("1.5").value().serial_bytes();
                  h.write_u64(19);
                  h.write_u64(16);
                  h.write(serial.data(), serial.size());
              }));
}

TEST(Hash, MeasuresColorsAndDurationsFeedTheirParts) {
    auto fed = [](auto feed) {
        Hasher128 h;
        feed(h);
        return h.finish128();
    };
    // The ratio, then the length's absolute part (in its stored units) and em part.
    EXPECT_EQ(hash128_value(Relative{Ratio::from(0.5), Length::pt(2) + Length::ems(3)}),
              fed([](Hasher128& h) {
                  h.write_u64(8);
                  h.write_f64(0.5);
                  // Two points are stored as 254.0, that is 127 units to a point, and the stored
                  // number is what gets hashed. The em part stays as given.
                  h.write_f64(254.0);
                  h.write_f64(3.0);
              }));
    EXPECT_EQ(hash128_value(Angle::rad(1.5)), fed([](Hasher128& h) {
                  h.write_u64(6);
                  h.write_f64(1.5);
              }));
    // A grey feeds its lightness three times, then its alpha.
    EXPECT_EQ(hash128_value(Color::luma(0.25f, 0.5f)), fed([](Hasher128& h) {
                  h.write_u64(10);
                  h.write_u64(0);
                  for (float x : {0.25f, 0.25f, 0.25f, 0.5f}) h.write_f32(x);
              }));
    // The hue wraps around the circle: 370 less 360 is 10, so both colours hold the same hue
    // before hashing.
    EXPECT_EQ(hash128_value(Color::hsl(370.0f, 0.5f, 0.5f)),
              hash128_value(Color::hsl(10.0f, 0.5f, 0.5f)));
    // The same three numbers in another colour space are another colour, so the space must be part
    // of the feed.
    EXPECT_NE(hash128_value(Color::hsl(10.0f, 0.5f, 0.5f)),
              hash128_value(Color::hsv(10.0f, 0.5f, 0.5f)));
    // Both parts keep their sign and their own width, 64 bits for the first and 32 for the second,
    // followed by a 32-bit zero.
    EXPECT_EQ(hash128_value(Duration::from_parts(-3, -5).value()), fed([](Hasher128& h) {
                  h.write_u64(20);
                  h.write_i64(-3);
                  h.write_i32(-5);
                  h.write_u32(0);
              }));
}

TEST(Hash, DatetimesHashByKindAndEveryField) {
    auto date = [](int32_t y, uint8_t m, uint8_t d) {
        return Datetime::make_date(y, m, d).value();
    };
    auto time = [](uint8_t h, uint8_t m, uint8_t s, uint32_t ns) {
        return Datetime::make_time(h, m, s, ns).value();
    };
    auto both = [](int32_t y, uint8_t mo, uint8_t d, uint8_t h, uint32_t ns) {
        return Datetime::make_datetime(y, mo, d, h, 0, 0, ns).value();
    };
    // Neighbours differ in a single field, and the first date also appears as a datetime at
    // midnight, so the kind has to separate them. Years below zero and the extreme dates check
    // that the sign and the largest fields survive the feed.
    const Value values[] = {
        date(2024, 3, 1),       date(2023, 3, 1),        date(2024, 3, 2),
        date(-1, 12, 31),       date(0, 1, 1),           time(0, 0, 0, 0),
        time(0, 0, 0, 1),       time(0, 0, 1, 0),        time(0, 1, 0, 0),
        time(1, 0, 0, 0),       both(2024, 3, 1, 0, 0),  both(2024, 3, 1, 1, 0),
        both(2024, 3, 1, 0, 1), both(-9999, 1, 1, 0, 0), both(9999, 12, 31, 23, 999'999'999),
    };
    // An insert that reports false means that an earlier value already had this hash; the value's
    // printed form then names the culprit.
    std::set<Hash128> seen;
    for (const Value& v : values)
        EXPECT_TRUE(seen.insert(hash128_value(v)).second) << repr_value(v).view();
    EXPECT_EQ(hash128_value(date(2024, 3, 1)), hash128_value(date(2024, 3, 1)));
    // The form's index comes first.
    Hasher128 h;
    hash_value(time(0, 0, 0, 0), h);
    Hasher128 expected;
    expected.write_u64(18);
    // 18 is the variant word of datetimes and 1 the index of the time-only form. Midnight has zero
    // in all its fields, which adds up to one zero word.
    expected.write_u64(1);
    expected.write_u64(0);
    EXPECT_EQ(h.finish128(), expected.finish128());
}

// The two arrays are built separately, down to their byte buffers, so the match cannot come from
// shared storage.
TEST(Hash, EqualStructuresHashAlike) {
    Value a = array_of({str("x"), int64_t{3}, bytes_from_vector({1, 2})});
    Value b = array_of({str("x"), int64_t{3}, bytes_from_vector({1, 2})});
    EXPECT_EQ(hash128_value(a), hash128_value(b));
    EXPECT_EQ(hash128_value(Type(NativeTypeId::str)), hash128_value(Type(NativeTypeId::str)));
}

TEST(Hash, EveryTypeHasItsOwnHash) {
    std::set<Hash128> seen;
    for (const NativeTypeRecord& record : native_types()) {
        Hash128 h = hash128_value(Type(record));
        // A type made from its record and one made from its id must be interchangeable as hash
        // keys.
        EXPECT_EQ(h, hash128_value(Type(record.id)));
        EXPECT_TRUE(seen.insert(h).second) << record.name;
    }
}

// A dynamic value feeds its own type word and fields after the variant word.
class Tagged final : public DynamicObject {
  public:
    explicit Tagged(uint8_t code) : code_(code) {}
    void debug(std::string& out, bool) const override { out += "Tagged"; }
    SharedString repr() const override { return "tagged"; }
    // Borrows the record of an existing type, since the test needs some record to return; the hash
    // below does not use it.
    const NativeTypeRecord& type() const override { return native_type(NativeTypeId::alignment); }
    // The cast is unchecked, so the caller must have made sure that the other object is also a
    // Tagged.
    bool equals_same_type(const DynamicObject& other) const override {
        return static_cast<const Tagged&>(other).code_ == code_;
    }
    void hash(Hasher128& h) const override {
        h.write_u64(0x74616767);
        // The one-byte code is widened to 64 bits here, so the replay in the test below has to
        // write a 64-bit word too.
        h.write_u64(code_);
    }

  private:
    uint8_t code_;
};

TEST(Hash, DynamicValuesHashThemselves) {
    Value a = DynamicValue::make<Tagged>(uint8_t{1});
    Hasher128 expected;
    // The variant word for dynamic values is written by the general value hashing; the next two
    // words come from the object's own hash method.
    expected.write_u64(29);
    expected.write_u64(0x74616767);
    expected.write_u64(1);
    EXPECT_EQ(hash128_value(a), expected.finish128());
    EXPECT_EQ(hash128_value(a), hash128_value(DynamicValue::make<Tagged>(uint8_t{1})));
    EXPECT_NE(hash128_value(a), hash128_value(DynamicValue::make<Tagged>(uint8_t{2})));
}

TEST(Hash, BytesAreHashedOnceAndCached) {
    Bytes bytes = bytes_from_vector({1, 2, 3});
    // A reference into the live buffer, not a copy, so it shows the slot being filled by the
    // hashing below.
    const auto& buffer = bytes.source->buffer;
    EXPECT_TRUE(buffer.cached().is_zero());
    Hash128 first = hash128_value(bytes);
    ASSERT_FALSE(buffer.cached().is_zero());

    // Behind the cache's back: a second hashing must not look at the bytes.
    const_cast<std::vector<uint8_t>&>(buffer->bytes)[0] = 9;
    EXPECT_EQ(hash128_value(bytes), first);

    // A zero slot means "not computed": it is recomputed from the bytes.
    const_cast<CachedHash<ByteBuffer>&>(buffer).reset();
    // With the slot cleared the hash follows the current bytes, 9, 2, 3, and so no longer equals
    // the first one.
    EXPECT_EQ(hash128_value(bytes), hash128_value(bytes_from_vector({9, 2, 3})));
    EXPECT_NE(hash128_value(bytes), first);

    // Different allocations, equal bytes.
    EXPECT_EQ(hash128_value(bytes_from_vector({4, 5})), hash128_value(bytes_from_vector({4, 5})));
    EXPECT_TRUE(bytes_equal(bytes_from_vector({4, 5}), bytes_from_vector({4, 5})));
    EXPECT_FALSE(bytes_equal(bytes_from_vector({4, 5}), bytes_from_vector({4, 6})));
    // A default-made value without any bytes must behave like an owned buffer of length zero.
    EXPECT_EQ(hash128_value(Bytes{}), hash128_value(bytes_from_vector({})));
}

TEST(Hash, StaticBytesAreBorrowedAndHashLikeOwnedOnes) {
    static const uint8_t data[] = {7, 8, 9};
    Bytes borrowed = bytes_from_static(data);
    // The same address shows that the static array was not copied. It must therefore outlive every
    // value that borrows it.
    EXPECT_EQ(bytes_data(borrowed).data(), data);
    EXPECT_EQ(bytes_data(borrowed).size(), 3u);
    EXPECT_EQ(hash128_value(borrowed), hash128_value(bytes_from_vector({7, 8, 9})));
    EXPECT_TRUE(bytes_equal(borrowed, bytes_from_vector({7, 8, 9})));

    // Appending to a unique borrowed buffer copies: the static data stays.
    bytes_append(borrowed, bytes_from_vector({10}));
    // Appending 10 must keep the three borrowed bytes in front, now in storage that the value
    // owns.
    EXPECT_EQ(std::vector<uint8_t>(bytes_data(borrowed).begin(), bytes_data(borrowed).end()),
              (std::vector<uint8_t>{7, 8, 9, 10}));
    EXPECT_EQ(data[2], 9);
}

// Makes a new closure on every call, with the captured number and the name as the only
// differences. The number ends up in the captured scope and the name in the syntax tree, so the
// two arguments test separate parts of the body's hash.
Rc<Closure> make_closure(int64_t captured, std::string_view name = "f") {
    auto closure = Rc<Closure>::make();
    // The body sits in a caching wrapper, and get_mut gives access for filling it in before
    // anything has been hashed.
    ClosureBody& body = closure.make_mut().body.get_mut();
    body.node = SyntaxNode::inner(SyntaxKind::Closure,
                                  {SyntaxNode::leaf(SyntaxKind::Ident, SharedString(name)),
                                   SyntaxNode::inner(SyntaxKind::Params, {})});
    body.defaults.push_back(Value(true));
    body.captured.define("x", Value(captured));
    body.positional_count = 1;
    return closure;
}

Hash128 hash_function(const Function& f) {
    Hasher128 h;
    hash_function_value(f, h);
    return h.finish128();
}

TEST(Hash, ClosuresHashByTheirBodies) {
    const NodeSpan span{0x10000000000002};
    Function a{make_closure(1), span};
    Function b{make_closure(1), span};
    // Guards the test itself: if both shared one allocation, equality could be settled by the
    // pointer and the bodies would never be compared.
    ASSERT_NE(std::get<Rc<Closure>>(a.repr).get(), std::get<Rc<Closure>>(b.repr).get());
    EXPECT_EQ(hash_function(a), hash_function(b));
    EXPECT_TRUE(functions_equal(a, b));

    // The span is fed but takes no part in equality.
    Function moved{std::get<Rc<Closure>>(a.repr), NodeSpan{0x10000000000003}};
    EXPECT_NE(hash_function(a), hash_function(moved));
    EXPECT_TRUE(functions_equal(a, moved));

    Function other_capture{make_closure(2), span};
    Function other_name{make_closure(1, "g"), span};
    EXPECT_NE(hash_function(a), hash_function(other_capture));
    EXPECT_NE(hash_function(a), hash_function(other_name));
    EXPECT_FALSE(functions_equal(a, other_capture));

    // A closure compared with itself needs no hash.
    const auto& body = std::get<Rc<Closure>>(moved.repr)->body;
    Function fresh{make_closure(5), span};
    EXPECT_TRUE(functions_equal(fresh, fresh));
    // The slot is still zero after the comparison, so the answer came without hashing the body.
    EXPECT_TRUE(std::get<Rc<Closure>>(fresh.repr)->body.cached().is_zero());
    EXPECT_FALSE(body.cached().is_zero());
}

TEST(Hash, NativeFunctionsHashByIdentity) {
    // Two records with the same contents but different addresses. They must stay different
    // functions, so the record's address decides and not its fields.
    static const NativeFuncRecord first{"f", "F", "", {}};
    static const NativeFuncRecord twin{"f", "F", "", {}};
    EXPECT_NE(hash_function(Function{&first}), hash_function(Function{&twin}));
    EXPECT_FALSE(functions_equal(Function{&first}, Function{&twin}));
    EXPECT_TRUE(functions_equal(Function{&first}, Function{&first}));
    static const ElementRecord element{.name = "f"};
    // A native function and an element of the same name must not meet in one hash.
    EXPECT_NE(hash_function(Function{&first}), hash_function(Function{&element}));
}

Hash128 hash_of_scope(const Scope& scope) {
    Hasher128 h;
    hash_scope(scope, h);
    return h.finish128();
}

TEST(Hash, ScopesFeedBindingsFlagsAndCategory) {
    Scope base;
    base.define("a", Value(int64_t{1}));
    // Taken before the variants are made, as the reference that all of them must differ from.
    Hash128 plain = hash_of_scope(base);

    Scope same;
    same.define("a", Value(int64_t{1}));
    EXPECT_EQ(hash_of_scope(same), plain);

    // Copies of base change one property each, and the copy's own edit must be enough to move the
    // hash.
    Scope deduplicated = base;
    deduplicated.set_deduplicate(true);
    Scope categorised = base;
    categorised.set_category(Category::foundations);
    // The next two scopes hold the same name, value and span, and differ only in the kind of
    // capture.
    Scope captured;
    captured.define_binding(
        "a", Binding(Value(int64_t{1}), NodeSpan::detached(), BindingKind::captured_by_closure));
    Scope by_context;
    by_context.define_binding(
        "a", Binding(Value(int64_t{1}), NodeSpan::detached(), BindingKind::captured_by_context));
    Scope deprecated = base;
    // The edit goes through the copy's binding, so the value stays 1 and only the deprecation note
    // is new.
    deprecated.get_mut("a")->deprecation = Deprecation{"old", std::nullopt};
    Scope renamed;
    renamed.define("b", Value(int64_t{1}));

    const Scope* variants[] = {&deduplicated, &categorised, &captured,
                               &by_context,   &deprecated,  &renamed};
    std::vector<Hash128> hashes{plain};
    // With the reference there are seven hashes, and each new one is checked against all those
    // before it.
    for (const Scope* scope : variants) {
        Hash128 h = hash_of_scope(*scope);
        for (const Hash128& seen : hashes) EXPECT_NE(h, seen);
        hashes.push_back(h);
    }
}

TEST(Hash, ModulesAndArguments) {
    Module unnamed = module_new_from_scope(empty_scope());
    Module named = module_with_name(unnamed, "m");
    Module with_file = module_with_file_id(unnamed, syntax::FileId{3});
    EXPECT_NE(hash128_value(unnamed), hash128_value(named));
    EXPECT_NE(hash128_value(unnamed), hash128_value(with_file));
    // Naming the same module twice must give the same hash, so the result depends on the content
    // and not on the call.
    EXPECT_EQ(hash128_value(named), hash128_value(module_with_name(unnamed, "m")));

    // All spans are detached and the value is fixed, so the optional name is the only thing that
    // can change the hash.
    auto args = [](std::optional<SharedString> name) {
        SharedVector<ArgumentItem> items;
        items.push_back(ArgumentItem{std::move(name), Value(int64_t{1}), NodeSpan::detached(),
                                     NodeSpan::detached()});
        return Value(Arguments::from_items(NodeSpan::detached(), std::move(items)));
    };
    EXPECT_NE(hash128_value(args(std::nullopt)), hash128_value(args(SharedString("x"))));
    EXPECT_EQ(hash128_value(args(SharedString("x"))), hash128_value(args(SharedString("x"))));
}

TEST(Hash, SyntaxNodes) {
    auto hash_node = [](const SyntaxNode& node) {
        Hasher128 h;
        hash_syntax_node(node, h);
        return h.finish128();
    };
    // The leaf is the reference: one copy changes only the span, another node only the kind, and
    // the inner node wraps the leaf itself.
    SyntaxNode leaf = SyntaxNode::leaf(SyntaxKind::Ident, "x");
    SyntaxNode moved = leaf;
    moved.set_span(NodeSpan{0x10000000000002});
    SyntaxNode other_kind = SyntaxNode::leaf(SyntaxKind::Str, "x");
    SyntaxNode inner = SyntaxNode::inner(SyntaxKind::Args, {leaf});
    SyntaxNode error = SyntaxNode::error(syntax::NodeError::make("oops"), "x");
    Hash128 hashes[] = {hash_node(leaf), hash_node(moved), hash_node(other_kind), hash_node(inner),
                        hash_node(error)};
    // Compares each pair once; five hashes make ten pairs.
    for (std::size_t i = 0; i < std::size(hashes); ++i)
        for (std::size_t j = i + 1; j < std::size(hashes); ++j) EXPECT_NE(hashes[i], hashes[j]);
    // Index 3 is the inner node. Building it again from the same leaf must give the same hash.
    EXPECT_EQ(hash_node(SyntaxNode::inner(SyntaxKind::Args, {leaf})), hashes[3]);
}

}  // namespace
}  // namespace quorel
