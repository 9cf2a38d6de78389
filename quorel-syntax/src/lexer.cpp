/*
 * Splits source text into syntax leaves on demand, one token per call of next(), under one of
 * three modes: markup, math or code. next() notes where the token starts, eats one character,
 * deals with the whitespace, comments and raw text that the modes share, and hands the rest to
 * markup(), math() or code(). Those scanners move the cursor s_ and return a kind; the bytes
 * between the start and s_ become the leaf. Raw text and math identifiers instead hand back a
 * small ready-made tree. A scanner reports a problem through fail(), and next() then returns an
 * error node whatever the kind was.
 */
#include "quorel/syntax/lexer.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <string>

#include "chars.hpp"

namespace quorel::syntax {

using chars::decode;

bool is_newline_char(char32_t c) {
    return chars::is_newline(c);
}

// Empty text is refused before the first decode. The first character must pass a different test
// from the rest, so the loop begins after it, at first.len.
bool is_identifier(std::string_view text) {
    if (text.empty()) return false;
    auto first = decode(text, 0);
    if (!chars::is_id_start(first.c)) return false;
    for (std::size_t i = first.len; i < text.size();) {
        auto d = decode(text, i);
        if (!chars::is_id_continue(d.c)) return false;
        i += d.len;
    }
    return true;
}

bool is_label_text(std::string_view text) {
    if (text.empty()) return false;
    for (std::size_t i = 0; i < text.size();) {
        auto d = decode(text, i);
        if (!chars::is_label_char(d.c)) return false;
        // Steps by the decoded length, because offsets count bytes and a character may take
        // several.
        i += d.len;
    }
    return true;
}

// Returns views into the given text, without the newlines. N line breaks give N + 1 pieces, so the
// result is never empty: "a\r\nb\n" gives "a", "b" and "". raw_block() depends on both facts, as
// it calls back() unchecked and turns the views into offsets.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t line_start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        auto d = decode(text, i);
        if (chars::is_newline(d.c)) {
            lines.push_back(text.substr(line_start, i - line_start));
            i += d.len;
            // A carriage return followed by a line feed is one line break; without this step it
            // would yield an extra empty line.
            if (d.c == '\r' && i < text.size() && text[i] == '\n') ++i;
            line_start = i;
        } else {
            i += d.len;
        }
    }
    lines.push_back(text.substr(line_start));
    return lines;
}

// Returns how many leading bytes can belong to a link, and whether no bracket was left open. The
// scan stops at the first byte outside the accepted set, which includes every non-ASCII byte. For
// "a(b). c" it stops at the space with i = 5, then drops the full stop and returns 4 and true; for
// "(a" it returns 2 and false.
std::pair<std::size_t, bool> scan_link_prefix(std::string_view text) {
    std::vector<char> open;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        bool ok = false;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            ok = true;
        } else {
            switch (c) {
                case '!':
                case '#':
                case '$':
                case '%':
                case '&':
                case '\'':
                case '*':
                case '+':
                case ',':
                case '-':
                case '.':
                case '/':
                case ':':
                case ';':
                case '=':
                case '?':
                case '@':
                case '_':
                case '~':
                    ok = true;
                    break;
                case '(':
                case '[':
                    open.push_back(c);
                    ok = true;
                    break;
                case ')':
                case ']':
                    // A closing bracket with nothing open ends the link, so a link written inside
                    // parentheses leaves the outer ")" to the text around it.
                    if (!open.empty()) {
                        char opener = open.back();
                        open.pop_back();
                        ok = (c == ')' && opener == '(') || (c == ']' && opener == '[');
                    }
                    break;
                default:
                    break;
            }
        }
        if (!ok) break;
    }
    // Trailing punctuation belongs to the surrounding sentence.
    while (i > 0) {
        char c = text[i - 1];
        if (c == '!' || c == ',' || c == '.' || c == ':' || c == ';' || c == '?' || c == '\'') {
            --i;
        } else {
            break;
        }
    }
    return {i, open.empty()};
}

// ---- scanning -------------------------------------------------------------

void Lexer::jump(std::size_t offset) {
    // Moves nothing but the cursor; newline_ and error_ keep describing the last token until
    // next() resets them.
    s_ = chars::floor_boundary(text_, offset);
}

// Walks back from the offset to the nearest newline and counts characters, not bytes. The first
// character of a line has column 0, and the cost grows with the distance from the line start.
std::size_t Lexer::column(std::size_t offset) const {
    std::size_t end = chars::floor_boundary(text_, offset);
    std::size_t count = 0;
    std::size_t i = end;
    while (i > 0) {
        std::size_t j = chars::prev_boundary(text_, i);
        if (chars::is_newline(decode(text_, j).c)) break;
        ++count;
        i = j;
    }
    return count;
}

std::optional<char32_t> Lexer::peek() const {
    return peek_at(s_);
}

std::optional<char32_t> Lexer::peek_at(std::size_t offset) const {
    // Reading at or past the end gives an empty optional, so callers can look ahead without
    // checking bounds themselves.
    if (offset >= text_.size()) return std::nullopt;
    return decode(text_, offset).c;
}

std::optional<char32_t> Lexer::peek_second() const {
    if (s_ >= text_.size()) return std::nullopt;
    // The second character starts a variable number of bytes further on, so the first must be
    // decoded to find it.
    return peek_at(s_ + decode(text_, s_).len);
}

// Moves over one whole character. The empty result at the end of the text is what stops the loops
// written as `while (auto c = eat())`; they test the optional, not its value, so a NUL character
// does not end them.
std::optional<char32_t> Lexer::eat() {
    if (s_ >= text_.size()) return std::nullopt;
    auto d = decode(text_, s_);
    s_ += d.len;
    return d.c;
}

