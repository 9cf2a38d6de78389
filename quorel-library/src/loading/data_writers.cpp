// The value walk shared by the data encoders, and the JSON, YAML and TOML
// writers it feeds.
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/symbol.hpp"
#include "quorel/loading/data_values.hpp"

namespace quorel {

namespace {

// One open container. `items` and `keys` point into the value being walked, which must stay alive
// and unchanged until the walk ends; a content's fields are made on request, so its frame owns
// them.
struct WalkFrame {
    enum class Kind : uint8_t { sequence, map, content } kind;
    std::size_t index = 0;
    std::size_t count = 0;
    const Value* items = nullptr;        // sequence elements or map values
    const SharedString* keys = nullptr;  // map keys
    ContentFieldList fields;             // content: owned pairs
};

// Walks a value in order and calls the writer, with a heap stack in place of recursion so that
// deep nesting does not use up the call stack. `[1, {a: 2}]` gives begin_sequence(2), integer(1),
// begin_map(1), key("a"), integer(2), end_map, end_sequence.
class Walk {
  public:
    explicit Walk(DataWriter& writer) : writer_(writer) {}

    MessageResult<void> run(const Value& root) {
        // A scalar root is written here and leaves the stack empty, so the loop does not run.
        QTRY(visit(root));
        while (!stack_.empty()) {
            WalkFrame& frame = stack_.back();
            if (frame.index == frame.count) {
                // Read before the pop, which destroys the frame.
                bool sequence = frame.kind == WalkFrame::Kind::sequence;
                stack_.pop_back();
                QTRY(sequence ? writer_.end_sequence() : writer_.end_map());
                continue;
            }
            std::size_t i = frame.index++;
            if (frame.kind == WalkFrame::Kind::sequence) {
                QTRY(visit(frame.items[i]));
                continue;
            }
            std::string_view key;
            const Value* value;
            if (frame.kind == WalkFrame::Kind::map) {
                key = frame.keys[i].view();
                value = &frame.items[i];
            } else {
                key = frame.fields[i].first;
                value = &frame.fields[i].second;
            }
            // Tested before the key is written, so no key is left without a value. The count given
            // to `begin_map` still includes the skipped pair.
            if (value->is<NoneValue>() && writer_.skips_none_pairs()) continue;
            QTRY(writer_.key(key));
            // `frame` may move when visit pushes; nothing of it is used after.
            QTRY(visit(*value));
        }
        return {};
    }

  private:
    // Writes a scalar whole; for a container it writes only the opening and pushes a frame, and
    // `run` does the entries and the close.
    MessageResult<void> visit(const Value& value) {
        switch (value.kind()) {
            case ValueKind::none:
                return writer_.null();
            case ValueKind::bool_:
                return writer_.boolean(value.get<bool>());
            case ValueKind::int_:
                return writer_.integer(value.get<int64_t>());
            case ValueKind::float_:
                return writer_.floating(value.get<double>());
            case ValueKind::str:
                return writer_.string(value.get<SharedString>().view());
            case ValueKind::symbol:
                return writer_.string(symbol_text(value.get<Symbol>()));
            case ValueKind::bytes: {
                auto data = bytes_data(value.get<Bytes>());
                // A text format gets only the length: three bytes become the string "bytes(3)".
                if (!writer_.human_readable()) return writer_.byte_string(data);
                return writer_.string("bytes(" + std::to_string(data.size()) + ")");
            }
            case ValueKind::array: {
                const auto& items = value.get<Array>().items();
                QTRY(writer_.begin_sequence(items.size()));
                WalkFrame frame{WalkFrame::Kind::sequence, 0, 0, nullptr, nullptr, {}};
                frame.count = items.size();
                frame.items = items.data();
                stack_.push_back(std::move(frame));
                return {};
            }
            case ValueKind::dictionary: {
                const auto& dict = value.get<Dictionary>();
                // Keys and values are parallel: entry i of one belongs to entry i of the other.
                auto keys = dictionary_key_span(dict);
                QTRY(writer_.begin_map(keys.size()));
                WalkFrame frame{WalkFrame::Kind::map, 0, 0, nullptr, nullptr, {}};
                frame.count = keys.size();
                frame.keys = keys.data();
                frame.items = dictionary_value_span(dict).data();
                stack_.push_back(std::move(frame));
                return {};
            }
            case ValueKind::content: {
                WalkFrame frame{WalkFrame::Kind::content, 0, 0, nullptr, nullptr, {}};
                // Stored in the frame before anything else, so that the keys and values handed out
                // by `run` live as long as the frame, which stays below its children on the stack.
                frame.fields = content_serialized_fields(value.get<Content>());
                frame.count = frame.fields.size();
                QTRY(writer_.begin_map(frame.count));
                stack_.push_back(std::move(frame));
                return {};
            }
            default:
                return writer_.string(repr_value(value).view());
        }
    }

