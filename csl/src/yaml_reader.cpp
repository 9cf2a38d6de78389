/*
 * Turns a YAML mapping from citation keys to entries into a Library with CSL types and variables.
 * read_yaml_bibliography parses the text, settles an entry's type from its own type and its
 * parent's, then lets read_fields copy the fields. read_fields calls itself for parents and writes
 * into the same Entry, the depth deciding which variable a title or an author lands in. The
 * readers of names, dates and scalars throw ShapeError at the offending node; the entry point
 * catches it, and yaml-cpp's own exceptions, and returns a YamlError.
 */
#include <yaml-cpp/yaml.h>

#include <cctype>
#include <charconv>

#include "csl/readers.hpp"

namespace csl {

namespace {

// Carries a message and the position of the offending node out of the nested readers. It has no
// base class, so read_yaml_bibliography needs a handler for it besides the one for
// YAML::Exception.
struct ShapeError {
    std::string message;
    YAML::Mark mark;
};

// The cast to unsigned char matters because std::tolower is undefined for negative values, which a
// plain char can hold for bytes of non-ASCII text.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The mark is copied out of the node because the parsed tree is already destroyed when the handler
// in read_yaml_bibliography runs.
[[noreturn]] void shape_error(const YAML::Node& node, std::string message) {
    throw ShapeError{std::move(message), node.Mark()};
}

std::string scalar(const YAML::Node& node, std::string_view field) {
    // A field left blank is a null node in yaml-cpp, not a scalar, so it is refused like a list or
    // a mapping. A number passes as the text written: an edition of 2 yields "2".
    if (!node.IsScalar())
        shape_error(node, "field `" + std::string(field) + "` must be a string or a number");
    return node.Scalar();
}

// The YAML format's entry types to CSL item types. `parent` is the type of the
// entry's parent, if any.
std::string csl_type(std::string_view type, std::string_view parent) {
    // An article's type depends on where it appeared. A parent without a type arrives as "misc",
    // which matches none of the named cases but is not empty, so the article still becomes a
    // journal article.
    if (type == "article") {
        if (parent == "periodical") return "article-journal";
        if (parent == "newspaper") return "article-newspaper";
        if (parent == "proceedings" || parent == "conference") return "paper-conference";
        return parent.empty() ? "article" : "article-journal";
    }
    if (type == "chapter") return "chapter";
    if (type == "entry") return "entry";
    if (type == "book" || type == "anthology" || type == "proceedings" || type == "reference")
        return "book";
    if (type == "thesis") return "thesis";
    if (type == "report") return "report";
    if (type == "web" || type == "blog" || type == "thread") return "webpage";
    if (type == "periodical") return "periodical";
    if (type == "newspaper") return "article-newspaper";
    if (type == "patent") return "patent";
    if (type == "manuscript") return "manuscript";
    if (type == "repository") return "software";
    if (type == "video") return "motion_picture";
    if (type == "audio") return "song";
    if (type == "artwork") return "graphic";
    if (type == "case") return "legal_case";
    if (type == "legislation") return "legislation";
    if (type == "conference") return "paper-conference";
    if (type == "dataset") return "dataset";
    // Unlisted types land here, and so does the "misc" that stands in for an absent type.
    return "document";
}

// Accepts the text only when the number uses it up: std::from_chars stops at the first character
// that does not fit, so "12x" leaves the pointer short of the end. Empty text, a leading blank and
// a number too large for int give false as well.
bool parse_int(std::string_view s, int& out) {
    if (s.empty()) return false;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && ptr == s.data() + s.size();
}

// Reads one date, or a range split at the first slash. "2004-10-02" gives year 2004, month 10 and
// day 2; "2001/2003" fills start and end. Both sides of a slash need a year, so "2001/" is an
// error.
Date read_date(const YAML::Node& node) {
    std::string text = scalar(node, "date");
    Date date;
    auto point = [&](std::string_view s) {
        DateParts parts;
        // The minus of a negative year comes off first, or the search for a hyphen would stop at
        // position 0 and leave the year empty. "-44-03" is read as year 44 and month 3, and the
        // sign is put back afterwards.
        bool negative = !s.empty() && s.front() == '-';
        if (negative) s.remove_prefix(1);
        std::size_t first = s.find('-');
        if (!parse_int(s.substr(0, first), parts.year))
            shape_error(node, "invalid date `" + text + "`");
        if (negative) parts.year = -parts.year;
        if (first != std::string_view::npos) {
            std::string_view rest = s.substr(first + 1);
            std::size_t second = rest.find('-');
            if (!parse_int(rest.substr(0, second), parts.month) || parts.month < 1 ||
                parts.month > 12)
                shape_error(node, "invalid month in date `" + text + "`");
            if (second != std::string_view::npos &&
                (!parse_int(rest.substr(second + 1), parts.day) || parts.day < 1 || parts.day > 31))
                shape_error(node, "invalid day in date `" + text + "`");
        }
        return parts;
    };
    std::size_t slash = text.find('/');
    date.start = point(std::string_view(text).substr(0, slash));
    if (slash != std::string::npos) date.end = point(std::string_view(text).substr(slash + 1));
    return date;
}

Name read_name(const YAML::Node& node) {
    Name name;
    if (node.IsScalar()) {
        std::string text = node.Scalar();
        std::size_t comma = text.find(',');
        // Without a comma nothing tells the family name from the given name, so "Jane Doe" is kept
        // whole as a literal.
        if (comma == std::string::npos) {
            name.literal = text;
            return name;
        }
        auto trim = [](std::string s) {
            std::size_t a = s.find_first_not_of(' ');
            std::size_t b = s.find_last_not_of(' ');
            return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
        };
        // For "van der Berg, Jan, Jr." the family part is "van der Berg" and the rest is "Jan,
        // Jr.", which the second comma divides.
        std::string family = trim(text.substr(0, comma));
        std::string rest = trim(text.substr(comma + 1));
        // "Family, Given, Suffix"
        std::size_t second = rest.find(',');
        if (second != std::string::npos) {
            name.suffix = trim(rest.substr(second + 1));
            rest = trim(rest.substr(0, second));
        }
        // Leading lower-case words of the family name are its particle.
        std::size_t split = 0;
        // Moves split past one lower-case word at a time: in "van der Berg" it goes 0, 4, 8 and
        // then finds no further space. The last word therefore stays the family name even in lower
        // case, as in "smith, ann".
        while (true) {
            std::size_t space = family.find(' ', split);
            if (space == std::string::npos) break;
            if (!std::islower(static_cast<unsigned char>(family[split]))) break;
            split = space + 1;
        }
        if (split > 0) {
            name.non_dropping_particle = family.substr(0, split - 1);
            family = family.substr(split);
        }
        name.family = family;
        name.given = rest;
        return name;
    }
    if (!node.IsMap()) shape_error(node, "a name must be a string or a mapping");
    for (auto it = node.begin(); it != node.end(); ++it) {
        std::string key = lower(it->first.Scalar());
        std::string value = scalar(it->second, key);
        if (key == "name" || key == "family")
            name.family = value;
        else if (key == "given-name" || key == "given")
            name.given = value;
        else if (key == "prefix")
            name.non_dropping_particle = value;
        else if (key == "suffix")
            name.suffix = value;
        else if (key == "literal")
            name.literal = value;
        else if (key == "alias") {
        } else
            shape_error(it->first, "unknown name field `" + key + "`");
    }
    // A mapping with just a given name, prefix or suffix ends here.
    if (name.family.empty() && name.literal.empty())
        shape_error(node, "a name needs a family name");
    return name;
}

// Takes a single name or a list of them. One scalar is one name; "A and B" is not split.
std::vector<Name> read_names(const YAML::Node& node) {
    std::vector<Name> names;
    if (node.IsSequence()) {
        for (const YAML::Node& one : node) names.push_back(read_name(one));
    } else {
        names.push_back(read_name(node));
    }
    return names;
}

// Keeps an entry without a usable parent apart from one whose parent has no type: the first gives
// an empty string, the second "misc", and csl_type treats the two differently for articles.
std::string parent_type(const YAML::Node& entry) {
    YAML::Node parent = entry["parent"];
    if (!parent) return {};
    if (parent.IsSequence() && parent.size() > 0) parent = parent[0];
    if (!parent.IsMap()) return {};
    for (auto it = parent.begin(); it != parent.end(); ++it)
        if (lower(it->first.Scalar()) == "type") return lower(it->second.Scalar());
    return "misc";
}

// The entry itself is depth 0, so a parent at depth 64 is still read and one at depth 65 is
// refused.
constexpr int max_parent_depth = 64;

// Reads the fields of `node` into `entry`; a parent (depth 1) fills the
// container variables, a grandparent the collection.
void read_fields(const YAML::Node& node, Entry& entry, int depth) {
    // An alias can make an entry its own ancestor; no real work nests this deep.
    if (depth > max_parent_depth)
        shape_error(node,
                    "parents nest more than " + std::to_string(max_parent_depth) + " levels deep");
    if (!node.IsMap())
        shape_error(node, depth == 0 ? "an entry must be a mapping of fields"
                                     : "a parent must be a mapping");
    auto set = [&](const std::string& variable, const std::string& value) {
        // The entry's own field wins over its parent's.
        entry.variables.try_emplace(variable, value);
    };
    for (auto it = node.begin(); it != node.end(); ++it) {
        std::string key = lower(it->first.Scalar());
        YAML::Node value = it->second;
        if (key == "type") {
            // Only the shape is checked here; read_yaml_bibliography has already worked the type
            // into entry.type.
            scalar(value, key);
        } else if (key == "title") {
            std::string title = value.IsMap() ? scalar(value["value"], key) : scalar(value, key);
            if (depth == 0)
                entry.variables["title"] = title;
            else if (depth == 1)
                set("container-title", title);
            else
                set("collection-title", title);
        } else if (key == "author" || key == "editor" || key == "translator" || key == "director" ||
                   key == "composer" || key == "illustrator" || key == "interviewer") {
            std::string variable = key;
            // A parent's author wrote the container, not the cited work, and so gets a separate
            // variable. The other roles keep their names whatever the depth.
            if (depth > 0 && key == "author") variable = "container-author";
            if (depth > 0 && key == "editor" && entry.names.contains("editor")) continue;
            entry.names.try_emplace(variable, read_names(value));
        } else if (key == "affiliated") {
            // Other contributors with their roles; not printed.
        } else if (key == "date") {
            if (!entry.dates.contains("issued")) entry.dates["issued"] = read_date(value);
        } else if (key == "publisher") {
            if (value.IsMap()) {
                if (value["name"]) set("publisher", scalar(value["name"], key));
                if (value["location"]) set("publisher-place", scalar(value["location"], key));
            } else {
                set("publisher", scalar(value, key));
            }
        } else if (key == "location") {
            set("publisher-place", scalar(value, key));
        } else if (key == "organization") {
            set("publisher", scalar(value, key));
        } else if (key == "volume" || key == "edition" || key == "issue" || key == "genre" ||
                   key == "note" || key == "abstract" || key == "language" || key == "archive" ||
                   key == "call-number" || key == "version") {
            set(key, scalar(value, key));
        } else if (key == "page-range") {
            set("page", scalar(value, key));
        } else if (key == "page-total") {
            set("number-of-pages", scalar(value, key));
        } else if (key == "volume-total") {
            set("number-of-volumes", scalar(value, key));
        } else if (key == "archive-location") {
            set("archive_location", scalar(value, key));
        } else if (key == "runtime" || key == "time-range") {
            set("dimensions", scalar(value, key));
        } else if (key == "url") {
            if (value.IsMap()) {
                if (value["value"]) set("URL", scalar(value["value"], key));
                // The date inside a url mapping is the day of access. It counts for the cited
                // entry alone; a parent's is ignored.
                if (value["date"] && depth == 0) entry.dates["accessed"] = read_date(value["date"]);
            } else {
                set("URL", scalar(value, key));
            }
        } else if (key == "serial-number") {
            if (value.IsMap()) {
                for (auto s = value.begin(); s != value.end(); ++s) {
                    std::string kind = lower(s->first.Scalar());
                    std::string text = scalar(s->second, kind);
                    if (kind == "doi")
                        set("DOI", text);
                    else if (kind == "isbn")
                        set("ISBN", text);
                    else if (kind == "issn")
                        set("ISSN", text);
                    else if (kind == "pmid")
                        set("PMID", text);
                    else if (kind == "pmcid")
                        set("PMCID", text);
                    else if (kind == "arxiv" && !entry.variables.contains("URL"))
                        set("URL", "https://arxiv.org/abs/" + text);
                    else
                        set("number", text);
                }
            } else {
                set("number", scalar(value, key));
            }
        } else if (key == "doi" || key == "isbn" || key == "issn") {
            set(std::string(key == "doi"    ? "DOI"
                            : key == "isbn" ? "ISBN"
                                            : "ISSN"),
                scalar(value, key));
        } else if (key == "parent") {
            if (value.IsSequence()) {
                for (const YAML::Node& parent : value) read_fields(parent, entry, depth + 1);
            } else {
                // For a chapter in a book in a series, the book is read at depth 1 and its title
                // becomes container-title; the series is read at depth 2 and its title becomes
                // collection-title.
                read_fields(value, entry, depth + 1);
            }
        } else {
            // One unknown field fails the whole bibliography, and the error points at the key, not
            // at its value.
            shape_error(it->first, "unknown field `" + key + "`");
        }
    }
}

}  // namespace

// Returns the complete library or one error: the first problem discards the entries read so far.
std::expected<Library, YamlError> read_yaml_bibliography(std::string_view text) {
    auto error_at = [](std::string message, const YAML::Mark& mark) {
        YamlError error{std::move(message), std::nullopt, std::nullopt, std::nullopt};
        // yaml-cpp counts lines and columns from 0, so both get 1 added, while the offset stays
        // zero-based. A null mark leaves the three unset.
        if (!mark.is_null()) {
            error.offset = static_cast<std::size_t>(mark.pos);
            error.line = static_cast<std::size_t>(mark.line) + 1;
            error.column = static_cast<std::size_t>(mark.column) + 1;
        }
        return error;
    };
    try {
        YAML::Node root = YAML::Load(std::string(text));
        Library library;
        // yaml-cpp yields a null node for an empty document, which counts as an empty library and
        // not as an error.
        if (root.IsNull()) return library;
        if (!root.IsMap()) shape_error(root, "expected a mapping from keys to entries");
        for (auto it = root.begin(); it != root.end(); ++it) {
            if (!it->first.IsScalar()) shape_error(it->first, "a key must be a string");
            Entry entry;
            entry.key = it->first.Scalar();
            YAML::Node fields = it->second;
            if (!fields.IsMap())
                shape_error(fields, "entry `" + entry.key + "` must be a mapping of fields");
            std::string type = "misc";
            // Goes through the keys one by one because a lookup by name would miss a spelling such
            // as "Type".
            for (auto f = fields.begin(); f != fields.end(); ++f)
                if (lower(f->first.Scalar()) == "type") type = lower(scalar(f->second, "type"));
            entry.type = csl_type(type, parent_type(fields));
            read_fields(fields, entry, 0);
            library.entries.push_back(std::move(entry));
        }
        return library;
    } catch (const ShapeError& error) {
        return std::unexpected(error_at(error.message, error.mark));
    } catch (const YAML::Exception& error) {
        // Takes msg and not what(), whose text already has the position worked into it.
        return std::unexpected(error_at(error.msg, error.mark));
    }
}

}  // namespace csl
