/*
 * Questions the host that a compilation asks for its sources, files, fonts and date. Most tests
 * build one with host_with_media, which attaches three small files and can take a callback that
 * finds packages, and then compare the answers or their error texts. Several checks compare
 * addresses instead of contents, because the point is that an answer is shared within a request,
 * or with the request before through the memo caches.
 */
#include "tarvel/quorel/request_host.hpp"

#include <gtest/gtest.h>

#include "quorel/foundations/hash.hpp"
#include "quorel/kit/font_scanner.hpp"
#include "quorel/syntax/project_path.hpp"
#include "quorel/syntax/source_file.hpp"
#include "quorel/utils/memo.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <cstdint>
#include <limits>
#include <string>

namespace {

using quorel::FileId;
using quorel::FileLoadError;
using tarvel::CalendarDate;

std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Having no package makes this a file of the project. The result is used unchecked here and in
// in_package, so the paths and specs given must be well formed.
FileId project(std::string_view path) {
    return *FileId::intern(std::nullopt, quorel::syntax::ProjectPath::normalize(path));
}
FileId in_package(std::string_view spec, std::string_view path) {
    return *FileId::intern(*quorel::syntax::PackageSpec::parse(spec),
                           quorel::syntax::ProjectPath::normalize(path));
}
std::string text_of(const quorel::Bytes& b) {
    auto data = quorel::bytes_data(b);
    return std::string(data.begin(), data.end());
}
std::string message(const FileLoadError& error) {
    return quorel::file_error_message(error).str();
}

// A host refers to the set it was given and does not copy it, so the set must outlive the hosts
// returned by host_with_media; a local one would not.
const tarvel::FontSet& no_fonts() {
    static const tarvel::FontSet fonts{};
    return fonts;
}

tarvel::RequestHost host_with_media(tarvel::PackageDirectory packages = {}) {
    tarvel::RequestFiles files;
    files["media/data.txt"] = bytes("data");
    // A lone E9 byte at the end is Latin-1 and not valid UTF-8, so this file cannot be read as a
    // source.
    files["media/latin1.qrl"] = bytes("caf\xE9");
    files["media/bom.qrl"] = bytes("\xEF\xBB\xBFhi");
    return tarvel::RequestHost("= Title", std::move(files), no_fonts(), std::move(packages));
}

TEST(RequestHost, AnswersTheMainSourceAndTheAttachedFiles) {
    auto host = host_with_media();
    EXPECT_EQ(host.main_file(), project("/document.qrl"));
    auto main = host.source(host.main_file());
    ASSERT_TRUE(main);
    EXPECT_EQ(main->text(), "= Title");
    EXPECT_EQ(host.source(project("media/../document.qrl"))->id(),
              host.main_file());  // normalised paths

    auto data = host.file(project("/media/data.txt"));
    ASSERT_TRUE(data);
    EXPECT_EQ(text_of(*data), "data");
    // The same buffer is answered for both spellings of the path, with and without the leading
    // slash.
    EXPECT_EQ(quorel::bytes_data(*host.file(project("media/data.txt"))).data(),
              quorel::bytes_data(*data).data());

    auto bom = host.source(project("media/bom.qrl"));
    ASSERT_TRUE(bom);
    EXPECT_EQ(bom->text(), "\xEF\xBB\xBFhi");  // the byte-order mark stays
    // Parsed once per request: the same tree every time.
    EXPECT_EQ(&host.source(project("media/bom.qrl"))->root(), &bom->root());
}

TEST(RequestHost, TakesOverTheMainTreeOfTheRequestBefore) {
    const std::string text = "= Title\n\nOne *paragraph*.\n\nAnother _one_.\n";
    std::string edited = text;
    // Touches the last paragraph alone, so the heading before it can be taken over unchanged.
    edited.replace(edited.find("Another"), 7, "Anothers");
    // The order matters: the first host leaves the tree that the next two can take over.
    tarvel::RequestHost first(text, {}, no_fonts());
    tarvel::RequestHost same(text, {}, no_fonts());
    tarvel::RequestHost changed(edited, {}, no_fonts());
    auto root = [](const tarvel::RequestHost& host) -> const quorel::syntax::SyntaxNode& {
        return host.source(host.main_file())->root();
    };
    // The same text: the same tree. A changed paragraph: the heading's node
    // is the one before, and the tree is the one a whole parse makes.
    EXPECT_EQ(&root(same), &root(first));
    // Compares where the heading's children are stored, which shows reuse; equal contents would
    // also come from a new parse.
    EXPECT_EQ(root(changed).children()[0].children().data(),
              root(first).children()[0].children().data());
    // The reused tree must equal one parsed from nothing, so it is compared by value with a
    // separate SourceFile.
    EXPECT_TRUE(root(changed) == quorel::syntax::SourceFile(changed.main_file(), edited).root());
    EXPECT_EQ(changed.source(changed.main_file())->text(), edited);
    // Kept as the memo caches keep their entries: with nothing cached, the
    // whole text is parsed again.
    quorel::evict_memo_caches(0);
    // The first step spares what was used since the step before, and the second drops that too.
    quorel::evict_memo_caches(0);
    tarvel::RequestHost cold(edited, {}, no_fonts());
    // The earlier host is still alive, so its memory cannot have been reused, and a different
    // address means newly parsed nodes.
    EXPECT_NE(root(cold).children()[0].children().data(),
              root(changed).children()[0].children().data());
}

TEST(RequestHost, RefusesWhatIsNotThere) {
    auto host = host_with_media();
    struct Case {
        FileLoadError error;
        std::string message;
    };
    // The main document is served by source() but refused by file(), as it is not among the
    // attached files. The last case has no package callback, and the error then names the package
    // instead of the path.
    const Case cases[] = {
        {host.file(host.main_file()).error(), "file not found (searched at document.qrl)"},
        {host.file(project("media/missing.png")).error(),
         "file not found (searched at media/missing.png)"},
        {host.source(project("media/missing.qrl")).error(),
         "file not found (searched at media/missing.qrl)"},
        {host.source(project("media/latin1.qrl")).error(), "file is not valid utf-8"},
        {host.file(in_package("@preview/x:1.0.0", "lib.qrl")).error(),
         "package not found (searched for @preview/x:1.0.0)"},
    };
    for (const auto& c : cases) EXPECT_EQ(message(c.error), c.message);
}

TEST(RequestHost, ReadsPackageFilesInsideTheirDirectory) {
    // The process id keeps test runs at the same time out of each other's directory.
    auto root =
        std::filesystem::temp_directory_path() / ("request-host-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "pkg" / "src");
    std::filesystem::create_directories(root / "pkg" / "dir");
    // The unnamed stream is closed at the end of the statement, so the text is on disk before the
    // host reads it.
    std::ofstream(root / "pkg" / "src" / "lib.qrl") << "#let x = 1\n#let y = \n";
    // Lies beside the package and really exists, so the refusal below is due to the path leaving
    // the package, not to a missing file.
    std::ofstream(root / "secret.txt") << "outside";
    int asked = 0;
    auto host = host_with_media(
        [&](const quorel::syntax::PackageSpec& spec)
            -> std::expected<quorel::kit::PackageLocation, quorel::PackageLoadError> {
            ++asked;
            if (spec.name == "demo") return root / "pkg";
            return std::unexpected(
                quorel::PackageLoadError::network_failed(quorel::SharedString("offline")));
        });
    auto lib = host.source(in_package("@local/demo:0.1.0", "src/lib.qrl"));
    ASSERT_TRUE(lib);
    EXPECT_EQ(lib->text(), "#let x = 1\n#let y = \n");
    EXPECT_EQ(message(host.file(in_package("@local/demo:0.1.0", "../secret.txt")).error()),
              "failed to load file (access denied)");
    EXPECT_EQ(message(host.file(in_package("@local/demo:0.1.0", "dir")).error()),
              "failed to load file (is a directory)");
    EXPECT_EQ(message(host.file(in_package("@local/demo:0.1.0", "none.qrl")).error()),
              "file not found (searched at " + (root / "pkg" / "none.qrl").string() + ")");
    EXPECT_EQ(message(host.file(in_package("@preview/other:1.0.0", "lib.qrl")).error()),
              "failed to download package (offline)");
    // Answers stay the same for the whole request.
    const int before = asked;
    // The repeated question must be answered without calling the callback again, or a package that
    // changed meanwhile could give two answers in one compilation.
    EXPECT_TRUE(host.source(in_package("@local/demo:0.1.0", "src/lib.qrl")));
    EXPECT_EQ(asked, before);

    // Spans in package files name the package.
    auto span = quorel::NodeSpan::from_range(lib->id(), 13, 14);
    auto at = host.locate(span);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->path, "@local/demo:0.1.0/src/lib.qrl");
    EXPECT_EQ(at->line, 2u);
    EXPECT_EQ(at->column, 3u);
    std::filesystem::remove_all(root);
}

TEST(RequestHost, ReadsStandInPackagesInPlace) {
    auto host = host_with_media(
        [](const quorel::syntax::PackageSpec& spec)
            -> std::expected<quorel::kit::PackageLocation, quorel::PackageLoadError> {
            // The location is either a directory on disk or a pointer to an embedded package; null
            // here means there is none for this spec.
            if (auto* embedded = quorel::kit::find_embedded_package(spec)) return embedded;
            return std::unexpected(
                quorel::PackageLoadError::not_found(quorel::SharedString(spec.to_string())));
        });
    auto lib = host.source(in_package("@preview/hydra:0.6.2", "lib.qrl"));
    ASSERT_TRUE(lib);
    EXPECT_TRUE(lib->text().contains("#let hydra(level)"));
    // An embedded package has no directory, so the message gives the spec and path where the test
    // above has a path on disk.
    EXPECT_EQ(message(host.file(in_package("@preview/hydra:0.6.2", "none.qrl")).error()),
              "file not found (searched at @preview/hydra:0.6.2/none.qrl)");
    EXPECT_EQ(message(host.file(in_package("@preview/hydra:0.6.2", "../secret.txt")).error()),
              "failed to load file (access denied)");
}

TEST(RequestHost, TodayIsTheShiftedUtcDateOrNone) {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t new_year_2024_2300 = 1704067200 + 23 * 3600;  // 2024-01-01 23:00 UTC
    struct Case {
        std::int64_t seconds, hours;
        std::optional<CalendarDate> date;
    };
    // From 23:00 on 1 January, one hour more reaches midnight and so the 2nd, and 24 hours less
    // gives 31 December 2023. Second -1 must round down to the day before 1970, not towards zero.
    // Of the last three cases, the first overflows when hours become seconds, the second when the
    // two are added, and the third fits the integer but lies far outside the years a date can
    // have.
    const Case cases[] = {
        {0, 0, CalendarDate{1970, 1, 1}},
        {new_year_2024_2300 - 1800, 0, CalendarDate{2024, 1, 1}},
        {new_year_2024_2300, 1, CalendarDate{2024, 1, 2}},
        {new_year_2024_2300, -24, CalendarDate{2023, 12, 31}},
        {951782400, 0, CalendarDate{2000, 2, 29}},
        {-1, 0, CalendarDate{1969, 12, 31}},
        {253402300799, 0, CalendarDate{9999, 12, 31}},
        {253402300799, 1, std::nullopt},  // year 10000
        {0, max / 3600 + 1, std::nullopt},
        {max - 10, 1, std::nullopt},
        {0, -max / 3600, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tarvel::utc_date_after(c.seconds, c.hours), c.date)
            << c.seconds << " + " << c.hours << "h";
    }
    auto host = host_with_media();
    EXPECT_TRUE(host.today(std::nullopt));
    auto utc = host.today(0);
    ASSERT_TRUE(utc);
    // The real clock is read here, so a lower bound is as much as can be checked.
    EXPECT_GE(utc->year, 2024);
    EXPECT_FALSE(host.today(max));
}

TEST(RequestHost, ServesTheFontSet) {
    quorel::kit::FontScanner scanner;
    // Leaves out the machine's own fonts, so the set does not depend on where the test runs.
    scanner.search_system_fonts = false;
    const tarvel::FontSet fonts = scanner.search({});
    tarvel::RequestHost host("", {}, fonts);
    ASSERT_EQ(&host.font_book(), &fonts.book);
    // Descriptions and slots go by the same index, so their numbers must agree; font(0) below
    // relies on it.
    ASSERT_EQ(host.font_book().descriptions.size(), fonts.slots.size());
    ASSERT_FALSE(fonts.slots.empty());
    auto first = host.font(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->description().family, host.font_book().descriptions[0].family);
    // An index one past the end gives no font.
    EXPECT_FALSE(host.font(fonts.slots.size()));
}

TEST(ProcessFonts, OneSetWhateverTheDirectoryEndingInTheBuiltinFaces) {
    const tarvel::FontSet& fonts = tarvel::process_fonts("/nonexistent/resources");
    // The directory counts for the call that creates the set; a later call with another one gets
    // the same object.
    EXPECT_EQ(&tarvel::process_fonts("/elsewhere"), &fonts);
    EXPECT_TRUE(tarvel::process_fonts_created());
    ASSERT_GE(fonts.slots.size(), 16u);
    // The built-in faces come last and have no path on disk. The size check above must come first,
    // since the unsigned subtraction would wrap for a smaller set.
    for (std::size_t k = fonts.slots.size() - 16; k < fonts.slots.size(); ++k)
        EXPECT_FALSE(fonts.slots[k].path()) << k;
    EXPECT_EQ(fonts.book.descriptions.back().family, "DejaVu Sans Mono");
}

}  // namespace
