// The information dictionary, the file identifier, the XMP metadata and the
// output intent; the catalog written last.

#include <algorithm>
#include <cstdio>
#include <vector>

#include "finish.hpp"
#include "identifier.hpp"
#include "quorel/utils/xml_escape.hpp"

namespace pdfw::finishing {

namespace {

// Takes UTF-8 XML and returns the same text in ASCII alone. ASCII characters, markup included,
// pass unchanged, so values must already be escaped; any other code point becomes one hexadecimal
// reference, as U+00E9 becomes &#xE9;.
std::string xml_ascii(std::string_view s) {
    std::string out;
    std::string_view bom_begin = "begin=\"\xEF\xBB\xBF\"";
    // The byte-order mark goes first because it stands in a processing instruction, where XML
    // expands no references: the loop below would leave a literal &#xFEFF; there. What precedes
    // the match is copied without conversion, which holds because the packet's header opens the
    // text.
    if (auto at = s.find(bom_begin); at != std::string_view::npos) {
        out = std::string(s.substr(0, at)) + "begin=\"\"";
        s = s.substr(at + bom_begin.size());
    }
    std::u32string u = detail::utf8_to_u32(s);
    for (char32_t c : u) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // The longest reference to a valid code point, &#x10FFFF;, takes 10 characters and the
            // terminator.
            char buf[16];
            std::snprintf(buf, sizeof buf, "&#x%X;", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

// The separator depends on what has been gathered so far, not on the position: "A", "B" gives "A,
// B", and an empty first string adds no comma. An empty list gives an empty string, which the
// information dictionary then leaves out.
std::string join(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : ", ") + s;
    return out;
}

}  // namespace

// Expects run.catalog as a dictionary still open, and closes it. The order is fixed: number the
// late objects, finish the catalog's text, plan the file, make the identifier, then write the XMP,
// which quotes it. Missing metadata is recorded in d.validation and does not stop the writing.
void write_metadata(Run& run) {
    DocState& d = run.d;
    const detail::Profile& prof = run.prof;
    const detail::Syntax& syn = run.syn;
    std::string& catalog = run.catalog;
    std::uint32_t& info_id = run.info_id;
    std::string& doc_id = run.doc_id;
    auto& step = run.step;
    std::string& struct_root = run.struct_root;
    const std::uint32_t catalog_id = run.catalog_id;
    // Metadata.
    const Metadata& m = d.metadata;
    // An absent value and an empty one count alike, both for the validation entries and for what
    // is written.
    auto nonempty = [](const std::optional<std::string>& s) { return s && !s->empty(); };
    if (prof.accessible && !nonempty(m.language))
        d.validation.add({ValidationKind::MissingLanguage, std::nullopt, {}, {}, 0, {}});
    if (prof.ua && !nonempty(m.title))
        d.validation.add({ValidationKind::MissingTitle, std::nullopt, {}, {}, 0, {}});
    if (prof.pdfa && !m.creation_date)
        d.validation.add({ValidationKind::MissingDate, std::nullopt, {}, {}, 0, {}});
    if (nonempty(m.language)) {
        catalog += " /Lang ";
        syn.text(catalog, *m.language);
    }
    // With a title the dictionary opened here is closed by the next statement, whatever the
    // direction; without one, right-to-left text writes a whole dictionary of its own. Title and
    // right-to-left together give << /DisplayDocTitle true /Direction /R2L >>.
    if (nonempty(m.title)) catalog += " /ViewerPreferences << /DisplayDocTitle true";
    if (nonempty(m.title))
        catalog += m.direction == TextDirection::RightToLeft ? " /Direction /R2L >>" : " >>";
    else if (m.direction == TextDirection::RightToLeft)
        catalog += " /ViewerPreferences << /Direction /R2L >>";

    std::string producer = m.producer.value_or("Tarvel PDF writer");
    // A PDF 2.0 file gets no information dictionary here, and write_file names /Info in the
    // trailer only for a nonzero info_id. The object is made before the count below is taken, so
    // it is part of what the identifier reads and of what is placed early.
    if (prof.version != PdfVersion::Pdf20) {
        info_id = d.alloc();
        std::string info = "<<";
        auto entry = [&](const char* k, const std::string& v) {
            if (v.empty()) return;
            info += std::string(" /") + k + " ";
            syn.text(info, v);
        };
        entry("Title", m.title.value_or(""));
        entry("Author", join(m.authors));
        entry("Subject", m.subject.value_or(""));
        entry("Keywords", join(m.keywords));
        entry("Creator", m.creator.value_or(""));
        entry("Producer", producer);
        // One date serves as both creation and modification date, here and in the XMP below, so
        // the two records agree.
        if (m.creation_date) {
            std::string ds = detail::date_string(*m.creation_date);
            info += " /CreationDate ";
            syn.bytes(info, ds);
            info += " /ModDate ";
            syn.bytes(info, ds);
        }
        d.set_object(info_id, info + " >>");
    }

    // What follows the identifier is numbered before it, as it was after it,
    // so that the catalog's text, and with it the place of every object
    // made so far, is known while the identifier is made: those objects are
    // placed in the file meanwhile. The identifier reads the objects made
    // so far, without the catalog, which is set last.
    const std::size_t made = d.objects.size();
    // Zero means no such object. With 2000 objects made so far, plan_file lays out numbers 1 to
    // 2000, and write_file appends the ones numbered here after them. No alloc call in this
    // function comes later, when jobs may already be reading the objects.
    const std::uint32_t metadata_id = prof.xmp ? d.alloc() : 0;
    std::uint32_t icc_id = 0, intent_id = 0;
    if (prof.pdfa) {
        icc_id = d.alloc();
        intent_id = d.alloc();
    }
    if (metadata_id) catalog += " /Metadata " + std::to_string(metadata_id) + " 0 R";
    if (intent_id) catalog += " /OutputIntents [" + std::to_string(intent_id) + " 0 R]";
    // From here on the catalog's length must not change: plan_file leaves a gap of exactly this
    // size, and write_file discards the early layout if the stored catalog has another.
    catalog += struct_root + " >>";
    // May decline, for example with 1024 objects or fewer or without a Beside; the count then
    // stays zero and start_file returns at once. Otherwise the offsets rest on the present body
    // sizes, so the objects made so far must stay as they are, save the catalog.
    plan_file(run, made, catalog_id, catalog);

    // The identifier: the caller's, or one derived from the content.
    step.emplace("pdf: finish identifier");
    // The caller's string is hashed instead of the objects, so the same string gives the same
    // identifier whatever the content.
    if (m.identifier) {
        detail::Hash128 idh;
        idh.feed(*m.identifier);
        doc_id = idh.hex();
        // Needed in this branch too: once a plan exists, write_file takes the planned objects as
        // already copied.
        start_file(run);
    } else {
        run.next_stage("identifier");
        // Kept page streams come with their pieces' digests, the structure
        // elements with theirs.
        // One walk over the objects, which the identifier then reads twice.
        const std::size_t count = made;
        const std::size_t kept = std::min(count, d.kept_objects.size());
        // Slots are indexed by object number, so slot 0 belongs to no object and index i reads
        // slot i + 1. Five slots thus cover indexes 0 to 3; the test for emptiness keeps the
        // subtraction from wrapping.
        const std::size_t slots = d.elements && !d.elements->slots.empty()
                                      ? std::min(count, d.elements->slots.size() - 1)
                                      : std::size_t(0);
        std::vector<detail::IdentifierObject> objects;
        objects.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            // Each index adds exactly one entry, so the list keeps the objects' order. A kept
            // object comes first, then an element slot with a body, then the plain object.
            if (i < kept && d.kept_objects[i]) {
                objects.push_back({d.kept_objects[i]->body, d.kept_objects[i]->pieces});
                continue;
            }
            if (i < slots) {
                const KeptStructure::Elements::Slot& slot = d.elements->slots[i + 1];
                if (!slot.body.empty()) {
                    objects.push_back({slot.body, {}});
                    // Handed over as a pointer into the slot, so the elements must stay in place
                    // until the identifier is made.
                    if (slot.digested) objects.back().known = {&slot.digest, 1};
                    continue;
                }
            }
            objects.push_back({d.objects[i], {}});
        }
        // The join goes on from the last file's, and is kept for the next
        // one only where the caller keeps the elements.
        doc_id = detail::content_identifier(
            objects, d.settings.beside, run.kept_before ? &run.kept_before->identifier : nullptr,
            run.keep_elements && run.elements ? &run.elements->identifier : nullptr,
            [&run] { start_file(run); });
        run.next_stage("metadata");
    }

