// Attached files: the MIME check, the file-type sniffing behind the
// compression choice, the writer's records and the files in written PDFs.
#include <gtest/gtest.h>

#include "attach.hpp"
#include "pdf_test_support.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/pdf/attach.hpp"
#include "quorel/query/tag.hpp"

namespace quorel::pdf {
namespace {

using namespace test;

// Equal numbers give equal spans, so a test can rebuild the span it expects from the number it
// handed out.
NodeSpan span_at(uint64_t number) {
    return *NodeSpan::from_number(syntax::FileId{1}, number);
}

Bytes bytes_of(std::string_view text) {
    return bytes_from_vector(std::vector<uint8_t>(text.begin(), text.end()));
}

// A field left at nullopt is not set on the element at all, so the element's own default applies.
struct Attachment {
    std::string name;
    std::string data;
    std::optional<std::string> mime = std::nullopt;
    std::optional<AttachedFileRelationship> relationship = std::nullopt;
};

// Located, with a span of its own, as realization leaves it.
Content attach_content(const Attachment& a, uint64_t id) {
    AttachElem e;
    e.path = AttachPath{SharedString(a.name), SharedString(a.name)};
    e.data = AttachData{bytes_of(a.data)};
    if (a.mime) e.mime_type.set(std::optional<SharedString>(SharedString(*a.mime)));
    if (a.relationship) e.relationship.set(a.relationship);
    Content content = make_content(std::move(e));
    // `id` serves as both the span number and part of the location. The span lets a test see which
    // element an error points at; document_with needs the location for the end tag.
    content.set_span(span_at(id));
    return content_with_location(std::move(content), Location{id, 0x51});
}

// One page whose frame marks the attachments, in order.
LaidOutDocument document_with(const std::vector<Attachment>& attachments) {
    Frame frame = Frame::hard(dims(100, 100));
    std::vector<Content> elements;
    // Ids count from 1, so the third attachment has the span `span_at(3)`.
    for (std::size_t i = 0; i < attachments.size(); ++i) {
        Content c = attach_content(attachments[i], i + 1);
        frame_push_item(frame, at(0, 0), FrameEntry(Tag::start(c, TagFlags{true, false})));
        // The end tag names its element by location alone, which must be that of the start tag
        // before it.
        frame_push_item(
            frame, at(0, 0),
            FrameEntry(Tag::end(*content_location(c), Hash128{}, TagFlags{true, false})));
    }
    LaidOutDocument doc = document_of({page_of(std::move(frame))});
    // The introspector is built while `doc` still owns the page, since the entry points at its
    // frame. The pages are moved into the result afterwards. The metadata stays at its defaults,
    // so a test that needs a date sets one itself.
    std::vector<IntrospectedPage> pages{
        IntrospectedPage{&doc.pages[0].frame, std::nullopt, empty_content()}};
    Introspector index = introspect_pages(pages);
    return LaidOutDocument{std::move(doc.pages), DocumentMetadata{}, std::move(index)};
}

TEST(Attach, MimeTypes) {
    // One slash with something on both sides, made of ASCII letters, digits, `.`, `-` and `+`. The
    // rejected list breaks these rules one way or another: no slash, an empty half, a second
    // slash, a space, an underscore, a non-ASCII letter.
    for (const char* ok : {"text/csv", "application/vnd.ms-excel", "image/svg+xml", "A1/b-2.c"})
        EXPECT_TRUE(is_valid_mime_type(ok)) << ok;
    for (const char* bad :
         {"textcsv", "/csv", "text/", "a/b/c", "text/c sv", "", "/", "text/cs_v", "tëxt/csv"})
        EXPECT_FALSE(is_valid_mime_type(bad)) << bad;
}

TEST(Attach, SniffedTypesSwitchCompressionOff) {
    using namespace std::string_view_literals;
    // The `sv` suffix keeps the zero bytes, at which a plain C string would end. Some literals are
    // split because an escape would swallow what follows: `\x20f` reads as one hex escape, and
    // `\2` followed by `01` as one octal escape. In the two Ogg samples, 6 bytes and 22 filler
    // characters put the codec's mark at offset 28.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"PK\x03\x04rest"sv, "application/zip"},
        {"\x1F\x8B\x08"sv, "application/gzip"},
        {"BZh91AY"sv, "application/x-bzip2"},
        {"BZ3v1..."sv, "application/vnd.bzip3"},
        {"7z\xBC\xAF\x27\x1C"sv, "application/x-7z-compressed"},
        {"!<arch>\ndebian-binary   "sv, "application/vnd.debian.binary-package"},
        {"\0\0\0\x20"
         "ftypM4A \0\0"sv,
         "audio/m4a"},
        {"\0\0\0\x20"
         "ftypisom\0\0"sv,
         "video/mp4"},
        {"\0\0\0\x14"
         "ftypqt  \0\0"sv,
         "video/quicktime"},
        {"OggS\0\2"
         "0123456789abcdefghijklOpusHead"sv,
         "audio/opus"},
        {"OggS\0\2"
         "0123456789abcdefghijkl\x01vorbis"sv,
         "audio/ogg"},
        {"\x1A\x45\xDF\xA3\x9F\x42\x82\x84webm"sv, "video/webm"},
        {"\x1A\x45\xDF\xA3\x9F\x42\x82\x88matroska"sv, "video/x-matroska"},
        {"ID3\x04"sv, "audio/mpeg"},
        {"\xFF\xFB\x90"sv, "audio/mpeg"},
        {"\xFF\xF1\x50"sv, "audio/aac"},
        {"fLaC"sv, "audio/x-flac"},
    };
    for (const auto& [data, mime] : cases) {
        auto bytes = std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size());
        auto type = detect_file_type(bytes);
        ASSERT_TRUE(type) << mime;
        EXPECT_EQ(type->mime_type, mime);
        EXPECT_EQ(compression_choice_for(type), CompressionChoice::Off) << mime;
    }
    // Text, images and truncated signatures are left to the writer.
    for (std::string_view data : {"a,b\n1,2\n"sv, "\x89PNG\r\n\x1A\n"sv, "PK"sv, ""sv, "\xFF"sv}) {
        auto bytes = std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size());
        EXPECT_FALSE(detect_file_type(bytes)) << data;
        EXPECT_EQ(compression_choice_for(detect_file_type(bytes)), CompressionChoice::LeftToWriter);
    }
}

