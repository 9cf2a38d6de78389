#include <gtest/gtest.h>

#include "csl/archive.hpp"
#include "csl/driver.hpp"
#include "csl/readers.hpp"

namespace csl {
namespace {

constexpr std::string_view kLibrary = R"(
@article{knuth84,
  author = {Donald E. Knuth},
  title = {Literate Programming},
  journal = {The Computer Journal},
  year = 1984, volume = 27, number = 2, pages = {97--111},
  doi = {10.1093/comjnl/27.2.97},
}
@book{lamport94,
  author = {Leslie Lamport},
  title = {LaTeX: A Document Preparation System},
  publisher = {Addison-Wesley}, address = {Reading, MA},
  year = 1994, edition = 2,
}
@inproceedings{many20,
  author = {Ann Alpha and Bob Beta and Cy Gamma and Di Delta and Ed Epsilon},
  title = {Working Together},
  booktitle = {Proceedings of the Meeting},
  year = 2020, pages = {1--10},
}
@book{smith20a, author = {John Smith}, title = {First Book}, year = 2020, publisher = {P}}
@book{smith20b, author = {John Smith}, title = {Second Book}, year = 2020, publisher = {P}}
)";

struct Fixture {
    Library library = *read_biblatex(kLibrary);
    const Entry* entry(std::string_view key) const {
        for (const Entry& e : library.entries)
            if (e.key == key) return &e;
        return nullptr;
    }
};

const Style& style(std::string_view name) { return builtin_style(*find_builtin_style(name)); }

CitationRequest request(const Style& s, std::vector<CitationItem> items) {
    CitationRequest r;
    r.items = std::move(items);
    r.style = &s;
    r.locale = "en-US";
    return r;
}

CitationItem item(const Entry* e) {
    CitationItem i;
    i.entry = e;
    return i;
}

std::string text(const std::vector<Element>& e) { return plain_text(e); }

std::string bib_text(const BibliographyItem& item) {
    std::string out;
    if (item.first_field) out += plain_text({*item.first_field}) + " | ";
    return out + plain_text(item.content);
}

TEST(Engine, Dump) {
    Fixture f;
    for (std::string_view name : {"ieee", "apa", "chicago-author-date", "chicago-notes", "alphanumeric", "mla"}) {
        Driver driver;
        const Style& s = style(name);
        driver.citation(request(s, {item(f.entry("knuth84"))}));
        driver.citation(request(s, {item(f.entry("lamport94")), item(f.entry("many20"))}));
        driver.citation(request(s, {item(f.entry("smith20a")), item(f.entry("smith20b")), item(f.entry("knuth84"))}));
        BibliographyRequest b;
        b.style = &s;
        b.locale = "en-US";
        Rendered r = driver.finish(b);
        std::cout << "== " << name << "\n";
        for (auto& c : r.citations) std::cout << "  C: " << text(c.elements) << "\n";
        if (r.bibliography)
            for (auto& i : r.bibliography->items) std::cout << "  B: " << bib_text(i) << "\n";
    }
}

}  // namespace
}  // namespace csl
