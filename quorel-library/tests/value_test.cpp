/*
 * Checks how `Value` stores, copies and releases its payloads, and how a module decides between
 * changing its body and copying it. The reference-count tests keep their own handle to a payload,
 * clone the value in an inner block, and read the count inside the block and again after it. A
 * count of 0 means that the payload has no heap block to count. `DropCounter::drops` is static and
 * shared by the content and module tests, so each sets it to zero before relying on it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorel/foundations/element.hpp"
#include "quorel/foundations/module.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/visualize/gradient.hpp"

namespace quorel {
namespace {

TEST(Value, FourWordsInTheTableOrder) {
    // Four words of 8 bytes each. A larger payload breaks the build here rather than failing at
    // run time.
    static_assert(sizeof(Value) == 32);
    // Each variant index names the record of its type, in the table's order.
    const char* expected[][2] = {
        {"none", "none"},
        {"auto", "auto"},
        {"bool", "boolean"},
        {"int", "integer"},
        {"float", "float"},
        {"length", "length"},
        {"angle", "angle"},
        {"ratio", "ratio"},
        {"relative", "relative length"},
        {"fraction", "fraction"},
        {"color", "color"},
        {"gradient", "gradient"},
        {"tiling", "tiling"},
        {"symbol", "symbol"},
        {"version", "version"},
        {"str", "string"},
        {"bytes", "bytes"},
        {"label", "label"},
        {"datetime", "datetime"},
        {"decimal", "decimal"},
        {"duration", "duration"},
        {"content", "content"},
        {"styles", "styles"},
        {"array", "array"},
        {"dictionary", "dictionary"},
        {"function", "function"},
        {"arguments", "arguments"},
        {"type", "type"},
        {"module", "module"},
        {"alignment", "alignment"},
        {"direction", "direction"},
        {"regex", "regex"},
        {"selector", "selector"},
        {"location", "location"},
        {"counter", "counter"},
        {"state", "state"},
        {"stroke", "stroke"},
    };
    // This has to be an ASSERT: the loop indexes the type table by the length of `expected`, and a
    // shorter table would be read past its end.
    ASSERT_EQ(native_types().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& record = native_types()[i];
        EXPECT_EQ(record.name, expected[i][0]) << i;
        EXPECT_EQ(record.long_name, expected[i][1]) << i;
        // A record's id equals its position, and looking the id up must return that very record,
        // so addresses are compared rather than contents.
        EXPECT_EQ(static_cast<std::size_t>(record.id), i);
        EXPECT_EQ(&native_type(record.id), &record);
    }
    EXPECT_EQ(native_type(NativeTypeId::relative).title, "Relative Length");

    // Values built from each payload land on the right index.
    EXPECT_EQ(Value().kind(), ValueKind::none);
    EXPECT_EQ(Value(AutoValue{}).kind(), ValueKind::auto_);
    EXPECT_EQ(Value(true).kind(), ValueKind::bool_);
    EXPECT_EQ(Value(int64_t{3}).kind(), ValueKind::int_);
    EXPECT_EQ(Value(2.5).kind(), ValueKind::float_);
    EXPECT_EQ(Value(SharedString("x")).kind(), ValueKind::str);
    // A literal decays to a pointer, which C++ converts to bool more readily than to a class type;
    // it must still arrive as a string.
    EXPECT_EQ(Value("x").kind(), ValueKind::str);
    // A plain int is none of int64_t, bool or double, and converts to all three equally well, so
    // this pins the choice of integer.
    EXPECT_EQ(Value(3).kind(), ValueKind::int_);
    EXPECT_EQ(Value(Type(NativeTypeId::int_)).kind(), ValueKind::type);
    // The geometry, colour and calendar types are the payloads themselves.
    EXPECT_EQ(Value(Length::pt(1)).kind(), ValueKind::length);
    EXPECT_EQ(Value(Angle::deg(90)).kind(), ValueKind::angle);
    EXPECT_EQ(Value(Ratio::percent(50)).kind(), ValueKind::ratio);
    EXPECT_EQ(Value(Relative::one()).kind(), ValueKind::relative);
    EXPECT_EQ(Value(Fraction::one()).kind(), ValueKind::fraction);
    EXPECT_EQ(Value(Color::cmyk(0, 1, 1, 0)).kind(), ValueKind::color);
    EXPECT_EQ(Value(Datetime::make_time(12, 0, 0).value()).kind(), ValueKind::datetime);
    EXPECT_EQ(Value(Duration::from_seconds(-1)).kind(), ValueKind::duration);
    EXPECT_EQ(Value(Relative{Ratio::from(0.5), Length::ems(-2)}).get<Relative>().length,
              Length::ems(-2));
    EXPECT_EQ(&value_type(Value()), &native_type(NativeTypeId::none));
    EXPECT_EQ(&value_type(Value(AutoValue{})), &native_type(NativeTypeId::auto_));
    EXPECT_EQ(value_type(Value(Relative{})).long_name, "relative length");
}

TEST(Value, StringsAndVectorsCountOnlyWhenOnTheHeap) {
    Value empty_string{SharedString("")};
    // 15 characters still fit inside the string object and 16 need a heap block, so these two
    // values sit on either side of the limit.
    Value inline_string{SharedString(std::string(15, 'a'))};
    Value heap_string{SharedString(std::string(16, 'a'))};
    Value empty_array{Array()};
    Value empty_version{Version()};
    {
        // The copies stay alive until the block ends, so the zero counts below are read while
        // second holders exist.
        Value copies[] = {clone_value(empty_string), clone_value(inline_string),
                          clone_value(empty_array), clone_value(empty_version)};
        (void)copies;
        EXPECT_EQ(inline_string.get<SharedString>().use_count(), 0u);
        EXPECT_EQ(empty_array.get<Array>().items().use_count(), 0u);
        EXPECT_EQ(empty_version.get<Version>().components.use_count(), 0u);
    }
    EXPECT_EQ(heap_string.get<SharedString>().use_count(), 1u);
    {
        Value copy = clone_value(heap_string);
        EXPECT_EQ(heap_string.get<SharedString>().use_count(), 2u);
        // The reference is given back by this call and not at the end of the block: the count goes
        // from 2 to 1 while `copy` is still in scope.
        drop_value(std::move(copy));
        EXPECT_EQ(heap_string.get<SharedString>().use_count(), 1u);
    }
    // A nested array keeps its element alive through the outer one.
    Value outer{array_from_values(clone_value(heap_string))};
    EXPECT_EQ(heap_string.get<SharedString>().use_count(), 2u);
    {
        Value copy = clone_value(outer);
        // Cloning the outer array adds a holder to its block and leaves the items alone. The array
        // is at 2, and the string stays at 2: `heap_string` and the single array item.
        EXPECT_EQ(outer.get<Array>().items().use_count(), 2u);
        EXPECT_EQ(heap_string.get<SharedString>().use_count(), 2u);
    }
    // This was the last holder of the array, so its item is destroyed too and the string falls
    // from 2 to 1.
    drop_value(std::move(outer));
    EXPECT_EQ(heap_string.get<SharedString>().use_count(), 1u);
}

TEST(Value, FunctionsCountOnlyTheirSharedBodies) {
    // A native function stores a pointer to its record, as the address check below shows, so the
    // record has to outlive the values; being static, it does.
    static const NativeFuncRecord record{"assert", "Assert", "", {}};
    Value native{Function{&record, NodeSpan::detached()}};
    Value copy = clone_value(native);
    EXPECT_EQ(copy.get<Function>().kind(), FunctionKind::native);
    EXPECT_EQ(std::get<const NativeFuncRecord*>(copy.get<Function>().repr), &record);

    auto body = Rc<Closure>::make();
    Value closure{Function{body, NodeSpan::detached()}};
    // `body` and the function inside `closure` are the two holders; the clone below makes three.
    EXPECT_EQ(body.use_count(), 2u);
    {
        Value closure_copy = clone_value(closure);
        EXPECT_EQ(closure_copy.get<Function>().kind(), FunctionKind::closure);
        EXPECT_EQ(body.use_count(), 3u);
    }
    EXPECT_EQ(body.use_count(), 2u);
}

TEST(Value, CountedPayloadsShareOneAllocation) {
    auto radial = Rc<RadialGradient>::make(RadialGradient{});
    auto map = Rc<DictionaryMap>::make();
    auto symbol = Rc<SymbolBody>::make();
    // Each counted payload now has two holders, its local handle and its entry here; the vector of
    // copies adds the third. The last symbol points at static text and has no count.
    Value values[] = {Value(Gradient(radial)), Value(Dictionary{map}), Value(Symbol{symbol}),
                      Value(Symbol{StaticSymbolText{"x", 1}})};
    {
        std::vector<Value> copies(std::begin(values), std::end(values));
        EXPECT_EQ(radial.use_count(), 3u);
        EXPECT_EQ(map.use_count(), 3u);
        EXPECT_EQ(symbol.use_count(), 3u);
        // A copy keeps the variant alternative it came from: the radial gradient stays at index 1
        // and the static symbol text at index 0.
        EXPECT_EQ(copies[0].get<Gradient>().record.index(), 1u);
        EXPECT_EQ(copies[3].get<Symbol>().repr.index(), 0u);
    }
    EXPECT_EQ(radial.use_count(), 2u);
    EXPECT_EQ(map.use_count(), 2u);
    EXPECT_EQ(symbol.use_count(), 2u);
}

// A drop callback that counts its calls and frees nothing, which lets the tests keep element
// headers on the stack.
struct DropCounter {
    static inline int drops = 0;
    static void drop(PackedElementHeader*) noexcept { ++drops; }
};

TEST(Value, LastContentReleaseRunsItsOwnElementsDrop) {
    static const ElementRecord other{.name = "other"};
    static const ElementRecord counted{.name = "counted", .drop = &DropCounter::drop};
    PackedElementHeader header;
    DropCounter::drops = 0;
    {
        Value content{Content(&header, &counted, NodeSpan::detached())};
        Value copy = clone_value(content);
        EXPECT_EQ(header.count.load(), 2);
        drop_value(std::move(copy));
        // One of two references is gone, so the callback must not have run yet.
        EXPECT_EQ(DropCounter::drops, 0);
    }
    // The end of the block released `content`, the last holder. `copy` had been moved from and
    // must not release a second time, hence exactly one call.
    EXPECT_EQ(DropCounter::drops, 1);
    (void)other;
}

// A dynamic object that reports the native alignment type and compares by a single number, so
// tests can make equal and unequal objects of one type.
class TestAlignment final : public DynamicObject {
  public:
    explicit TestAlignment(int where) : where_(where) {}
    static const NativeTypeRecord& static_type() { return native_type(NativeTypeId::alignment); }
    void debug(std::string& out, bool) const override { out += "TestAlignment"; }
    SharedString repr() const override { return "left"; }
    const NativeTypeRecord& type() const override { return static_type(); }
    // The cast is unchecked, so the caller must have established that `other` is a TestAlignment.
    bool equals_same_type(const DynamicObject& other) const override {
        return static_cast<const TestAlignment&>(other).where_ == where_;
    }
    void hash(Hasher128&) const override {}

  private:
    int where_;
};

// Has no state, so any two are equal. It gives the test a dynamic value whose type differs from
// TestAlignment's.
class TestStroke final : public DynamicObject {
  public:
    void debug(std::string& out, bool) const override { out += "Stroke"; }
    SharedString repr() const override { return "stroke()"; }
    const NativeTypeRecord& type() const override { return native_type(NativeTypeId::stroke); }
    bool equals_same_type(const DynamicObject&) const override { return true; }
    void hash(Hasher128&) const override {}
};

TEST(Value, DynamicValuesAnswerWithTheirOwnType) {
    Value alignment{DynamicValue::make<TestAlignment>(1)};
    Value stroke{DynamicValue::make<TestStroke>()};
    EXPECT_EQ(alignment.kind(), ValueKind::dynamic);
    EXPECT_EQ(value_type(alignment).name, "alignment");
    EXPECT_EQ(value_type(stroke).name, "stroke");

    const auto& dynamic = alignment.get<DynamicValue>();
    EXPECT_NE(dynamic.downcast<TestAlignment>(), nullptr);
    // A downcast to the wrong type gives a null pointer, so callers have to test the result.
    EXPECT_EQ(stroke.get<DynamicValue>().downcast<TestAlignment>(), nullptr);
    {
        Value copy = clone_value(alignment);
        EXPECT_EQ(dynamic.rc().use_count(), 2u);
    }
    EXPECT_EQ(dynamic.rc().use_count(), 1u);

    // Separately made objects compare by content: 1 equals 1 and differs from 2. The stroke has
    // another type, which must be settled before `equals_same_type` is reached, as its cast would
    // be invalid there.
    auto same = DynamicValue::make<TestAlignment>(1);
    auto other = DynamicValue::make<TestAlignment>(2);
    EXPECT_TRUE(dynamic_values_equal(dynamic, same));
    EXPECT_FALSE(dynamic_values_equal(dynamic, other));
    EXPECT_FALSE(dynamic_values_equal(dynamic, stroke.get<DynamicValue>()));
}

TEST(Value, SmallConstructorsReserveExactly) {
    auto pair = array_from_pair(Value(int64_t{1}), Value(int64_t{2}));
    ASSERT_EQ(pair.items().size(), 2u);
    EXPECT_EQ(pair.items().capacity(), 2u);
    EXPECT_EQ(pair.items()[0].get<int64_t>(), 1);
    EXPECT_EQ(pair.items()[1].get<int64_t>(), 2);
    EXPECT_EQ(array_from_values(Value()).items().capacity(), 1u);
    EXPECT_EQ(collect_style_list(StyleEntry(Revocation{})).entries.capacity(), 1u);

    // A null pointer is accepted along with a count of zero.
    EXPECT_EQ(clone_argument_items(nullptr, 0).use_count(), 0u);  // the shared empty vector

    // Both strings are longer than the 15 characters that fit inline, so their use counts mean
    // something.
    SharedString long_name(std::string(20, 'n'));
    SharedString heap(std::string(30, 'v'));
    auto a = NodeSpan::from_range(syntax::FileId{1}, 1, 2);
    auto b = NodeSpan::from_range(syntax::FileId{1}, 0, 9);
    // The two items carry the spans in opposite order, so a copy that mixed up `span` and
    // `value_span` would fail.
    ArgumentItem items[] = {{std::nullopt, Value(heap), a, b}, {long_name, Value(true), b, a}};
    auto copies = clone_argument_items(items, 2);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies.capacity(), 2u);
    EXPECT_FALSE(copies[0].name.has_value());
    EXPECT_EQ(copies[0].value_span, a);
    EXPECT_EQ(copies[0].span, b);
    EXPECT_EQ(*copies[1].name, long_name);
    EXPECT_EQ(long_name.use_count(), 3u);  // here, the item and its copy
    // The same sum for the value: `heap`, the first item and its copy.
    EXPECT_EQ(heap.use_count(), 3u);
}

TEST(Module, CopiesItsBodyOnlyWhenShared) {
    Scope scope;
    scope.define("x", Value(int64_t{1}));
    Module module = module_new_from_scope(std::move(scope));
    EXPECT_FALSE(module.has_name());
    EXPECT_TRUE(module.content().is_empty());
    {
        Value value{module};
        Value copy = clone_value(value);
        EXPECT_FALSE(copy.get<Module>().has_name());
        EXPECT_EQ(module.body.use_count(), 3u);
    }
    // Back to a single holder, which the in-place change below depends on.
    EXPECT_EQ(module.body.use_count(), 1u);

    static const ElementRecord counted{.name = "counted", .drop = &DropCounter::drop};
    PackedElementHeader first;
    PackedElementHeader second;
    DropCounter::drops = 0;

    // Unique: changed in place.
    const ModuleBody* before = module.body.get();
    module =
        module_with_content(std::move(module), Content(&first, &counted, NodeSpan::detached()));
    EXPECT_EQ(module.body.get(), before);

    // Shared: the other holder keeps its body and content.
    Module other = module;
    // Moving `other` does not make the body unique, because `module` still holds it, so the
    // content goes into a copied body.
    Module changed =
        module_with_content(std::move(other), Content(&second, &counted, NodeSpan::detached()));
    EXPECT_FALSE(ptr_eq(changed.body, module.body));
    EXPECT_EQ(module.content().header(), &first);
    EXPECT_EQ(changed.content().header(), &second);
    EXPECT_EQ(first.count.load(), 1);  // the copied body shared it, then replaced it
    // The copied body brought its scope along: `x` is still 1.
    EXPECT_EQ(changed.scope().get("x")->value.get<int64_t>(), 1);
    EXPECT_EQ(DropCounter::drops, 0);

    // `module` is passed as a copy and keeps the body, so the file id lands in a separate one.
    Module with_file = module_with_file_id(module, syntax::FileId{7});
    EXPECT_EQ(with_file.file(), syntax::FileId{7});
    EXPECT_EQ(module.file(), syntax::FileId{});
    EXPECT_FALSE(modules_equal(with_file, module));
    EXPECT_TRUE(modules_equal(module, Module(module)));
    EXPECT_FALSE(modules_equal(module_with_name(module, "a"), module));

    // Into content: shared body shares the content, a unique one gives it up.
    with_file = Module(module);
    // Reassigning `with_file` let go of its separate body and that body's hold on `first`. The
    // count of 2 is therefore the body of `module` plus `shared`.
    Content shared = module_into_content(std::move(with_file));
    EXPECT_EQ(first.count.load(), 2);
    // No other module holds the body now. Its content passes to `taken`, and the count stays at 2:
    // `shared` and `taken`.
    Content taken = module_into_content(std::move(module));
    EXPECT_EQ(first.count.load(), 2);
    EXPECT_EQ(taken.header(), &first);
}

}  // namespace
}  // namespace quorel
