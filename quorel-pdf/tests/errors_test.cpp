// The writer's errors as diagnostics: fonts it cannot read or embed, the
// validators' findings with their prefixes, hints and spans, and the other
// error kinds.
#include <gtest/gtest.h>

#include "convert.hpp"
#include "pdf_test_support.hpp"
#include "text.hpp"

namespace quorel::pdf {
namespace {

using namespace test;

NodeSpan span_at(uint64_t number) {
    return *NodeSpan::from_number(syntax::FileId{1}, number);
}

// The remaining fields keep their defaults; tests for kinds that need a code point, a text or a
// file issue set them afterwards.
pdfw::ValidationError finding(pdfw::ValidationKind kind, std::optional<uint64_t> location) {
    pdfw::ValidationError error;
    error.kind = kind;
    error.location = location;
    return error;
}

TEST(Errors, AFontTheWriterCannotReadFailsTheExport) {
    Frame page = Frame::hard(dims(100, 100));
    frame_push_item(page, at(10, 20),
                    FrameEntry(shaped("x", 10, Color::luma(0), font_with_short_head())));
    // The bad face has to surface as an ordinary error of the export, and just once.
    auto result = pdf(document_of({page_of(std::move(page))}), pdf_default_options());
    ASSERT_FALSE(result);
    ASSERT_EQ(result.error().size(), 1u);
    const Diagnostic& d = result.error()[0];
    EXPECT_EQ(d.message.view(), "failed to process font `\"DejaVu Sans\"`");
    // The font is built from the face alone, with no knowledge of the run that uses it, so the
    // error has neither a span nor a hint.
    EXPECT_TRUE(d.hints.empty());
    EXPECT_TRUE(d.span.is_detached());
    // The failure is remembered, and a sound face of the same family is not
    // affected by it.
    EXPECT_FALSE(build_pdf_font(font_with_short_head()));
    // Both faces have the family name "DejaVu Sans", so this also shows that the cache key tells
    // faces apart by more than the name.
    EXPECT_TRUE(build_pdf_font(dejavu_sans()));
}

// `context` is built from `doc` and `options`, so it must be declared after them: members are
// initialised in the order of declaration. Each test gets a fixture of its own, so what it adds to
// the context does not reach the next one.
struct ErrorFixture : ::testing::Test {
    LaidOutDocument doc;
    PdfExportOptions options = pdf_default_options();
    ExportContext context{doc, options};

