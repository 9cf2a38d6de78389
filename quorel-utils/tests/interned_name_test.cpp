/*
 * Checks names interned as 64-bit values, which take one of three forms. Up to 12 characters of a
 * small alphabet are packed into the value itself under a set top bit, listed exceptions have
 * small fixed numbers, and other texts get the next free number at run time. Constant interning
 * accepts the first two forms and otherwise throws an InternalError that says why.
 */
#include "quorel/utils/interned_name.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "quorel/utils/internal_error.hpp"

namespace quorel {
namespace {

// Names fixed in the program can be constants.
constexpr InternedName kHeading = InternedName::intern_constant("heading");
static_assert(kHeading.resolve() == std::string_view("heading"));
// 5 and 6 are outside the alphabet's digits '1' to '4', so these short names need exception
// numbers.
static_assert(InternedName::intern_constant("h5").value() == 38);
static_assert(InternedName::intern_constant("h6").value() == 39);

TEST(InternedName, PacksFiveBitsPerCharacter) {
    EXPECT_EQ(InternedName::intern("heading"), kHeading);
    // 'a' = 1 at bits 0..4, 'b' = 2 at bits 5..9, top bit set.
    EXPECT_EQ(InternedName::intern("ab").value(), (uint64_t(1) << 63) | 1 | (2 << 5));
    // The marker bit alone: packed empty text differs in value from 0, though both resolve to "".
    EXPECT_EQ(InternedName::intern("").value(), uint64_t(1) << 63);
    EXPECT_EQ(InternedName::intern("").resolve(), "");
    EXPECT_EQ(InternedName().resolve(), "");
    EXPECT_EQ(InternedName::from_value(0).resolve(), "");
    // Twelve characters take 60 bits, which still fit below the marker bit.
    for (std::string_view text : {"aria-label", "z-4321", "abcdefghijkl", "---"}) {
        InternedName n = InternedName::intern(text);
        EXPECT_TRUE(n.value() >> 63) << text;
        EXPECT_EQ(n.resolve(), text);
    }
}

TEST(InternedName, ExceptionsAndRuntimeNames) {
    EXPECT_EQ(InternedName::intern("h5").value(), 38u);
    EXPECT_EQ(InternedName::intern("h6").value(), 39u);
    EXPECT_EQ(InternedName::intern("accept-charset").value(), 1u);
    EXPECT_EQ(InternedName::intern("writingsuggestions").value(), 61u);
    EXPECT_EQ(InternedName::intern("h6").resolve(), "h6");

    // Runtime names are numbered after the 61 exceptions, one after another.
    // Other tests of this binary may have added some before this one runs.
    InternedName first = InternedName::intern("abcdefghijklm");  // 13 alphabet bytes
    EXPECT_GT(first.value(), 61u);
    EXPECT_EQ(InternedName::intern("abcdefghijklm"), first);
    EXPECT_EQ(first.resolve(), "abcdefghijklm");
    InternedName next = InternedName::intern("abcdefghijklmn");
    // Holds only while no other thread interns a new text between the two calls.
    EXPECT_EQ(next.value(), first.value() + 1);

    // Racing interns of one new text agree; different texts differ.
    std::vector<uint64_t> got(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Capitals and spaces cannot be packed, so these texts go through the numbering that
            // the threads share.
            got[t] = InternedName::intern("Shared Name").value();
            InternedName own = InternedName::intern("thread " + std::to_string(t));
            EXPECT_EQ(own.resolve(), "thread " + std::to_string(t));
        });
    for (auto& th : threads) th.join();
    for (uint64_t v : got) EXPECT_EQ(v, got[0]);
    EXPECT_EQ(InternedName::from_value(got[0]).resolve(), "Shared Name");
    // The top bit is clear and the number is far above those given out, so there is no text to
    // find.
    EXPECT_THROW(InternedName::from_value(1u << 30).resolve(), InternalError);
}

TEST(InternedName, ConstantInterningExplainsWhatIsWrong) {
    // Called at run time, intern_constant throws something that can be caught; in a constant
    // expression the same throw would stop the build.
    auto message_of = [](std::string_view text) {
        try {
            (void)InternedName::intern_constant(text);
        } catch (const InternalError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message_of("abcdefghijklm"),
              "failed to compile-time intern string \"abcdefghijklm\". the maximum "
              "auto-internible string length is 12. you can add an exception to "
              "quorel-utils/src/pico to intern longer strings.");
    EXPECT_EQ(message_of("h7"),
              "failed to compile-time intern string \"h7\". can only auto-intern the chars "
              "'a'-'z', '1'-'4', and '-'. you can add an exception to quorel-utils/src/pico "
              "to intern longer strings.");
    // Long messages are cut to 512 bytes.
    EXPECT_EQ(message_of(std::string(2000, 'a')).size(), 512u);
}

TEST(InternedName, DebugFormQuotesAndEscapes) {
    EXPECT_EQ(kHeading.debug(), "\"heading\"");
    EXPECT_EQ(InternedName::intern("a\"b\\c\nd\x01").debug(), "\"a\\\"b\\\\c\\nd\\u{1}\"");
}

}  // namespace
}  // namespace quorel
