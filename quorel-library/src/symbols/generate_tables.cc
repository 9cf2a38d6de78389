// Turns the symbol table data files into C++ at build time, checking the
// invariants the selection relies on: names sorted in byte order, modifiers
// that are names, no modifier set twice within an entry.
//
// Data format, one item per line ('#' starts a comment line):
//   name HEX [HEX...] [! message]     an entry with one text
//   name: [! message]                 an entry with variants, which follow
//     mods HEX [HEX...] [! message]   indented; "." for no modifiers
//   name {  ...  }                    a nested module
// usage: generate_tables OUT.cpp NAME=FILE...
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Variant {
    std::string modifiers, value, deprecation;
    bool deprecated = false;
};
struct Entry {
    std::string name, text, deprecation;
    bool deprecated = false;
    int kind = 0;  // 0 single, 1 list, 2 module
    std::vector<Variant> variants;
    std::vector<Entry> entries;
};

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    std::cerr << where << ": " << what << "\n";
    std::exit(1);
}

void append_utf8(std::string& out, unsigned long c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool is_name(const std::string& s) {
    if (s.empty()) return false;
    if (!(std::isalpha((unsigned char)s[0]) || s[0] == '_')) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum((unsigned char)c) || c == '_' || c == '-';
    });
}

// Splits "HEX HEX ! message" into the text and the message.
void parse_value(const std::string& where, const std::string& rest, std::string& value,
                 std::string& message, bool& deprecated) {
    std::string codes = rest;
    auto bang = rest.find('!');
    if (bang != std::string::npos) {
        codes = rest.substr(0, bang);
        message = rest.substr(bang + 1);
        message.erase(0, message.find_first_not_of(' '));
        deprecated = true;
    }
    std::istringstream in(codes);
    std::string hex;
    while (in >> hex) {
        std::size_t used = 0;
        unsigned long c = 0;
        try {
            c = std::stoul(hex, &used, 16);
        } catch (const std::exception&) {
            fail(where, "bad code point " + hex);
        }
        if (used != hex.size() || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            fail(where, "bad code point " + hex);
        append_utf8(value, c);
    }
}

struct Parser {
    std::string file;
    std::vector<std::string> lines;
    std::size_t pos = 0;

    std::string where() const { return file + ":" + std::to_string(pos); }

    std::vector<Entry> parse_module(bool nested) {
        std::vector<Entry> out;
        while (pos < lines.size()) {
            std::string line = lines[pos++];
            if (line.empty() || line[0] == '#') continue;
            if (line.find_first_not_of(' ') == std::string::npos) continue;
            if (line == "}") {
                if (!nested) fail(where(), "unmatched }");
                return out;
            }
            if (line[0] == ' ') {
                if (out.empty() || out.back().kind != 1) fail(where(), "variant outside a list");
                std::istringstream in(line);
                Variant v;
                in >> v.modifiers;
                std::string rest;
                std::getline(in, rest);
                if (v.modifiers == ".") v.modifiers.clear();
                parse_value(where(), rest, v.value, v.deprecation, v.deprecated);
                if (v.value.empty()) fail(where(), "empty value");
                out.back().variants.push_back(v);
                continue;
            }
            std::istringstream in(line);
            Entry e;
            in >> e.name;
            std::string rest;
            std::getline(in, rest);
            rest.erase(0, rest.find_first_not_of(' '));
            if (!e.name.empty() && e.name.back() == ':') {
                e.name.pop_back();
                e.kind = 1;
                std::string none;
                parse_value(where(), rest, none, e.deprecation, e.deprecated);
            } else if (rest == "{") {
                e.kind = 2;
                e.entries = parse_module(true);
            } else {
                parse_value(where(), rest, e.text, e.deprecation, e.deprecated);
                if (e.text.empty()) fail(where(), "empty value");
            }
            if (!is_name(e.name)) fail(where(), "bad name " + e.name);
            if (!out.empty() && !(out.back().name < e.name))
                fail(where(), "names out of order at " + e.name);
            out.push_back(e);
        }
        if (nested) fail(where(), "missing }");
        return out;
    }
};

void check_variants(const std::string& file, const Entry& e) {
    if (e.kind != 1) return;
    if (e.variants.empty()) fail(file, e.name + " has no variants");
    std::set<std::vector<std::string>> seen;
    for (const Variant& v : e.variants) {
        std::vector<std::string> pieces;
        if (!v.modifiers.empty()) {
            std::string piece;
            std::istringstream in(v.modifiers);
            while (std::getline(in, piece, '.')) {
                if (!is_name(piece)) fail(file, e.name + ": bad modifier in " + v.modifiers);
                pieces.push_back(piece);
            }
            if (v.modifiers.back() == '.') fail(file, e.name + ": bad modifier in " + v.modifiers);
        }
        std::sort(pieces.begin(), pieces.end());
        if (std::adjacent_find(pieces.begin(), pieces.end()) != pieces.end())
            fail(file, e.name + ": modifier twice in " + v.modifiers);
        if (!seen.insert(pieces).second) fail(file, e.name + ": duplicate variant " + v.modifiers);
    }
}

std::string literal(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
            out += char(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

std::string dep(bool deprecated, const std::string& message) {
    return deprecated ? literal(message) : std::string("nullptr");
}

int counter = 0;

// Emits the arrays a module needs and returns the name of its entry array.
std::string emit_module(std::ostream& out, const std::string& file,
                        const std::vector<Entry>& entries) {
    std::vector<std::string> parts;
    for (const Entry& e : entries) {
        check_variants(file, e);
        if (e.kind == 1) {
            std::string name = "variants_" + std::to_string(counter++);
            out << "constexpr SymbolVariant " << name << "[] = {\n";
            for (const Variant& v : e.variants)
                out << "    {" << literal(v.modifiers) << ", " << literal(v.value) << ", "
                    << dep(v.deprecated, v.deprecation) << "},\n";
            out << "};\n";
            parts.push_back("{" + literal(e.name) + ", SymbolEntryKind::list, {}, " + name +
                            ", {}, " + dep(e.deprecated, e.deprecation) + "}");
        } else if (e.kind == 2) {
            std::string name = emit_module(out, file, e.entries);
            parts.push_back("{" + literal(e.name) + ", SymbolEntryKind::submodule, {}, {}, " +
                            name + ", " + dep(e.deprecated, e.deprecation) + "}");
        } else {
            parts.push_back("{" + literal(e.name) + ", SymbolEntryKind::single, " +
                            literal(e.text) + ", {}, {}, " + dep(e.deprecated, e.deprecation) +
                            "}");
        }
    }
    std::string name = "entries_" + std::to_string(counter++);
    out << "constexpr SymbolTableEntry " << name << "[] = {\n";
    for (const std::string& p : parts) out << "    " << p << ",\n";
    out << "};\n";
    return name;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) fail("generate_tables", "usage: generate_tables OUT.cpp NAME=FILE...");
    std::ostringstream out;
    out << "// Generated from the symbol table data files; do not edit.\n"
        << "#include \"quorel/symbols/symbol_table.hpp\"\n\nnamespace quorel {\nnamespace {\n\n";
    std::vector<std::pair<std::string, std::string>> roots;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        auto eq = arg.find('=');
        if (eq == std::string::npos) fail(arg, "expected NAME=FILE");
        Parser p;
        p.file = arg.substr(eq + 1);
        std::ifstream in(p.file);
        if (!in) fail(p.file, "cannot read");
        for (std::string line; std::getline(in, line);) p.lines.push_back(line);
        std::vector<Entry> entries = p.parse_module(false);
        roots.emplace_back(arg.substr(0, eq), emit_module(out, p.file, entries));
    }
    std::sort(roots.begin(), roots.end());
    out << "constexpr SymbolTableEntry root[] = {\n";
    for (const auto& [name, array] : roots)
        out << "    {" << literal(name) << ", SymbolEntryKind::submodule, {}, {}, " << array
            << ", nullptr},\n";
    out << "};\n\n}  // namespace\n\n"
        << "std::span<const SymbolTableEntry> symbol_table_root() { return root; }\n\n"
        << "}  // namespace quorel\n";
    std::ofstream file(argv[1]);
    file << out.str();
    return file ? 0 : 1;
}
