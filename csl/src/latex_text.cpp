/*
 * Turns LaTeX-marked text into UTF-8, plain or with rich-text tags, and cuts name lists into names
 * and name parts. Both public converters run one left-to-right scanner, which calls itself for the
 * argument of an accent. Names are cut from the raw text first, because braces and backslashes
 * decide where the cuts fall, and the parts of a name are converted last. The string views passed
 * between the helpers point into the caller's text, so results are copied into strings before
 * returning.
 */
#include "latex_text.hpp"

#include <cctype>
#include <cstdint>
#include <map>

namespace csl::detail {

// Encodes a code point as one to four bytes, each byte after the first taking six bits. U+00E9
// needs two: 0xE9 >> 6 is 3, giving 0xC3, and the low bits 0x29 give 0xA9.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

namespace {

// Combining marks of the accent commands.
char32_t accent_mark(char command) {
    // Zero means the character is no accent command. The letter cases also begin ordinary command
    // names, so the caller must check what follows before using a match.
    switch (command) {
        case '\'':
            return 0x0301;
        case '`':
            return 0x0300;
        case '^':
            return 0x0302;
        case '"':
            return 0x0308;
        case '~':
            return 0x0303;
        case '=':
            return 0x0304;
        case '.':
            return 0x0307;
        case 'u':
            return 0x0306;
        case 'v':
            return 0x030C;
        case 'H':
            return 0x030B;
        case 'c':
            return 0x0327;
        case 'k':
            return 0x0328;
        case 'r':
            return 0x030A;
        case 'd':
            return 0x0323;
        case 'b':
            return 0x0331;
        default:
            return 0;
    }
}

// Precomposed forms of the common accented Latin letters, by (mark, letter).
char32_t compose(char32_t mark, char letter) {
    // Built once, on the first call. Each add pairs its two strings by index, so they must match
    // in length and order; UTF-32 keeps one element per composed letter.
    static const std::map<std::pair<char32_t, char>, char32_t> table = [] {
        std::map<std::pair<char32_t, char>, char32_t> t;
        auto add = [&](char32_t mark, std::string_view letters, std::u32string_view composed) {
            for (std::size_t i = 0; i < letters.size(); ++i) t[{mark, letters[i]}] = composed[i];
        };
        add(0x0301, "aeiouyAEIOUYcnsztlrCNSZLRg", U"áéíóúýÁÉÍÓÚÝćńśźťĺŕĆŃŚŹĹŔǵ");
        add(0x0300, "aeiouAEIOU", U"àèìòùÀÈÌÒÙ");
        add(0x0302, "aeiouAEIOUcgshjwyCGHJSWY", U"âêîôûÂÊÎÔÛĉĝŝĥĵŵŷĈĜĤĴŜŴŶ");
        add(0x0308, "aeiouyAEIOUY", U"äëïöüÿÄËÏÖÜŸ");
        add(0x0303, "anoANOiuIU", U"ãñõÃÑÕĩũĨŨ");
        add(0x0304, "aeiouAEIOU", U"āēīōūĀĒĪŌŪ");
        add(0x0307, "zZcCeEgGI", U"żŻċĊėĖġĠİ");
        add(0x0306, "aAgGuUeEoOiI", U"ăĂğĞŭŬĕĔŏŎĭĬ");
        add(0x030C, "cCsSzZrRnNeEdDtTaAiIoOuU", U"čČšŠžŽřŘňŇěĚďĎťŤǎǍǐǏǒǑǔǓ");
        add(0x030B, "oOuU", U"őŐűŰ");
        add(0x0327, "cCsStTgGkKlLnNrR", U"çÇşŞţŢģĢķĶļĻņŅŗŖ");
        add(0x0328, "aAeEiIuUoO", U"ąĄęĘįĮųŲǫǪ");
        add(0x030A, "aAuU", U"åÅůŮ");
        return t;
    }();
    auto it = table.find({mark, letter});
    return it == table.end() ? 0 : it->second;
}

// Commands that stand for one character.
bool symbol_command(std::string_view name, std::string& out) {
    static const std::map<std::string_view, std::string_view> symbols = {{"ss", "ß"},
                                                                         {"o", "ø"},
                                                                         {"O", "Ø"},
                                                                         {"ae", "æ"},
                                                                         {"AE", "Æ"},
                                                                         {"oe", "œ"},
                                                                         {"OE", "Œ"},
                                                                         {"aa", "å"},
                                                                         {"AA", "Å"},
                                                                         {"l", "ł"},
                                                                         {"L", "Ł"},
                                                                         {"i", "ı"},
                                                                         {"j", "ȷ"},
                                                                         {"dh", "ð"},
                                                                         {"DH", "Ð"},
                                                                         {"th", "þ"},
                                                                         {"TH", "Þ"},
                                                                         {"dj", "đ"},
                                                                         {"DJ", "Đ"},
                                                                         {"ng", "ŋ"},
                                                                         {"NG", "Ŋ"},
                                                                         {"textendash", "–"},
                                                                         {"textemdash", "—"},
                                                                         {"textquoteleft", "‘"},
                                                                         {"textquoteright", "’"},
                                                                         {"textquotedblleft", "“"},
                                                                         {"textquotedblright", "”"},
                                                                         {"dots", "…"},
                                                                         {"ldots", "…"},
                                                                         {"textellipsis", "…"},
                                                                         {"S", "§"},
                                                                         {"P", "¶"},
                                                                         {"copyright", "©"},
                                                                         {"textregistered", "®"},
                                                                         {"texttrademark", "™"},
                                                                         {"pounds", "£"},
                                                                         {"euro", "€"},
                                                                         {"LaTeX", "LaTeX"},
                                                                         {"TeX", "TeX"},
                                                                         {"textbackslash", "\\"},
                                                                         {"textasciitilde", "~"},
                                                                         {"textdegree", "°"},
                                                                         {"guillemotleft", "«"},
                                                                         {"guillemotright", "»"}};
    auto it = symbols.find(name);
    if (it == symbols.end()) return false;
    out += it->second;
    return true;
}

bool is_letter(char c) {
    // The cast is needed because isalpha is undefined for negative values, which bytes of
    // non-ASCII text have where char is signed.
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

// The argument of an accent command at `i`: a braced group or one character.
// Gives the base text and advances `i` past it.
std::string accent_argument(std::string_view raw, std::size_t& i) {
    while (i < raw.size() && raw[i] == ' ') ++i;
    if (i >= raw.size()) return {};
    if (raw[i] == '{') {
        // The opening brace raises the depth to 1, so only its own partner ends the loop: {\'{e}}
        // yields \'{e}.
        std::size_t depth = 0;
        std::size_t start = i + 1;
        for (; i < raw.size(); ++i) {
            if (raw[i] == '{') ++depth;
            if (raw[i] == '}' && --depth == 0) break;
        }
        // Without a closing brace the rest of the text becomes the argument, and the test below
        // keeps the index within the size.
        std::string inner(raw.substr(start, i - start));
        if (i < raw.size()) ++i;
        return inner;
    }
    if (raw[i] == '\\') {  // \'\i
        // Takes the command with its backslash, so \'\i yields \i here, the same base as \'{\i}.
        std::size_t start = i++;
        while (i < raw.size() && is_letter(raw[i])) ++i;
        return std::string(raw.substr(start, i - start));
    }
    // One UTF-8 character.
    std::size_t start = i++;
    while (i < raw.size() && (static_cast<unsigned char>(raw[i]) & 0xC0) == 0x80) ++i;
    // Bytes of the form 10xxxxxx continue a character, so a multi-byte letter is taken whole and
    // not split after its first byte.
    return std::string(raw.substr(start, i - start));
}

}  // namespace

namespace {

// Accent arguments nest ("\\'{\\'{e}}"); deeper than this they are kept as written.
constexpr int kMaxAccentDepth = 16;

// The default for rich also serves the recursive call on accent arguments, which are therefore
// rendered without tags.
std::string latex_to_text_at(std::string_view raw, int depth, bool rich = false);

}  // namespace

std::string latex_to_text(std::string_view raw) {
    return latex_to_text_at(raw, 0);
}

std::string latex_to_rich_text(std::string_view raw) {
    return latex_to_text_at(raw, 0, true);
}

namespace {

// The rich-text tags of the formatting commands.
const char* command_tag(std::string_view name) {
    if (name == "emph" || name == "textit") return "i";
    if (name == "textbf") return "b";
    if (name == "textsc") return "sc";
    if (name == "textsuperscript") return "sup";
    if (name == "textsubscript") return "sub";
    return nullptr;
}

std::string latex_to_text_at(std::string_view raw, int depth, bool rich) {
    std::string out;
    out.reserve(raw.size());
    // With rich text: what each open brace closes with ("</i>", the end of
    // a no-case span, or nothing for another command's argument).
    std::vector<std::string> closers;
    std::string next_closer;  // set by a command whose argument follows
    // True only between a command and the brace right after it, so that brace opens an argument
    // and not a case-protected group.
    bool command_argument = false;
    std::size_t i = 0;
    while (i < raw.size()) {
        char c = raw[i];
        if (rich && c == '{') {
            if (command_argument) {
                closers.push_back(next_closer);
                // The opening tag is derived from the closer by dropping its first two characters
                // and putting back the angle bracket, so the pair can't disagree.
                if (!next_closer.empty()) out += "<" + next_closer.substr(2);
            } else if (closers.empty()) {
                closers.emplace_back();  // the braces around the value (or a part of it)
            } else {
                // A braced group keeps its case: "{DNA}".
                closers.push_back("</span>");
                // Only a group inside another open brace gets here: in {The {DNA} test} the inner
                // pair is wrapped and the outer one is not.
                out += "<span class=\"nocase\">";
            }
            command_argument = false;
            ++i;
        } else if (rich && c == '}') {
            // A closing brace with no open partner is dropped.
            if (!closers.empty()) {
                out += closers.back();
                closers.pop_back();
            }
            ++i;
        } else if (c == '{' || c == '}') {
            ++i;
        } else if (c == '$') {
            // Math stays as written.
            std::size_t close = raw.find('$', i + 1);
            // With no closing dollar sign the last byte serves as the end, so the rest is copied
            // and the loop finishes.
            if (close == std::string_view::npos) close = raw.size() - 1;
            out.append(raw.substr(i, close + 1 - i));
            i = close + 1;
        } else if (c == '~') {
            // A no-break space is not the plain space byte, so neither the merging below nor the
            // trimming at the end removes it.
            out += "\u00A0";
            ++i;
        } else if (c == '-' && raw.substr(i, 3) == "---") {
            // Three hyphens must be tried before two, or --- would come out as an en dash and a
            // hyphen.
            out += "—";
            i += 3;
        } else if (c == '-' && raw.substr(i, 2) == "--") {
            out += "–";
            i += 2;
        } else if (c == '\\' && i + 1 < raw.size()) {
            char next = raw[i + 1];
            if (char32_t mark = accent_mark(next);
                mark && (!is_letter(next) || (i + 2 < raw.size() && !is_letter(raw[i + 2])))) {
                i += 2;
                std::string base = accent_argument(raw, i);
                // Dotless letters are mapped to the plain ones the table is keyed by: \'{\i} looks
                // up i and gives í.
                if (base == "\\i") base = "i";
                if (base == "\\j") base = "j";
                if (base.size() == 1)
                    if (char32_t composed = compose(mark, base[0])) {
                        append_utf8(out, composed);
                        continue;
                    }
                // Bounds the recursion: at depth 16 the argument is appended unconverted.
                if (depth < kMaxAccentDepth)
                    out += latex_to_text_at(base, depth + 1);
                else
                    out += base;
                append_utf8(out, mark);
            } else if (is_letter(next)) {
                std::size_t start = i + 1;
                std::size_t end = start;
                while (end < raw.size() && is_letter(raw[end])) ++end;
                std::string_view name = raw.substr(start, end - start);
                i = end;
                if (symbol_command(name, out)) {
                    // A command word swallows the spaces after it.
                    while (i < raw.size() && raw[i] == ' ') ++i;
                    // Spaces are skipped before this pair but not after it, so \ss{} x keeps its
                    // space while \ss x does not.
                    if (i + 1 < raw.size() && raw[i] == '{' && raw[i + 1] == '}') i += 2;
                }
                // Other commands leave their argument; the formatting ones
                // mark it in rich text.
                else {
                    while (i < raw.size() && raw[i] == ' ') ++i;
                    // The flag is raised only when a brace comes next, so the next turn of the
                    // loop consumes it.
                    if (rich && i < raw.size() && raw[i] == '{') {
                        command_argument = true;
                        const char* tag = command_tag(name);
                        next_closer = tag ? std::string("</") + tag + ">" : std::string();
                    }
                }
            } else {
                // \& \% \$ \# \_ \{ \} and "\ " stand for the character.
                out += next == ' ' ? ' ' : next;
                i += 2;
            }
        } else if (c == '\n' || c == '\t' || c == '\r' || c == ' ') {
            if (!out.empty() && out.back() != ' ') out += ' ';
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    // Unclosed braces close at the end.
    while (!closers.empty()) {
        // Innermost first, so the tags stay properly nested.
        out += closers.back();
        closers.pop_back();
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    // A leading space can still be here, because an escaped space is written without the test that
    // white space gets.
    std::size_t lead = 0;
    while (lead < out.size() && out[lead] == ' ') ++lead;
    return out.substr(lead);
}

}  // namespace

namespace {

// Splits at `separator` words (compared without case) outside braces.
std::vector<std::string_view> split_words_at(std::string_view raw, std::string_view separator) {
    std::vector<std::string_view> parts;
    std::size_t depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '{')
            ++depth;
        else if (c == '}' && depth > 0)
            --depth;
        else if (depth == 0 && std::isspace(static_cast<unsigned char>(c)) &&
                 i + separator.size() + 1 < raw.size()) {
            // The size test above guarantees a byte after the candidate word, so the check on it
            // below stays in range.
            std::string_view word = raw.substr(i + 1, separator.size());
            bool match = true;
            for (std::size_t k = 0; k < separator.size(); ++k)
                if (std::tolower(static_cast<unsigned char>(word[k])) != separator[k])
                    match = false;
            if (match && std::isspace(static_cast<unsigned char>(raw[i + 1 + separator.size()]))) {
                parts.push_back(raw.substr(start, i - start));
                // For "A and B" the index moves from 1 to 5, the space after the word, and the
                // next part starts at 6.
                i += separator.size() + 1;
                start = i + 1;
            }
        }
    }
    parts.push_back(raw.substr(start));
    return parts;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Words of a name part, at spaces outside braces.
std::vector<std::string_view> words(std::string_view raw) {
    std::vector<std::string_view> out;
    std::size_t depth = 0;
    // npos means no word is open, so runs of separators yield no empty words.
    std::size_t start = std::string_view::npos;
    for (std::size_t i = 0; i <= raw.size(); ++i) {
        // The loop runs one step past the text with a made-up space, which flushes the last word
        // even if a brace is still open.
        bool end = i == raw.size();
        char c = end ? ' ' : raw[i];
        if (c == '{') ++depth;
        if (c == '}' && depth > 0) --depth;
        // A tie separates words just like a space, but inside braces neither does, so {De La} Cruz
        // is two words.
        bool space = depth == 0 && (std::isspace(static_cast<unsigned char>(c)) || c == '~');
        if (space || end) {
            if (start != std::string_view::npos) out.push_back(raw.substr(start, i - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = i;
        }
    }
    return out;
}

// A "von" word starts with a lower-case letter outside braces.
bool is_von_word(std::string_view word) {
    for (char c : word) {
        // A brace or backslash before the first letter settles the answer, so bracing a lower-case
        // word stops it from being read as a particle.
        if (c == '{' || c == '\\') return false;
        // Digits and punctuation ahead of the first letter are passed over: d'Alembert and 't both
        // count as von words.
        if (is_letter(c)) return std::islower(static_cast<unsigned char>(c)) != 0;
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return false;
}

// Joins the raw words before converting, so the scanner sees the markup intact. The range excludes
// to; an empty one gives an empty string.
std::string join_words(const std::vector<std::string_view>& ws, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        if (!out.empty()) out += ' ';
        out += ws[i];
    }
    return latex_to_text(out);
}

}  // namespace

// Returns raw, unconverted names in order. has_others may be null and is only ever set to true, so
// the caller must initialise it.
std::vector<std::string> split_name_list(std::string_view raw, bool* has_others) {
    std::vector<std::string> names;
    for (std::string_view part : split_words_at(raw, "and")) {
        part = trim(part);
        if (part.empty()) continue;
        if (part == "others") {
            if (has_others) *has_others = true;
            continue;
        }
        names.emplace_back(part);
    }
    return names;
}

// Top-level commas choose the form: none is "First von Last", one is "von Last, First", two put
// the suffix between.
Name parse_latex_name(std::string_view raw) {
    raw = trim(raw);
    Name name;
    if (raw.size() >= 2 && raw.front() == '{' && raw.back() == '}') {
        // Wholly braced: one literal (an organisation) unless the braces
        // close early ("{van} Gogh").
        std::size_t depth = 0;
        // In {A} {B} the first group closes at index 2 and not at the last index, 6, so the value
        // isn't one literal.
        bool whole = true;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '{') ++depth;
            if (raw[i] == '}' && --depth == 0 && i + 1 != raw.size()) whole = false;
        }
        if (whole) {
            name.literal = latex_to_text(raw);
            return name;
        }
    }
    // Commas outside braces.
    std::vector<std::string_view> parts;
    std::size_t depth = 0, start = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '{') ++depth;
        if (raw[i] == '}' && depth > 0) --depth;
        if (raw[i] == ',' && depth == 0) {
            parts.push_back(trim(raw.substr(start, i - start)));
            start = i + 1;
        }
    }
    parts.push_back(trim(raw.substr(start)));
    auto split_von_last = [&](std::string_view text) {
        std::vector<std::string_view> ws = words(text);
        std::size_t von_end = 0;
        // The last word is never tested, so one remains for the family name. In "de la Cruz
        // Santos" von_end becomes 2, leaving "Cruz Santos".
        for (std::size_t i = 0; i + 1 < ws.size(); ++i)
            if (is_von_word(ws[i])) von_end = i + 1;
        name.non_dropping_particle = join_words(ws, 0, von_end);
        name.family = join_words(ws, von_end, ws.size());
    };
    if (parts.size() == 1) {
        std::vector<std::string_view> ws = words(parts[0]);
        // Must come before size() - 1 below, which would wrap around for an empty list.
        if (ws.empty()) return name;
        if (ws.size() == 1) {
            name.family = join_words(ws, 0, 1);
            return name;
        }
        // First von Last: the first von word ends the given names.
        std::size_t von_start = ws.size() - 1;
        // With no von word, von_start stays on the last word: "Jane Doe" gives the given name
        // Jane, no particle and the family name Doe.
        for (std::size_t i = 0; i + 1 < ws.size(); ++i)
            if (is_von_word(ws[i])) {
                von_start = i;
                break;
            }
        std::size_t von_end = von_start;
        // Extends the particle to the last von word, including capitalised words between. For
        // "Ludwig van Beethoven" von_start is 1 and von_end 2.
        for (std::size_t i = von_start; i + 1 < ws.size(); ++i)
            if (is_von_word(ws[i])) von_end = i + 1;
        name.given = join_words(ws, 0, von_start);
        name.non_dropping_particle = join_words(ws, von_start, von_end);
        name.family = join_words(ws, von_end, ws.size());
        return name;
    }
    split_von_last(parts[0]);
    if (parts.size() == 2) {
        name.given = latex_to_text(parts[1]);
    } else {
        // Two commas mean the suffix comes second: "Doe, Jr., John" has the suffix Jr. and the
        // given name John.
        name.suffix = latex_to_text(parts[1]);
        name.given = latex_to_text(parts[2]);
    }
    return name;
}

}  // namespace csl::detail
