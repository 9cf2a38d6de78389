/*
 * Checks how a data argument becomes loaded bytes: a path is resolved and read through the host,
 * while bytes or inline text are taken directly. DataHost plays the file system, and the
 * argument's span decides which file a relative path starts from. Sharing is checked by comparing
 * storage addresses, so a copy with equal content would fail. Further tests cover the conversion
 * between bytes and text and the collection of track sizes, which need no host.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_support.hpp"
#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/data_source.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/layout/track_sizings.hpp"
#include "quorel/loading/load_error.hpp"
#include "quorel/syntax/project_path.hpp"

namespace quorel {
namespace {

using syntax::FileId;
using syntax::ProjectPath;

// DataHost compares a requested id with ids made here, so the same path has to give an equal id
// each time. The result is dereferenced without a check, so pass a path that can be interned.
FileId project_file(const char* path) {
    return *FileId::intern(std::nullopt, ProjectPath::normalize(path));
}

// Serves one data file and refuses another; everything else is missing.
class DataHost : public testing::TestHost {
  public:
    FileId data = project_file("/dir/data.csv");
    FileId secret = project_file("/dir/secret.csv");
    // Kept as a member so that a test can compare its storage with what the loader returns.
    Bytes bytes = bytes_from_vector({'a', ',', 'b'});

    FileLoadResult<Bytes> file(FileId id) const override {
        if (id == data) return bytes;
        if (id == secret) return std::unexpected(FileLoadError{FileLoadError::AccessDenied{}});
        // The id already names the resolved path: "missing.csv" named in main.qrl arrives as
        // /dir/missing.csv.
        return std::unexpected(
            FileLoadError{FileLoadError::NotFound{SharedString(id.path().text())}});
    }
};

// Lies in /dir, which makes "data.csv" resolve to the host's /dir/data.csv.
const NodeSpan in_main = NodeSpan::from_range(project_file("/dir/main.qrl"), 10, 20);

WithSpan<PathOrBytes> path(const char* text, NodeSpan span = in_main) {
    return {PathOrBytes{SharedString(text)}, span};
}

TEST(DataSource, BytesAreTakenAsTheyAre) {
    DataHost host;
    Bytes given = bytes_from_vector({1, 2});
    auto loaded = load_data_source({PathOrBytes{given}, in_main}, host);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->span, in_main);
    // Bytes given directly come from no file, so the origin is the empty id.
    EXPECT_EQ(loaded->origin, FileId{});
    EXPECT_EQ(loaded->data.source.get(), given.source.get());  // shared, not copied
}

TEST(DataSource, PathsAreResolvedAgainstTheNamingFileAndReadThroughTheHost) {
    DataHost host;
    auto loaded = load_data_source(path("data.csv"), host);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->span, in_main);
    // The span stays at the argument in main.qrl while the origin names the file that was read.
    EXPECT_EQ(loaded->origin, host.data);
    EXPECT_EQ(loaded->data.source.get(), host.bytes.source.get());
}

TEST(DataSource, FailuresAreOneErrorAtTheArgument) {
    DataHost host;
    // The last case names a file that the host does serve. It still fails, because a detached span
    // has no file to resolve the path against.
    struct Case {
        WithSpan<PathOrBytes> source;
        const char* message;
        std::vector<std::string> hints;
    } cases[] = {
        {path("missing.csv"), "file not found (searched at /dir/missing.csv)", {}},
        {path("secret.csv"),
         "failed to load file (access denied)",
         {"cannot read file outside of project root",
          "you can adjust the project root with the --root argument"}},
        {path("data.csv", NodeSpan::detached()), "cannot access file system from here", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto loaded = load_data_source(c.source, host);
        ASSERT_FALSE(loaded);
        ASSERT_EQ(loaded.error().size(), 1u);
        const Diagnostic& d = loaded.error()[0];
        EXPECT_EQ(d.span, c.source.span);
        EXPECT_EQ(d.message.view(), c.message);
        std::vector<std::string> hints;
        for (const SharedString& hint : d.hints) hints.push_back(hint.str());
        EXPECT_EQ(hints, c.hints);
    }
}

TEST(DataSource, CastTakesStringsAndBytesOnly) {
    EXPECT_TRUE(PathOrBytesCast::cast_from_value(Value(SharedString("a.csv")))->is_path());
    // The kind of value decides, not its content: empty bytes are still bytes.
    EXPECT_FALSE(PathOrBytesCast::cast_from_value(Value(bytes_from_vector({})))->is_path());
    auto refused = PathOrBytesCast::cast_from_value(Value(int64_t{1}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error()[0].view(), "expected string or bytes, found integer");
}

TEST(DataSource, InlineTextIsViewedNotCopied) {
    // Long enough to live on the heap, short enough for the inline form.
    for (const char* text : {"[1, 2, 3, \"a string of some length\"]", "[1]"}) {
        SCOPED_TRACE(text);
        SharedString given(text);
        Loaded loaded = loaded_inline(in_main, TextOrBytes{given});
        EXPECT_EQ(loaded.span, in_main);
        EXPECT_EQ(loaded.origin, FileId{});
        ASSERT_NE(bytes_text(loaded.data), nullptr);
        // The bytes view the string that the buffer holds; for a heap string
        // that is the caller's own storage.
        auto data = bytes_data(loaded.data);
        // An inline string keeps its characters inside the object, so its copy has another address
        // than given. The comparison therefore uses the string held by the buffer.
        EXPECT_EQ(reinterpret_cast<const char*>(data.data()),
                  bytes_text(loaded.data)->view().data());
        auto back = bytes_to_text(loaded.data);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->view(), given.view());
        // Up to 15 characters are taken to fit inline. "[1]" has 3 and skips these checks; the
        // other text has 36 and must share its heap storage both ways.
        if (given.view().size() > 15) {
            EXPECT_EQ(reinterpret_cast<const char*>(data.data()), given.view().data());
            EXPECT_EQ(back->view().data(), given.view().data());
        }

        // Text bytes equal and hash as bytes of the same content.
        Bytes copied = bytes_from_string(text);
        EXPECT_TRUE(bytes_equal(loaded.data, copied));
        EXPECT_EQ(hash_bytes_cached(loaded.data), hash_bytes_cached(copied));
    }
    // Bytes given as such stay shared.
    Bytes given = bytes_from_vector({'[', ']'});
    EXPECT_EQ(loaded_inline(in_main, TextOrBytes{given}).data.source.get(), given.source.get());
}

TEST(DataSource, BytesToTextChecksAndCopiesOtherBytes) {
    Bytes plain = bytes_from_vector({'a', 'b'});
    auto text = bytes_to_text(plain);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->view(), "ab");
    // The range runs over the invalid sequence; a cut sequence is empty.
    struct Case {
        // Ranges are half-open byte offsets. 0xFF at offset 1 gives {1, 2}. 0xE2 opens a
        // three-byte sequence, so 0xE2 0x82 broken off by 'x' gives {1, 3}, but at the end of the
        // data it gives {1, 1}.
        std::vector<uint8_t> bytes;
        std::pair<uint32_t, uint32_t> range;
    } cases[] = {
        {{'a', 0xFF, 'b'}, {1, 2}}, {{'a', 0xE2, 0x82, 'x'}, {1, 3}}, {{'a', 0xE2, 0x82}, {1, 1}}};
    for (const Case& c : cases) {
        auto failed = bytes_to_text(bytes_from_vector(c.bytes));
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().message.view(),
                  "failed to convert to string (file is not valid utf-8)");
        EXPECT_EQ(failed.error().position.range, c.range);
    }
}

TEST(TrackSizings, CollectGivesOneValuePerSizeInOrder) {
    TrackSizings sizings;
    sizings.sizes = {SizeSpec::automatic(), SizeSpec::rel(Relative::from_length(Length::pt(2.0))),
                     SizeSpec::rel(Relative::from_ratio(Ratio::from(0.5))),
                     SizeSpec::fr(Fraction::from(1.5)), SizeSpec::rel(Relative::zero())};
    Array array = collect_track_sizings(sizings);
    const auto& items = array.items();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_TRUE(items[0].is<AutoValue>());
    // Relative sizes stay relative, whatever part is zero.
    for (std::size_t i : {1u, 2u, 4u}) EXPECT_TRUE(items[i].is<Relative>()) << i;
    EXPECT_EQ(items[1].get<Relative>().length.abs.to_raw(), Length::pt(2.0).abs.to_raw());
    EXPECT_EQ(items[2].get<Relative>().ratio.get(), 0.5);
    EXPECT_EQ(items[3].get<Fraction>().get(), 1.5);
    // No sizes give an empty array, not a single automatic one.
    EXPECT_TRUE(collect_track_sizings(TrackSizings{}).items().empty());
}

}  // namespace
}  // namespace quorel