    DataWriter& writer_;
    std::vector<WalkFrame> stack_;
};

// A double-quoted string with backslash escapes, as JSON, TOML and YAML's
// double-quoted style all read it; TOML also wants DEL escaped.
void append_escaped_string(std::string& out, std::string_view text, bool escape_delete) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (char c : text) {
        // Unsigned, so that UTF-8 bytes from 0x80 up compare above 0x20 and pass through as they
        // are, even where `char` is signed.
        auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (u < 0x20 || (escape_delete && u == 0x7f)) {
                    out += "\\u00";
                    out.push_back(hex[u >> 4]);
                    out.push_back(hex[u & 15]);
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

void append_json_string(std::string& out, std::string_view text) {
    append_escaped_string(out, text, false);
}

// `separate` runs before each key and value, and `levels_` tells it what the piece follows. Pretty
// output of `{a: [1]}` puts the key at 2 spaces, the 1 at 4, and the closing brackets at 2 and 0.
class JsonWriter final : public DataWriter {
  public:
    explicit JsonWriter(bool pretty) : pretty_(pretty) {}
    bool human_readable() const override { return true; }
    MessageResult<void> null() override { return scalar("null"); }
    MessageResult<void> boolean(bool value) override { return scalar(value ? "true" : "false"); }
    MessageResult<void> integer(int64_t value) override { return scalar(std::to_string(value)); }
    MessageResult<void> floating(double value) override {
        // JSON has no infinity or NaN, so both become null.
        return scalar(std::isfinite(value) ? data_float_text(value) : "null");
    }
    MessageResult<void> string(std::string_view value) override {
        separate();
        append_json_string(out_, value);
        return check();
    }
    MessageResult<void> byte_string(std::span<const uint8_t>) override {
        // `Walk` turns bytes into a string because `human_readable` is true, so this call means a
        // broken caller.
        throw_internal_error("JSON writer: bytes reach it as text");
    }
    MessageResult<void> begin_sequence(std::size_t) override { return open('['); }
    MessageResult<void> end_sequence() override { return close(']'); }
    MessageResult<void> begin_map(std::size_t) override { return open('{'); }
    MessageResult<void> key(std::string_view key) override {
        separate();
        append_json_string(out_, key);
        out_ += pretty_ ? ": " : ":";
        // Tells the next `separate` that the value belongs on this line, without a comma.
        levels_.back().after_key = true;
        return check();
    }
    MessageResult<void> end_map() override { return close('}'); }

    std::string take() { return std::move(out_); }

  private:
    struct Level {
        bool first = true;
        bool after_key = false;
    };

    // Before a key, an element or a top-level value: the comma and the
    // line break with indentation; nothing before a map's value.
    void separate() {
        if (levels_.empty()) return;
        Level& level = levels_.back();
        if (level.after_key) {
            level.after_key = false;
            return;
        }
        if (!level.first) out_.push_back(',');
        level.first = false;
        if (pretty_) newline(levels_.size());
    }
    void newline(std::size_t depth) {
        out_.push_back('\n');
        out_.append(2 * depth, ' ');
    }
    MessageResult<void> scalar(std::string_view text) {
        separate();
        out_ += text;
        return check();
    }
    MessageResult<void> open(char bracket) {
        separate();
        out_.push_back(bracket);
        levels_.emplace_back();
        return check();
    }
    MessageResult<void> close(char bracket) {
        // Read before the level goes. An empty container gets no line break, so it stays `[]` or
        // `{}` even in pretty mode.
        bool empty = levels_.back().first;
        levels_.pop_back();
        if (pretty_ && !empty) newline(levels_.size());
        out_.push_back(bracket);
        return check();
    }
    // Checked after each piece, so a walk stops at the first one that takes the output past the
    // limit.
    MessageResult<void> check() const { return check_encoded_size(out_.size()); }

    bool pretty_;
    std::string out_;
    std::vector<Level> levels_;
};

// Block-style YAML. Our own rather than a library emitter: a literal block
// must carry the chomping indicator that gives back the string's exact
// trailing line feeds.
class YamlWriter final : public DataWriter {
  public:
    bool human_readable() const override { return true; }
    MessageResult<void> null() override { return scalar("null"); }
    MessageResult<void> boolean(bool value) override { return scalar(value ? "true" : "false"); }
    MessageResult<void> integer(int64_t value) override { return scalar(std::to_string(value)); }
    MessageResult<void> floating(double value) override {
        return scalar(std::isnan(value)   ? ".nan"
                      : std::isinf(value) ? (value < 0 ? "-.inf" : ".inf")
                                          : data_float_text(value));
    }
    MessageResult<void> string(std::string_view value) override {
        // Has to come first: it writes the space or dash that leads up to the value, and gives the
        // indentation a literal block needs.
        std::size_t content_indent = place_value();
        if (is_literal_candidate(value)) {
            append_literal(value, content_indent);
        } else {
            append_flow_string(value);
            out_.push_back('\n');
        }
        return check();
    }
    MessageResult<void> byte_string(std::span<const uint8_t>) override {
        throw_internal_error("YAML writer: bytes reach it as text");
    }
    MessageResult<void> begin_sequence(std::size_t count) override { return open(false, count); }
    MessageResult<void> end_sequence() override { return close(); }
    MessageResult<void> begin_map(std::size_t count) override { return open(true, count); }
    MessageResult<void> key(std::string_view key) override {
        Level& level = levels_.back();
        // The first key of a map inside a sequence follows the dash on its line; later keys take
        // the indentation: `[{a: 1, b: 2}]` gives "- a: 1" and then "  b: 2".
        if (!inline_) out_.append(level.indent, ' ');
        inline_ = false;
        // A long key takes the explicit form: "? " and the key on one line, then ":" and the value
        // on the next at the same indentation.
        if (key.size() > 1000) {
            // An implicit key may not be longer than 1024 characters.
            out_ += "? ";
            append_flow_string(key);
            out_.push_back('\n');
            out_.append(level.indent, ' ');
            out_ += ":";
        } else {
            append_flow_string(key);
            out_ += ":";
        }
        level.after_key = true;
        return check();
    }
    MessageResult<void> end_map() override { return close(); }

    std::string take() { return std::move(out_); }

  private:
    struct Level {
        bool map;
        std::size_t indent;
        bool empty;
        bool after_key = false;
    };

    // Writes what leads up to a value and returns the indentation that a
    // block under it takes.
    std::size_t place_value() {
        // At the top level nothing leads up to the value, but a literal block still has its lines
        // indented by 2.
        if (levels_.empty()) return 2;
        Level& level = levels_.back();
        if (level.map) {
            level.after_key = false;
            // `key` ended with the colon; the space is left to the value, because a nested block
            // container takes a line break there instead.
            out_.push_back(' ');
            return level.indent + 2;
        }
        if (!inline_) out_.append(level.indent, ' ');
        inline_ = false;
        out_ += "- ";
        return level.indent + 2;
    }
    MessageResult<void> scalar(std::string_view text) {
        place_value();
        out_ += text;
        out_.push_back('\n');
        return check();
    }
    MessageResult<void> open(bool map, std::size_t count) {
        if (count == 0) {
            // Empty containers stay on the line as flow collections; the
            // close that follows has nothing to do.
            scalar(map ? "{}" : "[]");
            // Pushed only after `scalar` has used the parent's level, so that `close` has a level
            // of its own to pop.
            levels_.push_back(Level{map, 0, true});
            return check();
        }
        std::size_t indent = 0;
        if (!levels_.empty()) {
            Level& parent = levels_.back();
            if (parent.map) {
                parent.after_key = false;
                // Under a key the block starts on a new line, two spaces deeper: `{a: {b: 1}}`
                // gives "a:" and then "  b: 1".
                out_.push_back('\n');
                indent = parent.indent + 2;
            } else {
                // A sequence in a sequence shares its first line with the outer dash: `[[1, 2]]`
                // gives "- - 1" and then "  - 2".
                if (!inline_) out_.append(parent.indent, ' ');
                out_ += "- ";
                indent = parent.indent + 2;
                inline_ = true;  // the first entry continues this line
            }
        }
        levels_.push_back(Level{map, indent, false});
        return check();
    }
    MessageResult<void> close() {
        levels_.pop_back();
        return check();
    }

    // Text with a line feed goes into a literal block when the block can
    // hold it exactly: printable characters and a first line that does not
    // start with a space.
    static bool is_literal_candidate(std::string_view text) {
        if (text.find('\n') == std::string_view::npos) return false;
        std::size_t body_end = text.find_last_not_of('\n');
        if (body_end == std::string_view::npos) return false;
        // A reader takes the block's indentation from its first non-empty line, so leading space
        // there would count as indentation and be lost; "\n a" is therefore quoted.
        std::size_t first = text.find_first_not_of('\n');
        if (text[first] == ' ' || text[first] == '\t') return false;
        for (char c : text) {
            auto u = static_cast<unsigned char>(c);
            // Escapes do not exist inside a literal block, so a control character other than tab
            // and line feed rules it out.
            if ((u < 0x20 && c != '\n' && c != '\t') || u == 0x7f) return false;
            if (c == '\r') return false;
        }
        return true;
    }
    void append_literal(std::string_view text, std::size_t indent) {
        std::size_t body_end = text.find_last_not_of('\n') + 1;
        std::size_t trailing = text.size() - body_end;
        // The indicator says what becomes of the line feeds at the end: "|-" drops them, "|" keeps
        // one, "|+" keeps all. "a\n\n" has a body of "a" and 2 trailing, so it takes "|+".
        out_ += trailing == 0 ? "|-" : trailing == 1 ? "|" : "|+";
        out_.push_back('\n');
        std::string_view body = text.substr(0, body_end);
        std::size_t start = 0;
        while (true) {
            std::size_t end = body.find('\n', start);
            std::string_view line = body.substr(start, end == body.npos ? body.npos : end - start);
            // Empty lines get no indentation, so no trailing spaces are added to them.
            if (!line.empty()) out_.append(indent, ' ').append(line);
            out_.push_back('\n');
            if (end == body.npos) break;
            start = end + 1;
        }
        // The loop has already ended the last body line with one line feed, so only the rest are
        // added.
        if (trailing > 1) out_.append(trailing - 1, '\n');
    }
    static bool is_printable(std::string_view text) {
        for (char c : text) {
            auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7f) return false;
        }
        return true;
    }
    static bool is_plain_safe(std::string_view text) {
        // Cases where an unquoted text would change its meaning: spaces at the ends are stripped,
        // and a colon at the end makes a key.
        if (text.empty() || text.front() == ' ' || text.back() == ' ' || text.back() == ':')
            return false;
        if (std::string_view("-?:,[]{}#&*!|>'\"%@`").find(text.front()) != std::string_view::npos)
            return false;
        // Inside the text only the pairs with a space matter: "a:b" and "a#b" stay plain, "a: b"
        // and "a #b" do not.
        if (text.find(": ") != text.npos || text.find(" #") != text.npos) return false;
        return is_printable(text);
    }
    // Plain where a reader gives the same string back; single quotes where
    // it would read null, a boolean or a number; double quotes with escapes
    // for what single quotes cannot hold.
    void append_flow_string(std::string_view text) {
        // Asks the function the YAML reader uses for plain scalars, so both agree: "true" would
        // come back as a boolean and is written 'true', in single quotes.
        bool resolves = !yaml_plain_scalar_value(text).is<SharedString>();
        if (!resolves && is_plain_safe(text)) {
            out_ += text;
        } else if (is_printable(text)) {
            out_.push_back('\'');
            for (char c : text) {
                if (c == '\'') out_.push_back('\'');
                out_.push_back(c);
            }
            out_.push_back('\'');
        } else {
            append_escaped_string(out_, text, true);
        }
    }
    MessageResult<void> check() const { return check_encoded_size(out_.size()); }

    std::string out_;
    std::vector<Level> levels_;
    // Set when a "- " has just been written for a nested container, whose first entry then goes on
    // the same line without indentation; the key or value that uses it clears it.
    bool inline_ = false;
};

bool is_bare_toml_key(std::string_view key) {
    if (key.empty()) return false;
    for (char c : key) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

void append_toml_string(std::string& out, std::string_view text) {
    append_escaped_string(out, text, true);
}

void append_toml_key(std::string& out, std::string_view key) {
    if (is_bare_toml_key(key))
        out += key;
    else
        append_toml_string(out, key);
}

// TOML values; tables inside values are inline tables, so that every
// dictionary keeps its insertion order.
class TomlWriter final : public DataWriter {
  public:
    // Appends to the caller's string, which must outlive the writer; the size check therefore
    // covers the whole document so far, not just this value.
    explicit TomlWriter(std::string& out, bool pretty) : out_(out), pretty_(pretty) {}
    bool human_readable() const override { return true; }
    bool skips_none_pairs() const override { return true; }
    MessageResult<void> null() override {
        // TOML has no null. Pairs with a None value are skipped before they get here, so this is a
        // None in an array or as the whole value.
        return std::unexpected(SharedString("unsupported None value"));
    }
    MessageResult<void> boolean(bool value) override { return scalar(value ? "true" : "false"); }
    MessageResult<void> integer(int64_t value) override { return scalar(std::to_string(value)); }
    MessageResult<void> floating(double value) override {
        return scalar(std::isnan(value)   ? "nan"
                      : std::isinf(value) ? (value < 0 ? "-inf" : "inf")
                                          : data_float_text(value));
    }
    MessageResult<void> string(std::string_view value) override {
        separate();
        append_toml_string(out_, value);
        return check();
    }
    MessageResult<void> byte_string(std::span<const uint8_t>) override {
        throw_internal_error("TOML writer: bytes reach it as text");
    }
    MessageResult<void> begin_sequence(std::size_t count) override {
        separate();
        out_.push_back('[');
        Level level{false};
        // Only pretty arrays of two or more elements are spread out: `[1, 2]` becomes "[", the
        // lines "    1," and "    2,", and "]".
        level.multiline = pretty_ && count > 1;
        if (level.multiline) ++pretty_depth_;
        levels_.push_back(level);
        return check();
    }
    MessageResult<void> end_sequence() override {
        Level level = levels_.back();
        levels_.pop_back();
        if (level.multiline) {
            // Lowered first, so that the bracket lines up with the line that opened the array. The
            // comma after the last element is allowed in TOML arrays.
            --pretty_depth_;
            out_ += ",\n";
            out_.append(4 * pretty_depth_, ' ');
        }
        out_.push_back(']');
        return check();
    }
    MessageResult<void> begin_map(std::size_t) override {
        separate();
        out_.push_back('{');
        levels_.push_back(Level{true});
        return check();
    }
    MessageResult<void> key(std::string_view key) override {
        separate();
        append_toml_key(out_, key);
        out_ += " = ";
        levels_.back().after_key = true;
        return check();
    }
    MessageResult<void> end_map() override {
        // Goes by what was written, not by the count: a map whose pairs were all None closes as
        // `{}`.
        bool empty = levels_.back().first;
        levels_.pop_back();
        out_ += empty ? "}" : " }";
        return check();
    }

  private:
    struct Level {
        bool table;
        bool first = true;
        bool after_key = false;
        bool multiline = false;
    };

    void separate() {
        if (levels_.empty()) return;
        Level& level = levels_.back();
        if (level.after_key) {
            level.after_key = false;
            return;
        }
        if (level.multiline) {
            if (!level.first) out_.push_back(',');
            out_.push_back('\n');
            out_.append(4 * pretty_depth_, ' ');
        } else if (!level.first) {
            out_ += ", ";
        } else if (level.table) {
            // Only tables have a space inside the bracket: `{ a = 1 }` but `[1]`.
            out_.push_back(' ');
        }
        level.first = false;
    }
    MessageResult<void> scalar(std::string_view text) {
        separate();
        out_ += text;
        return check();
    }
    MessageResult<void> check() const { return check_encoded_size(out_.size()); }

    std::string& out_;
    bool pretty_;
    std::size_t pretty_depth_ = 0;
    std::vector<Level> levels_;
};

MessageResult<std::string> write_json(const Value& value, bool pretty) {
    JsonWriter writer(pretty);
    QTRY(serialize_value(value, writer));
    return writer.take();
}

}  // namespace

MessageResult<void> check_encoded_size(std::size_t bytes) {
    // Exactly 2^30 bytes, 1073741824, still pass.
    if (bytes > (std::size_t{1} << 30))
        return std::unexpected(SharedString("the encoded data is too large"));
    return {};
}

MessageResult<void> serialize_value(const Value& value, DataWriter& writer) {
    return Walk(writer).run(value);
}

std::string data_float_text(double value) {
    char buffer[64];
    // The shortest text that reads back as the same double takes at most 24 characters, so the
    // buffer suffices and `error` is not looked at.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)error;
    std::string text(buffer, end);
    // Marks the number as a float: 1.0 comes out as "1" and becomes "1.0", else it would read back
    // as an integer. "1e+20" has its e, and "inf" and "nan" their n, so they stay.
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

MessageResult<std::string> serialize_value_json(const Value& value) {
    return write_json(value, false);
}

MessageResult<std::string> serialize_value_json_pretty(const Value& value) {
    return write_json(value, true);
}

MessageResult<std::string> serialize_value_yaml(const Value& value) {
    YamlWriter writer;
    QTRY(serialize_value(value, writer));
    return writer.take();
}

MessageResult<std::string> serialize_value_toml(const Value& value) {
    std::string out;
    TomlWriter writer(out, false);
    QTRY(serialize_value(value, writer));
    return out;
}

MessageResult<std::optional<std::string>> serialize_value_toml_field(const Value& value) {
    // An empty optional lets the caller tell a None field from a failure, which is what
    // `serialize_value_toml` would give for it.
    if (value.is<NoneValue>()) return std::optional<std::string>();
    return QTRY(serialize_value_toml(value));
}

MessageResult<std::string> serialize_toml_document(const Dictionary& dict, bool pretty) {
    std::string out;
    auto keys = dictionary_key_span(dict);
    auto values = dictionary_value_span(dict);
    // Each pair starts a line of its own, and nested dictionaries stay inline: `{a: 1, t: {b: 2}}`
    // gives "a = 1" and then "t = { b = 2 }".
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (values[i].is<NoneValue>()) continue;
        append_toml_key(out, keys[i].view());
        out += " = ";
        // A new writer per pair has no open level, so it puts no separator before the value; the
        // text so far is kept in `out`.
        TomlWriter writer(out, pretty);
        QTRY(serialize_value(values[i], writer));
        out.push_back('\n');
    }
    return out;
}

}  // namespace quorel
