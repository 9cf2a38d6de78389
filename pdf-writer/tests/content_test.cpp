#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <map>

#include "finish.hpp"
#include "identifier.hpp"
#include "pdf_syntax.hpp"
#include "support.hpp"

namespace pdfw {
namespace {

using test::run;
using test::ThreadBeside;

// Reals: at most four decimals, rounded as printf rounds (halfway cases go by
// the binary value), no trailing zeros, no negative zero; huge values keep
// the 63 characters they always had.
TEST(Syntax, RealsAreWrittenShortAndRoundedAsBefore) {
    const std::pair<double, std::string> cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {12, "12"},
        {-3, "-3"},
        {1.5, "1.5"},
        {0.12345, "0.1235"},
        {0.00004, "0"},
        {-0.00004, "0"},
        {2.675, "2.675"},
        {1.00005, "1.0001"},
        {1e15, "1000000000000000"},
        {NAN, "0"},
        {INFINITY, "0"},
        {123456.78901, "123456.789"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(detail::format_real(value), text) << value;
    // Huge values are written in full: all 101 digits of the double nearest 1e100.
    EXPECT_EQ(detail::format_real(1e100).size(), 101u);
}

std::vector<std::uint8_t> one_page(const std::function<void(Surface&)>& draw,
                                   Settings settings = {}) {
    Document doc(settings);
    Page p = doc.start_page({{200, 100}, std::nullopt});
    draw(p.surface());
    std::move(p).finish();
    auto r = std::move(doc).finish();
    if (!r) throw std::runtime_error("finish failed: " + std::to_string(r.error().index()));
    return *r;
}

void expect_clean(const test::TempDir& dir, const std::string& file) {
    int rc = 0;
    std::string out = run("qpdf --check " + file, &rc);
    EXPECT_EQ(rc, 0) << out;
    out = run("pdftoppm -r 30 -png " + file + " " + (dir.path / "r").string(), &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, "");
}

Settings uncompressed() {
    Settings s;
    s.compress = false;
    return s;
}

TEST(Text, ClustersThatMapManyToOneGetActualText) {
    Font f = test::font();
    test::TempDir dir;
    auto bytes = one_page(
        [&](Surface& s) {
            // Glyph 36 ("A") first stands for "A", then for "Q"; two glyphs share "xy".
            std::string t1 = "A";
            std::vector<Glyph> g1 = {{36, 0, 1, 8, 0, 0, {}}};
            s.draw_glyphs({10, 30}, g1, f, t1, 12, Fill{}, std::nullopt);
            std::string t2 = "Qxy";
            std::vector<Glyph> g2 = {
                {36, 0, 1, 8, 0, 0, {}}, {91, 1, 3, 6, 0, 0, {}}, {92, 1, 3, 6, 0, 2, {}}};
            s.draw_glyphs({10, 60}, g2, f, t2, 12, Fill{}, std::nullopt);
        },
        uncompressed());
    std::string file = dir.write("t.pdf", bytes);
    expect_clean(dir, file);
    std::string text = run("pdftotext " + file + " -");
    EXPECT_NE(text.find("A\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Qxy"), std::string::npos) << text;
    std::string raw(bytes.begin(), bytes.end());
    EXPECT_NE(raw.find("/ActualText"), std::string::npos);
}

// Numbers as content streams write them: integers without a point, others
// to four decimals without trailing zeros, never "-0"; glyphs as four hex
// digits with the adjustments between them; a glyph seen again keeps the
// text it was first mapped to.
TEST(Text, NumbersAndGlyphCodesInTheContent) {
    Font f = test::font();
    auto bytes = one_page(
        [&](Surface& s) {
            std::string t = "AB";
            std::vector<Glyph> g = {{36, 0, 1, 9.5f, 0, 0, {}}, {0x25, 1, 2, 8, 0, 0, {}}};
            s.draw_glyphs({10.123456f, -0.00001f}, g, f, t, 12, Fill{}, std::nullopt);
            s.draw_glyphs({-2.5f, 40}, g, f, t, 12, Fill{}, std::nullopt);
        },
        uncompressed());
    std::string raw(bytes.begin(), bytes.end());
    EXPECT_NE(raw.find("1 0 0 -1 10.1235 0 Tm\n[<0024> -107.5846 <0025> 19.3685 ] TJ"),
              std::string::npos)
        << raw;
    EXPECT_NE(raw.find("1 0 0 -1 -2.5 40 Tm\n[<0024> -107.5846 <0025> 19.3685 ] TJ"),
              std::string::npos);
    EXPECT_EQ(raw.find("/ActualText"), std::string::npos);
}

TEST(MarkedContent, SpansCarryOnlyTheirGivenProperties) {
    auto bytes = one_page(
        [&](Surface& s) {
            s.start_tagged();
            s.end_marked_content();
            SpanProperties all;
            all.lang = "de-CH";
            all.alt = "a (b) \\ c";
            all.expansion = "e";
            all.actual_text = "\xC3\xA4";  // not ASCII: UTF-16 with its mark
            s.start_tagged(all);
            s.end_marked_content();
            s.start_artifact(ArtifactKind::Footer);
            s.end_marked_content();
        },
        uncompressed());
    std::string raw(bytes.begin(), bytes.end());
    EXPECT_NE(raw.find("/Span << /MCID 0 >> BDC\nEMC\n"), std::string::npos) << raw;
    EXPECT_NE(
        raw.find("/Span << /MCID 1 /Lang (de-CH) /Alt (a \\(b\\) \\\\ c) /E (e) /ActualText "),
        std::string::npos)
        << raw;
    EXPECT_NE(raw.find("/Artifact << /Type /Pagination /Subtype /Footer >> BDC\nEMC\n"),
              std::string::npos);
}

TEST(Images, JpegIsPassedThroughUnchanged) {
    test::TempDir dir;
    // A JPEG made by the poppler tools from a page of our own.
    auto src = one_page([](Surface& s) {
        PathBuilder b;
        b.push_rect({0, 0, 100, 100});
        s.draw_path(*std::move(b).finish(), Fill{Color::rgb(255, 0, 0)}, std::nullopt);
    });
    std::string pdf = dir.write("src.pdf", src);
    run("pdftoppm -r 10 -jpeg -singlefile " + pdf + " " + (dir.path / "img").string());
    SharedBytes jpeg = test::read_file((dir.path / "img.jpg").string());
    ASSERT_GT(jpeg.data.size(), 100u);
    auto img = Image::jpeg(jpeg, std::nullopt, false);
    ASSERT_TRUE(img.has_value()) << img.error();
    EXPECT_EQ(img->width(), 28u);
    auto bytes = one_page([&](Surface& s) { s.draw_image(*img, {100, 50}); });
    std::string file = dir.write("j.pdf", bytes);
    expect_clean(dir, file);
    std::string raw(bytes.begin(), bytes.end());
    EXPECT_NE(
        raw.find(std::string(reinterpret_cast<const char*>(jpeg.data.data()), jpeg.data.size())),
        std::string::npos);
    std::string list = run("pdfimages -list " + file);
    EXPECT_NE(list.find("jpeg"), std::string::npos) << list;
}

TEST(EmbeddedPdf, PageIsDrawnAsFormXObject) {
    test::TempDir dir;
    auto src = one_page([](Surface& s) {
        auto g = test::shape(test::font(), "Embedded", 20);
        s.draw_glyphs({10, 50}, g, test::font(), "Embedded", 20, Fill{}, std::nullopt);
    });
    auto source = PdfSource::from_bytes(SharedBytes::copy_of(src));
    ASSERT_TRUE(source.has_value());
    EXPECT_EQ(source->page_count(), 1u);
    auto bytes = one_page([&](Surface& s) {
        s.push_transform(Transform::translate(0, 0));
        s.draw_pdf_page(*source, 0, {200, 100});
        s.pop();
    });
    std::string file = dir.write("e.pdf", bytes);
    expect_clean(dir, file);
    EXPECT_NE(run("pdftotext " + file + " -").find("Embedded"), std::string::npos);
}

TEST(Geometry, PathBuilderRefusesUnusablePaths) {
    PathBuilder only_move;
    only_move.move_to({1, 1});
    EXPECT_FALSE(std::move(only_move).finish());
    PathBuilder nan;
    nan.move_to({0, 0});
    nan.line_to({NAN, 1});
    EXPECT_FALSE(std::move(nan).finish());
    PathBuilder rect;
    rect.push_rect({0, 0, 2, 3});
    auto p = std::move(rect).finish();
    ASSERT_TRUE(p);
    auto moved = p->transformed(Transform::translate(1, 1));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->bounds().right, 3);
    EXPECT_EQ(moved->bounds().bottom, 4);
}

TEST(Settings, ValidatorsForceTheirSettings) {
    EXPECT_EQ(validator_name(Validator::PdfA2b), "PDF/A-2b");
    EXPECT_EQ(version_name(PdfVersion::Pdf20), "PDF 2.0");
    EXPECT_TRUE(forces_tagging(Validator::PdfUa1));
    EXPECT_FALSE(forces_device_independent_color(Validator::PdfUa1));
    EXPECT_TRUE(forces_device_independent_color(Validator::PdfA4));
    EXPECT_FALSE(forces_tagging(Validator::PdfA2b));
    // Tagging is forced by PDF/UA-1 even when the settings turn it off.
    Settings s;
    s.tagged = false;
    s.validator = Validator::PdfUa1;
    Document doc(s);
    Page p = doc.start_page({{100, 100}, std::nullopt});
    auto mc = p.surface().start_tagged();
    p.surface().end_marked_content();
    std::move(p).finish();
    TagNode t;
    t.kind = StructKind::P;
    t.children.push_back({mc});
    doc.set_structure_tree({{{t}}});
    Metadata m;
    m.title = "T";
    m.language = "en";
    doc.set_metadata(m);
    auto r = std::move(doc).finish();
    ASSERT_TRUE(r.has_value());
    std::string raw(r->begin(), r->end());
    EXPECT_NE(raw.find("/StructTreeRoot"), std::string::npos);
    EXPECT_NE(raw.find("<pdfuaid:part>1</pdfuaid:part>"), std::string::npos);
    EXPECT_EQ(raw.substr(0, 8), "%PDF-1.7");
}

}  // namespace
}  // namespace pdfw