bool Lexer::eat_if(char32_t c) {
    // At the end of the text peek() is empty and compares unequal to any character, so no separate
    // end check is needed.
    if (peek() == c) {
        eat();
        return true;
    }
    return false;
}

// Takes all of s or leaves the cursor alone, which lets callers try several alternatives in a row.
bool Lexer::eat_if(std::string_view s) {
    if (at(s)) {
        s_ += s.size();
        return true;
    }
    return false;
}

template <typename P>
void Lexer::eat_while(P pred) {
    while (s_ < text_.size()) {
        auto d = decode(text_, s_);
        if (!pred(d.c)) break;
        s_ += d.len;
    }
}

bool Lexer::space_or_end() const {
    if (done()) return true;
    if (chars::is_whitespace(*peek())) return true;
    return at("//") || at("/*");
}

std::optional<char32_t> Lexer::char_before(std::size_t offset) const {
    // There is no previous character at offset 0; the emphasis checks then treat the marker as not
    // being inside a word.
    if (offset == 0) return std::nullopt;
    return decode(text_, chars::prev_boundary(text_, offset)).c;
}

// Records the error and returns the Error kind, so a scanner can leave with `return fail(...)`.
// The recorded error_ is what next() acts on, and the error node covers whatever the scanner had
// eaten by then.
SyntaxKind Lexer::fail(std::string_view message) {
    error_ = NodeError::make(message);
    return SyntaxKind::Error;
}

void Lexer::hint(std::string_view text) {
    // Has an effect only after fail() in the same token, as next() clears error_ at its start.
    if (error_) error_->hints.push_back(SharedString(text));
}

// ---- dispatch -------------------------------------------------------------

std::pair<SyntaxKind, SyntaxNode> Lexer::next() {
    // These two describe a single token, so they are cleared before each one. whitespace() sets
    // newline_ again when its token holds a line break.
    newline_ = false;
    error_.reset();
    std::size_t start = s_;
    // The cursor does not move at the end of the text, so further calls keep returning End.
    if (done()) return {SyntaxKind::End, SyntaxNode::leaf(SyntaxKind::End, SharedString())};
    char32_t c = *eat();

    // Filled by raw() and by math() for identifiers, whose result has children. While it stays
    // empty, a plain leaf is made from the eaten text.
    std::optional<SyntaxNode> built;
    SyntaxKind kind = SyntaxKind::Error;
    // Markup takes just spaces, tabs and newlines as whitespace tokens; other characters that
    // chars::is_whitespace accepts go on to markup() as text.
    bool is_space = mode_ == LexerMode::Markup ? (c == ' ' || c == '\t' || chars::is_newline(c))
                                               : chars::is_whitespace(c);
    if (is_space) {
        kind = whitespace(start, c);
    } else if (c == '#' && start == 0 && eat_if(U'!')) {
        eat_while([](char32_t x) { return !chars::is_newline(x); });
        kind = SyntaxKind::Shebang;
    } else if (c == '/' && eat_if(U'/')) {
        // Stops before the newline, so the line break reaches the next token and whitespace() can
        // still count it.
        eat_while([](char32_t x) { return !chars::is_newline(x); });
        kind = SyntaxKind::LineComment;
    } else if (c == '/' && eat_if(U'*')) {
        block_comment();
        kind = SyntaxKind::BlockComment;
    } else if (c == '*' && eat_if(U'/')) {
        kind = fail("unexpected end of block comment");
        hint("consider escaping the `*` with a backslash or opening the block comment with `/*`");
    } else if (c == '`' && mode_ != LexerMode::Math) {
        // In math mode a backtick has no raw meaning and goes to math() like other characters.
        kind = raw(start, built);
    } else {
        switch (mode_) {
            case LexerMode::Markup:
                kind = markup(start, c);
                break;
            case LexerMode::Math:
                kind = math(start, c, built);
                break;
            case LexerMode::Code:
                kind = code(start, c);
                break;
        }
    }

    // An error takes precedence over a built tree. In that case the source text goes into the
    // error node instead.
    if (built && !error_) return {kind, std::move(*built)};
    SharedString text(text_.substr(start, s_ - start));
    if (error_) {
        NodeError error = std::move(*error_);
        error_.reset();
        return {SyntaxKind::Error, SyntaxNode::error(std::move(error), std::move(text))};
    }
    return {kind, SyntaxNode::leaf(kind, std::move(text))};
}

SyntaxKind Lexer::whitespace(std::size_t start, char32_t c) {
    if (mode_ == LexerMode::Markup) {
        eat_while([](char32_t x) { return x == ' ' || x == '\t' || chars::is_newline(x); });
    } else {
        eat_while([](char32_t x) { return chars::is_whitespace(x); });
    }
    std::size_t newlines = 0;
    // A single space holds no newline; skip the scan.
    if (!(c == ' ' && s_ == start + 1)) {
        std::string_view token = text_.substr(start, s_ - start);
        for (std::size_t i = 0; i < token.size();) {
            auto d = decode(token, i);
            i += d.len;
            // Counts "\r\n" once. Counted twice, a single such line ending would reach the
            // threshold of two and become a paragraph break.
            if (d.c == '\r') {
                ++newlines;
                if (i < token.size() && token[i] == '\n') ++i;
            } else if (chars::is_newline(d.c)) {
                ++newlines;
            }
        }
    }
    newline_ = newlines > 0;
    // Two line breaks in one run, such as "\n \n", end a paragraph in markup. In math and code the
    // same run is a plain Space with newline_ set.
    if (mode_ == LexerMode::Markup && newlines >= 2) return SyntaxKind::Parbreak;
    return SyntaxKind::Space;
}

