// The bodies of the SVG tests' support that would cost every test unit its
// compile time: the regular expressions of the id normalisation. Declared in
// svg_test_support.hpp, which this file does not include: its frame and font
// headers would cost this unit more than the expressions do.
#include <map>
#include <regex>
#include <string>

namespace quorel::svg::test {

std::string normalised(const std::string& text) {
    static const std::regex id(R"((id="|#)([a-z])([0-9A-F]+))");
    std::map<std::string, std::string> names;
    std::map<char, int> counts;
    std::string out;
    auto begin = text.cbegin();
    for (std::sregex_iterator it(text.begin(), text.end(), id), end; it != end; ++it) {
        const std::smatch& m = *it;
        out.append(begin, m[0].first);
        const std::string key = m[2].str() + m[3].str();
        auto [found, fresh] = names.emplace(key, "");
        if (fresh) found->second = m[2].str() + std::to_string(++counts[m[2].str()[0]]);
        out += m[1].str() + found->second;
        begin = m[0].second;
    }
    out.append(begin, text.cend());
    return std::regex_replace(out, std::regex(R"(<path d="M 0 0m [^"]*")"), "<path d=\"GLYPH\"");
}

}  // namespace quorel::svg::test
