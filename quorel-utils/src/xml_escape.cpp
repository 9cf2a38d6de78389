/*
 * Replaces &, <, > and the double quote with XML entities in one pass over the bytes; apostrophes
 * pass unchanged, so an attribute value needs double quotes around it.
 */
#include "quorel/utils/xml_escape.hpp"

namespace quorel {

void append_xml_escaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
}

std::string xml_escaped(std::string_view text) {
    std::string out;
    // A lower bound: escaping only lengthens text.
    out.reserve(text.size());
    append_xml_escaped(out, text);
    return out;
}

}  // namespace quorel
