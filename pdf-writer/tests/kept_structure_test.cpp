#include <gtest/gtest.h>

#include "support.hpp"

namespace pdfw {
namespace {

using test::ThreadBeside;

// What changes between the documents written with one kept structure.
struct Edit {
    float shift = 0;             // moves one element's bounding box
    float height = 300;          // the second page's height, which places boxes on it
    bool extra_mark = false;     // a marked content more in the second page's heading
    bool first_element = false;  // an element more at the start: every number after moves
    PdfVersion version = PdfVersion::Pdf17;
    bool unknown_headers = false;  // a Headers entry naming no element: the finish fails
    float link_shift = 0;          // moves the first page's second link
    bool link_to_second = false;   // the last page's first link goes to the second page
    bool loose_link = false;       // the first link is in no element: later keys move
    std::string title = "Second";  // the second page's outline item
    bool sub_item = false;         // an outline item more under the last
};

// Three pages of 200 paragraphs with a strong span each and links; every
// fifth paragraph has a bounding box, the last one's on no page of its own
// (placed by its first marked content's page); a cell on each page names a
// heading by its id.
Document document(KeptStructure* kept, Beside* beside, const Edit& e) {
    Settings s;
    s.beside = beside;
    s.kept_structure = kept;
    s.version = e.version;
    Document doc(s);
    StructurePool pool;
    if (e.first_element) {
        const std::size_t at = pool.open(StructKind::Div, 1, std::nullopt);
        pool.close(at, {});
    }
    for (std::uint32_t page = 0; page < 3; ++page) {
        Page p = doc.start_page({{200, page == 1 ? e.height : 300}, std::nullopt});
        auto mark = [&p](int i) { return test::tagged_box(p, i); };
        const std::size_t heading = pool.open(StructKind::Heading, 2, std::nullopt);
        if (page == 1 && e.extra_mark) pool.leaf(mark(0));
        pool.leaf(mark(0));
        pool.close(heading, {{AttrName::Id, std::string("h" + std::to_string(page))}});
        for (int i = 0; i < 200; ++i) {
            const std::size_t par = pool.open(StructKind::P, 1, std::uint64_t(page * 1000 + i));
            pool.leaf(mark(i));
            const std::size_t strong = pool.open(StructKind::Strong, 1, std::nullopt);
            pool.leaf(mark(i));
            if (i % 40 == 0) {
                const float dx = page == 0 && i == 40 ? e.link_shift : 0;
                const std::uint32_t to = page == 2 && i == 0 && e.link_to_second ? 1 : 0;
                const AnnotationId link = p.add_link({{{10 + dx, 10, 40, 20}},
                                                      XyzDestination{to, 10, 10},
                                                      std::string("to the start"),
                                                      std::nullopt});
                if (!(e.loose_link && page == 0 && i == 0)) pool.leaf(link);
            }
            pool.close(strong, {});
            std::vector<Attribute> attrs;
            if (i % 5 == 0) {
                const float dx = page == 0 && i == 100 ? e.shift : 0;
                const std::uint32_t on = i == 195 ? 99 : page;
                attrs.push_back({AttrName::BBox, BBoxValue{on, {1 + dx, 2, 30, 40}}});
            }
            pool.close(par, std::move(attrs));
        }
        const std::size_t cell = pool.open(StructKind::TD, 1, std::uint64_t(page));
        pool.leaf(mark(0));
        const std::string named = e.unknown_headers && page == 2 ? "none" : "h0";
        pool.close(cell, {{AttrName::Headers, std::vector<std::string>{named}}});
        std::move(p).finish();
    }
    std::vector<OutlineItem> outline = {
        {"First", {0, 10, 10}, {{"Under", {0, 10, 50}, {}, false}}, true},
        {e.title, {1, 10, 10}, {}, false},
        {"Third", {2, 10, 10}, {{"Under", {2, 10, 50}, {}, false}}, false}};
    if (e.sub_item) outline[2].children.push_back({"More", {2, 10, 90}, {}, false});
    doc.set_outline(std::move(outline));
    doc.set_structure_tree(std::move(pool));
    return doc;
}

std::string write(KeptStructure* kept, Beside* beside, const Edit& e) {
    auto r = document(kept, beside, e).finish();
    if (!r) return "error " + std::to_string(r.error().index());
    return std::string(r->begin(), r->end());
}

// The file written with `kept` after edit `e`, checked against the one
// written without it.
std::string written_keeping(KeptStructure& kept, Beside* beside, const Edit& e) {
    const std::string with = write(&kept, beside, e);
    EXPECT_TRUE(with == write(nullptr, beside, e)) << "not the file written anew";
    return with;
}

// Elements written from the same numbers as the last document's are taken
// from it, and the file is the one written without it after every edit:
// a box moved, a page's height changed (which places the boxes on it), the
// marked content of a page renumbered, every element renumbered, another
// version (another type for the strong spans), a finish that fails (which
// keeps nothing) and the elements naming ids (never taken).
TEST(KeptStructure, ElementsTakenAgainGiveTheFileWrittenAnew) {
    for (const bool on_threads : {false, true}) {
        ThreadBeside threads;
        Beside* beside = on_threads ? &threads : nullptr;
        KeptStructure kept;
        auto same = [&](const Edit& e) { return written_keeping(kept, beside, e); };
        // 3 headings, 600 paragraphs and their strong spans, 3 cells.
        const std::size_t elements = 3 + 1200 + 3;
        const std::string first = same({});
        EXPECT_EQ(kept.reused(), 0u);
        EXPECT_EQ(kept.written(), elements);

        EXPECT_TRUE(same({}) == first);
        EXPECT_EQ(kept.reused(), elements - 3);  // all but the cells

        EXPECT_TRUE(same({.shift = 1}) != first);
        EXPECT_EQ(kept.written(), 3u + 1);

        // The boxes on the second page, the last one placed by its first
        // marked content's page.
        same({.shift = 1, .height = 280});
        EXPECT_EQ(kept.written(), 3u + 40);

        // The second page's marked content renumbered: its heading,
        // paragraphs and spans, and the first page's box moved back.
        same({.extra_mark = true});
        EXPECT_EQ(kept.written(), 3u + 1 + 401);

        same({.first_element = true});
        EXPECT_EQ(kept.reused(), 0u);

        same({.version = PdfVersion::Pdf20});
        EXPECT_EQ(kept.reused(), 0u);

        EXPECT_EQ(same({.unknown_headers = true}).rfind("error", 0), 0u);
        EXPECT_EQ(kept.reused(), 0u);  // still the counts of the last finish kept
        same({.version = PdfVersion::Pdf20});
        EXPECT_EQ(kept.reused(), elements - 3);
    }
}

// Page objects and outline items are taken by their place where they were
// written from the same numbers, and the file is the one written without
// them: an item's title changed, a page's height (its box, and the items
// that go there), an item more (its siblings and parent), every object
// number moved by an element more.
TEST(KeptStructure, PagesAndOutlineTakenAgainGiveTheFileWrittenAnew) {
    for (const bool on_threads : {false, true}) {
        ThreadBeside threads;
        Beside* beside = on_threads ? &threads : nullptr;
        KeptStructure kept;
        auto same = [&](const Edit& e) {
            written_keeping(kept, beside, e);
            return kept.taken();
        };
        const std::size_t pages = 3, items = 5;
        EXPECT_EQ(same({}).pages, 0u);
        KeptStructure::Taken t = same({});
        EXPECT_EQ(t.pages, pages);
        EXPECT_EQ(t.outline_items, items);
        t = same({.title = "2nd"});
        EXPECT_EQ(t.pages, pages);
        EXPECT_EQ(t.outline_items, items - 1);
        t = same({.height = 280});
        EXPECT_EQ(t.pages, pages - 1);
        EXPECT_EQ(t.outline_items, items - 1);
        // "Third" (its count and last child) and its first child (the next),
        // and "Second", whose page's height is back.
        t = same({.sub_item = true});
        EXPECT_EQ(t.outline_items, 2u);
        t = same({.first_element = true, .sub_item = true});
        EXPECT_EQ(t.pages, 0u);
        EXPECT_EQ(t.outline_items, 0u);
    }
}

// Links are taken from the last document by their place, and the file is
// the one written without it: a link moved, a link whose target page's
// height changes (which places its point), every link's number moved by an
// element more, and the parent-tree keys moved by a link left out of the
// tree (taken with their new keys).
TEST(KeptStructure, LinksTakenAgainGiveTheFileWrittenAnew) {
    for (const bool on_threads : {false, true}) {
        ThreadBeside threads;
        Beside* beside = on_threads ? &threads : nullptr;
        KeptStructure kept;
        auto same = [&](const Edit& e) { return written_keeping(kept, beside, e); };
        const std::size_t links = 3 * 5;
        same({});
        EXPECT_EQ(kept.taken().annotations, 0u);
        same({});
        EXPECT_EQ(kept.taken().annotations, links);
        same({.link_shift = 2});
        EXPECT_EQ(kept.taken().annotations, links - 1);
        same({.link_to_second = true});
        EXPECT_EQ(kept.taken().annotations, links - 2);
        // The second page's links, and the one that goes there.
        same({.height = 280, .link_to_second = true});
        EXPECT_EQ(kept.taken().annotations, links - 5 - 1);
        same({.first_element = true});
        same({.first_element = true});
        EXPECT_EQ(kept.taken().annotations, links);
        same({.loose_link = true});
        EXPECT_EQ(kept.taken().annotations, 0u);
        same({.version = PdfVersion::Pdf20, .loose_link = true});
        EXPECT_EQ(kept.taken().annotations, 0u);
    }
}

// A file handed back is written over, and the file is the one written
// anew whatever the old bytes and size: longer than the new file, shorter
// with room to grow, or too small to serve (then not used).
TEST(KeptStructure, FileWrittenOverOneHandedBack) {
    for (const bool on_threads : {false, true}) {
        ThreadBeside threads;
        Beside* beside = on_threads ? &threads : nullptr;
        const std::string anew = write(nullptr, beside, {});
        const std::size_t size = anew.size();
        struct Case {
            std::size_t size, capacity;
            bool used;
        };
        for (const Case c : {Case{size + 999, size + 999, true}, Case{size, size, true},
                             Case{size / 2, size + 10, true}, Case{size - 1, size - 1, false}}) {
            KeptStructure kept;
            std::vector<std::uint8_t> old;
            old.reserve(c.capacity);
            old.assign(c.size, 0xAA);
            const std::uint8_t* memory = old.data();
            kept.give_file(std::move(old));
            auto file = document(&kept, beside, {}).finish();
            ASSERT_TRUE(file);
            EXPECT_TRUE(std::string(file->begin(), file->end()) == anew)
                << "not the file written anew, " << c.size;
            EXPECT_EQ(file->data() == memory, c.used) << c.size;
            EXPECT_TRUE(kept.take_file().empty());
        }
    }
}

}  // namespace
}  // namespace pdfw
