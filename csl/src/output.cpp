/*
 * Flattens a tree of output elements to bare text in document order: containers are walked
 * recursively, text, math and link runs add their text without formatting, and an element of
 * another kind adds nothing to the result.
 */
#include "csl/output.hpp"

namespace csl {

namespace {

void append_plain(std::string& out, const Element& element) {
    if (const auto* text = std::get_if<Text>(&element.value)) {
        out += text->text;
    } else if (const auto* container = std::get_if<Container>(&element.value)) {
        for (const Element& child : container->children) append_plain(out, child);
    } else if (const auto* math = std::get_if<Math>(&element.value)) {
        out += math->text;
    } else if (const auto* link = std::get_if<Link>(&element.value)) {
        out += link->text;
    }
}

}  // namespace

std::string plain_text(const std::vector<Element>& elements) {
    std::string out;
    for (const Element& element : elements) append_plain(out, element);
    return out;
}

}  // namespace csl