    if (prof.xmp) {
        std::string x =
            "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n<rdf:RDF "
            "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
            "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
            "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" "
            "xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\" "
            "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" "
            "xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\">\n";
        if (nonempty(m.title))
            x += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
                 quorel::xml_escaped(*m.title) + "</rdf:li></rdf:Alt></dc:title>\n";
        if (!m.authors.empty()) {
            // One entry per author; PDF/A validators want a single entry equal to
            // the information dictionary's joined Author, so there it stays one.
            x += "<dc:creator><rdf:Seq>";
            // Authors "A" and "B" give one entry "A, B" under PDF/A and two entries otherwise.
            if (prof.pdfa) {
                x += "<rdf:li>" + quorel::xml_escaped(join(m.authors)) + "</rdf:li>";
            } else {
                for (const std::string& author : m.authors)
                    x += "<rdf:li>" + quorel::xml_escaped(author) + "</rdf:li>";
            }
            x += "</rdf:Seq></dc:creator>\n";
        }
        if (nonempty(m.subject))
            x += "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
                 quorel::xml_escaped(*m.subject) + "</rdf:li></rdf:Alt></dc:description>\n";
        if (nonempty(m.language))
            x += "<dc:language><rdf:Bag><rdf:li>" + quorel::xml_escaped(*m.language) +
                 "</rdf:li></rdf:Bag></dc:language>\n";
        x += "<dc:format>application/pdf</dc:format>\n";
        if (!m.keywords.empty())
            x += "<pdf:Keywords>" + quorel::xml_escaped(join(m.keywords)) + "</pdf:Keywords>\n";
        x += "<pdf:Producer>" + quorel::xml_escaped(producer) + "</pdf:Producer>\n";
        if (nonempty(m.creator))
            x += "<xmp:CreatorTool>" + quorel::xml_escaped(*m.creator) + "</xmp:CreatorTool>\n";
        if (m.creation_date) {
            std::string ds = detail::xmp_date(*m.creation_date);
            x += "<xmp:CreateDate>" + ds + "</xmp:CreateDate>\n<xmp:ModifyDate>" + ds +
                 "</xmp:ModifyDate>\n";
        }
        // Both identifiers are the value that the trailer's /ID holds twice, which is why the XMP
        // can only be built once doc_id is known.
        x += "<xmpMM:DocumentID>uuid:" + doc_id +
             "</xmpMM:DocumentID>\n<xmpMM:InstanceID>uuid:" + doc_id + "</xmpMM:InstanceID>\n";
        // A null part writes no PDF/A identification, and a null conformance leaves out that
        // element alone: PdfA2u writes part 2 and conformance U, PdfA4 only part 4.
        const char* part = nullptr;
        const char* conf = nullptr;
        switch (d.settings.validator) {
            case Validator::PdfA1a:
                part = "1", conf = "A";
                break;
            case Validator::PdfA1b:
                part = "1", conf = "B";
                break;
            case Validator::PdfA2a:
                part = "2", conf = "A";
                break;
            case Validator::PdfA2b:
                part = "2", conf = "B";
                break;
            case Validator::PdfA2u:
                part = "2", conf = "U";
                break;
            case Validator::PdfA3a:
                part = "3", conf = "A";
                break;
            case Validator::PdfA3b:
                part = "3", conf = "B";
                break;
            case Validator::PdfA3u:
                part = "3", conf = "U";
                break;
            case Validator::PdfA4:
                part = "4";
                break;
            case Validator::PdfA4f:
                part = "4", conf = "F";
                break;
            case Validator::PdfA4e:
                part = "4", conf = "E";
                break;
            default:
                break;
        }
        if (part) {
            x += std::string("<pdfaid:part>") + part + "</pdfaid:part>\n";
            if (conf) x += std::string("<pdfaid:conformance>") + conf + "</pdfaid:conformance>\n";
            if (prof.pdfa4) x += "<pdfaid:rev>2020</pdfaid:rev>\n";
        }
        if (prof.ua) x += "<pdfuaid:part>1</pdfuaid:part>\n";
        x += "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
        const std::uint32_t id = metadata_id;
        if (prof.ascii) {
            // Metadata stays readable XML without a filter: characters beyond
            // ASCII become character references, and the packet's byte-order mark
            // is left out, which marks it as UTF-8.
            x = xml_ascii(x);
            // The length is taken after the conversion, which lengthens the text: a two-byte
            // U+00E9 becomes the six bytes of &#xE9;. The line break before endstream is not
            // counted.
            d.set_object(id, "<< /Type /Metadata /Subtype /XML /Length " +
                                 std::to_string(x.size()) + " >>\nstream\n" + x + "\nendstream");
        } else {
            d.set_stream(id, "/Type /Metadata /Subtype /XML", x, false);
        }
    }

