/*
 * Checks how stored brotli-compressed assets are looked up, decompressed and served with a content
 * type. A fixture compresses small sample files, sorts them by key and builds a store from them.
 * One test sends request paths through serve_asset and compares status, type and the start of the
 * body, and another covers the 500 answers. The remaining tests call the store's get and
 * content_type_of directly, so lookup and type choice are also checked without path handling.
 */
#include "tarvel/shell/asset_store.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace tarvel::shell;
using namespace std::string_literals;

namespace {

const std::string kPage =
    "<!DOCTYPE html><html lang=\"es\"><title>Tarvel</title><div id=\"app\"></div></html>";

// Holds compressed samples in storage, then the entries made from them, then the store. Passing
// false leaves out "/index.html", which removes the fallback page that would otherwise answer
// unknown paths.
struct Fixture {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> storage;
    std::vector<AssetEntry> entries;
    AssetStore store;

    explicit Fixture(bool with_page = true) {
        auto add = [&](std::string key, std::string_view text) {
            storage.emplace_back(key, brotli(text));
        };
        if (with_page) add("/index.html", kPage);
        add("/about.html", "<html>about</html>");
        add("/guide/index.html", "<html>guide</html>");
        add("/assets/index-AbCd1234.js", "export const x = 1;");
        add("/assets/pdf.worker.min-Zz_9-0aB.mjs", "self.onmessage = null;");
        add("/assets/style-12345678.css", "body { margin: 0 }");
        add("/assets/a b.txt", "Licence text");
        // The s suffix keeps the full length of literals with embedded NULs. Without it the text
        // would end at the first NUL: "OTTO" here, and nothing at all for the .ttf sample below.
        add("/assets/EBGaramond-Regular-aaaaaaaa.otf", "OTTO\x00\x0b\x00\x80"s);
        add("/assets/Hanken-Regular-bbbbbbbb.ttf", "\x00\x01\x00\x00\x00\x10\x01\x00"s);
        add("/assets/tarvel-cccccccc.png", "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR"s);
        add("/assets/pic-dddddddd.svg", "<?xml version=\"1.0\"?><svg/>");
        // Cutting the compressed bytes in half leaves a stream that starts properly but ends
        // early, so the key is found and the failure comes only while decompressing.
        auto broken = brotli(std::string(4000, 'x') + "tail of a longer text that compresses");
        broken.resize(broken.size() / 2);
        storage.emplace_back("/assets/broken-eeeeeeee.txt", broken);
        // Pairs compare by key first, and the keys are all different, so the store receives
        // entries in ascending key order: "/about.html" comes before "/assets/..." because 'b' <
        // 's'. Entries are built afterwards, when storage no longer changes.
        std::sort(storage.begin(), storage.end());
        for (auto& [key, data] : storage) entries.push_back({key, data});
        store = AssetStore(entries);
    }
};

std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST(AssetStore, RequestPathsFindTheirEntryAndType) {
    Fixture f;
    // body_start is a std::string so that it can hold the leading NUL expected from the .ttf
    // sample.
    struct Case {
        std::string path, type, body_start;
    };
    const Case cases[] = {
        {"/", "text/html", "<!DOCTYPE"},
        {"", "text/html", "<!DOCTYPE"},
        {"/index.html", "text/html", "<!DOCTYPE"},
        {"/assets/index-AbCd1234.js", "text/javascript", "export"},
        {"/assets/pdf.worker.min-Zz_9-0aB.mjs", "text/javascript", "self"},
        {"/assets/style-12345678.css", "text/css", "body"},
        {"/assets/a%20b.txt", "text/plain", "Licence"},
        {"/assets/EBGaramond-Regular-aaaaaaaa.otf", "application/font-sfnt", "OTTO"},
        {"/assets/Hanken-Regular-bbbbbbbb.ttf", "application/font-sfnt", "\x00\x01"s},
        {"/assets/tarvel-cccccccc.png", "image/png", "\x89PNG"},
        {"/assets/pic-dddddddd.svg", "image/svg+xml", "<?xml"},
        // A trailing "/" and empty components are dropped.
        {"/assets//index-AbCd1234.js/", "text/javascript", "export"},
        // ".html" and "/index.html" are tried before the page.
        {"/about", "text/html", "<html>about"},
        {"/guide/", "text/html", "<html>guide"},
        // Unknown paths get the page; its bytes decide its type over the extension.
        {"/assets/missing-12345678.js", "text/html", "<!DOCTYPE"},
        {"/nowhere/deep.css", "text/html", "<!DOCTYPE"},
    };
    for (const Case& c : cases) {
        AssetResponse r = serve_asset(f.store, c.path);
        EXPECT_EQ(r.status, 200) << c.path;
        EXPECT_EQ(r.content_type, c.type) << c.path;
        EXPECT_TRUE(text_of(r.body).starts_with(c.body_start)) << c.path;
    }
}

TEST(AssetStore, FailuresAnswerWithStatus500) {
    Fixture f;
    AssetResponse broken = serve_asset(f.store, "/assets/broken-eeeeeeee.txt");
    EXPECT_EQ(broken.status, 500);
    EXPECT_EQ(text_of(broken.body), "Unexpected EOF");

    // With the page present this path would be answered with status 200. The error text names the
    // path without its leading slash.
    Fixture without_page(false);
    AssetResponse missing = serve_asset(without_page.store, "/nothing/here");
    EXPECT_EQ(missing.status, 500);
    EXPECT_EQ(text_of(missing.body), "asset not found: nothing/here");
}

TEST(AssetStore, GetDecompressesOrGivesNothing) {
    Fixture f;
    auto page = f.store.get("/index.html");
    // The result has two layers, and both must hold a value before the double dereference below;
    // ASSERT ends the test here if either is empty.
    ASSERT_TRUE(page && *page);
    EXPECT_EQ(text_of(**page), kPage);
    EXPECT_FALSE(f.store.get("/assets/unknown.js"));
    EXPECT_FALSE(f.store.get("index.html"));  // keys are exact
}

TEST(AssetStore, ContentTypeByExtensionWhenTheSignatureSaysNothing) {
    // These bytes match no known signature, so the extension alone decides. An unrecognised
    // extension, or none, gives text/html, while .bin gives application/octet-stream.
    const std::vector<std::uint8_t> plain = {'a', 'b', 'c'};
    struct Case {
        const char *path, *type;
    };
    const Case cases[] = {{"x.js", "text/javascript"},    {"x.less", "text/css"},
                          {"x.csv", "text/csv"},          {"x.ico", "image/vnd.microsoft.icon"},
                          {"x.json", "application/json"}, {"x.jsonld", "application/ld+json"},
                          {"x.rtf", "application/rtf"},   {"x.bin", "application/octet-stream"},
                          {"x.woff3", "text/html"},       {"noextension", "text/html"}};
    for (const Case& c : cases) EXPECT_EQ(content_type_of(plain, c.path), c.type) << c.path;
    // An SVG path is never sniffed, even when its bytes look like HTML.
    const std::string html = "<html></html>";
    EXPECT_EQ(
        content_type_of({reinterpret_cast<const std::uint8_t*>(html.data()), html.size()}, "a.svg"),
        "image/svg+xml");
    // The same bytes under a .js name are sniffed, and the HTML signature wins over the extension.
    EXPECT_EQ(
        content_type_of({reinterpret_cast<const std::uint8_t*>(html.data()), html.size()}, "a.js"),
        "text/html");
}