void Lexer::block_comment() {
    std::optional<char32_t> prev;
    std::size_t depth = 1;
    while (auto c = eat()) {
        if (*c == '*' && prev == U'/') {
            ++depth;
            prev.reset();
        } else if (*c == '/' && prev == U'*') {
            if (depth == 1) return;
            --depth;
            prev.reset();
        } else {
            prev = c;
        }
    }
}

// ---- markup ---------------------------------------------------------------

namespace {

// Marks the ASCII characters at which text_run() must stop and decide. A character that can begin
// markup in the middle of text has to be listed, or text would run over it; "h" is here because
// links begin with it. "=", "+" and digits are absent although markup() handles them, since they
// matter there just as the first character of a token.
constexpr std::array<bool, 128> make_stop_table() {
    std::array<bool, 128> t{};
    for (int c = 0x09; c <= 0x0D; ++c) t[c] = true;
    for (char c : std::string_view(" \"#$'*-./:<>@[\\]_`h~"))
        t[static_cast<unsigned char>(c)] = true;
    return t;
}
// Indexed by a source byte and holding 128 entries, so text_run() first checks that the byte is
// below 0x80.
constexpr auto kStop = make_stop_table();

bool is_alphanumeric(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return chars::is_alphabetic(c) || chars::is_numeric(c);
}

}  // namespace

// Runs with c already eaten, so each test looks at what follows it. A case that breaks out of the
// switch has found no markup, and the character becomes the start of a text run. Markers for
// headings, lists and terms are recognised without looking at their place on the line: the "=" in
// "a = b" also comes back as a HeadingMarker.
SyntaxKind Lexer::markup(std::size_t start, char32_t c) {
    auto next_is = [&](auto pred) {
        auto n = peek();
        return n && pred(*n);
    };
    switch (c) {
        case '\\':
            return backslash();
        case 'h':
            if (eat_if("ttp://") || eat_if("ttps://")) return link();
            break;
        case '<':
            // Needs a name character right after the bracket, so the "<" in "a < b" stays text.
            if (next_is(chars::is_id_continue)) return label();
            break;
        case '@':
            if (next_is(chars::is_id_continue)) return ref_marker();
            break;
        case '.':
            if (eat_if("..")) return SyntaxKind::Shorthand;
            break;
        case '-':
            // The longest form is tried first: with the single "-" tested earlier, "---" would be
            // cut after two characters.
            if (eat_if("--")) return SyntaxKind::Shorthand;
            if (eat_if(U'-')) return SyntaxKind::Shorthand;
            if (eat_if(U'?')) return SyntaxKind::Shorthand;
            // Takes the hyphen alone and leaves the digit for the next token, so "-5" gives a
            // Shorthand followed by the number's text.
            if (next_is(chars::is_numeric)) return SyntaxKind::Shorthand;
            if (space_or_end()) return SyntaxKind::ListMarker;
            break;
        case '*':
        case '_': {
            auto before = char_before(start);
            auto after = peek();
            // A marker with word characters on both sides, as in "snake_case", is text. At the
            // start or end of the text one side is missing, so the marker counts.
            bool in_word = before && after && chars::is_wordy(*before) && chars::is_wordy(*after);
            if (!in_word) return c == '*' ? SyntaxKind::Star : SyntaxKind::Underscore;
            break;
        }
        case '#':
            return SyntaxKind::Hash;
        case '[':
            return SyntaxKind::LeftBracket;
        case ']':
            return SyntaxKind::RightBracket;
        case '\'':
        case '"':
            return SyntaxKind::SmartQuote;
        case '$':
            return SyntaxKind::Dollar;
        case '~':
            return SyntaxKind::Shorthand;
        case ':':
            return SyntaxKind::Colon;
        case '=':
            // Eats the whole run first, so "==" is one marker. If no space follows, as in "==a",
            // the run simply becomes the beginning of text.
            eat_while([](char32_t x) { return x == '='; });
            if (space_or_end()) return SyntaxKind::HeadingMarker;
            break;
        case '+':
            if (space_or_end()) return SyntaxKind::EnumMarker;
            break;
        case '/':
            if (space_or_end()) return SyntaxKind::TermMarker;
            break;
        default:
            if (c >= '0' && c <= '9') return numbering(start);
            break;
    }
    return text_run();
}

// Recognises "12." before a space, a comment or the end as an EnumMarker that includes the dot. In
// "3.14" the dot is eaten but a digit follows, so text_run() carries on behind it and the whole
// becomes text.
SyntaxKind Lexer::numbering(std::size_t start) {
    eat_while([](char32_t x) { return x >= '0' && x <= '9'; });
    std::string_view digits = text_.substr(start, s_ - start);
    if (eat_if(U'.') && space_or_end()) {
        std::uint64_t value;
        // The value itself is dropped; the parse checks that the digits fit into 64 bits. A longer
        // number is treated as text, not as a marker.
        auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec == std::errc() && ptr == digits.data() + digits.size())
            return SyntaxKind::EnumMarker;
    }
    return text_run();
}