    if (prof.pdfa) {
        // The output intent names the colour space that device colours mean.
        const std::uint32_t icc = icc_id;
        // A CMYK profile counts only where d.cmyk_id is set as well; otherwise sRGB is used. The
        // same test picks the names below and must stay the same there, or the intent would
        // describe another profile than the one embedded. /N is the number of components, 4 or 3.
        if (d.settings.cmyk_profile && d.cmyk_id) {
            const auto& b = d.settings.cmyk_profile->data;
            d.set_stream(icc, "/N 4",
                         std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), true);
        } else {
            d.set_stream(icc, "/N 3", detail::icc_srgb_profile(), true);
        }
        std::string oi = "<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier ";
        syn.bytes(oi, d.settings.cmyk_profile && d.cmyk_id ? "Custom" : "sRGB");
        oi += " /Info ";
        syn.bytes(
            oi, d.settings.cmyk_profile && d.cmyk_id ? "CMYK output profile" : "sRGB IEC61966-2.1");
        oi += " /DestOutputProfile " + std::to_string(icc) + " 0 R >>";
        d.set_object(intent_id, oi);
    }
    // Copy jobs may still be running here; they skip the catalog's index before reading its body,
    // and write_file copies it into its gap after waiting for them.
    d.set_object(catalog_id, catalog);
}

}  // namespace pdfw::finishing
