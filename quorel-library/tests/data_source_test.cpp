#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_support.hpp"
#include "quorel/foundations/data_source.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/layout/track_sizings.hpp"

namespace quorel {
namespace {

using syntax::FileId;
using syntax::ProjectPath;

FileId project_file(const char* path) {
    return *FileId::intern(std::nullopt, ProjectPath::normalize(path));
}

// Serves one data file and refuses another; everything else is missing.
class DataHost : public testing::TestHost {
  public:
    FileId data = project_file("/dir/data.csv");
    FileId secret = project_file("/dir/secret.csv");
    Bytes bytes = bytes_from_vector({'a', ',', 'b'});

    FileLoadResult<Bytes> file(FileId id) const override {
        if (id == data) return bytes;
        if (id == secret) return std::unexpected(FileLoadError{FileLoadError::AccessDenied{}});
        return std::unexpected(
            FileLoadError{FileLoadError::NotFound{SharedString(id.path().text())}});
    }
};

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
    EXPECT_EQ(loaded->origin, FileId{});
    EXPECT_EQ(loaded->data.source.get(), given.source.get());  // shared, not copied
}

TEST(DataSource, PathsAreResolvedAgainstTheNamingFileAndReadThroughTheHost) {
    DataHost host;
    auto loaded = load_data_source(path("data.csv"), host);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->span, in_main);
    EXPECT_EQ(loaded->origin, host.data);
    EXPECT_EQ(loaded->data.source.get(), host.bytes.source.get());
}

TEST(DataSource, FailuresAreOneErrorAtTheArgument) {
    DataHost host;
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
    EXPECT_FALSE(PathOrBytesCast::cast_from_value(Value(bytes_from_vector({})))->is_path());
    auto refused = PathOrBytesCast::cast_from_value(Value(int64_t{1}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error()[0].view(), "expected string or bytes, found integer");
}

TEST(TrackSizings, CollectGivesOneValuePerSizeInOrder) {
    TrackSizings sizings;
    sizings.sizes = {SizeSpec::automatic(), SizeSpec::rel(Relative::from_length(Length::pt(2.0))),
                     SizeSpec::rel(Relative::from_ratio(Ratio::from(0.5))), SizeSpec::fr(Fraction::from(1.5)),
                     SizeSpec::rel(Relative::zero())};
    Array array = collect_track_sizings(sizings);
    const auto& items = array.items();
    ASSERT_EQ(items.size(), 5u);
    EXPECT_TRUE(items[0].is<AutoValue>());
    // Relative sizes stay relative, whatever part is zero.
    for (std::size_t i : {1u, 2u, 4u}) EXPECT_TRUE(items[i].is<Relative>()) << i;
    EXPECT_EQ(items[1].get<Relative>().length.abs.to_raw(), Length::pt(2.0).abs.to_raw());
    EXPECT_EQ(items[2].get<Relative>().ratio.get(), 0.5);
    EXPECT_EQ(items[3].get<Fraction>().get(), 1.5);
    EXPECT_TRUE(collect_track_sizings(TrackSizings{}).items().empty());
}

}  // namespace
}  // namespace quorel