namespace pdfw {
namespace {

TEST(Tags, NonStandardTypesAreRoleMapped) {
    Settings s;
    s.version = PdfVersion::Pdf20;
    s.compress = false;
    Document doc(s);
    Page p = doc.start_page({{100, 100}, std::nullopt});
    StructureTree tree;
    for (StructKind k : {StructKind::Title, StructKind::Heading, StructKind::Strong}) {
        auto mc = p.surface().start_tagged();
        auto g = test::shape(test::font(), "x", 10);
        p.surface().draw_glyphs({10, 20}, g, test::font(), "x", 10, Fill{}, std::nullopt);
        p.surface().end_marked_content();
        TagNode t;
        t.kind = k;
        t.heading_level = 8;
        t.children.push_back({mc});
        tree.children.push_back({t});
    }
    std::move(p).finish();
    doc.set_structure_tree(tree);
    auto r = std::move(doc).finish();
    ASSERT_TRUE(r.has_value());
    std::string raw(r->begin(), r->end());
    EXPECT_EQ(raw.substr(0, 8), "%PDF-2.0");
    EXPECT_NE(raw.find("/RoleMap << /H8 /H6 /Strong /Span /Title /P >>"), std::string::npos);
    test::TempDir dir;
    std::string file = dir.write("tags.pdf", *r);
    int rc = 0;
    std::string out = test::run("qpdf --check " + file, &rc);
    EXPECT_EQ(rc, 0) << out;
    std::string strct = test::run("pdfinfo -struct " + file);
    EXPECT_NE(strct.find("H6"), std::string::npos) << strct;  // readers resolve the role map
}

// The pool, built front to back as the exporter does, and the nested tree
// flattened: the same entries and the same file, down to a loose leaf at the
// top, an element closed with attributes after its children and an
// annotation among the kids.
TEST(Tags, PoolBuiltFrontToBackWritesTheNestedTreesFile) {
    auto write = [](auto set_tree) {
        Settings s;
        s.compress = false;
        Document doc(s);
        Page p = doc.start_page({{100, 100}, std::nullopt});
        std::vector<MarkedContentId> mcs;
        for (int i = 0; i < 3; ++i) {
            mcs.push_back(p.surface().start_tagged());
            p.surface().end_marked_content();
        }
        AnnotationId an =
            p.add_link({{{10, 10, 40, 20}}, NamedDestination{"x"}, std::string("x"), std::nullopt});
        std::move(p).finish();
        set_tree(doc, mcs, an);
        auto r = std::move(doc).finish();
        EXPECT_TRUE(r.has_value());
        return r ? std::string(r->begin(), r->end()) : std::string();
    };
    auto nested = [](const std::vector<MarkedContentId>& mcs, AnnotationId an) {
        TagNode span;
        span.kind = StructKind::Span;
        span.set(AttrName::Placement, NameValue{"Block"});
        span.children = {{mcs[1]}, {an}};
        TagNode p;
        p.kind = StructKind::P;
        p.location = 7;
        p.set(AttrName::Lang, std::string("de"));
        p.children = {{mcs[0]}, {span}};
        StructureTree tree;
        tree.children = {{p}, {mcs[2]}};
        return tree;
    };
    const std::string from_tree =
        write([&](Document& doc, const std::vector<MarkedContentId>& mcs, AnnotationId an) {
            doc.set_structure_tree(nested(mcs, an));
        });
    const std::string from_pool =
        write([&](Document& doc, const std::vector<MarkedContentId>& mcs, AnnotationId an) {
            StructurePool pool;
            const std::size_t p = pool.open(StructKind::P, 1, 7);
            pool.leaf(mcs[0]);
            const std::size_t span = pool.open(StructKind::Span, 1, std::nullopt);
            pool.leaf(mcs[1]);
            pool.leaf(an);
            pool.close(span, {{AttrName::Placement, NameValue{"Block"}}});
            pool.close(p, {{AttrName::Lang, std::string("de")}});
            pool.leaf(mcs[2]);

            const StructurePool flat = flatten(nested(mcs, an));
            EXPECT_EQ(flat.entries.size(), pool.entries.size());
            for (std::size_t i = 0; i < flat.entries.size() && i < pool.entries.size(); ++i) {
                EXPECT_EQ(flat.entries[i].type, pool.entries[i].type) << i;
                EXPECT_EQ(flat.entries[i].size, pool.entries[i].size) << i;
                EXPECT_EQ(flat.entries[i].leaf, pool.entries[i].leaf) << i;
                EXPECT_EQ(flat.entries[i].location_or_none(), pool.entries[i].location_or_none())
                    << i;
            }
            EXPECT_EQ(pool.entries[p].size, 4u);
            ASSERT_NE(pool.get(pool.entries[p], AttrName::Lang), nullptr);
            EXPECT_EQ(pool.get(pool.entries[span], AttrName::Lang), nullptr);
            doc.set_structure_tree(std::move(pool));
        });
    EXPECT_EQ(from_pool, from_tree);
    // The loose leaf sits in a NonStruct of its own; the span's annotation is
    // one of its kids.
    EXPECT_NE(from_tree.find("/S /NonStruct"), std::string::npos);
    EXPECT_NE(from_tree.find("/Type /OBJR"), std::string::npos);
    EXPECT_NE(from_tree.find("/Lang (de)"), std::string::npos);
}

// Runs the jobs only when waited for, last started first: a writer that read
// a job's result before the wait, or that needed the jobs in order, would
// write another file.
struct BackwardsBeside final : Beside {
    std::vector<std::function<void()>> jobs;
    void start(std::function<void()> job) override { jobs.push_back(std::move(job)); }
    void wait() override {
        while (!jobs.empty()) {
            std::function<void()> job = std::move(jobs.back());
            jobs.pop_back();
            job();
        }
    }
};

// Runs each job at once, as it is started: a writer that started a job
// before what the job reads was made, or that left a job's work to a later
// step it skips when the job is done first, would write another file.
struct EagerBeside final : Beside {
    void start(std::function<void()> job) override { job(); }
    void wait() override {}
};

// The objects of a file, by number.
std::map<uint64_t, std::string> file_objects(const std::string& file) {
    std::map<uint64_t, std::string> objects;
    for (std::size_t at = file.find(" 0 obj"); at != std::string::npos;
         at = file.find(" 0 obj", at + 1)) {
        std::size_t from = file.rfind('\n', at);
        from = from == std::string::npos ? 0 : from + 1;
        const std::size_t end = file.find("endobj", at);
        if (end == std::string::npos) break;
        objects[std::stoull(file.substr(from, at - from))] = file.substr(at, end - at);
    }
    return objects;
}

// The references among an object's kids (/K), not those inside their
// dictionaries (a marked content's page, an annotation).
std::vector<uint64_t> kid_refs(const std::string& body) {
    std::vector<uint64_t> refs;
    const std::size_t k = body.find("/K [");
    if (k == std::string::npos) return refs;
    int depth = 0;
    for (std::size_t i = k + 4; i < body.size() && !(depth == 0 && body[i] == ']');) {
        if (body.compare(i, 2, "<<") == 0) {
            ++depth;
            i += 2;
        } else if (body.compare(i, 2, ">>") == 0) {
            --depth;
            i += 2;
        } else if (depth == 0 && std::isdigit(static_cast<unsigned char>(body[i]))) {
            std::size_t end = i;
            while (end < body.size() && std::isdigit(static_cast<unsigned char>(body[end]))) ++end;
            if (body.compare(end, 4, " 0 R") == 0)
                refs.push_back(std::stoull(body.substr(i, end - i)));
            i = end;
        } else {
            ++i;
        }
    }
    return refs;
}

// Every structure element but the document's is the kid of exactly one
// element, the one it names as its parent: two numbered alike, or one
// numbered out of place, break that.
void expect_elements_linked(const std::string& file) {
    const std::map<uint64_t, std::string> objects = file_objects(file);
    auto element = [&](uint64_t id) {
        auto it = objects.find(id);
        return it != objects.end() && it->second.find("/Type /StructElem") != std::string::npos;
    };
    std::map<uint64_t, std::vector<uint64_t>> listed_by;
    std::size_t elements = 0;
    for (const auto& [id, body] : objects) {
        if (!element(id)) continue;
        ++elements;
        for (uint64_t kid : kid_refs(body))
            if (element(kid)) listed_by[kid].push_back(id);
    }
    EXPECT_GT(elements, 0u);
    for (const auto& [id, body] : objects) {
        if (!element(id) || body.find("/S /Document") != std::string::npos) continue;
        // The key, not the type P: its value is a number.
        std::size_t p = body.find(" /P ");
        while (p != std::string::npos && !std::isdigit(static_cast<unsigned char>(body[p + 4])))
            p = body.find(" /P ", p + 1);
        ASSERT_NE(p, std::string::npos) << id;
        const uint64_t parent = std::stoull(body.substr(p + 4));
        EXPECT_EQ(listed_by[id], std::vector<uint64_t>{parent}) << id;
    }
}

// Deflating pages and writing shares of the structure elements, the link
// annotations and the file's objects beside the caller gives the file
// written all in place, and the same first error: pages with content,
// thousands of elements in several shares, annotations in several shares
// (in the tree and outside it, with and without alt text) and boxes among
// them, validation errors and an unknown Headers id in two shares (the
// earlier one in the tree is reported); jobs run late, at once, or on
// threads.
TEST(Tags, WorkDoneBesideWritesTheSameFile) {
    auto write = [](Beside* beside, Validator validator, bool unknown_headers) {
        Settings s;
        s.validator = validator;
        s.beside = beside;
        Document doc(s);
        StructurePool pool;
        std::vector<std::size_t> open;
        for (int page = 0; page < 4; ++page) {
            Page p = doc.start_page({{200, 300}, std::nullopt});
            const AnnotationId an = p.add_link(
                {{{10, 10, 40, 20}}, NamedDestination{"x"}, std::string("x"), std::nullopt});
            for (int k = 1; k < 60; ++k) {
                std::optional<std::string> alt;
                if (k % 2) alt = "link " + std::to_string(k);
                p.add_link({{{float(k), 30, float(k) + 5, 40}, {1, 50, 9, 60}},
                            XyzDestination{uint32_t(k % 4), 10, float(k)},
                            std::move(alt),
                            uint64_t(page * 100 + k)});
            }
            auto mark = [&p](int i) { return test::tagged_box(p, i); };
            for (int i = 0; i < 500; ++i) {
                // Loose leaves at the top, each in a wrapper of its own.
                if (i % 97 == 5) pool.leaf(mark(i));
                if (page == 2 && i == 400) pool.leaf(an);
                const std::size_t at = pool.open(i % 7 == 0 ? StructKind::Figure : StructKind::P, 1,
                                                 uint64_t(page * 1000 + i));
                const MarkedContentId mc = mark(i);
                if (i % 11 == 0) {
                    const std::size_t span = pool.open(StructKind::Span, 1, std::nullopt);
                    pool.leaf(mc);
                    pool.close(span, {});
                } else {
                    pool.leaf(mc);
                }
                if (i == 250 && page != 2) pool.leaf(an);
                std::vector<Attribute> attrs;
                attrs.push_back(
                    {AttrName::Id, std::string("id" + std::to_string(page * 1000 + i))});
                if (i % 3 == 0)
                    attrs.push_back({AttrName::BBox, BBoxValue{uint32_t(page), {1, 2, 30, 40}}});
                if (unknown_headers && (page * 1000 + i == 300 || page * 1000 + i == 2300))
                    attrs.push_back({AttrName::Headers, std::vector<std::string>{"none"}});
                pool.close(at, std::move(attrs));
            }
            std::move(p).finish();
        }
        doc.set_structure_tree(std::move(pool));
        return test::file_or_failure(std::move(doc).finish());
    };
    for (const auto& [validator, unknown] :
         {std::pair{Validator::None, false}, {Validator::PdfUa1, false}, {Validator::None, true}}) {
        const std::string in_place = write(nullptr, validator, unknown);
        BackwardsBeside backwards;
        EXPECT_EQ(write(&backwards, validator, unknown), in_place);
        EagerBeside eager;
        EXPECT_EQ(write(&eager, validator, unknown), in_place);
        ThreadBeside threads;
        EXPECT_EQ(write(&threads, validator, unknown), in_place);
        if (unknown) {
            EXPECT_EQ(in_place, "unknown 300");
        } else if (validator == Validator::PdfUa1) {
            EXPECT_EQ(in_place.rfind("validation", 0), 0u) << in_place.substr(0, 20);
        } else {
            EXPECT_NE(in_place.find("/Type /StructElem"), std::string::npos);
            expect_elements_linked(in_place);
        }
    }
}

// All a numbering worked out ahead holds, as text.
std::string numbering_text(const StructureNumbering& n) {
    std::string out = std::to_string(n.failed) + " " + std::to_string(n.entries) + " " +
                      std::to_string(n.end) + " |";
    auto list = [&out](const auto& values) {
        for (const auto v : values) out += " " + std::to_string(v);
        out += " |";
    };
    list(n.tops);
    list(n.top_ids);
    list(n.id_of);
    for (const StructureNumbering::Annotation& a : n.annotations)
        out += " " + std::to_string(a.at) + ":" + std::to_string(a.id) + ":" +
               std::to_string(a.parent);
    for (const StructureNumbering::Named& named : n.named)
        out += " " + named.name + ":" + std::to_string(named.id);
    for (const StructureNumbering::Share& share : n.shares) {
        out += "\nshare " + std::to_string(share.first_top) + "-" + std::to_string(share.last_top) +
               " " + std::to_string(share.has_heading) + " |";
        for (const finishing::ElemJob& job : share.jobs)
            out += " " + (job.at ? std::to_string(*job.at) : "-") + ":" +
                   std::to_string(job.first) + ":" + std::to_string(job.last) + ":" +
                   std::to_string(job.parent) + ":" + std::to_string(job.id);
        out += " |";
        for (const auto& [leaf, parent] : share.marked)
            out += " " + std::to_string(leaf) + ":" + std::to_string(parent);
        out += " |";
        list(share.notable);
    }
    return out;
}

// The numbering worked out ahead of the finish, from the tree whose
// annotation leaves are not set yet, gives the file (or the errors) that
// the finish's own numbering gives; one that does not fit the tree it is
// given with (an entry more, annotations keyed as one that are two) is
// left for the finish's own.
TEST(Tags, NumberingWorkedOutAheadWritesTheSameFile) {
    enum class Ahead { none, fitting, other_tree, keys_joined };
    struct Variant {
        Validator validator;
        PdfVersion version;
        bool duplicate_ids;
    };
    auto write = [](const Variant& variant, Ahead ahead, Beside* beside) {
        Settings s;
        s.validator = variant.validator;
        s.version = variant.version;
        s.beside = beside;
        Document doc(s);
        StructurePool pool;
        std::vector<std::pair<std::size_t, std::uint32_t>> annotations;  // entry, key
        auto annotation = [&](AnnotationId id) {
            annotations.emplace_back(pool.entries.size(), id.value);
            pool.leaf(id);
        };
        for (int page = 0; page < 3; ++page) {
            Page p = doc.start_page({{200, 300}, std::nullopt});
            std::vector<AnnotationId> links;
            for (int k = 0; k < 30; ++k)
                links.push_back(p.add_link({{{float(k), 30, float(k) + 5, 40}},
                                            XyzDestination{uint32_t(k % 3), 10, float(k)},
                                            std::string("link"),
                                            uint64_t(page * 100 + k)}));
            auto mark = [&p](int i) { return test::tagged_box(p, i); };
            for (int i = 0; i < 400; ++i) {
                // Loose leaves at the top, in wrappers numbered among the
                // elements; an annotation held twice is numbered where first held.
                if (i % 97 == 5) pool.leaf(mark(i));
                if (i % 131 == 7) annotation(links[i % 30]);
                static constexpr StructKind kinds[] = {StructKind::P,       StructKind::Heading,
                                                       StructKind::Figure,  StructKind::Title,
                                                       StructKind::Formula, StructKind::P};
                const StructKind kind = kinds[i % 6];
                const std::size_t at =
                    pool.open(kind, std::uint16_t(1 + i % 9), uint64_t(page * 1000 + i));
                const MarkedContentId mc = mark(i);
                if (i % 11 == 0) {
                    const std::size_t em =
                        pool.open(i % 2 ? StructKind::Em : StructKind::Strong, 1, std::nullopt);
                    pool.leaf(mc);
                    annotation(links[(i / 11) % 30]);
                    pool.close(em, {});
                } else {
                    pool.leaf(mc);
                }
                std::vector<Attribute> attrs;
                const int named = variant.duplicate_ids && (i == 300 || i == 350) ? 77 : i;
                attrs.push_back(
                    {AttrName::Id, std::string("id" + std::to_string(page * 1000 + named))});
                if (kind == StructKind::Figure && i % 4 == 0)
                    attrs.push_back({AttrName::Alt, std::string("a figure")});
                pool.close(at, std::move(attrs));
            }
            std::move(p).finish();
        }
        if (ahead == Ahead::none) {
            doc.set_structure_tree(std::move(pool));
        } else {
            StructurePool unset = pool;
            for (const auto& [entry, key] : annotations) unset.entries[entry].leaf = 0;
            if (ahead == Ahead::other_tree) unset.leaf(MarkedContentId{0});
            if (ahead == Ahead::keys_joined) annotations[1].second = annotations[0].second;
            // Walked beside, its shares are those walked in place.
            std::shared_ptr<const StructureNumbering> numbering =
                number_structure(unset, annotations, beside);
            EXPECT_EQ(numbering_text(*numbering),
                      numbering_text(*number_structure(unset, annotations)));
            EXPECT_FALSE(numbering->failed);  // these only fail to fit
            doc.set_structure_tree(std::move(pool), std::move(numbering));
        }
        return test::file_or_failure(std::move(doc).finish());
    };
    for (const Variant& variant : {Variant{Validator::None, PdfVersion::Pdf17, false},
                                   Variant{Validator::None, PdfVersion::Pdf20, false},
                                   Variant{Validator::PdfUa1, PdfVersion::Pdf17, false},
                                   Variant{Validator::None, PdfVersion::Pdf17, true}}) {
        const std::string own = write(variant, Ahead::none, nullptr);
        for (Ahead ahead : {Ahead::fitting, Ahead::other_tree, Ahead::keys_joined}) {
            EXPECT_EQ(write(variant, ahead, nullptr), own) << int(ahead);
            ThreadBeside threads;
            EXPECT_EQ(write(variant, ahead, &threads), own) << int(ahead);
            EagerBeside eager;
            EXPECT_EQ(write(variant, ahead, &eager), own) << int(ahead);
            BackwardsBeside backwards;
            EXPECT_EQ(write(variant, ahead, &backwards), own) << int(ahead);
        }
        if (variant.duplicate_ids) {
            EXPECT_EQ(own, "duplicate 300");
        } else if (variant.validator == Validator::PdfUa1) {
            EXPECT_NE(own.find(" " + std::to_string(int(ValidationKind::MissingAltText)) + "@2"),
                      std::string::npos)
                << own.substr(0, 200);
        } else {
            expect_elements_linked(own);
            const std::size_t roles = own.find("/RoleMap");
            EXPECT_NE(own.find(variant.version == PdfVersion::Pdf20 ? "/Em /Span" : "/H8 /H6"),
                      std::string::npos)
                << own.substr(roles == std::string::npos ? 0 : roles, 120);
        }
    }
}

// A long document's parent tree is written in shares of pages beside, with
// the annotations' keys after the pages': the same file as in place, with
// pages of no marked content (no key) among them, and with the numbering
// worked out ahead, whose marked contents' parents each share of pages
// sets for itself.
TEST(Tags, ParentTreeOfManyPagesWrittenBesideIsTheSame) {
    auto write = [](Beside* beside, bool ahead = false) {
        Settings s;
        s.beside = beside;
        Document doc(s);
        StructurePool pool;
        std::vector<std::pair<std::size_t, std::uint32_t>> annotations;  // entry, key
        for (int page = 0; page < 100; ++page) {
            Page p = doc.start_page({{200, 300}, std::nullopt});
            if (page % 9 == 4) continue;
            const std::size_t at = pool.open(StructKind::P, 1, uint64_t(page));
            for (int i = 0; i <= page % 3; ++i) {
                const MarkedContentId mc = p.surface().start_tagged();
                PathBuilder b;
                b.push_rect({float(i), 5, float(i) + 3, 9});
                p.surface().draw_path(*std::move(b).finish(), Fill{}, std::nullopt);
                p.surface().end_marked_content();
                pool.leaf(mc);
            }
            const AnnotationId link = p.add_link({{{10, 10, 40, 20}},
                                                  XyzDestination{uint32_t(page / 2), 10, 10},
                                                  std::string("back"),
                                                  std::nullopt});
            annotations.emplace_back(pool.entries.size(), link.value);
            pool.leaf(link);
            pool.close(at, {});
        }
        if (ahead) {
            StructurePool unset = pool;
            for (const auto& [entry, key] : annotations) unset.entries[entry].leaf = 0;
            doc.set_structure_tree(std::move(pool), number_structure(unset, annotations));
        } else {
            doc.set_structure_tree(std::move(pool));
        }
        auto r = std::move(doc).finish();
        return r ? std::string(r->begin(), r->end()) : std::string("error");
    };
    const std::string in_place = write(nullptr);
    ASSERT_NE(in_place.find("/ParentTree"), std::string::npos);
    EXPECT_TRUE(write(nullptr, true) == in_place);
    for (bool ahead : {false, true}) {
        BackwardsBeside backwards;
        EXPECT_TRUE(write(&backwards, ahead) == in_place) << ahead;
        ThreadBeside threads;
        EXPECT_TRUE(write(&threads, ahead) == in_place) << ahead;
        EagerBeside eager;
        EXPECT_TRUE(write(&eager, ahead) == in_place) << ahead;
    }
}

// The identifier derived from the content is that of the bytes, wherever
// they were hashed: the same objects give the same identifier in place and
// beside, a byte changed anywhere (here at either end of an attachment long
// enough to be hashed in several pieces) gives another, and a caller's
// identifier is used whatever the content.
TEST(Document, DerivedIdentifierFollowsTheContent) {
    auto write = [](Beside* beside, std::size_t changed, std::optional<std::string> identifier) {
        Settings s;
        s.beside = beside;
        Document doc(s);
        {
            Page p = doc.start_page({{200, 300}, std::nullopt});
            PathBuilder b;
            b.push_rect({10, 10, 50, 50});
            p.surface().draw_path(*std::move(b).finish(), Fill{}, std::nullopt);
        }
        std::vector<std::uint8_t> data(300000, 'x');
        if (changed < data.size()) data[changed] = 'y';
        EmbeddedFile file;
        file.name = "data.txt";
        file.bytes = SharedBytes::copy_of(data);
        file.compress = false;
        doc.attach_file(std::move(file));
        Metadata m;
        m.identifier = std::move(identifier);
        doc.set_metadata(std::move(m));
        auto r = std::move(doc).finish();
        if (!r) return std::string("error");
        const std::string bytes(r->begin(), r->end());
        const std::size_t at = bytes.find("/ID [<");
        return at == std::string::npos ? std::string("none") : bytes.substr(at + 6, 32);
    };
    constexpr std::size_t kNone = std::size_t(-1);
    const std::string same = write(nullptr, kNone, std::nullopt);
    ASSERT_EQ(same.size(), 32u) << same;
    BackwardsBeside backwards;
    EXPECT_EQ(write(&backwards, kNone, std::nullopt), same);
    ThreadBeside threads;
    EXPECT_EQ(write(&threads, kNone, std::nullopt), same);
    EagerBeside eager;
    EXPECT_EQ(write(&eager, kNone, std::nullopt), same);
    EXPECT_EQ(write(nullptr, kNone, std::nullopt), same);
    const std::string first = write(nullptr, 0, std::nullopt);
    const std::string last = write(&threads, 299999, std::nullopt);
    EXPECT_NE(first, same);
    EXPECT_NE(last, same);
    EXPECT_NE(first, last);
    EXPECT_EQ(write(nullptr, 0, "doc-1"), write(&threads, kNone, "doc-1"));
    EXPECT_NE(write(nullptr, kNone, "doc-1"), same);
}

// A join that goes on from the last file's states gives the identifier and
// the states of one made anew, whatever changed: the same objects, a body
// at the start, on either side of a kept state, at the end, a body longer
// (every later object's words move), the last piece of a long body, an
// object more, and a body's digests given where the last file hashed it.
TEST(Document, IdentifierJoinGoneOnFromTheLastIsTheSame) {
    using detail::IdentifierJoin;
    constexpr std::size_t step = IdentifierJoin::kBlockObjects;
    std::vector<std::string> base(3 * step + 10);
    for (std::size_t i = 0; i < base.size(); ++i) base[i] = "object " + std::to_string(i);
    const std::size_t long_at = step + 3;
    base[long_at] = std::string(200000, 'z');  // several pieces
    auto identifier = [](const std::vector<std::string>& bodies, const IdentifierJoin* last,
                         IdentifierJoin* join, std::size_t given = SIZE_MAX,
                         Beside* beside = nullptr) {
        const std::vector<DeflatedPages::Digest> digests =
            given < bodies.size() ? detail::piece_digests(bodies[given])
                                  : std::vector<DeflatedPages::Digest>{};
        std::vector<detail::IdentifierObject> objects;
        for (std::size_t i = 0; i < bodies.size(); ++i)
            objects.push_back({bodies[i], i == given ? std::span(digests)
                                                     : std::span<const DeflatedPages::Digest>{}});
        return detail::content_identifier(objects, beside, last, join);
    };
    struct Case {
        const char* what;
        std::size_t at;  // the object changed, or made longer
        std::string body;
        std::size_t given = SIZE_MAX;
    };
    const std::string longer_end = std::string(199999, 'z') + "y";
    const Case cases[] = {
        {"the same", SIZE_MAX, ""},
        {"first", 0, "object 0!"},
        {"before a state", step - 1, "object x"},
        {"at a state", step, "object y"},
        {"after a state", step + 1, "object z"},
        {"last", 3 * step + 9, "object w"},
        {"longer", 5, "object 5 made longer"},
        {"long body's end", long_at, longer_end},
        {"one more", 3 * step + 10, "object new"},
        {"digests given", SIZE_MAX, "", 2 * step},
    };
    IdentifierJoin last;
    const std::string first = identifier(base, nullptr, &last);
    for (const Case& c : cases) {
        std::vector<std::string> bodies = base;
        if (c.at == bodies.size())
            bodies.push_back(c.body);
        else if (c.at < bodies.size())
            bodies[c.at] = c.body;
        IdentifierJoin resumed, anew;
        const std::string id = identifier(bodies, &last, &resumed, c.given);
        EXPECT_EQ(id, identifier(bodies, nullptr, &anew, c.given)) << c.what;
        EXPECT_EQ(id == first, c.at == SIZE_MAX) << c.what;
        ASSERT_EQ(resumed.states.size(), anew.states.size()) << c.what;
        ASSERT_EQ(resumed.blocks.size(), anew.blocks.size()) << c.what;
        for (std::size_t k = 0; k < anew.states.size(); ++k) {
            EXPECT_EQ(resumed.states[k].finish128(), anew.states[k].finish128())
                << c.what << ", state " << k;
            EXPECT_TRUE(*resumed.blocks[k] == *anew.blocks[k]) << c.what << ", block " << k;
        }
        // And back, from the edited file's join.
        EXPECT_EQ(identifier(base, &resumed, nullptr), first) << c.what;
        // The long body's pieces hashed beside, the join taking the shares
        // no job has taken yet: the same identifier and states.
        BackwardsBeside backwards;
        EagerBeside eager;
        ThreadBeside threads;
        for (Beside* beside : std::initializer_list<Beside*>{&backwards, &eager, &threads}) {
            IdentifierJoin joined;
            EXPECT_EQ(identifier(bodies, &last, &joined, c.given, beside), id) << c.what;
            ASSERT_EQ(joined.states.size(), anew.states.size()) << c.what;
            for (std::size_t k = 0; k < anew.states.size(); ++k)
                EXPECT_EQ(joined.states[k].finish128(), anew.states[k].finish128())
                    << c.what << ", state " << k;
        }
    }
}

}  // namespace
}  // namespace pdfw