// Extends a text token as far as possible, starting from whatever the caller has already eaten.
// The inner loop skips ordinary characters; at a stop character the switch looks ahead and either
// absorbs it and goes on, or ends the token in front of it. Keeping harmless stops inside the run
// yields one leaf for "hello world" instead of three.
SyntaxKind Lexer::text_run() {
    while (true) {
        // Up to the next stop character.
        while (s_ < text_.size()) {
            auto b = static_cast<unsigned char>(text_[s_]);
            if (b < 0x80) {
                if (kStop[b]) break;
                ++s_;
            } else {
                auto d = decode(text_, s_);
                if (chars::is_whitespace(d.c)) break;
                s_ += d.len;
            }
        }
        if (done()) break;
        char32_t stop = *peek();
        std::size_t after = s_ + decode(text_, s_).len;
        auto next = peek_at(after);
        std::string_view rest = text_.substr(after);
        bool absorb = false;
        switch (stop) {
            case ' ':
                // A single space before a letter or digit stays in the text. Before another space,
                // a newline or a possible marker the run ends, which gives whitespace() and
                // markup() a fresh token to judge.
                absorb = next && is_alphanumeric(*next);
                break;
            case '/':
                // A slash that opens a comment must begin its own token, because next() recognises
                // comments just at a token's start.
                absorb = !next || (*next != '/' && *next != '*');
                break;
            case '-':
                absorb = !next || (*next != '-' && *next != '?');
                break;
            case '.':
                absorb = !rest.starts_with("..");
                break;
            case 'h':
                // Most words with an "h" pass straight through; the run breaks here when the
                // letter begins a link, which markup() then picks up.
                absorb = !rest.starts_with("ttp://") && !rest.starts_with("ttps://");
                break;
            case '@':
                absorb = !next || !chars::is_label_char(*next);
                break;
            // Inside a word these are plain text, so the run goes on through them.
            case '*':
            case '_': {
                auto before = char_before(s_);
                absorb = before && next && chars::is_wordy(*before) && chars::is_wordy(*next);
                break;
            }
            default:
                break;
        }
        if (!absorb) break;
        s_ = after;
    }
    return SyntaxKind::Text;
}

SyntaxKind Lexer::backslash() {
    if (eat_if("u{")) {
        std::size_t code_start = s_;
        eat_while([](char32_t x) {
            return (x >= 'a' && x <= 'z') || (x >= 'A' && x <= 'Z') || (x >= '0' && x <= '9');
        });
        std::string_view code = text_.substr(code_start, s_ - code_start);
        if (!eat_if(U'}')) return fail("unclosed Unicode escape sequence");
        std::uint32_t value = 0;
        auto [ptr, ec] = std::from_chars(code.data(), code.data() + code.size(), value, 16);
        // from_chars stops without an error at the first character that is no hex digit, so "1g"
        // parses as 1 and the end pointer reveals the leftover. The range test rejects values past
        // the last codepoint and the surrogates, which are not characters by themselves.
        bool ok = !code.empty() && ec == std::errc() && ptr == code.data() + code.size() &&
                  value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
        if (!ok) return fail("invalid Unicode codepoint: " + std::string(code));
        return SyntaxKind::Escape;
    }
    // The whitespace is left in place and becomes the next token.
    if (done() || chars::is_whitespace(*peek())) return SyntaxKind::Linebreak;
    eat();
    return SyntaxKind::Escape;
}

SyntaxKind Lexer::string() {
    bool escaped = false;
    while (auto c = eat()) {
        if (*c == '"' && !escaped) return SyntaxKind::Str;
        // A backslash escapes the next character unless it is escaped itself. After two
        // backslashes the flag is false again, so a quote that follows them closes the string.
        escaped = *c == '\\' && !escaped;
    }
    return fail("unclosed string");
}

// The "<" is already eaten and the caller has checked that a name character follows. Without a
// closing ">" the error covers the characters read so far, and scanning resumes right after them.
SyntaxKind Lexer::label() {
    eat_while(chars::is_label_char);
    if (!eat_if(U'>')) return fail("unclosed label");
    return SyntaxKind::Label;
}

SyntaxKind Lexer::ref_marker() {
    eat_while(chars::is_label_char);
    // Punctuation after a reference stays text.
    while (s_ > 0 && (text_[s_ - 1] == '.' || text_[s_ - 1] == ':')) --s_;
    return SyntaxKind::RefMarker;
}

SyntaxKind Lexer::link() {
    auto [len, balanced] = scan_link_prefix(text_.substr(s_));
    // Moves before the balance check, so that the error node covers the link's text too.
    s_ += len;
    if (!balanced)
        return fail(
            "automatic links cannot contain unbalanced brackets, use the `link` function instead");
    return SyntaxKind::Link;
}

// ---- math -----------------------------------------------------------------

std::optional<SyntaxKind> Lexer::math_shorthand(char32_t c) {
    // Tries the endings in the order given and takes the first that matches, so an ending must
    // come before its own prefixes: "-->" before "--" before "-". When none matches nothing is
    // eaten, and math() can go on judging c alone.
    auto any = [&](std::initializer_list<std::string_view> rests) {
        for (auto r : rests)
            if (eat_if(r)) return true;
        return false;
    };
    switch (c) {
        case '-':
            // The result is ignored because a lone "-" is a shorthand as well; the call is there
            // to eat a longer form if one is present. The "~" case works the same way.
            any({">>", ">", "->"});
            return SyntaxKind::MathShorthand;
        case '*':
            return SyntaxKind::MathShorthand;
        case '!':
            if (any({"="})) return SyntaxKind::MathShorthand;
            return std::nullopt;
        case ':':
            if (any({"=", ":="})) return SyntaxKind::MathShorthand;
            return std::nullopt;
        case '<':
            if (any({"==>", "-->", "--", "-<", "->", "<-", "<<", "=>", "==", "~~", "=", "<", "-",
                     "~"}))
                return SyntaxKind::MathShorthand;
            return std::nullopt;
        case '=':
            if (any({"=>", ">", ":"})) return SyntaxKind::MathShorthand;
            return std::nullopt;
        case '>':
            if (any({"->", ">>", "=", ">"})) return SyntaxKind::MathShorthand;
            return std::nullopt;
        case '[':
            if (any({"|"})) return SyntaxKind::MathShorthand;
            return std::nullopt;
        case '|':
            if (any({"->", "=>", "]", "|"})) return SyntaxKind::MathShorthand;
            return std::nullopt;
        case '~':
            any({"~>", ">"});
            return SyntaxKind::MathShorthand;
        default:
            return std::nullopt;
    }
}

