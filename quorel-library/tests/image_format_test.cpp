// The image's format and fit values cast from language values and back, and
// format detection from extensions and signatures.
#include <gtest/gtest.h>

#include <string>

#include "quorel/foundations/data_source.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/visualize/image/detect.hpp"
#include "quorel/visualize/image/format.hpp"

namespace quorel {
namespace {

Value text(const char* s) {
    return Value(SharedString(s));
}
// Keys are inserted in the order listed, which the tests on key order and on messages rely on.
Value dict(std::vector<std::pair<const char*, Value>> entries) {
    Dictionary d = dictionary_new();
    for (auto& [key, value] : entries) dictionary_insert(d, SharedString(key), std::move(value));
    return Value(d);
}
Value integer(int64_t n) {
    return Value(n);
}

// Boils a cast down to one string so that tables can list successes and failures alike. Only the
// first message of an error is compared.
template <class T>
std::string outcome(const HintedMessageResult<T>& r) {
    return r ? "ok" : r.error()[0].str();
}

TEST(ImageFormat, CastsAndMessages) {
    // The bare list is the message for a string that is not a known name; for a value of the wrong
    // type, ", found ..." is added to it.
    const char* const any_format =
        "expected \"png\", \"jpg\", \"gif\", \"webp\", dictionary, \"svg\", \"pdf\", or auto";
    const char* const layouts = "expected \"rgb8\", \"rgba8\", \"luma8\", or \"lumaa8\"";
    struct Case {
        Value value;
        std::string expected;
    };
    // The rows also fix the order of the checks. Encoding is cast first, then width, then height,
    // and leftover keys are reported last: an unknown encoding together with "depth" yields the
    // encoding message, and width -1 is refused although height is missing. 5000000000 does not
    // fit in 32 bits, while 4294967295 just does. A height of 0 passes here and is refused only
    // when pixels are decoded. Names are case-sensitive, and "jpeg" is no alias of "jpg".
    const Case cases[] = {
        {text("png"), "ok"},
        {text("pdf"), "ok"},
        {Value(AutoValue{}), "ok"},
        {text("bmp"), any_format},
        {text("jpeg"), any_format},
        {text("PNG"), any_format},
        {integer(5), std::string(any_format) + ", found integer"},
        {dict({{"width", integer(2)}}), "dictionary does not contain key \"encoding\""},
        {dict({{"encoding", text("rgb16")}}), layouts},
        {dict({{"encoding", integer(3)}}), std::string(layouts) + ", found integer"},
        {dict({{"encoding", text("rgb8")}}), "dictionary does not contain key \"width\""},
        {dict({{"encoding", text("rgb8")}, {"width", integer(2)}}),
         "dictionary does not contain key \"height\""},
        {dict({{"encoding", text("rgb8")}, {"width", integer(-1)}}),
         "number must be at least zero"},
        {dict({{"encoding", text("rgb8")},
               {"width", integer(5000000000)},
               {"height", integer(5000000000)}}),
         "number too large"},
        {dict({{"encoding", text("rgb8")}, {"width", Value(2.0)}}),
         "expected integer, found float"},
        {dict({{"encoding", text("rgb8")},
               {"width", integer(2)},
               {"height", integer(2)},
               {"depth", integer(8)}}),
         "unexpected key \"depth\", valid keys are \"encoding\", \"width\", and \"height\""},
        {dict({{"encoding", text("x")}, {"depth", integer(8)}}), layouts},
        {dict({{"encoding", text("rgb8")}, {"width", integer(4294967295)}, {"height", integer(0)}}),
         "ok"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome(cast_auto_or_image_format(c.value)), c.expected)
            << repr_value(c.value).view();

    // Several leftover keys are gathered into one message, in the dictionary's order and with the
    // plural "keys". Only its beginning is compared.
    auto two_extra = cast_auto_or_image_format(dict({{"encoding", text("rgb8")},
                                                     {"width", integer(2)},
                                                     {"height", integer(2)},
                                                     {"a", integer(1)},
                                                     {"b", integer(2)}}));
    ASSERT_FALSE(two_extra);
    EXPECT_TRUE(two_extra.error()[0].view().starts_with("unexpected keys \"a\" and \"b\""));

    // Fit has no automatic value, so auto is a wrong type here, while scaling lists auto among its
    // choices.
    EXPECT_EQ(outcome(cast_image_fit(text("fill"))),
              "expected \"cover\", \"contain\", or \"stretch\"");
    EXPECT_EQ(outcome(cast_image_fit(Value(AutoValue{}))),
              "expected \"cover\", \"contain\", or \"stretch\", found auto");
    EXPECT_EQ(outcome(cast_auto_or_scaling(Value(NoneValue{}))),
              "expected \"smooth\", \"pixelated\", or auto, found none");
}

TEST(ImageFormat, ReadsBackAndCastsAgain) {
    // The keys are deliberately out of order: the text expected below has encoding, width, height,
    // so the order comes from the conversion back and not from the caller's dictionary.
    Value given =
        dict({{"height", integer(3)}, {"width", integer(4)}, {"encoding", text("luma8")}});
    auto format = cast_auto_or_image_format(given);
    ASSERT_TRUE(format);
    Value back = Castable<Smart<ImageFormatSpec>>::into_value(*format);
    EXPECT_EQ(repr_value(back).view(), "(encoding: \"luma8\", width: 4, height: 3)");
    // The caller's dictionary is untouched.
    EXPECT_EQ(dictionary_key_span(given.get<Dictionary>()).size(), 3u);
    // Casting the converted value once more must give an equal format, so nothing is lost on the
    // way through a language value.
    auto again = cast_auto_or_image_format(back);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->custom, format->custom);
    // Each name must print as itself, which shows that no two names are merged into one format.
    for (const char* name : {"png", "jpg", "gif", "webp", "svg", "pdf"}) {
        auto f = cast_auto_or_image_format(text(name));
        EXPECT_EQ(repr_value(Castable<Smart<ImageFormatSpec>>::into_value(*f)).str(),
                  "\"" + std::string(name) + "\"");
    }
}

// Index 0 is the string alternative and index 1 the bytes, so text is not silently turned into
// bytes.
TEST(ImageFormat, TextOrBytes) {
    EXPECT_EQ(cast_text_or_bytes(text("<svg/>"))->data.index(), 0u);
    EXPECT_EQ(cast_text_or_bytes(Value(bytes_from_vector({1})))->data.index(), 1u);
    EXPECT_EQ(cast_text_or_bytes(Value(NoneValue{})).error()[0].view(),
              "expected string or bytes, found none");
}

// Copies by length, so bytes that are not printable text pass through unchanged.
std::vector<uint8_t> data_of(std::string_view s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Formats come back as their quoted representation, which is why the tables expect "\"png\"" with
// quotes but a plain "none".
std::string detected(std::span<const uint8_t> data) {
    auto f = detect_image_format(data);
    if (!f) return "none";
    return repr_value(Castable<ImageFormatSpec>::into_value(*f)).str();
}

TEST(ImageFormat, DetectionFromData) {
    const std::string ns = "http://www.w3.org/2000/svg";
    struct Case {
        std::string data;
        const char* expected;
    };
    // The padded rows pin a search window of 2048 bytes that must hold the whole mark. The SVG
    // namespace has 26 characters: after 2022 spaces it ends at byte 2048 and is found, after 2023
    // it is not. "%PDF-" has five, so 2043 spaces still work and 2044 do not. A PNG signature
    // short of its eighth byte is not enough, RIFF counts only with WEBP behind the size field,
    // and the two gzip bytes are taken for a compressed SVG.
    const Case cases[] = {
        {"\x89PNG\r\n\x1A\n", "\"png\""},
        {"\x89PNG\r\n\x1A", "none"},
        {"\xFF\xD8\xFF\xE0", "\"jpg\""},
        {"GIF87a...", "\"gif\""},
        {"RIFF1234WEBPVP8 ", "\"webp\""},
        {"RIFF1234WAVE", "none"},
        {"\x1F\x8B", "\"svg\""},
        {"\x1F", "none"},
        {"BM\x36\x00\x00\x00", "none"},
        {"<svg xmlns=\"" + ns + "\"/>", "\"svg\""},
        {std::string(2048 - ns.size(), ' ') + ns, "\"svg\""},
        {std::string(2049 - ns.size(), ' ') + ns, "none"},
        {std::string(2043, ' ') + "%PDF-", "\"pdf\""},
        {std::string(2044, ' ') + "%PDF-", "none"},
        {"%PDF-1.7", "\"pdf\""},
    };
    // The label is cut to 12 bytes to keep the padded rows from flooding a failure message.
    for (const Case& c : cases)
        EXPECT_EQ(detected(data_of(c.data)), c.expected) << c.data.substr(0, 12);
}

TEST(ImageFormat, DetectionFromExtension) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // Letter case is ignored and the text after the last dot decides, so "a.b.gif" is a GIF. A
    // name that merely starts with a dot has no extension, and a dot in a directory name does not
    // count.
    const Case cases[] = {
        {"a/b/photo.JPEG", "\"jpg\""}, {"x.jpg", "\"jpg\""},   {"logo.SVG", "\"svg\""},
        {"logo.svgz", "\"svg\""},      {"doc.pdf", "\"pdf\""}, {"anim.webp", "\"webp\""},
        {"archive.tar", "none"},       {".png", "none"},       {"dir.png/file", "none"},
        {"a.b.gif", "\"gif\""},        {"noext", "none"},
    };
    for (const Case& c : cases) {
        auto f = format_from_extension(c.path);
        EXPECT_EQ(f ? repr_value(Castable<ImageFormatSpec>::into_value(*f)).str() : "none",
                  c.expected)
            << c.path;
    }
}

}  // namespace
}  // namespace quorel