namespace pdfw {
namespace {

TEST(Names, FilesAndDestinationsAreUnique) {
    Document doc(Settings{});
    auto file = [](const char* name) {
        return EmbeddedFile{name,
                            SharedBytes::copy_of(std::vector<std::uint8_t>{1}),
                            std::nullopt,
                            std::nullopt,
                            FileRelationship::Unspecified,
                            true,
                            std::nullopt,
                            std::nullopt};
    };
    EXPECT_TRUE(doc.attach_file(file("a.txt")));
    EXPECT_FALSE(doc.attach_file(file("a.txt")));
    EXPECT_TRUE(doc.attach_file(file("b.txt")));
    EXPECT_TRUE(doc.add_named_destination("x", {0, 0, 0}));
    EXPECT_FALSE(doc.add_named_destination("x", {0, 1, 1}));
    EXPECT_TRUE(std::move(doc).finish().has_value());
}

}  // namespace
}  // namespace pdfw

namespace pdfw {
namespace {

TEST(Text, ColourGlyphsBecomeType3Fonts) {
    const char* path = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
    auto font = Font::from_bytes(test::read_file(path));
    ASSERT_TRUE(font.has_value()) << font.error();
    EXPECT_TRUE(font->has_color_glyphs());
    std::string text = "\xF0\x9F\x98\x80\xF0\x9F\x8D\x8E";  // a grinning face and a red apple
    auto glyphs = test::shape(*font, text, 40);
    ASSERT_EQ(glyphs.size(), 2u);
    auto bytes = one_page([&](Surface& s) {
        s.draw_glyphs({20, 60}, glyphs, *font, text, 40, Fill{}, std::nullopt);
    });
    test::TempDir dir;
    std::string file = dir.write("emoji.pdf", bytes);
    expect_clean(dir, file);
    std::string fonts = run("pdffonts " + file);
    EXPECT_NE(fonts.find("Type 3"), std::string::npos) << fonts;
    EXPECT_NE(run("pdftotext " + file + " -").find(text), std::string::npos);
    // The glyphs are painted in colour: the page holds red pixels.
    std::string ppm = run("pdftoppm -r 20 -singlefile " + file);
    // Skip the three header lines of the PPM ("P6", size, maximum).
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) pos = ppm.find('\n', pos) + 1;
    int red = 0;
    for (std::size_t i = pos; i + 2 < ppm.size(); i += 3) {
        auto r = static_cast<unsigned char>(ppm[i]), g = static_cast<unsigned char>(ppm[i + 1]),
             b = static_cast<unsigned char>(ppm[i + 2]);
        if (r > 180 && g < 80 && b < 80) ++red;
    }
    EXPECT_GT(red, 3);
}

}  // namespace
}  // namespace pdfw

