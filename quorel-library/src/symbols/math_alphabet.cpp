/*
 * Chooses a mathematical alphabet for a character and maps the character to its styled code point.
 * resolve_math_alphabet sorts the character into a CharClass, tries the requested variant, and
 * falls back to plain_rules when the variant has no form for that class. apply_math_alphabet then
 * takes the chosen alphabet and fills a StyledChars through styled, which tries an exception table
 * before the arithmetic on the run starts. next_styled_char hands the result out one character at
 * a time. The two steps must agree: an alphabet without a form for a character leaves it
 * unchanged.
 */
#include "quorel/symbols/math_alphabet.hpp"

namespace quorel {

namespace {

// Characters share a class when the same set of alphabets covers them, so the rules can switch on
// the class instead of on single characters.
enum class CharClass : uint8_t {
    latin,
    digit,
    greek_capital,
    greek_small,
    dotless,
    digamma,
    hebrew,
    sum,
    other
};

CharClass classify(char32_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return CharClass::latin;
    if (c >= '0' && c <= '9') return CharClass::digit;
    // Nabla (0x2207) and the theta symbol 0x3F4 count as Greek capitals because the styled Greek
    // runs have slots for them; greek_capital_index must accept the same characters. The range
    // also lets in the unassigned 0x3A2, which gets index -1 there and so stays unchanged.
    if ((c >= 0x391 && c <= 0x3A9) || c == 0x3F4 || c == 0x2207) return CharClass::greek_capital;
    if ((c >= 0x3B1 && c <= 0x3C9) || c == 0x3D1 || c == 0x3D5 || c == 0x3D6 || c == 0x3F0 ||
        c == 0x3F1 || c == 0x3F5 || c == 0x2202)
        return CharClass::greek_small;
    if (c == 0x127 || c == 0x131 || c == 0x237) return CharClass::dotless;
    if (c == 0x3DC || c == 0x3DD) return CharClass::digamma;
    if (c >= 0x5D0 && c <= 0x5D3) return CharClass::hebrew;
    if (c == 0x2211) return CharClass::sum;
    return CharClass::other;
}

// The fallback for the plain variant and for each variant that lacks the class. Flags without a
// matching form are dropped: a digit ignores italic, and a dotless letter ignores bold, so bold
// with italic still gives Italic for 0x131.
MathAlphabet plain_rules(CharClass cls, bool bold, bool italic) {
    switch (cls) {
        case CharClass::latin:
        case CharClass::greek_capital:
        case CharClass::greek_small:
            if (bold) return italic ? MathAlphabet::BoldItalic : MathAlphabet::Bold;
            return italic ? MathAlphabet::Italic : MathAlphabet::Plain;
        case CharClass::digit:
            return bold ? MathAlphabet::Bold : MathAlphabet::Plain;
        case CharClass::dotless:
            return italic ? MathAlphabet::Italic : MathAlphabet::Plain;
        case CharClass::digamma:
            return bold ? MathAlphabet::Bold : MathAlphabet::Plain;
        case CharClass::hebrew:
            return italic ? MathAlphabet::Hebrew : MathAlphabet::Plain;
        case CharClass::sum:
        case CharClass::other:
            return MathAlphabet::Plain;
    }
    return MathAlphabet::Plain;
}

struct Exception {
    char32_t from;
    char32_t to;
};

// These characters sit outside the regular runs. Plain arithmetic would send italic 'h' to 0x1D44E
// + 7 = 0x1D455, a reserved position, while the real character is 0x210E in an older block.
constexpr Exception italic_exceptions[] = {
    {'h', 0x210E}, {0x127, 0x210F}, {0x131, 0x1D6A4}, {0x237, 0x1D6A5}};
constexpr Exception script_exceptions[] = {
    {'B', 0x212C}, {'E', 0x2130}, {'F', 0x2131}, {'H', 0x210B}, {'I', 0x2110}, {'L', 0x2112},
    {'M', 0x2133}, {'R', 0x211B}, {'e', 0x212F}, {'g', 0x210A}, {'o', 0x2134}};
constexpr Exception fraktur_exceptions[] = {
    {'C', 0x212D}, {'H', 0x210C}, {'I', 0x2111}, {'R', 0x211C}, {'Z', 0x2128}};
// The Greek letters and the sum sign here are the only ones with a double-struck form. starts_of
// gives this alphabet no Greek run, so resolve_math_alphabet has to list the same four letters.
constexpr Exception double_struck_exceptions[] = {
    {'C', 0x2102},   {'H', 0x210D},   {'N', 0x2115},   {'P', 0x2119},
    {'Q', 0x211A},   {'R', 0x211D},   {'Z', 0x2124},   {0x3B3, 0x213D},
    {0x3C0, 0x213C}, {0x393, 0x213E}, {0x3A0, 0x213F}, {0x2211, 0x2140}};
constexpr Exception double_struck_italic[] = {
    {'D', 0x2145}, {'d', 0x2146}, {'e', 0x2147}, {'i', 0x2148}, {'j', 0x2149}};
constexpr Exception hebrew_letters[] = {
    {0x5D0, 0x2135}, {0x5D1, 0x2136}, {0x5D2, 0x2137}, {0x5D3, 0x2138}};
constexpr Exception bold_digamma[] = {{0x3DC, 0x1D7CA}, {0x3DD, 0x1D7CB}};

template <std::size_t N>
bool lookup(const Exception (&table)[N], char32_t c, char32_t& out) {
    // On a miss `out` keeps its old value, so callers test the result before using it.
    for (const Exception& e : table) {
        if (e.from == c) {
            out = e.to;
            return true;
        }
    }
    return false;
}

// Starts of the runs of an alphabet in the block; 0 where it has none.
struct Starts {
    char32_t capital;
    char32_t small;
    char32_t digit;
    char32_t greek_capital;
    char32_t greek_small;
};

// Each value is the code point of the first character of a run, to which styled adds an offset.
// Chancery and Roundhand share one run, as do their bold forms; apply_math_alphabet tells them
// apart afterwards.
Starts starts_of(MathAlphabet a) {
    switch (a) {
        case MathAlphabet::Bold:
            return {0x1D400, 0x1D41A, 0x1D7CE, 0x1D6A8, 0x1D6C2};
        case MathAlphabet::Italic:
            return {0x1D434, 0x1D44E, 0, 0x1D6E2, 0x1D6FC};
        case MathAlphabet::BoldItalic:
            return {0x1D468, 0x1D482, 0, 0x1D71C, 0x1D736};
        case MathAlphabet::Chancery:
        case MathAlphabet::Roundhand:
            return {0x1D49C, 0x1D4B6, 0, 0, 0};
        case MathAlphabet::BoldChancery:
        case MathAlphabet::BoldRoundhand:
            return {0x1D4D0, 0x1D4EA, 0, 0, 0};
        case MathAlphabet::Fraktur:
            return {0x1D504, 0x1D51E, 0, 0, 0};
        case MathAlphabet::DoubleStruck:
            return {0x1D538, 0x1D552, 0x1D7D8, 0, 0};
        case MathAlphabet::BoldFraktur:
            return {0x1D56C, 0x1D586, 0, 0, 0};
        case MathAlphabet::SansSerif:
            return {0x1D5A0, 0x1D5BA, 0x1D7E2, 0, 0};
        case MathAlphabet::SansSerifBold:
            return {0x1D5D4, 0x1D5EE, 0x1D7EC, 0x1D756, 0x1D770};
        case MathAlphabet::SansSerifItalic:
            return {0x1D608, 0x1D622, 0, 0, 0};
        case MathAlphabet::SansSerifBoldItalic:
            return {0x1D63C, 0x1D656, 0, 0x1D790, 0x1D7AA};
        case MathAlphabet::Monospace:
            return {0x1D670, 0x1D68A, 0x1D7F6, 0, 0};
        default:
            return {0, 0, 0, 0, 0};
    }
}

// Position in the block's Greek runs; -1 for no form.
int greek_capital_index(char32_t c) {
    // The styled run puts 0x3F4 at position 17, where the basic block has its gap at 0x3A2, so
    // letters up to 0x3A1 and those from 0x3A3 need separate offsets. Omega, 0x3A9, gives 6 + 18 =
    // 24, and nabla follows at 25.
    if (c >= 0x391 && c <= 0x3A1) return static_cast<int>(c - 0x391);
    if (c == 0x3F4) return 17;
    if (c >= 0x3A3 && c <= 0x3A9) return static_cast<int>(c - 0x3A3) + 18;
    if (c == 0x2207) return 25;
    return -1;
}

int greek_small_index(char32_t c) {
    // The 25 letters from alpha to omega, final sigma included, take 0 to 24. The symbols after
    // them follow the order of the styled run, not that of their own code points, hence the
    // explicit cases.
    if (c >= 0x3B1 && c <= 0x3C9) return static_cast<int>(c - 0x3B1);
    switch (c) {
        case 0x2202:
            return 25;
        case 0x3F5:
            return 26;
        case 0x3D1:
            return 27;
        case 0x3F0:
            return 28;
        case 0x3D5:
            return 29;
        case 0x3F1:
            return 30;
        case 0x3D6:
            return 31;
        default:
            return -1;
    }
}

// The one-character form, or `c` itself where the alphabet has none.
char32_t styled(char32_t c, MathAlphabet a) {
    char32_t out = c;
    switch (a) {
        case MathAlphabet::Plain:
            return c;
        case MathAlphabet::Hebrew:
            return lookup(hebrew_letters, c, out) ? out : c;
        case MathAlphabet::DoubleStruckItalic:
            return lookup(double_struck_italic, c, out) ? out : c;
        // From here on the exceptions come first and a miss goes on to the runs below. Asking the
        // runs first would return reserved positions for letters such as italic 'h'.
        case MathAlphabet::Italic:
            if (lookup(italic_exceptions, c, out)) return out;
            break;
        case MathAlphabet::Chancery:
        case MathAlphabet::Roundhand:
            if (lookup(script_exceptions, c, out)) return out;
            break;
        case MathAlphabet::Fraktur:
            if (lookup(fraktur_exceptions, c, out)) return out;
            break;
        case MathAlphabet::DoubleStruck:
            if (lookup(double_struck_exceptions, c, out)) return out;
            break;
        case MathAlphabet::Bold:
            if (lookup(bold_digamma, c, out)) return out;
            break;
        default:
            break;
    }
    Starts s = starts_of(a);
    // The test for a nonzero start matters: without it, an alphabet lacking the run would yield a
    // bare offset such as 2 for 'C'. With Bold, 'C' becomes 0x1D400 + 2 = 0x1D402.
    if (c >= 'A' && c <= 'Z' && s.capital) return s.capital + (c - 'A');
    if (c >= 'a' && c <= 'z' && s.small) return s.small + (c - 'a');
    if (c >= '0' && c <= '9' && s.digit) return s.digit + (c - '0');
    if (s.greek_capital) {
        if (int i = greek_capital_index(c); i >= 0)
            return s.greek_capital + static_cast<char32_t>(i);
    }
    if (s.greek_small) {
        if (int i = greek_small_index(c); i >= 0) return s.greek_small + static_cast<char32_t>(i);
    }
    return c;
}

}  // namespace

MathAlphabet resolve_math_alphabet(char32_t c, std::optional<MathVariant> variant, bool bold,
                                   std::optional<bool> italic) {
    CharClass cls = classify(c);
    // With no explicit italic setting, these classes slant by default, while Greek capitals and
    // digits stay upright. An explicit true or false overrides this for all classes, though
    // plain_rules may still find no italic form.
    bool automatic = cls == CharClass::latin || cls == CharClass::greek_small ||
                     cls == CharClass::dotless || cls == CharClass::hebrew;
    bool it = italic.value_or(automatic);
    bool greek = cls == CharClass::greek_capital || cls == CharClass::greek_small;
    switch (variant.value_or(MathVariant::Plain)) {
        case MathVariant::Plain:
            break;
        case MathVariant::Fraktur:
            if (cls == CharClass::latin)
                return bold ? MathAlphabet::BoldFraktur : MathAlphabet::Fraktur;
            break;
        case MathVariant::SansSerif:
            if (cls == CharClass::latin) {
                if (bold)
                    return it ? MathAlphabet::SansSerifBoldItalic : MathAlphabet::SansSerifBold;
                return it ? MathAlphabet::SansSerifItalic : MathAlphabet::SansSerif;
            }
            if (cls == CharClass::digit)
                return bold ? MathAlphabet::SansSerifBold : MathAlphabet::SansSerif;
            // The block has sans-serif Greek in bold only, so `bold` is not consulted. A small
            // alpha with default settings becomes SansSerifBoldItalic, 0x1D7AA.
            if (greek) return it ? MathAlphabet::SansSerifBoldItalic : MathAlphabet::SansSerifBold;
            break;
        case MathVariant::Monospace:
            if (cls == CharClass::latin || cls == CharClass::digit) return MathAlphabet::Monospace;
            break;
        case MathVariant::DoubleStruck:
            if (cls == CharClass::latin) {
                bool italic_form = c == 'D' || c == 'd' || c == 'e' || c == 'i' || c == 'j';
                // This compares the optional itself, not `it`, so the default slant of Latin
                // letters does not count. An unset italic turns 'd' into 0x1D555; an explicit true
                // gives 0x2146.
                if (italic_form && italic == true) return MathAlphabet::DoubleStruckItalic;
                return MathAlphabet::DoubleStruck;
            }
            if (cls == CharClass::digit || cls == CharClass::sum) return MathAlphabet::DoubleStruck;
            if (c == 0x393 || c == 0x3A0 || c == 0x3B3 || c == 0x3C0)
                return MathAlphabet::DoubleStruck;
            break;
        case MathVariant::Chancery:
            if (cls == CharClass::latin)
                return bold ? MathAlphabet::BoldChancery : MathAlphabet::Chancery;
            break;
        case MathVariant::Roundhand:
            if (cls == CharClass::latin)
                return bold ? MathAlphabet::BoldRoundhand : MathAlphabet::Roundhand;
            break;
    }
    return plain_rules(cls, bold, it);
}

StyledChars apply_math_alphabet(char32_t c, MathAlphabet alphabet) {
    StyledChars out;
    out.chars[0] = styled(c, alphabet);
    out.count = 1;
    bool latin = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (latin) {
        // Both script styles map to the same code points, so a variation selector after the letter
        // carries the difference: 0xFE00 for chancery, 0xFE01 for roundhand. Other characters get
        // no selector.
        if (alphabet == MathAlphabet::Chancery || alphabet == MathAlphabet::BoldChancery) {
            out.chars[1] = 0xFE00;
            out.count = 2;
        } else if (alphabet == MathAlphabet::Roundhand || alphabet == MathAlphabet::BoldRoundhand) {
            out.chars[1] = 0xFE01;
            out.count = 2;
        }
    }
    return out;
}

// Reading moves `pos` within `chars` itself, so a sequence can be read through once; after that
// each call returns nullopt.
std::optional<char32_t> next_styled_char(StyledChars& chars) {
    if (chars.pos >= chars.count) return std::nullopt;
    return chars.chars[chars.pos++];
}

}  // namespace quorel
