// The document information: creator, language and direction, the entries
// taken from the document, and the creation date rule.
#include <gtest/gtest.h>

#include "convert.hpp"
#include "pdf_test_support.hpp"

namespace quorel::pdf {
namespace {

using namespace test;

PdfTimestamp timestamp(Datetime datetime, TimestampZone zone) {
    return PdfTimestamp{datetime, zone};
}

TEST(Metadata, DefaultsCarryCreatorLanguageAndDirectionOnly) {
    // A document without pages is enough here: `build_metadata` is called directly, without
    // `setup_export` and without writing a file.
    LaidOutDocument doc;
    const PdfExportOptions options = pdf_default_options();
    ExportContext context(doc, options);
    // No locale is passed, and the language falls back to "en" with the direction left to right.
    pdfw::Metadata m = build_metadata(context, std::nullopt);
    EXPECT_EQ(m.creator, "Quorel 0.14.2");
    EXPECT_EQ(m.language, "en");
    EXPECT_EQ(m.direction, pdfw::TextDirection::LeftToRight);
    EXPECT_FALSE(m.title);
    EXPECT_FALSE(m.subject);
    EXPECT_FALSE(m.identifier);
    // Neither the document nor the options give a date, and the current time is not put in its
    // place.
    EXPECT_FALSE(m.creation_date);
    EXPECT_FALSE(m.producer);
    EXPECT_TRUE(m.authors.empty());
    EXPECT_TRUE(m.keywords.empty());
}

TEST(Metadata, EntriesFromTheDocumentTheOptionsAndTheLanguage) {
    LaidOutDocument doc;
    doc.metadata.title = SharedString("A title");
    doc.metadata.description = SharedString("About it");
    doc.metadata.author = {SharedString("Ann"), SharedString("Bo")};
    doc.metadata.keywords = {SharedString("a"), SharedString("b")};
    PdfExportOptions options = pdf_default_options();
    // The identifier comes from the export options, while title, description, authors and keywords
    // come from the document. The description ends up as the subject.
    options.identifier = Smart<SharedString>::of(SharedString("doc-1"));
    ExportContext context(doc, options);
    Locale hebrew;
    // The casts are dereferenced unchecked, so both codes have to be valid ones. The direction
    // isn't set anywhere: right to left has to follow from the language "he", and the region only
    // shows up in "he-IL".
    hebrew.lang = *cast_lang(Value(SharedString("he")));
    hebrew.region = *cast_region(Value(SharedString("IL")));
    pdfw::Metadata m = build_metadata(context, hebrew);
    EXPECT_EQ(m.language, "he-IL");
    EXPECT_EQ(m.direction, pdfw::TextDirection::RightToLeft);
    EXPECT_EQ(m.title, "A title");
    EXPECT_EQ(m.subject, "About it");
    EXPECT_EQ(m.identifier, "doc-1");
    EXPECT_EQ(m.authors, (std::vector<std::string>{"Ann", "Bo"}));
    EXPECT_EQ(m.keywords, (std::vector<std::string>{"a", "b"}));

    // From here on a real file is written, which needs a page. The locale passed above plays no
    // part in it.
    doc.pages.push_back(page_of(Frame::hard(dims(100, 100))));
    PdfFile file(export_ok(doc, options));
    const std::string info = file.info();
    // The searched texts contain the column padding of the printed information, so the number of
    // spaces after each label matters.
    EXPECT_NE(info.find("Title:           A title"), std::string::npos) << info;
    EXPECT_NE(info.find("Keywords:        a, b"), std::string::npos) << info;
    EXPECT_NE(info.find("Author:          Ann, Bo"), std::string::npos) << info;
    EXPECT_NE(info.find("Creator:         Quorel 0.14.2"), std::string::npos) << info;
    EXPECT_EQ(info.find("CreationDate"), std::string::npos) << info;

    // An empty title is no title.
    doc.metadata.title = SharedString("");
    // The search is for the bare label, so an entry with an empty value would fail as well.
    EXPECT_EQ(PdfFile(export_ok(doc, options)).info().find("Title:"), std::string::npos);
}

TEST(Metadata, CreationDates) {
    const Datetime day = *Datetime::make_date(2024, 3, 9);
    const Datetime moment = *Datetime::make_datetime(2024, 3, 9, 13, 5, 7);
    const PdfTimestamp utc = timestamp(moment, UtcZone{});
    // `expected` is the whole date, or empty where no creation date may be written at all.
    struct Case {
        const char* name;
        Smart<std::optional<Datetime>> date;
        std::optional<PdfTimestamp> timestamp;
        std::optional<pdfw::PdfDate> expected;
    };
    // With `time` set, the result has the clock time of `moment`, 13:05:07; otherwise the time
    // fields stay empty. Without `hours` the date has no offset, which differs from an offset of 0
    // as in UTC.
    auto date = [](uint16_t year, uint8_t month, uint8_t day,
                   std::optional<int8_t> hours = std::nullopt, uint8_t minutes = 0,
                   bool time = false) {
        pdfw::PdfDate d;
        d.year = year;
        d.month = month;
        d.day = day;
        if (time) {
            d.hour = 13;
            d.minute = 5;
            d.second = 7;
        }
        d.utc_offset_hours = hours;
        d.utc_offset_minutes = minutes;
        return d;
    };
    using SD = Smart<std::optional<Datetime>>;
    // An automatic date takes the timestamp with its zone, while an explicit value, even none,
    // wins over it. Offsets are limited to what a PDF date can hold: -30 h and 75 min become -23
    // and 59. A date without a time keeps its offset, as with 5:30. A negative year and a time
    // without a date give no date, although both are valid `Datetime` values.
    const Case cases[] = {
        {"auto without timestamp", SD::automatic(), std::nullopt, std::nullopt},
        {"auto with UTC timestamp", SD::automatic(), utc, date(2024, 3, 9, 0, 0, true)},
        {"auto with offset -30 h", SD::automatic(), timestamp(moment, LocalOffset{-30, 75}),
         date(2024, 3, 9, -23, 59, true)},
        {"auto with offset 5:30 on a date", SD::automatic(), timestamp(day, LocalOffset{5, 30}),
         date(2024, 3, 9, 5, 30)},
        {"none beats the timestamp", SD::of(std::nullopt), utc, std::nullopt},
        {"own date has no offset", SD::of(moment), timestamp(day, LocalOffset{2, 0}),
         date(2024, 3, 9, std::nullopt, 0, true)},
        {"year -1", SD::of(*Datetime::make_date(-1, 1, 1)), std::nullopt, std::nullopt},
        {"time only", SD::of(*Datetime::make_time(13, 5, 7)), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        DocumentMetadata metadata;
        metadata.date = c.date;
        PdfExportOptions options = pdf_default_options();
        options.timestamp = c.timestamp;
        auto got = creation_date_for(metadata, options);
        // Comparing presence first makes the dereferences below valid. Being a fatal assertion, it
        // also ends the test, so later cases are not run after a mismatch here.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (!got) continue;
        EXPECT_EQ(got->year, c.expected->year) << c.name;
        EXPECT_EQ(got->month, c.expected->month) << c.name;
        EXPECT_EQ(got->day, c.expected->day) << c.name;
        EXPECT_EQ(got->hour, c.expected->hour) << c.name;
        EXPECT_EQ(got->minute, c.expected->minute) << c.name;
        EXPECT_EQ(got->second, c.expected->second) << c.name;
        EXPECT_EQ(got->utc_offset_hours, c.expected->utc_offset_hours) << c.name;
        EXPECT_EQ(got->utc_offset_minutes, c.expected->utc_offset_minutes) << c.name;
    }
}

TEST(Metadata, TheDateReachesTheFile) {
    LaidOutDocument doc = document_of({page_of(Frame::hard(dims(100, 100)))});
    PdfExportOptions options = pdf_default_options();
    // The document's own date is left automatic, so the timestamp is what has to reach the file.
    options.timestamp = timestamp(*Datetime::make_datetime(2024, 3, 9, 13, 5, 7), UtcZone{});
    const std::string info = PdfFile(export_ok(doc, options)).run("pdfinfo -isodates");
    // The expected text ends at the seconds, which leaves the zone suffix unchecked.
    EXPECT_NE(info.find("CreationDate:    2024-03-09T13:05:07"), std::string::npos) << info;
}

}  // namespace
}  // namespace quorel::pdf
