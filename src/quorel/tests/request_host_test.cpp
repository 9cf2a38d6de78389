#include "tarvel/quorel/request_host.hpp"

#include <gtest/gtest.h>

#include "quorel/kit/font_scanner.hpp"

#include <cstdint>
#include <limits>
#include <string>

namespace {

using tarvel::CalendarDate;
using tarvel::FileLoadError;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

tarvel::RequestHost host_with_media() {
    tarvel::RequestFiles files;
    files["media/data.txt"] = bytes("data");
    files["media/latin1.qrl"] = bytes("caf\xE9");
    files["media/bom.qrl"] = bytes("\xEF\xBB\xBFhi");
    static const tarvel::FontSet fonts{};
    return tarvel::RequestHost("= Title", std::move(files), fonts);
}

TEST(RequestHost, AnswersTheMainSourceAndTheAttachedFiles) {
    auto host = host_with_media();
    auto main = host.source("document.qrl");
    ASSERT_TRUE(main);
    EXPECT_EQ(**main, "= Title");
    EXPECT_EQ(host.source("/document.qrl")->get(), main->get());  // shared, not copied
    EXPECT_EQ(host.source("media/../document.qrl")->get(), main->get());  // project paths are normalised

    auto data = host.file("/media/data.txt");
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string((*data)->begin(), (*data)->end()), "data");
    EXPECT_EQ(host.file("media\\data.txt")->get(), data->get());

    auto bom = host.source("media/bom.qrl");
    ASSERT_TRUE(bom);
    EXPECT_EQ(**bom, "\xEF\xBB\xBFhi");  // the byte-order mark stays
}

TEST(RequestHost, RefusesWhatIsNotThere) {
    auto host = host_with_media();
    struct Case {
        FileLoadError error;
        FileLoadError::Kind kind;
        std::string message;
    };
    const Case cases[] = {
        {host.file("document.qrl").error(), FileLoadError::Kind::not_found, "file not found (searched at document.qrl)"},
        {host.file("media/missing.png").error(), FileLoadError::Kind::not_found,
         "file not found (searched at media/missing.png)"},
        {host.source("media/missing.qrl").error(), FileLoadError::Kind::not_found,
         "file not found (searched at media/missing.qrl)"},
        {host.source("media/latin1.qrl").error(), FileLoadError::Kind::invalid_utf8, "file is not valid utf-8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.kind, c.kind) << c.message;
        EXPECT_EQ(c.error.message(), c.message);
    }
}

TEST(RequestHost, TodayIsTheShiftedUtcDateOrNone) {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t new_year_2024_2300 = 1704067200 + 23 * 3600;  // 2024-01-01 23:00 UTC
    struct Case {
        std::int64_t seconds, hours;
        std::optional<CalendarDate> date;
    };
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
        EXPECT_EQ(tarvel::utc_date_after(c.seconds, c.hours), c.date) << c.seconds << " + " << c.hours << "h";
    }
    auto host = host_with_media();
    EXPECT_TRUE(host.today(std::nullopt));
    EXPECT_TRUE(host.today(0));
    EXPECT_FALSE(host.today(max));
}

TEST(RequestHost, ServesTheFontSet) {
    quorel::kit::FontScanner scanner;
    scanner.search_system_fonts = false;
    const tarvel::FontSet fonts = scanner.search({});
    tarvel::RequestHost host("", {}, fonts);
    ASSERT_EQ(&host.font_book(), &fonts.book);
    ASSERT_EQ(host.font_book().descriptions.size(), fonts.slots.size());
    ASSERT_FALSE(fonts.slots.empty());
    auto first = host.font(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->description().family, host.font_book().descriptions[0].family);
    EXPECT_FALSE(host.font(fonts.slots.size()));
}

TEST(ProcessFonts, OneSetWhateverTheDirectoryEndingInTheBuiltinFaces) {
    const tarvel::FontSet& fonts = tarvel::process_fonts("/nonexistent/resources");
    EXPECT_EQ(&tarvel::process_fonts("/elsewhere"), &fonts);
    EXPECT_TRUE(tarvel::process_fonts_created());
    ASSERT_GE(fonts.slots.size(), 16u);
    for (std::size_t k = fonts.slots.size() - 16; k < fonts.slots.size(); ++k)
        EXPECT_FALSE(fonts.slots[k].path()) << k;
    EXPECT_EQ(fonts.book.descriptions.back().family, "DejaVu Sans Mono");
}

}  // namespace
