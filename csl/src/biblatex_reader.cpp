/*
 * Turns BibLaTeX text into a library of CSL entries, or into the list of errors found on the way.
 * The parser moves one position through the text, expands `@string` abbreviations as it meets them
 * and collects raw entries whose values keep their braces. Cross references then copy missing
 * fields from parent to child, which has to come before conversion because the CSL type and the
 * variables depend on the fields present. Conversion strips LaTeX and fills variables, names and
 * dates. A failed block or entry does not stop the rest, but a single error makes the read return
 * errors in place of the library.
 */
#include <cctype>
#include <charconv>
#include <map>

#include "csl/readers.hpp"
#include "latex_text.hpp"

namespace csl {

namespace {

// How far abbreviations may expand a value beyond the size of the file.
constexpr std::size_t kMaxExpansion = std::size_t(1) << 20;

using detail::latex_to_text;

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Thrown below run() and caught there, so a broken block is left at once from whatever depth of
// value() or braced() found the fault.
struct ParseFailure {
    BiblatexError error;
};

// One entry as written, before LaTeX is stripped. `fields[i]` and `ranges[i]` belong together, so
// code that adds a field has to add its range too. A field written twice stands here twice, and
// convert() lets the later one win.
struct RawEntry {
    std::string type;  // lower case
    std::string key;
    // Byte offsets into the text, half open: `start` is the `@`, `end` lies just past the closing
    // character.
    std::size_t start = 0, end = 0;
    // Field name (lower case) → raw value (braces kept) and its range.
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
};

// Scans the text once and leaves its results in `entries` and `errors`. The text is held as a
// view, so the caller's buffer has to outlive the parser.
class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {
        static constexpr std::string_view months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};
        // The month names are ordinary abbreviations for 1 to 12: `month = mar` yields the raw
        // value `{3}`. An `@string` in the file that defines `mar` replaces the value.
        for (std::size_t i = 0; i < 12; ++i)
            strings_[std::string(months[i])] = std::to_string(i + 1);
    }

    std::vector<RawEntry> entries;
    std::vector<BiblatexError> errors;

    // Text outside blocks is skipped by searching for the next `@`; block() starts behind it and
    // leaves pos_ after the block. A block that fails adds one error and no entry.
    void run() {
        while (true) {
            std::size_t at = text_.find('@', pos_);
            if (at == std::string_view::npos) return;
            pos_ = at + 1;
            // An '@' inside a word (an e-mail address in the text between
            // entries) starts no entry.
            if (at > 0 && std::isalnum(static_cast<unsigned char>(text_[at - 1]))) continue;
            try {
                block(at);
            } catch (const ParseFailure& failure) {
                errors.push_back(failure.error);
                // Resume after the failed block: at the next '@' at the
                // start of a line.
                std::size_t next = pos_;
                // After a failure pos_ may lie inside a field value, where an `@` in the middle of
                // a line need not start a block, so such a sign is passed over. Blanks before it
                // are allowed: `  @book` still counts as the start of a line.
                while (true) {
                    next = text_.find('@', next);
                    if (next == std::string_view::npos) {
                        pos_ = text_.size();
                        break;
                    }
                    std::size_t k = next;
                    while (k > 0 && (text_[k - 1] == ' ' || text_[k - 1] == '\t')) --k;
                    if (k == 0 || text_[k - 1] == '\n') {
                        pos_ = next;
                        break;
                    }
                    ++next;
                }
            }
        }
    }

  private:
    // [[noreturn]] lets braced() and quoted() end in a call to this without returning a value.
    [[noreturn]] void fail(std::string message, std::size_t start, std::size_t end) {
        throw ParseFailure{{BiblatexError::Kind::Parse, std::move(message), start, end}};
    }