// Reads an identifier and any field names chained to it, wrapping the tree so far as the first
// child at each step. "ab.c.d" becomes an access to d on an access to c on ab. The first name is a
// MathIdent leaf, the later ones are Ident leaves.
std::optional<SyntaxNode> Lexer::math_ident_or_field(std::size_t start) {
    eat_while(chars::is_math_id_continue);
    SyntaxNode node =
        SyntaxNode::leaf(SyntaxKind::MathIdent, SharedString(text_.substr(start, s_ - start)));
    bool field = false;
    while (peek() == U'.') {
        auto after = peek_at(s_ + 1);
        // A dot belongs to the chain just when a name can start behind it; in "ab." or "ab.1" it
        // is left for the next token.
        if (!after || !chars::is_math_id_start(*after)) break;
        std::size_t dot = s_;
        ++s_;
        eat();
        eat_while(chars::is_math_id_continue);
        std::vector<SyntaxNode> kids;
        kids.reserve(3);
        kids.push_back(std::move(node));
        kids.push_back(SyntaxNode::leaf(SyntaxKind::Dot, SharedString(".")));
        // Leaves the dot out of the name: for "ab.cd" dot is 2 and s_ is 5, so two bytes are taken
        // from offset 3.
        kids.push_back(
            SyntaxNode::leaf(SyntaxKind::Ident, SharedString(text_.substr(dot + 1, s_ - dot - 1))));
        // The old tree was moved into the list of children above, so node must be assigned again
        // before the loop or the return uses it.
        node = SyntaxNode::inner(SyntaxKind::FieldAccess, std::move(kids));
        field = true;
    }
    (void)field;
    return node;
}

// Tries fixed characters, then shorthands, identifiers and numbers, and falls back to a single
// visible character. For an identifier the finished tree goes out through node.
SyntaxKind Lexer::math(std::size_t start, char32_t c, std::optional<SyntaxNode>& node) {
    switch (c) {
        case '\\':
            return backslash();
        case '"':
            return string();
        case '#':
            return SyntaxKind::Hash;
        case '_':
            return SyntaxKind::Underscore;
        case '$':
            return SyntaxKind::Dollar;
        case '/':
            return SyntaxKind::Slash;
        case '^':
            return SyntaxKind::Hat;
        case '\'':
            return SyntaxKind::Prime;
        case '&':
            return SyntaxKind::MathAlignPoint;
        case ',':
            return SyntaxKind::Comma;
        case ';':
            return SyntaxKind::Semicolon;
        case ')':
            return SyntaxKind::RightParen;
        case U'√':
        case U'∛':
        case U'∜':
            return SyntaxKind::Root;
        case '.':
            if (eat_if("..")) return SyntaxKind::MathShorthand;
            return SyntaxKind::Dot;
        default:
            break;
    }
    if (auto kind = math_shorthand(c)) return *kind;

    auto next = peek();
    // Asks for two identifier characters in a row. A single letter such as "x" therefore falls to
    // the last step and becomes MathText, not an identifier.
    if (chars::is_math_id_start(c) && next && chars::is_math_id_continue(*next)) {
        node = math_ident_or_field(start);
        return node->kind();
    }
    if (chars::is_numeric(c)) {
        eat_while(chars::is_numeric);
        if (peek() == U'.') {
            auto after = peek_at(s_ + 1);
            // Joins "3.14" into one token, while in "3." the dot stays behind as a token of its
            // own.
            if (after && chars::is_numeric(*after)) {
                ++s_;
                eat_while(chars::is_numeric);
            }
        }
        return SyntaxKind::MathText;
    }
    std::size_t len = chars::grapheme_len(text_, start);
    std::size_t c_len = s_ - start;
    // Measured from the token start, since the grapheme includes c itself. An "e" with a combining
    // accent is longer than the one byte eaten, so it is taken whole and returned as Text.
    s_ = start + len;
    return len > c_len ? SyntaxKind::Text : SyntaxKind::MathText;
}

// ---- code -----------------------------------------------------------------

SyntaxKind Lexer::code(std::size_t start, char32_t c) {
    auto next = peek();
    // Labels win over comparison: "a<b" starts a label at the "<" and fails if no ">" closes it,
    // while "a < b" is a comparison.
    if (c == '<' && next && chars::is_id_continue(*next)) return label();
    if (c >= '0' && c <= '9') return number(start, c);
    // Has to precede the switch, where ".5" would come out as a dot and then an integer.
    if (c == '.' && next && *next >= '0' && *next <= '9') return number(start, c);
    switch (c) {
        case '"':
            return string();
        case '=':
            if (eat_if(U'>')) return SyntaxKind::Arrow;
            if (eat_if(U'=')) return SyntaxKind::EqEq;
            return SyntaxKind::Eq;
        case '!':
            if (eat_if(U'=')) return SyntaxKind::ExclEq;
            // A lone "!" has no meaning in code and goes to the error at the bottom.
            break;
        case '<':
            return eat_if(U'=') ? SyntaxKind::LtEq : SyntaxKind::Lt;
        case '>':
            return eat_if(U'=') ? SyntaxKind::GtEq : SyntaxKind::Gt;
        case '+':
            return eat_if(U'=') ? SyntaxKind::PlusEq : SyntaxKind::Plus;
        case '-':
        // The Unicode minus sign gives the same tokens as the ASCII hyphen.
        case U'\u2212':
            return eat_if(U'=') ? SyntaxKind::HyphEq : SyntaxKind::Minus;
        case '*':
            return eat_if(U'=') ? SyntaxKind::StarEq : SyntaxKind::Star;
        case '/':
            return eat_if(U'=') ? SyntaxKind::SlashEq : SyntaxKind::Slash;
        case '.':
            return eat_if(U'.') ? SyntaxKind::Dots : SyntaxKind::Dot;
        case '{':
            return SyntaxKind::LeftBrace;
        case '}':
            return SyntaxKind::RightBrace;
        case '[':
            return SyntaxKind::LeftBracket;
        case ']':
            return SyntaxKind::RightBracket;
        case '(':
            return SyntaxKind::LeftParen;
        case ')':
            return SyntaxKind::RightParen;
        case '$':
            return SyntaxKind::Dollar;
        case ',':
            return SyntaxKind::Comma;
        case ';':
            return SyntaxKind::Semicolon;
        case ':':
            return SyntaxKind::Colon;
        default:
            if (chars::is_id_start(c)) return ident(start);
            break;
    }
    return fail("the character `" + std::string(text_.substr(start, s_ - start)) +
                "` is not valid in code");
}

