/*
 * Checks the exact words that plugin functions, numberings and language-region pairs feed into the
 * 128-bit hasher. Each test replays the expected writes by hand into a second hasher and compares
 * the finished values, so order, width and length words all count. Near variants must then hash
 * apart, which shows that the varied part really reaches the hasher.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "quorel/foundations/func.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/numbering.hpp"
#include "quorel/text/lang.hpp"

namespace quorel {
namespace {

Hash128 hash_function(const Function& f) {
    Hasher128 h;
    hash_function_value(f, h);
    return h.finish128();
}

// Builds a function around a fresh module and a fresh body, so two calls with the same arguments
// share no allocation and can only match by content. The key fills the first half of the 128-bit
// value and leaves the other half zero.
Function plugin_function(std::vector<uint8_t> bytes, uint64_t key, const char* name) {
    auto module = Rc<PluginModule>::make();
    module.make_mut().bytes = bytes_from_vector(std::move(bytes));
    module.make_mut().key = Hash128{key, 0};
    auto function = Rc<PluginFunction>::make();
    function.make_mut().plugin = std::move(module);
    function.make_mut().name = SharedString(name);
    return Function{FunctionRepr(std::move(function))};
}

TEST(HashRecords, PluginFunctionsHashByModuleBytesKeyAndName) {
    Function f = plugin_function({0, 'a', 's', 'm'}, 7, "run");
    Function twin = plugin_function({0, 'a', 's', 'm'}, 7, "run");
    EXPECT_EQ(hash_function(f), hash_function(twin));
    EXPECT_TRUE(functions_equal(f, twin));

    // Kind, the module bytes' cached hash, the key, the name, the span.
    const PluginFunction& body = *std::get<Rc<PluginFunction>>(f.repr);
    // Replayed by hand: changing the order, or a width, in the hashing code breaks this even if
    // equal functions still hash alike.
    Hasher128 expected;
    expected.write_u64(3);
    expected.write_hash(hash_bytes_cached(body.plugin->bytes));
    expected.write_hash(Hash128{7, 0});
    expected.write_str("run");
    expected.write_u64(f.span.bits);
    EXPECT_EQ(hash_function(f), expected.finish128());

    struct Case {
        const char* what;
        Function other;
    } cases[] = {
        {"bytes", plugin_function({0, 'a', 's', 'x'}, 7, "run")},
        {"state key", plugin_function({0, 'a', 's', 'm'}, 8, "run")},
        {"name", plugin_function({0, 'a', 's', 'm'}, 7, "walk")},
    };
    // Each case differs from f in one part only, so a failure names the part that was left out of
    // the hash or the comparison.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(hash_function(f), hash_function(c.other));
        EXPECT_FALSE(functions_equal(f, c.other));
    }

    // A function without its module is the one of an empty module.
    Function bare{FunctionRepr(Rc<PluginFunction>::make())};
    // No bytes, a zero key and an empty name must match a body whose module was never set.
    Function empty = plugin_function({}, 0, "");
    EXPECT_EQ(hash_function(bare), hash_function(empty));
    EXPECT_TRUE(functions_equal(bare, empty));
}

NumberingSpec pattern(std::vector<NumberingPiece> pieces, const char* suffix,
                      bool trimmed = false) {
    NumberingPattern p;
    for (auto& piece : pieces) p.pieces.push_back(std::move(piece));
    p.suffix = SharedString(suffix);
    p.trimmed = trimmed;
    return NumberingSpec{p};
}

TEST(HashRecords, NumberingFeedsPresenceKindPiecesSuffixAndFlag) {
    // The prefix is empty, so the dot can only come from the suffix; the first pattern below moves
    // it into the prefix.
    NumberingSpec one_dot = pattern({{SharedString(""), CountingSymbol::arabic}}, ".");
    Hasher128 expected;
    expected.write_u64(1);  // present
    expected.write_u64(0);  // a pattern
    expected.write_u64(1);  // one piece
    expected.write_str("");
    expected.write_u64(0);  // arabic
    expected.write_str(".");
    expected.write_bool(false);
    EXPECT_EQ(hash128_optional_numbering(one_dot), expected.finish128());
    EXPECT_EQ(
        hash128_optional_numbering(one_dot),
        hash128_optional_numbering(pattern({{SharedString(""), CountingSymbol::arabic}}, ".")));

    // Static because the function value keeps the record's address.
    static const NativeFuncRecord record{"f", "F", "", {}};
    const std::optional<NumberingSpec> others[] = {
        std::nullopt,
        pattern({{SharedString("."), CountingSymbol::arabic}}, ""),
        pattern({{SharedString(""), CountingSymbol::lower_latin}}, "."),
        pattern({{SharedString(""), CountingSymbol::arabic}}, ".", true),
        pattern({{SharedString(""), CountingSymbol::arabic},
                 {SharedString(""), CountingSymbol::arabic}},
                "."),
        NumberingSpec{Function{&record}},
    };
    // Every new hash is compared with all earlier ones, not just with the first, so two variants
    // cannot collide with each other unnoticed.
    std::vector<Hash128> seen{hash128_optional_numbering(one_dot)};
    for (const auto& other : others) {
        Hash128 h = hash128_optional_numbering(other);
        for (const Hash128& before : seen) EXPECT_NE(h, before);
        seen.push_back(h);
    }
}

TEST(HashRecords, LanguageAndRegionFeedTheirCodeBytes) {
    const Lang en{};
    const Lang deu{{'d', 'e', 'u'}, 3};
    Hasher128 expected;
    // The code is fed as its full three-byte array, padded with a space, and its real length 2
    // follows; deu fills all three bytes.
    expected.write_u64(3);
    expected.write("en ", 3);
    expected.write_u8(2);
    // A present region feeds 1, then its length and its two bytes.
    expected.write_u64(1);
    expected.write_u64(2);
    expected.write("US", 2);
    Hasher128 h;
    hash_lang_region(en, Region{{'U', 'S'}}, h);
    EXPECT_EQ(h.finish128(), expected.finish128());

    auto hash_of = [](const Lang& lang, std::optional<Region> region) {
        Hasher128 h;
        hash_lang_region(lang, region, h);
        return h.finish128();
    };
    EXPECT_NE(hash_of(en, std::nullopt), hash_of(en, Region{{'U', 'S'}}));
    EXPECT_NE(hash_of(en, Region{{'U', 'S'}}), hash_of(en, Region{{'G', 'B'}}));
    EXPECT_NE(hash_of(en, std::nullopt), hash_of(deu, std::nullopt));
    EXPECT_EQ(hash_of(deu, std::nullopt), hash_of(Lang{{'d', 'e', 'u'}, 3}, std::nullopt));
}

}  // namespace
}  // namespace quorel