    // White space and, between fields, comments from `%` to the end of the line.
    void skip_space() {
        while (pos_ < text_.size()) {
            if (std::isspace(static_cast<unsigned char>(text_[pos_]))) {
                ++pos_;
            } else if (text_[pos_] == '%') {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else {
                break;
            }
        }
    }

    // What is left out here ends a name, such as `=`, `,`, `#`, the double quote, braces,
    // parentheses and white space. Bytes from 0x80 up are accepted, which keeps UTF-8 sequences
    // whole.
    static bool ident_char(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':' ||
               c == '.' || c == '+' || c == '/' || c == '\'' || c == '?' || c == '!' || c == '*' ||
               c == '&' || c == ';' || c == '<' || c == '>' || c == '[' || c == ']' ||
               static_cast<unsigned char>(c) >= 0x80;
    }

    std::string_view identifier() {
        std::size_t start = pos_;
        while (pos_ < text_.size() && ident_char(text_[pos_])) ++pos_;
        return text_.substr(start, pos_ - start);
    }

    void expect(char c, std::string_view what) {
        skip_space();
        if (pos_ >= text_.size())
            fail("unexpected end of file, expected " + std::string(what), pos_, pos_);
        if (text_[pos_] != c) fail("expected " + std::string(what), pos_, pos_ + 1);
        ++pos_;
    }

    // A braced value at `pos_` (on the opening brace); gives the text inside.
    std::string_view braced(char open, char close) {
        // pos_ has to be on `open`: the first round then raises the depth to 1, and `--depth`
        // cannot go below zero.
        std::size_t start = pos_;
        std::size_t depth = 0;
        for (; pos_ < text_.size(); ++pos_) {
            char c = text_[pos_];
            // A backslash takes the next character with it, so `\{` and `\}` do not change the
            // depth.
            if (c == '\\' && pos_ + 1 < text_.size()) {
                ++pos_;
                continue;
            }
            if (c == open)
                ++depth;
            else if (c == close && --depth == 0) {
                ++pos_;
                // pos_ is past the closing brace here, hence the 2: for `{ab}` at offset 10 pos_
                // is 14, and the result is 2 bytes from offset 11.
                return text_.substr(start + 1, pos_ - start - 2);
            }
        }
        fail("unclosed brace", start, start + 1);
    }

    std::string_view quoted() {
        std::size_t start = pos_++;
        // Counts the braces inside the quotes, since a double quote within braces belongs to the
        // value: `"a {"} b"` is one value.
        std::size_t depth = 0;
        for (; pos_ < text_.size(); ++pos_) {
            char c = text_[pos_];
            if (c == '\\' && pos_ + 1 < text_.size()) {
                ++pos_;
                continue;
            }
            if (c == '{')
                ++depth;
            else if (c == '}' && depth > 0)
                --depth;
            else if (c == '"' && depth == 0) {
                ++pos_;
                return text_.substr(start + 1, pos_ - start - 2);
            }
        }
        fail("unclosed quote", start, start + 1);
    }

    // field = part # part # …; gives the raw text with braces kept.
    std::string value() {
        // Quoted and abbreviated parts get braces of their own, so the result has one form
        // whichever the file used: `"May " # 5` gives `{May }5`. unbrace() can then tell a single
        // braced value from several parts.
        std::string out;
        while (true) {
            skip_space();
            if (pos_ >= text_.size()) fail("unexpected end of file, expected a value", pos_, pos_);
            char c = text_[pos_];
            if (c == '{') {
                out += '{';
                out += braced('{', '}');
                out += '}';
            } else if (c == '"') {
                out += '{';
                out += quoted();
                out += '}';
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                std::size_t start = pos_;
                while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])))
                    ++pos_;
                out += text_.substr(start, pos_ - start);
            } else if (ident_char(c)) {
                std::size_t start = pos_;
                std::string name = lower(identifier());
                // The table holds what was defined up to here, so an `@string` has to stand before
                // its first use. An unknown name ends the whole block.
                auto it = strings_.find(name);
                if (it == strings_.end())
                    throw ParseFailure{{BiblatexError::Kind::Type,
                                        "unknown abbreviation `" +
                                            std::string(text_.substr(start, pos_ - start)) + "`",
                                        start, pos_}};
                // Abbreviations made of abbreviations double at each step: a
                // value may not outgrow the file by more than a bound.
                if (out.size() + it->second.size() > text_.size() + kMaxExpansion)
                    throw ParseFailure{{BiblatexError::Kind::Type,
                                        "abbreviations expand this value past " +
                                            std::to_string(text_.size() + kMaxExpansion) + " bytes",
                                        start, pos_}};
                out += '{';
                out += it->second;
                out += '}';
            } else {
                fail("expected a value", pos_, pos_ + 1);
            }
            skip_space();
            if (pos_ < text_.size() && text_[pos_] == '#') {
                ++pos_;
                continue;
            }
            return out;
        }
    }

    // Reads one block, with pos_ just behind the `@` at `at`. It opens with `{` or `(` and must
    // close with the matching character. Comments and preambles leave nothing behind, `@string`
    // adds an abbreviation, and whatever remains is taken as an entry without checking the name of
    // its type.
    void block(std::size_t at) {
        skip_space();
        std::string type = lower(identifier());
        if (type.empty()) fail("expected an entry type", at, pos_ + 1);
        skip_space();
        if (pos_ >= text_.size()) fail("unexpected end of file after entry type", at, pos_);
        char open = text_[pos_];
        if (open != '{' && open != '(') fail("expected an opening brace", pos_, pos_ + 1);
        char close = open == '{' ? '}' : ')';
        // braced() needs pos_ on the opening character, so this case comes before the step past it
        // that the others take.
        if (type == "comment") {
            braced(open, close);
            return;
        }
        if (type == "preamble") {
            ++pos_;
            value();
            expect(close, "a closing brace");
            return;
        }
        ++pos_;
        if (type == "string") {
            skip_space();
            std::size_t start = pos_;
            std::string name = lower(identifier());
            if (name.empty()) fail("expected an abbreviation name", start, start + 1);
            expect('=', "`=`");
            std::string raw = value();
            // Stored already expanded, so a later change to an abbreviation used inside it has no
            // effect. A second definition of the same name replaces the first.
            strings_[name] = raw;
            expect(close, "a closing brace");
            return;
        }
        RawEntry entry;
        entry.type = type;
        entry.start = at;
        skip_space();
        std::size_t key_start = pos_;
        // The key keeps its case and ends at a comma, the closing character or white space. It may
        // be empty, as in `@misc{, title = {T}}`.
        while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != close &&
               !std::isspace(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
        entry.key = std::string(text_.substr(key_start, pos_ - key_start));
        skip_space();
        // A round starts after the key or a value and takes the closing character, or a comma with
        // a field. The second test for the closing character lets a comma stand after the last
        // field: `@book{k, title = {T},}`.
        while (true) {
            skip_space();
            if (pos_ >= text_.size()) fail("unexpected end of file, entry is not closed", at, pos_);
            if (text_[pos_] == close) {
                ++pos_;
                break;
            }
            expect(',', "a comma");
            skip_space();
            if (pos_ < text_.size() && text_[pos_] == close) {
                ++pos_;
                break;
            }
            std::size_t field_start = pos_;
            std::string field = lower(identifier());
            if (field.empty()) fail("expected a field name", pos_, pos_ + 1);
            expect('=', "`=`");
            std::string raw = value();
            entry.fields.emplace_back(std::move(field), std::move(raw));
            // The range runs from the field name to where value() stopped, so that convert() can
            // point at the whole field when its date is invalid.
            entry.ranges.emplace_back(field_start, pos_);
        }
        entry.end = pos_;
        entries.push_back(std::move(entry));
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::map<std::string, std::string> strings_;
};

// BibLaTeX entry types to CSL item types.
std::string csl_type(std::string_view type, const RawEntry& raw) {
    auto has = [&](std::string_view field) {
        for (const auto& [name, value] : raw.fields)
            if (name == field) return true;
        return false;
    };
    if (type == "article")
        return has("journaltitle") || has("journal") ? "article-journal" : "article";
    if (type == "book" || type == "mvbook" || type == "collection" || type == "mvcollection" ||
        type == "proceedings" || type == "mvproceedings" || type == "reference" ||
        type == "mvreference")
        return "book";
    if (type == "inbook" || type == "bookinbook" || type == "incollection" || type == "suppbook" ||
        type == "suppcollection" || type == "inreference")
        return "chapter";
    if (type == "inproceedings" || type == "conference") return "paper-conference";
    if (type == "thesis" || type == "phdthesis" || type == "mastersthesis") return "thesis";
    if (type == "report" || type == "techreport" || type == "manual") return "report";
    if (type == "online" || type == "electronic" || type == "www") return "webpage";
    if (type == "patent") return "patent";
    if (type == "unpublished") return "manuscript";
    if (type == "booklet") return "pamphlet";
    if (type == "periodical") return "periodical";
    if (type == "dataset") return "dataset";
    if (type == "software") return "software";
    if (type == "artwork") return "graphic";
    if (type == "audio") return "song";
    if (type == "video" || type == "movie") return "motion_picture";
    if (type == "legislation") return "legislation";
    if (type == "jurisdiction") return "legal_case";
    if (type == "letter") return "personal_communication";
    return "document";
}

// True when the whole of `s` is one number. On false `out` may have changed all the same: for
// `12a` std::from_chars stores 12 and stops at the `a`.
bool parse_int(std::string_view s, int& out) {
    if (s.empty()) return false;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && ptr == s.data() + s.size();
}

// YYYY, YYYY-MM, YYYY-MM-DD, and ranges of them with '/'.
std::optional<Date> parse_iso_date(std::string_view text) {
    auto point = [](std::string_view s) -> std::optional<DateParts> {
        DateParts parts;
        // A leading minus is taken off first, or the search for `-` would find it and leave the
        // year empty. `-0044-03-15` gives year -44, month 3, day 15.
        bool negative = !s.empty() && s.front() == '-';
        if (negative) s.remove_prefix(1);
        std::size_t first = s.find('-');
        if (!parse_int(s.substr(0, first), parts.year)) return std::nullopt;
        if (negative) parts.year = -parts.year;
        if (first != std::string_view::npos) {
            std::string_view rest = s.substr(first + 1);
            std::size_t second = rest.find('-');
            if (!parse_int(rest.substr(0, second), parts.month) || parts.month < 1)
                return std::nullopt;
            // Months 21 to 24 are seasons and become 1 to 4, with the month set to zero: `2020-22`
            // gives season 2.
            if (parts.month > 12 && parts.month >= 21 && parts.month <= 24) {
                parts.season = parts.month - 20;
                parts.month = 0;
            } else if (parts.month > 12) {
                return std::nullopt;
            }
            // The day is held to 1 to 31 whatever the month. A fourth part fails here too, because
            // parse_int() does not accept a rest such as `02-03`.
            if (second != std::string_view::npos &&
                (!parse_int(rest.substr(second + 1), parts.day) || parts.day < 1 || parts.day > 31))
                return std::nullopt;
        }
        return parts;
    };
    Date date;
    std::size_t slash = text.find('/');
    auto start = point(text.substr(0, slash));
    if (!start) return std::nullopt;
    date.start = *start;
    // With nothing after the slash, as in `2020/`, the date has a start and no end. With nothing
    // before it point() has failed already.
    if (slash != std::string_view::npos && slash + 1 < text.size()) {
        auto end = point(text.substr(slash + 1));
        if (!end) return std::nullopt;
        date.end = *end;
    }
    return date;
}

// Takes a number from 1 to 12 or a name by its first three letters: `9`, `sep` and `September`
// give 9. Zero means that no month was recognised, as for `13`.
int month_number(std::string_view text) {
    int n = 0;
    if (parse_int(text, n) && n >= 1 && n <= 12) return n;
    static constexpr std::string_view names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
    std::string l = lower(text.substr(0, 3));
    for (int i = 0; i < 12; ++i)
        if (l == names[i]) return i + 1;
    return 0;
}

// A value wholly inside one pair of braces, without them.
std::string_view unbrace(std::string_view raw) {
    if (raw.size() < 2 || raw.front() != '{' || raw.back() != '}') return raw;
    // When one pair encloses the whole, the depth falls to zero at the last character: `{A B}`
    // becomes `A B`. In `{A} and {B}` it does so at the third, and the text is returned unchanged.
    std::size_t depth = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '{') ++depth;
        if (raw[i] == '}' && --depth == 0 && i + 1 != raw.size()) return raw;
    }
    return raw.substr(1, raw.size() - 2);
}