SyntaxKind Lexer::ident(std::size_t start) {
    eat_while(chars::is_id_continue);
    std::string_view word = text_.substr(start, s_ - start);
    std::string_view before = text_.substr(0, start);
    // Directly after "." or "@" a keyword is an ordinary name, so "a.in" yields an identifier.
    // After ".." the word is a value being spread, and "..none" keeps its keyword. The test reads
    // the byte before the word, so a space in between brings the keyword back.
    bool after_access = (before.ends_with('.') || before.ends_with('@')) && !before.ends_with("..");
    if (!after_access) {
        struct Keyword {
            std::string_view text;
            SyntaxKind kind;
        };
        static constexpr Keyword kKeywords[] = {
            {"none", SyntaxKind::None},       {"auto", SyntaxKind::Auto},
            {"true", SyntaxKind::Bool},       {"false", SyntaxKind::Bool},
            {"not", SyntaxKind::Not},         {"and", SyntaxKind::And},
            {"or", SyntaxKind::Or},           {"let", SyntaxKind::Let},
            {"set", SyntaxKind::Set},         {"show", SyntaxKind::Show},
            {"context", SyntaxKind::Context}, {"if", SyntaxKind::If},
            {"else", SyntaxKind::Else},       {"for", SyntaxKind::For},
            {"in", SyntaxKind::In},           {"while", SyntaxKind::While},
            {"break", SyntaxKind::Break},     {"continue", SyntaxKind::Continue},
            {"return", SyntaxKind::Return},   {"import", SyntaxKind::Import},
            {"include", SyntaxKind::Include}, {"as", SyntaxKind::As},
        };
        for (const auto& k : kKeywords)
            if (k.text == word) return k.kind;
    }
    // Just the lone underscore is special; "_a" is an identifier.
    return word == "_" ? SyntaxKind::Underscore : SyntaxKind::Ident;
}

// Reads the digits, then any letters attached to them, and judges the two parts afterwards. Taking
// everything first turns "12abc" into one error instead of a number followed by a name.
SyntaxKind Lexer::number(std::size_t start, char32_t c) {
    auto ascii_digit = [](char32_t x) { return x >= '0' && x <= '9'; };
    auto ascii_alnum = [](char32_t x) {
        return (x >= '0' && x <= '9') || (x >= 'a' && x <= 'z') || (x >= 'A' && x <= 'Z');
    };
    int base = 10;
    if (c == '0') {
        if (eat_if(U'b')) {
            base = 2;
        } else if (eat_if(U'o')) {
            base = 8;
        } else if (eat_if(U'x')) {
            base = 16;
        }
    }
    if (base == 16) {
        // Hex digits cannot be told from unit letters, so all of them go into the number: "0xffpt"
        // is reported as an invalid hexadecimal number, not as a bad unit. With base 2 or 8 every
        // decimal digit is taken, which makes "0b12" one invalid number too.
        eat_while(ascii_alnum);
    } else {
        eat_while(ascii_digit);
    }
    bool is_float = false;
    if (base == 10) {
        if (c == '.') {
            is_float = true;
        } else if (peek() == U'.' && !at("..")) {
            auto after = peek_at(s_ + 1);
            // "1.5" and "1." are floats, but in "1.max" the dot is left for a field access, and
            // the ".." in "1..2" was ruled out before.
            if (!after || !chars::is_id_start(*after)) {
                ++s_;
                eat_while(ascii_digit);
                is_float = true;
            }
        }
        // The "e" of the unit em must not be read as an exponent: "2em" keeps its suffix while
        // "2e3" is a float.
        if (!at("em") && (peek() == U'e' || peek() == U'E')) {
            ++s_;
            if (!eat_if(U'+')) eat_if(U'-');
            eat_while(ascii_digit);
            is_float = true;
        }
    }
    std::string_view number = text_.substr(start, s_ - start);
    std::size_t suffix_start = s_;
    eat_while([&](char32_t x) { return ascii_alnum(x) || x == '%'; });
    std::string_view suffix = text_.substr(suffix_start, s_ - suffix_start);

    static constexpr std::string_view kUnits[] = {"pt",  "mm", "cm", "in", "deg",
                                                  "rad", "em", "fr", "%"};
    bool valid_suffix = suffix.empty();
    for (auto u : kUnits) valid_suffix |= suffix == u;
    std::optional<std::string> suffix_error;
    if (!valid_suffix) suffix_error = "invalid number suffix: " + std::string(suffix);

    std::optional<std::string> number_error;
    if (base == 10) {
        if (!is_float) {
            std::int64_t value;
            auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
            // Integers beyond 64 bits become floats (digits alone always read as one).
            if (ec == std::errc::result_out_of_range) is_float = true;
            (void)ptr;
        } else {
            // A float fails to read only when its exponent has no digits.
            std::size_t e = number.find_first_of("eE");
            if (e != std::string_view::npos) {
                std::string_view exp = number.substr(e + 1);
                // The sign is removed before the emptiness test, so "1e-" is caught as well as
                // "1e".
                if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.remove_prefix(1);
                if (exp.empty())
                    number_error = "invalid floating point number: " + std::string(number);
            }
        }
    } else {
        const char* name = base == 2 ? "binary" : base == 8 ? "octal" : "hexadecimal";
        // Skips the two-character prefix. With nothing behind it, as in "0x", the digits are empty
        // and the number is invalid; a value that does not fit 64 bits is invalid here too, unlike
        // in decimal.
        std::string_view digits = number.substr(2);
        std::int64_t value = 0;
        auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
        bool ok = !digits.empty() && ec == std::errc() && ptr == digits.data() + digits.size() &&
                  digits[0] != '-' && digits[0] != '+';
        if (!ok) {
            number_error = std::string("invalid ") + name + " number: " + std::string(number);
        } else if (!suffix.empty()) {
            number_error = std::string(name) + " numbers cannot have a suffix";
            // Replaces the suffix message with a usable suggestion: "0b10pt" has the value 2, so
            // the hint proposes "2pt". An unknown suffix keeps its earlier message.
            if (valid_suffix)
                suffix_error =
                    "try using a decimal number: " + std::to_string(value) + std::string(suffix);
        }
    }

    // A broken number is the main error and the suffix message becomes its hint. With a sound
    // number the suffix message is the error itself.
    if (number_error) {
        fail(*number_error);
        if (suffix_error) hint(*suffix_error);
        return SyntaxKind::Error;
    }
    if (suffix_error) return fail(*suffix_error);
    if (!suffix.empty()) return SyntaxKind::Numeric;
    return is_float ? SyntaxKind::Float : SyntaxKind::Int;
}