namespace pdfw {
namespace {

TEST(Text, CffFontsAreEmbeddedForEachVersion) {
    auto font = Font::from_bytes(
        test::read_file("/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf"));
    ASSERT_TRUE(font.has_value()) << font.error();
    std::string text = "Affine office";
    auto glyphs = test::shape(*font, text, 14);
    struct Want {
        PdfVersion version;
        const char* type;
    };
    for (Want w :
         {Want{PdfVersion::Pdf14, "CID Type 0C "}, Want{PdfVersion::Pdf17, "CID Type 0C (OT)"}}) {
        Settings s;
        s.version = w.version;
        auto bytes = one_page(
            [&](Surface& sf) {
                sf.draw_glyphs({10, 40}, glyphs, *font, text, 14, Fill{}, std::nullopt);
            },
            s);
        test::TempDir dir;
        std::string file = dir.write("cff.pdf", bytes);
        expect_clean(dir, file);
        std::string fonts = run("pdffonts " + file);
        EXPECT_NE(fonts.find(w.type), std::string::npos) << fonts;
        EXPECT_NE(fonts.find("+LinLibertine"), std::string::npos) << fonts;
        EXPECT_NE(run("pdftotext " + file + " -").find(text), std::string::npos);
        int rc = 0;
        std::string mu = run("mutool draw -q -o /dev/null " + file, &rc);
        EXPECT_EQ(rc, 0) << mu;
    }
}

}  // namespace
}  // namespace pdfw

namespace pdfw {
namespace {

TEST(Lifetime, PageLeftOpenOutlivesItsDocument) {
    auto doc = std::make_unique<Document>(Settings{});
    Page page = doc->start_page({{100, 100}, std::nullopt});
    auto r = std::move(*doc).finish();
    ASSERT_TRUE(r.has_value());
    doc.reset();
    PathBuilder b;
    b.push_rect({0, 0, 10, 10});
    page.surface().draw_path(*std::move(b).finish(), Fill{},
                             std::nullopt);  // harmless: the state is still alive
    test::TempDir dir;
    int rc = 0;
    std::string out = run("qpdf --check " + dir.write("open.pdf", *r), &rc);
    EXPECT_EQ(rc, 0) << out;
}

}  // namespace
}  // namespace pdfw