void add_names(Entry& entry, std::string_view variable, std::string_view raw) {
    raw = unbrace(raw);
    // This creates the list under `variable`; the erase at the end takes it away again if no name
    // had content, so a list left behind holds at least one name.
    std::vector<Name>& list = entry.names[std::string(variable)];
    for (const std::string& one : detail::split_name_list(raw)) {
        Name name = detail::parse_latex_name(one);
        if (name.family.empty() && name.given.empty() && name.literal.empty()) continue;
        list.push_back(std::move(name));
    }
    if (list.empty()) entry.names.erase(std::string(variable));
}

// Values pass through latex_to_text() except for names, which are split while their braces are
// still there. An unreadable date is the one failure, and it costs the whole entry.
std::expected<Entry, BiblatexError> convert(const RawEntry& raw) {
    Entry entry;
    entry.key = raw.key;
    entry.type = csl_type(raw.type, raw);
    std::map<std::string, std::string, std::less<>> fields;
    std::map<std::string, std::pair<std::size_t, std::size_t>, std::less<>> ranges;
    for (std::size_t i = 0; i < raw.fields.size(); ++i) {
        fields[raw.fields[i].first] = raw.fields[i].second;
        ranges[raw.fields[i].first] = raw.ranges[i];
    }
    auto text = [&](std::string_view name) -> std::optional<std::string> {
        auto it = fields.find(name);
        if (it == fields.end()) return std::nullopt;
        return latex_to_text(it->second);
    };
    // Takes the first source that is present and not empty. When there is none, the variable keeps
    // what it had, so later calls can refine an earlier choice.
    auto set = [&](std::string_view variable, std::initializer_list<std::string_view> sources) {
        for (std::string_view source : sources)
            if (auto value = text(source); value && !value->empty()) {
                entry.variables[std::string(variable)] = *value;
                return;
            }
    };
    // Title and subtitle.
    if (auto title = text("title")) {
        std::string full = *title;
        if (auto subtitle = text("subtitle"); subtitle && !subtitle->empty())
            full += ": " + *subtitle;
        entry.variables["title"] = full;
    }
    set("title-short", {"shorttitle"});
    bool in_container = entry.type == "chapter" || entry.type == "paper-conference";
    if (in_container) {
        set("container-title", {"booktitle", "maintitle"});
    } else {
        set("container-title", {"journaltitle", "journal"});
        if (entry.type != "article-journal" && entry.type != "article")
            set("collection-title", {"series"});
    }
    if (in_container) set("collection-title", {"series"});
    set("container-title-short", {"shortjournal"});
    set("volume", {"volume"});
    set("number-of-volumes", {"volumes"});
    if (entry.type == "article-journal" || entry.type == "article") {
        set("issue", {"number", "issue"});
    } else {
        set("number", {"number"});
        set("issue", {"issue"});
    }
    if (auto pages = text("pages")) entry.variables["page"] = *pages;
    set("number-of-pages", {"pagetotal"});
    set("edition", {"edition"});
    set("publisher", {"publisher"});
    // These two run after the plain `publisher` and write over it when their fields exist. The
    // line after them is a fallback for entries that have no publisher by then.
    if (entry.type == "thesis") set("publisher", {"school", "institution"});
    if (entry.type == "report") set("publisher", {"institution", "organization"});
    if (!entry.variables.contains("publisher")) set("publisher", {"organization", "institution"});
    set("publisher-place", {"location", "address"});
    set("DOI", {"doi"});
    set("URL", {"url"});
    set("ISBN", {"isbn"});
    set("ISSN", {"issn"});
    set("note", {"note", "addendum"});
    set("abstract", {"abstract"});
    set("genre", {"type"});
    if (entry.type == "thesis" && !entry.variables.contains("genre")) {
        if (raw.type == "phdthesis") entry.variables["genre"] = "PhD thesis";
        if (raw.type == "mastersthesis") entry.variables["genre"] = "Master's thesis";
    }
    set("chapter-number", {"chapter"});
    set("language", {"language", "langid"});
    set("version", {"version"});
    set("medium", {"howpublished"});
    set("event", {"eventtitle"});
    set("event-place", {"venue"});
    set("archive", {"archive"});
    set("call-number", {"library"});
    if (auto eprint = text("eprint")) {
        // `archiveprefix` counts when `eprinttype` is absent. An arXiv number makes a URL just
        // when the entry has none, whereas a DOI given this way replaces the `doi` field.
        std::string type = lower(text("eprinttype").value_or(text("archiveprefix").value_or("")));
        if (type == "arxiv" && !entry.variables.contains("URL"))
            entry.variables["URL"] = "https://arxiv.org/abs/" + *eprint;
        else if (type == "pubmed")
            entry.variables["PMID"] = *eprint;
        else if (type.empty() || type == "doi") {
            if (type == "doi") entry.variables["DOI"] = *eprint;
        }
    }
    // Names.
    for (auto [field, variable] :
         std::initializer_list<std::pair<std::string_view, std::string_view>>{
             {"author", "author"},
             {"editor", "editor"},
             {"translator", "translator"},
             {"bookauthor", "container-author"},
             {"director", "director"},
             {"commentator", "commentator"},
             {"organization", ""}}) {
        if (variable.empty()) continue;
        if (auto it = fields.find(field); it != fields.end())
            add_names(entry, variable, it->second);
    }
    // Dates.
    for (auto [field, variable] :
         std::initializer_list<std::pair<std::string_view, std::string_view>>{
             {"date", "issued"},
             {"urldate", "accessed"},
             {"eventdate", "event-date"},
             {"origdate", "original-date"}}) {
        auto value = text(field);
        if (!value || value->empty()) continue;
        auto date = parse_iso_date(*value);
        if (!date) {
            // The lookup cannot miss: text() found the field in `fields`, and `ranges` was filled
            // under the same names.
            auto range = ranges.find(field)->second;
            return std::unexpected(
                BiblatexError{BiblatexError::Kind::Type,
                              "invalid date `" + *value + "` in field `" + std::string(field) + "`",
                              range.first, range.second});
        }
        entry.dates[std::string(variable)] = *date;
    }
    // `year`, `month` and `day` count just when no `date` was read. A year that is no number, such
    // as `forthcoming`, is kept as literal text.
    if (!entry.dates.contains("issued")) {
        if (auto year = text("year"); year && !year->empty()) {
            Date date;
            if (parse_int(*year, date.start.year)) {
                if (auto month = text("month")) date.start.month = month_number(*month);
                if (auto day = text("day")) parse_int(*day, date.start.day);
            } else {
                date.literal = *year;
            }
            entry.dates["issued"] = date;
        }
    }
    return entry;
}

}  // namespace