// ---- raw text -------------------------------------------------------------

SyntaxKind Lexer::raw(std::size_t start, std::optional<SyntaxNode>& node) {
    // Counts the opening run, of which next() has eaten the first backtick. Raw text is then read
    // twice: once to find the closing run, and once more from the content start to cut it into
    // leaves.
    std::size_t backticks = 1;
    while (eat_if(U'`')) ++backticks;
    std::vector<SyntaxNode> nodes;
    nodes.reserve(3);
    // Exactly two backticks are an opening and a closing delimiter with nothing between them, so
    // no closing run is searched for.
    if (backticks == 2) {
        nodes.push_back(SyntaxNode::leaf(SyntaxKind::RawDelim, SharedString("`")));
        nodes.push_back(SyntaxNode::leaf(SyntaxKind::RawDelim, SharedString("`")));
        node = SyntaxNode::inner(SyntaxKind::Raw, std::move(nodes));
        return SyntaxKind::Raw;
    }
    std::size_t run = 0;
    bool found = false;
    while (auto c = eat()) {
        if (*c == '`') {
            // The content ends at the first unbroken run as long as the opening one. Shorter runs
            // are content, and surplus backticks after the match stay for the next token.
            if (++run == backticks) {
                found = true;
                break;
            }
        } else {
            run = 0;
        }
    }
    if (!found) return fail("unclosed raw text");
    std::size_t end = s_;
    std::size_t content_end = end - backticks;
    std::size_t prev = start;
    s_ = start + backticks;
    // Makes a leaf from prev up to the cursor and moves prev there. The helpers receive prev by
    // reference and do the same, so the leaves join without gaps and the last delimiter starts
    // where the content stops.
    auto push = [&](SyntaxKind kind) {
        nodes.push_back(SyntaxNode::leaf(kind, SharedString(text_.substr(prev, s_ - prev))));
        prev = s_;
    };
    push(SyntaxKind::RawDelim);
    if (backticks >= 3) {
        raw_block(content_end, nodes, prev);
    } else {
        raw_inline(content_end, nodes, prev);
    }
    s_ = end;
    push(SyntaxKind::RawDelim);
    node = SyntaxNode::inner(SyntaxKind::Raw, std::move(nodes));
    return SyntaxKind::Raw;
}

// Splits inline content at line breaks: a text leaf for each line, possibly empty, with each
// newline as a RawTrimmed leaf between them.
void Lexer::raw_inline(std::size_t content_end, std::vector<SyntaxNode>& nodes, std::size_t& prev) {
    auto push = [&](SyntaxKind kind) {
        nodes.push_back(SyntaxNode::leaf(kind, SharedString(text_.substr(prev, s_ - prev))));
        prev = s_;
    };
    while (s_ < content_end) {
        auto d = decode(text_, s_);
        if (chars::is_newline(d.c)) {
            push(SyntaxKind::Text);
            s_ += d.len;
            if (d.c == '\r' && s_ < content_end && text_[s_] == '\n') ++s_;
            push(SyntaxKind::RawTrimmed);
        } else {
            s_ += d.len;
        }
    }
    push(SyntaxKind::Text);
}

namespace {

// An empty line counts as whitespace; raw_block() uses that to drop the piece after a final
// newline.
bool all_whitespace(std::string_view line) {
    for (std::size_t i = 0; i < line.size();) {
        auto d = decode(line, i);
        if (!chars::is_whitespace(d.c)) return false;
        i += d.len;
    }
    return true;
}

// Counts characters, not bytes, to match the way raw_block() removes the indentation.
std::size_t leading_whitespace_chars(std::string_view line) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < line.size();) {
        auto d = decode(line, i);
        if (!chars::is_whitespace(d.c)) break;
        ++n;
        i += d.len;
    }
    return n;
}

