// The regular expressions of the exporter's tests, which would cost every
// test unit that matched them in place seconds of compile time. Declared in
// pdf_test_support.hpp, which this file does not include: its document and
// font headers would cost this unit more than the expressions do.
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace quorel::pdf::test {

bool matches_whole(const std::string& text, const std::string& pattern) {
    return std::regex_match(text, std::regex(pattern));
}

bool contains_match(const std::string& text, const std::string& pattern) {
    return std::regex_search(text, std::regex(pattern));
}

std::optional<std::vector<std::string>> first_match(const std::string& text,
                                                    const std::string& pattern) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex(pattern))) return std::nullopt;
    std::vector<std::string> groups;
    for (const auto& group : m) groups.push_back(group.str());
    return groups;
}

std::vector<std::string> first_groups(const std::string& text, const std::string& pattern) {
    const std::regex expression(pattern);
    std::vector<std::string> out;
    for (std::sregex_iterator it(text.begin(), text.end(), expression), end; it != end; ++it)
        out.push_back((*it)[1]);
    return out;
}

std::vector<std::string> lines_matching(const std::string& text, const std::string& pattern) {
    const std::regex line(pattern);
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string candidate = text.substr(start, end - start);
        if (std::regex_match(candidate, line)) out.push_back(std::move(candidate));
        start = end + 1;
    }
    return out;
}

}  // namespace quorel::pdf::test
