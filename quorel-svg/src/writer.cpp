/*
 * Builds the page's XML as one growing string and formats the numbers, matrices and ids that go
 * into it. XmlWriter keeps a stack of open element names and a state that tells whether the last
 * start tag can still take attributes. A start tag is closed only when a child begins or its
 * element ends, so attributes must be written before any child.
 */
#include "writer.hpp"

#include <cmath>

#include <fmt/format.h>

#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/utf8.hpp"

namespace quorel::svg {

// Non-finite values print as zero; 1.5 with three decimals gives "1.500".
std::string format_fixed(double value, int decimals) {
    if (!std::isfinite(value)) value = 0;
    return fmt::format("{:.{}f}", value, decimals);
}

std::string matrix_text(const Transform& t) {
    std::string out = "matrix(";
    // SVG lists a matrix column by column, so ky comes before kx.
    out += format_number(t.sx.get());
    out += ' ';
    out += format_number(t.ky.get());
    out += ' ';
    out += format_number(t.kx.get());
    out += ' ';
    out += format_number(t.sy.get());
    out += ' ';
    out += format_pt(t.tx);
    out += ' ';
    out += format_pt(t.ty);
    out += ')';
    return out;
}

void XmlWriter::start_element(std::string_view name) {
    // The parent has waited for this '>' in case more attributes came.
    if (state_ == State::in_start_tag) out_ += '>';
    if (state_ != State::empty) out_ += '\n';
    out_.append(4 * open_.size(), ' ');
    out_ += '<';
    out_ += name;
    open_.emplace_back(name);
    state_ = State::in_start_tag;
}

void XmlWriter::write_attribute(std::string_view name, std::string_view value) {
    if (state_ != State::in_start_tag)
        throw_internal_error("SVG attribute written outside a start tag");
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    for (char c : value) {
        switch (c) {
            case '"':
                out_ += "&quot;";
                break;
            case '&':
                out_ += "&amp;";
                break;
            case '<':
                out_ += "&lt;";
                break;
            default:
                out_ += c;
        }
    }
    out_ += '"';
}

void XmlWriter::end_element() {
    if (open_.empty()) throw_internal_error("SVG element ended with none open");
    if (state_ == State::in_start_tag) {
        // No child was started, so the element closes itself.
        out_ += "/>";
    } else {
        out_ += '\n';
        out_.append(4 * (open_.size() - 1), ' ');
        out_ += "</";
        out_ += open_.back();
        out_ += '>';
    }
    open_.pop_back();
    state_ = State::after_element;
}

std::string XmlWriter::finish() {
    while (!open_.empty()) end_element();
    out_ += '\n';
    // Moves the text out, which ends the writer's use.
    return std::move(out_);
}

std::string DedupId::text() const {
    std::string out;
    append_utf8(out, prefix);
    unsigned __int128 v = key.to_u128();
    // 128 bits need at most 32 hexadecimal digits. They come out lowest first, so 0x1F is stored
    // as F, 1 and then read backwards.
    char digits[32];
    int n = 0;
    do {
        digits[n++] = "0123456789ABCDEF"[unsigned(v & 15)];
        v >>= 4;
    } while (v != 0);
    while (n > 0) out += digits[--n];
    return out;
}

void hash(Hasher128& hasher, const DedupId& id) {
    hasher.write_u32(uint32_t(id.prefix));
    hasher.write_u128(id.key.to_u128());
    // The position counts here although text() leaves it out.
    hasher.write_u64(id.position);
}

}  // namespace quorel::svg