std::expected<Library, std::vector<BiblatexError>> read_biblatex(std::string_view text) {
    Parser parser(text);
    parser.run();
    Library library;
    std::vector<BiblatexError> errors = std::move(parser.errors);
    // Cross references: fields missing from an entry come from its parent.
    std::map<std::string, const RawEntry*, std::less<>> by_key;
    // emplace() keeps the first entry when a key occurs twice. The pointers stay valid because the
    // vector of entries neither grows nor shrinks after this; the loop below extends the fields
    // inside them.
    for (const RawEntry& raw : parser.entries) by_key.emplace(raw.key, &raw);
    for (RawEntry& raw : parser.entries) {
        std::string parent_key;
        for (const auto& [name, value] : raw.fields)
            if (name == "crossref") parent_key = latex_to_text(value);
        if (parent_key.empty()) continue;
        auto it = by_key.find(parent_key);
        // An entry that names itself is skipped, since below `raw.fields` grows while
        // `parent.fields` is being read.
        if (it == by_key.end() || it->second == &raw) continue;
        const RawEntry& parent = *it->second;
        for (std::size_t i = 0; i < parent.fields.size(); ++i) {
            // A copy, so the renaming leaves the parent's own field as it is. The title of a
            // `proceedings` reaches an `inproceedings` child as `booktitle`, and the child keeps
            // its own title.
            auto [name, value] = parent.fields[i];
            if (name == "title" && raw.type != parent.type) name = "booktitle";
            if (name == "author" && raw.type != parent.type) name = "bookauthor";
            bool present = false;
            for (const auto& own : raw.fields)
                if (own.first == name) present = true;
            if (!present && name != "crossref") {
                raw.fields.emplace_back(name, value);
                // The range is the parent's, so an inherited date that is invalid is reported
                // where it is written.
                raw.ranges.push_back(parent.ranges[i]);
            }
        }
    }
    for (const RawEntry& raw : parser.entries) {
        auto entry = convert(raw);
        if (!entry) {
            errors.push_back(entry.error());
            continue;
        }
        library.entries.push_back(std::move(*entry));
    }
    if (!errors.empty()) return std::unexpected(std::move(errors));
    return library;
}

}  // namespace csl