TEST(Attach, RecordCarriesTheFieldsAndTheSpan) {
    LaidOutDocument doc = document_with({});
    // The date is set before the context is made, and comes back below as the file's modification
    // date.
    doc.metadata.date = Smart<std::optional<Datetime>>::of(*Datetime::make_date(2024, 3, 9));
    const PdfExportOptions options = pdf_default_options();
    ExportContext context(doc, options);

    auto plain = embedded_file_record(context, attach_content({"media/data.csv", "a,b"}, 7));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->name, "media/data.csv");
    EXPECT_EQ(plain->relationship, pdfw::FileRelationship::Unspecified);
    EXPECT_FALSE(plain->mime_type);
    EXPECT_FALSE(plain->description);
    // "a,b" matches no signature, so compression stays on.
    EXPECT_TRUE(plain->compress);
    EXPECT_EQ(plain->location, span_at(7).bits);
    ASSERT_TRUE(plain->modification_date);
    EXPECT_EQ(plain->modification_date->year, 2024);
    EXPECT_EQ(std::string(plain->bytes.data.begin(), plain->bytes.data.end()), "a,b");

    auto zip = embedded_file_record(
        context,
        attach_content(
            {"a.zip", "PK\x03\x04", "application/zip", AttachedFileRelationship::Supplement}, 8));
    ASSERT_TRUE(zip);
    // The data begins with the zip signature, which turns compression off.
    EXPECT_FALSE(zip->compress);
    EXPECT_EQ(zip->mime_type, "application/zip");
    EXPECT_EQ(zip->relationship, pdfw::FileRelationship::Supplement);

    // "text/" has no subtype. The error must carry the span of the element that gave it.
    auto bad = embedded_file_record(context, attach_content({"x", "", "text/"}, 9));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error()[0].message.view(), "invalid mime type");
    EXPECT_EQ(bad.error()[0].span, span_at(9));
}

TEST(Attach, FilesInTheWrittenPdf) {
    // Equal bytes under two names are two files.
    LaidOutDocument doc = document_with({{"media/data.csv", "a,b\n1,2\n", "text/csv"},
                                         {"copy.csv", "a,b\n1,2\n"},
                                         {"a.zip", "PK\x03\x04zip"}});
    PdfFile file(export_ok(doc, pdf_default_options()));
    EXPECT_TRUE(file.qpdf_ok());
    // The list is in name order, not document order: media/data.csv is attached first but listed
    // third, hence `-save 3` below.
    EXPECT_EQ(file.run("pdfdetach -list"),
              "3 embedded files\n1: a.zip\n2: copy.csv\n3: media/data.csv\n");
    const std::string saved = file.dir() + "/saved.csv";
    file.run("pdfdetach -save 3 -o '" + saved + "'");
    const std::vector<uint8_t> data = read_file(saved);
    EXPECT_EQ(std::string(data.begin(), data.end()), "a,b\n1,2\n");
    // The archive's stream is stored as it is, the text's compressed.
    const std::string plain = file.dir() + "/plain.pdf";
    // qpdf rewrites the file with its objects outside compressed object streams, so they can be
    // searched as text. The streams themselves keep the filters the writer gave them.
    const std::string copy = "qpdf --object-streams=disable --stream-data=preserve '" +
                             file.path() + "' '" + plain + "'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    const std::vector<uint8_t> raw = read_file(plain);
    const std::string text(raw.begin(), raw.end());
    std::size_t compressed = 0, stored = 0;
    for (std::size_t at = text.find("/Type /EmbeddedFile"); at != std::string::npos;
         at = text.find("/Type /EmbeddedFile", at + 1)) {
        // qpdf writes a stream's dictionary on one line with its keys sorted, so a /Filter entry
        // stands between the line's start and /Type. That stretch decides how the file is counted.
        const std::size_t open = text.rfind('\n', at);
        (text.substr(open, at - open).find("/Filter") != std::string::npos ? compressed : stored)++;
    }
    // The two CSV files are compressed and the archive is stored.
    EXPECT_EQ(compressed, 2u);
    EXPECT_EQ(stored, 1u);
}

TEST(Attach, ASecondFileOfTheSameNameFailsAtItsElement) {
    // The two files differ in content, so the name alone makes the clash. The span expected below
    // is that of the later element, not of the first one with the name.
    LaidOutDocument doc =
        document_with({{"media/data.csv", "1"}, {"other", "2"}, {"media/data.csv", "3"}});
    auto result = pdf(doc, pdf_default_options());
    ASSERT_FALSE(result);
    ASSERT_EQ(result.error().size(), 1u);
    EXPECT_EQ(result.error()[0].message.view(), "attempted to attach file media/data.csv twice");
    EXPECT_EQ(result.error()[0].span, span_at(3));
}

}  // namespace
}  // namespace quorel::pdf
