#pragma once
// Images the renderers refuse, for the tests of what each export does then.
#include <string>

namespace quorel::test {

// A damaged PDF file: the page reader repairs it into one page, the PDF
// renderer reads none.
inline std::string pdf_the_renderer_cannot_read() {
    using namespace std::string_literals;
    return "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\ne\x1c"
           "dobj\n2 0 obj\n"
           "<< /Type /Pages /Kids [3\t\x00 R] /Count 1 >>\nendob58 00000 n \n0000000115 00000 n \n"
           "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n18k6\n%%EOF\n"s;
}

// A 20 x 20 SVG image of six levels of ten references each (a million uses
// of one group), past the SVG renderer's instancing limit.
inline std::string svg_past_the_instancing_limit() {
    std::string svg =
        "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='20'><defs>"
        "<g id='l0'/>";
    for (int level = 1; level <= 6; ++level) {
        svg += "<g id='l" + std::to_string(level) + "'>";
        for (int i = 0; i < 10; ++i) svg += "<use href='#l" + std::to_string(level - 1) + "'/>";
        svg += "</g>";
    }
    svg += "</defs><use href='#l6'/></svg>";
    return svg;
}

}  // namespace quorel::test