    // For writer errors that turn into exactly one diagnostic. The version and validator stand for
    // the export settings, which some wordings quote.
    Diagnostic only(const pdfw::Error& error, PdfVersion version = PdfVersion::Pdf17,
                    PdfValidator validator = PdfValidator::None) {
        DiagnosticList list = writer_error_diagnostics(context, error, version, validator);
        EXPECT_EQ(list.size(), 1u);
        return list[0];
    }
    // Calls the conversion of a single finding directly, without a writer error around it. The
    // default validator accounts for the "PDF/A-2b error: " prefix expected in many tests.
    Diagnostic validation(pdfw::ValidationError error,
                          PdfValidator validator = PdfValidator::PdfA2b) {
        return validation_error_diagnostic(context, validator, error);
    }
};

TEST_F(ErrorFixture, FontsFailingWhenTheDocumentIsFinished) {
    pdfw::Font font = *build_pdf_font(dejavu_sans());
    // The writer's error holds its own font handle, not the face. The name therefore has to come
    // from `context.fonts`.
    pdfw::Error error = pdfw::errors::FontFailed{font, "subsetting failed"};
    const std::vector<std::string> hints{"make sure the font is valid",
                                         "the used font might be unsupported by Quorel"};

    // Nothing is registered under the handle yet, so the message falls back to "a font".
    Diagnostic unnamed = only(error);
    EXPECT_EQ(unnamed.message.view(), "failed to process a font (subsetting failed)");
    EXPECT_EQ(hints_of(unnamed), hints);

    // The entry draw_text makes when it first uses a face in an export. With it the same error
    // names the family, while the hints stay the same.
    context.fonts.emplace(font, dejavu_sans());
    Diagnostic named = only(error);
    EXPECT_EQ(named.message.view(), "failed to process font `\"DejaVu Sans\"` (subsetting failed)");
    EXPECT_EQ(hints_of(named), hints);
    EXPECT_TRUE(named.span.is_detached());
    EXPECT_EQ(named.severity, Severity::error);
}

TEST_F(ErrorFixture, OtherWriterErrors) {
    const std::string bug = "please report this as a bug";
    // The location is a span's bits, and must come back as that same span.
    Diagnostic duplicate = only(pdfw::errors::DuplicateTagId{span_at(7).bits});
    EXPECT_EQ(duplicate.message.view(), "duplicate tag id");
    EXPECT_EQ(hints_of(duplicate), std::vector<std::string>{bug});
    EXPECT_EQ(duplicate.span.bits, span_at(7).bits);
    EXPECT_EQ(only(pdfw::errors::UnknownTagId{std::nullopt}).message.view(), "unknown tag id");
    EXPECT_EQ(only(pdfw::errors::ImageFailed{"bad data", span_at(9).bits}).message.view(),
              "failed to process image (bad data)");
    EXPECT_EQ(only(pdfw::errors::InvalidPdfPage{std::nullopt}).message.view(),
              "invalid page number for PDF file");

    // The PDF is version 1.7 and the target 1.4. Both numbers appear in the hints, so swapping
    // them would show up here.
    Diagnostic high =
        only(pdfw::errors::PdfVersionTooHigh{pdfw::PdfVersion::Pdf17, span_at(3).bits},
             PdfVersion::Pdf14);
    EXPECT_EQ(high.message.view(), "the version of the PDF is too high");
    EXPECT_EQ(hints_of(high),
              (std::vector<std::string>{
                  "the current export target is PDF 1.4, while the PDF has version PDF 1.7",
                  "raise the export target to PDF 1.7 or higher",
                  "or preprocess the PDF to convert it to a lower version"}));
    EXPECT_EQ(high.span.bits, span_at(3).bits);
}

TEST_F(ErrorFixture, ValidationMessagesTakeTheValidatorsPrefix) {
    using K = pdfw::ValidationKind;
    // The finding has a location, yet the diagnostic is expected to be detached: the hint points
    // to the document's title and authors, not to a place in the text.
    Diagnostic string = validation(finding(K::StringTooLong, span_at(5).bits));
    EXPECT_EQ(string.message.view(),
              "PDF/A-2b error: a PDF string is longer than 32767 characters");
    EXPECT_EQ(hints_of(string),
              std::vector<std::string>{"ensure title and author names are short enough"});
    EXPECT_TRUE(string.span.is_detached());

    // The prefix is the validator's name followed by " error: ", even when no validator is chosen.
    EXPECT_EQ(validation(finding(K::MissingTitle, std::nullopt), PdfValidator::None).message.view(),
              "None error: missing document title");
    EXPECT_EQ(
        validation(finding(K::NestingTooDeep, std::nullopt), PdfValidator::PdfUa1).message.view(),
        "PDF/UA-1 error: the PDF has too high q nesting");
    // This message has no validator prefix, unlike its neighbours, but it keeps the span.
    Diagnostic embedded = validation(finding(K::EmbeddedPdfPage, span_at(2).bits));
    EXPECT_EQ(embedded.message.view(),
              "embedding PDFs is currently not supported in this export mode");
    EXPECT_EQ(embedded.span.bits, span_at(2).bits);

    pdfw::ValidationError licence = finding(K::RestrictedLicense, std::nullopt);
    Diagnostic restricted = validation(licence, PdfValidator::PdfA1b);
    EXPECT_EQ(restricted.message.view(), "PDF/A-1b error: license of a font is too restrictive");
    // The validator's name is filled into the second hint as well as into the prefix.
    EXPECT_EQ(hints_of(restricted)[1],
              "restrictive font licenses are prohibited by PDF/A-1b because they limit the "
              "suitability for archival");

    pdfw::ValidationError file = finding(K::EmbeddedFile, span_at(4).bits);
    // The kind says just that an embedded file is at fault; the issue selects the message and
    // hints.
    file.file_issue = pdfw::EmbeddedFileIssue::MissingDate;
    Diagnostic date = validation(file);
    EXPECT_EQ(date.message.view(), "PDF/A-2b error: document date is missing");
    EXPECT_EQ(hints_of(date)[1], "`set document(date: none)` must not be used in this case");
}

TEST_F(ErrorFixture, CodepointWordingsDependOnTheSpan) {
    using K = pdfw::ValidationKind;
    struct Case {
        K kind;
        bool located;
        std::string message;
    };
    // Each kind comes twice, with and without a location, because the wording changes with it: for
    // the first two kinds a located finding speaks of "the text", an unlocated one of "the PDF".
    const Case cases[] = {
        {K::MissingCodePoint, true, "PDF/A-2b error: the text was not mapped to a code point"},
        {K::MissingCodePoint, false,
         "PDF/A-2b error: the PDF contains text with missing codepoints"},
        {K::ForbiddenCodePoint, true,
         "PDF/A-2b error: the text contains the disallowed codepoint `\u00e9`"},
        {K::ForbiddenCodePoint, false,
         "PDF/A-2b error: the PDF contains text with the disallowed codepoint `\u00e9`"},
        // The other way round for private-use code points.
        {K::PrivateUseCodePoint, true, "PDF/A-2b error: the PDF contains the codepoint `\u00e9`"},
        {K::PrivateUseCodePoint, false, "PDF/A-2b error: the text contains the codepoint `\u00e9`"},
    };
    for (const Case& c : cases) {
        pdfw::ValidationError error =
            finding(c.kind, c.located ? std::optional<uint64_t>(span_at(6).bits) : std::nullopt);
        // Set for all six cases, though the wording for a missing code point does not quote it.
        error.codepoint = U'\u00e9';
        Diagnostic d = validation(error);
        EXPECT_EQ(d.message.view(), c.message);
        // Besides choosing the wording, the location must reach the diagnostic, and its absence
        // must leave it detached.
        EXPECT_EQ(d.span.is_detached(), !c.located);
    }

    pdfw::ValidationError text = finding(K::TextNotDisplayable, span_at(6).bits);
    // The text at fault is quoted in the message.
    text.text = "ab";
    EXPECT_EQ(validation(text).message.view(),
              "PDF/A-2b error: the text `ab` could not be displayed with a font");
}

TEST_F(ErrorFixture, TransparencyByWhatCarriesIt) {
    using K = pdfw::ValidationKind;
    const std::string first = "try exporting with a different standard that supports transparency";
    // Whether a located finding is about an image is decided by this set. Span 10 is in it and
    // gets the image wording; span 11 is not and is taken for a fill or stroke; without a location
    // the message speaks of the whole PDF.
    context.image_spans.insert(span_at(10).bits);

    Diagnostic anywhere = validation(finding(K::Transparency, std::nullopt), PdfValidator::PdfA1b);
    EXPECT_EQ(anywhere.message.view(), "PDF/A-1b error: the PDF contains transparency");
    EXPECT_EQ(hints_of(anywhere), std::vector<std::string>{first});

    Diagnostic image = validation(finding(K::Transparency, span_at(10).bits), PdfValidator::PdfA1b);
    EXPECT_EQ(image.message.view(), "PDF/A-1b error: the image contains transparency");
    // The shared first hint is followed by advice that fits images, which the fill or stroke case
    // below must not show.
    EXPECT_EQ(hints_of(image),
              (std::vector<std::string>{
                  first, "or convert the image to a non-transparent one",
                  "you might have to convert SVGs into non-transparent bitmap images"}));
    EXPECT_EQ(image.span.bits, span_at(10).bits);

    Diagnostic shape = validation(finding(K::Transparency, span_at(11).bits), PdfValidator::PdfA1b);
    EXPECT_EQ(shape.message.view(), "PDF/A-1b error: the used fill or stroke has transparency");
    EXPECT_EQ(hints_of(shape),
              (std::vector<std::string>{
                  first, "or don't use colors with transparency in this export mode"}));
    EXPECT_EQ(shape.span.bits, span_at(11).bits);
}

TEST(Errors, ValidatorsReportThroughTheWholeExport) {
    LaidOutDocument doc = document_of({page_of(Frame::hard(dims(100, 100)))});
    // 40000 characters exceed the limit of 32767 that the message names.
    doc.metadata.title = SharedString(std::string(40000, 'x'));
    PdfExportOptions options = pdf_default_options();
    options.conformance.validator = PdfValidator::PdfA2b;
    // Unlike the fixture's tests, this runs a real export, so the finding comes from the writer
    // itself and not from a hand-made error.
    auto result = pdf(doc, options);
    ASSERT_FALSE(result);
    const Diagnostic& d = result.error()[0];
    EXPECT_EQ(d.message.view(), "PDF/A-2b error: a PDF string is longer than 32767 characters");
    EXPECT_EQ(hints_of(d),
              std::vector<std::string>{"ensure title and author names are short enough"});
    EXPECT_TRUE(d.span.is_detached());

    // A half-transparent fill under a profile without transparency, at the
    // shape's span.
    Frame page = Frame::hard(dims(100, 100));
    frame_push_item(
        page, at(10, 10),
        shape_item(dims(20, 20), Paint(Color::rgb(1, 0, 0, 0.5f)), std::nullopt, span_at(42)));
    // PDF/A-1b replaces PDF/A-2b here. The document is a new one without the long title, so the
    // first finding does not return.
    options.conformance.validator = PdfValidator::PdfA1b;
    auto transparent = pdf(document_of({page_of(std::move(page))}), options);
    ASSERT_FALSE(transparent);
    bool found = false;
    // Looks through the whole list, so the test depends neither on the finding's position nor on
    // its being alone.
    for (const Diagnostic& e : transparent.error()) {
        if (e.message.view() == "PDF/A-1b error: the used fill or stroke has transparency") {
            found = true;
            EXPECT_EQ(e.span.bits, span_at(42).bits);
        }
    }
    // On failure this prints the first message that did come.
    EXPECT_TRUE(found) << transparent.error()[0].message.view();
}

}  // namespace
}  // namespace quorel::pdf