std::string_view trim_end_whitespace(std::string_view line) {
    std::size_t end = line.size();
    while (end > 0) {
        std::size_t j = chars::prev_boundary(line, end);
        if (!chars::is_whitespace(decode(line, j).c)) break;
        end = j;
    }
    return line.substr(0, end);
}

}  // namespace

// Cuts block content into an optional language tag, text leaves and trimmed leaves. Trimmed parts
// keep their source characters, so the block can still be put together again from its children.
void Lexer::raw_block(std::size_t content_end, std::vector<SyntaxNode>& nodes, std::size_t& prev) {
    auto push = [&](SyntaxKind kind) {
        nodes.push_back(SyntaxNode::leaf(kind, SharedString(text_.substr(prev, s_ - prev))));
        prev = s_;
    };
    // The tag must touch the opening backticks; after a space the same word is content.
    if (s_ < content_end && chars::is_id_start(decode(text_, s_).c)) {
        eat();
        eat_while(chars::is_id_continue);
        push(SyntaxKind::RawLang);
    }
    std::string_view rest = text_.substr(s_, content_end - s_);
    std::vector<std::string_view> lines = split_lines(rest);
    auto offset_of = [&](std::string_view line) {
        // Works because each line is a view into text_ itself. Lines must therefore never be
        // copied into strings of their own, and trimming may shorten them at the end.
        return static_cast<std::size_t>(line.data() - text_.data());
    };

    // The smallest indentation among the lines after the first, with blank lines ignored. The
    // first line shares its row with the opening delimiter, so its indentation says nothing about
    // the block.
    std::size_t dedent = SIZE_MAX;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (!all_whitespace(lines[i]))
            dedent = std::min(dedent, leading_whitespace_chars(lines[i]));
    }
    // The last line counts even when blank, because its whitespace is the indentation of the
    // closing delimiter. With content lines indented by 4 and 6 and the closing one by 2, the
    // dedent is 2.
    dedent = std::min(dedent, leading_whitespace_chars(lines.back()));

    std::string_view& last = lines.back();
    if (all_whitespace(last)) {
        lines.pop_back();
    } else if (trim_end_whitespace(last).ends_with('`') && last.ends_with(' ')) {
        // One space before the closing delimiter is dropped if the content ends in a backtick,
        // which lets such content stand apart from the delimiter. In "``` `a` ```" this and the
        // trim at the front leave "`a`".
        last = last.substr(0, last.size() - 1);
    }

    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (i == 0) {
            if (all_whitespace(line)) {
                // Moves the cursor without pushing, so a blank first line joins the following
                // newline and indentation in a single trimmed leaf.
                s_ = offset_of(line) + line.size();
                continue;
            }
            if (line.starts_with(' ')) {
                s_ = offset_of(line) + 1;
                push(SyntaxKind::RawTrimmed);
            }
            s_ = offset_of(line) + line.size();
            push(SyntaxKind::Text);
            continue;
        }
        // Step over the newline before the line and its indentation.
        std::size_t skip = 0;
        // The size check protects blank lines shorter than the dedent: with a dedent of 4 and a
        // line of 2 spaces, both are skipped and the text is empty.
        for (std::size_t k = 0; k < dedent && skip < line.size(); ++k)
            skip += decode(line, skip).len;
        s_ = offset_of(line) + skip;
        push(SyntaxKind::RawTrimmed);
        s_ = offset_of(line) + line.size();
        push(SyntaxKind::Text);
    }
    if (s_ < content_end) {
        // Collects what no line covered: a dropped blank last line with its newline, or the space
        // removed before the closing delimiter.
        s_ = content_end;
        push(SyntaxKind::RawTrimmed);
    }
}

// ---- math arguments -------------------------------------------------------

std::optional<SyntaxNode> lex_math_named_argument(Lexer& lexer, std::size_t start) {
    // Looks for a name followed by a colon at start. On success the cursor is left in front of the
    // colon; on failure it goes back to where it was, so the caller can read the same text another
    // way.
    std::size_t cursor = lexer.s_;
    lexer.jump(start);
    auto c = lexer.peek();
    if (c && chars::is_id_start(*c)) {
        lexer.eat();
        lexer.eat_while(chars::is_id_continue);
        // A colon that begins ":=" or "::=" belongs to a math shorthand, so the name before it is
        // not an argument name.
        if (lexer.peek() == U':' && !lexer.at(":=") && !lexer.at("::=")) {
            std::string_view ident = lexer.text_.substr(start, lexer.s_ - start);
            if (ident == "_")
                return SyntaxNode::error(NodeError::make("expected identifier, found underscore"),
                                         SharedString("_"));
            return SyntaxNode::leaf(SyntaxKind::Ident, SharedString(ident));
        }
    }
    lexer.s_ = cursor;
    return std::nullopt;
}

std::optional<SyntaxNode> lex_math_spread_argument(Lexer& lexer, std::size_t start) {
    // Follows the same contract as the named argument: the cursor stays behind the dots on success
    // and is restored otherwise.
    std::size_t cursor = lexer.s_;
    lexer.jump(start);
    if (lexer.eat_if("..")) {
        // The dots must touch the value they spread. Before a space, a comment or the end they are
        // ordinary dots, and a third dot makes them the "..." shorthand.
        if (!lexer.space_or_end() && lexer.peek() != U'.')
            return SyntaxNode::leaf(SyntaxKind::Dots, SharedString(".."));
    }
    lexer.s_ = cursor;
    return std::nullopt;
}

}  // namespace quorel::syntax
