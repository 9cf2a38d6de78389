// The YAML and TOML adapters: each feeds the shared value builder with
// what its parser reads.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <sstream>
#include <unordered_map>

#include <toml++/toml.h>
#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include "quorel/loading/data_values.hpp"
#include "toml_nesting.hpp"

namespace quorel {

namespace {

constexpr std::string_view recursion_limit = "recursion limit exceeded";

// --- YAML -------------------------------------------------------------------

// Builds values from the parser's events. A failure of the values (a key
// that is no string, too many repetitions or values) is kept and every later
// event ignored, so that a syntax error the parser finds further on, which
// explains the input better, wins.
class YamlHandler final : public YAML::EventHandler {
  public:
    static constexpr std::size_t depth_limit = 128;
    static constexpr uint64_t minimum_repetitions = 1000;

    explicit YamlHandler(ValueBuilder& builder) : builder_(builder) {}

    const std::optional<DataReadError>& error() const { return error_; }

    void OnDocumentStart(const YAML::Mark&) override {}
    void OnDocumentEnd() override {
        if (!error_) check_repetitions();
    }
    void OnNull(const YAML::Mark&, YAML::anchor_t anchor) override {
        if (error_) return;
        if (builder_.expects_key()) return key("", anchor);
        scalar(Value(NoneValue{}), anchor);
    }
    void OnAlias(const YAML::Mark& mark, YAML::anchor_t anchor) override {
        if (error_) return;
        auto it = anchors_.find(anchor);
        if (it == anchors_.end()) return fail("unknown anchor", mark.pos);
        // Added before the value is placed, so a refused alias does not reach the builder. An
        // alias to `[1, 2, 3]` adds 4, the sequence and its three scalars.
        repeated_ = saturating_add(repeated_, it->second.nodes);
        // Checked at every alias, so that nested repetitions stop at once.
        if (!check_repetitions()) return;
        if (builder_.expects_key()) {
            // A key has to be text already. A plain `1` anchored as a value was stored as a
            // number, so its alias fails here, while a literal `1` in key position is taken as
            // text.
            const auto* text = it->second.value.get_if<SharedString>();
            if (!text) return fail("invalid type: a map key that is not a string", mark.pos);
            builder_.key(text->view());
            return;
        }
        builder_.value(it->second.value);
        count(it->second.nodes);
        check_budget();
    }
    void OnScalar(const YAML::Mark&, const std::string& tag, YAML::anchor_t anchor,
                  const std::string& text) override {
        if (error_) return;
        // Keys skip the schema: `true:` gives the key "true", not a boolean.
        if (builder_.expects_key()) return key(text, anchor);
        // "!" marks a quoted scalar; a plain one ("?") or one with an explicit
        // tag, which is dropped, resolves by the core schema.
        scalar(tag == "!" ? Value(SharedString(text)) : yaml_plain_scalar_value(text), anchor);
    }
    void OnSequenceStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value) override {
        if (error_ || !open(mark, anchor)) return;
        builder_.begin_sequence();
    }
    void OnSequenceEnd() override { close(); }
    void OnMapStart(const YAML::Mark& mark, const std::string&, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value) override {
        if (error_ || !open(mark, anchor)) return;
        builder_.begin_map();
    }
    void OnMapEnd() override { close(); }

  private:
    // What an alias stands for: the finished value, and how many nodes a walk over it meets,
    // repetitions inside it included.
    struct Anchored {
        Value value;
        uint64_t nodes;
    };
    struct Open {
        YAML::anchor_t anchor;
        uint64_t nodes;  // in this container so far, itself included
    };

    // Sticks at the maximum instead of wrapping, since a wrapped total could fall back under the
    // limit and let nested aliases through.
    static uint64_t saturating_add(uint64_t a, uint64_t b) {
        uint64_t sum;
        return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<uint64_t>::max() : sum;
    }
    void fail(std::string_view message, std::optional<std::size_t> offset) {
        if (!error_) error_ = DataReadError{std::string(message), offset};
    }
    // Aliases share their values, but whoever walks the result meets every
    // repetition; bound them against the size of the document.
    bool check_repetitions() {
        // The bound grows with the document: at 20 nodes it is 2000 repeated nodes, at 10 or fewer
        // it is the floor of 1000.
        if (repeated_ <= std::max(minimum_repetitions, 100 * nodes_)) return true;
        fail("repetition limit exceeded", std::nullopt);
        return false;
    }
    void check_budget() {
        if (builder_.over_limit()) fail(data_value_limit_message, std::nullopt);
    }
    void count(uint64_t nodes) {
        // Adds to the innermost open container only; `close` passes the finished total on to the
        // parent. With `a` as `[1, 2, 3]` at 4 nodes, `[*a, *a]` comes to 1 + 4 + 4 = 9.
        if (!open_.empty()) open_.back().nodes = saturating_add(open_.back().nodes, nodes);
    }
    void key(std::string_view text, YAML::anchor_t anchor) {
        // The anchor keeps the key as a string even when it looks like a number. A key counts
        // towards the document's nodes but not towards its container's.
        builder_.key(text);
        // Anchor 0 is the parser's sign for a node without one.
        if (anchor) anchors_.insert_or_assign(anchor, Anchored{Value(SharedString(text)), 1});
        ++nodes_;
    }
    void scalar(Value value, YAML::anchor_t anchor) {
        // Copied before the move below hands the value to the builder.
        if (anchor) anchors_.insert_or_assign(anchor, Anchored{value, 1});
        builder_.value(std::move(value));
        check_budget();
        ++nodes_;
        count(1);
    }
    bool open(const YAML::Mark& mark, YAML::anchor_t anchor) {
        // A container in key position is refused before anything is pushed, so `open_` and the
        // builder stay in step.
        if (builder_.expects_key()) {
            fail("invalid type: a map key that is not a string", mark.pos);
            return false;
        }
        // With 127 containers open this computes 127 + 1 >= 128 and refuses the next, so at most
        // 127 are open at once.
        if (open_.size() + 1 >= depth_limit) {
            fail(recursion_limit, mark.pos);
            return false;
        }
        open_.push_back(Open{anchor, 1});
        ++nodes_;
        return true;
    }
    void close() {
        // After a failure the start events were ignored, so their ends have to be as well; popping
        // here would take a level that was not pushed for them, or none at all.
        if (error_) return;
        Open done = open_.back();
        open_.pop_back();
        Value finished;
        // The finished value is asked for only if an alias may need it. The anchor is entered only
        // now, so an alias to a container from inside itself, as in `&a [*a]`, fails as an unknown
        // anchor and no value can contain itself.
        builder_.end(done.anchor ? &finished : nullptr);
        check_budget();
        if (done.anchor)
            anchors_.insert_or_assign(done.anchor, Anchored{std::move(finished), done.nodes});
        count(done.nodes);
    }

    ValueBuilder& builder_;
    std::vector<Open> open_;
    std::unordered_map<YAML::anchor_t, Anchored> anchors_;
    // Nodes written out in the document; aliases are not among them.
    uint64_t nodes_ = 0;
    uint64_t repeated_ = 0;
    std::optional<DataReadError> error_;
};

// --- TOML -------------------------------------------------------------------

std::string two_digits(unsigned value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02u", value % 100);
    return buffer;
}

std::string toml_date_text(const toml::date& date) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u", static_cast<unsigned>(date.year) % 10000,
                  static_cast<unsigned>(date.month) % 100, static_cast<unsigned>(date.day) % 100);
    return buffer;
}

std::string toml_time_text(const toml::time& time) {
    std::string text =
        two_digits(time.hour) + ":" + two_digits(time.minute) + ":" + two_digits(time.second);
    if (time.nanosecond != 0) {
        char buffer[16];
        // Nine digits with leading zeros keep the place value: 500000000 ns is written
        // ".500000000" and trimmed to ".5". The value is not zero, so trimming stops at a digit
        // before it reaches the point.
        std::snprintf(buffer, sizeof buffer, ".%09u", static_cast<unsigned>(time.nanosecond));
        std::string fraction = buffer;
        while (fraction.back() == '0') fraction.pop_back();
        text += fraction;
    }
    return text;
}

std::string toml_offset_text(const toml::time_offset& offset) {
    if (offset.minutes == 0) return "Z";
    int minutes = offset.minutes;
    std::string text = minutes < 0 ? "-" : "+";
    // The sign is already written, so both parts are taken from the positive amount: -90 minutes
    // gives "-01:30".
    if (minutes < 0) minutes = -minutes;
    return text + two_digits(static_cast<unsigned>(minutes / 60)) + ":" +
           two_digits(static_cast<unsigned>(minutes % 60));
}

void offer_datetime(ValueBuilder& builder, std::string text) {
    // A date or time becomes a map with one entry, its text under `toml_datetime_key`.
    builder.begin_map(1);
    builder.key(toml_datetime_key);
    builder.text(text);
    builder.end();
}

// One open container on the work list. Keys and nodes are borrowed from the parsed table, which
// must outlive the frame.
struct TomlFrame {
    // A table's pairs in file order, or an array's elements (empty keys).
    std::vector<std::pair<std::string_view, const toml::node*>> entries;
    bool table;
    std::size_t index = 0;
};

TomlFrame table_frame(const toml::table& table) {
    TomlFrame frame{{}, true};
    std::vector<std::pair<toml::source_position, std::pair<std::string_view, const toml::node*>>>
        keyed;
    keyed.reserve(table.size());
    for (auto&& [key, node] : table) keyed.push_back({key.source().begin, {key.str(), &node}});
    // The parser keeps tables sorted by key; the file's order is in the
    // keys' positions.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return a.first.line != b.first.line ? a.first.line < b.first.line
                                            : a.first.column < b.first.column;
    });
    frame.entries.reserve(keyed.size());
    for (auto& entry : keyed) frame.entries.push_back(entry.second);
    return frame;
}

TomlFrame array_frame(const toml::array& array) {
    TomlFrame frame{{}, false};
    frame.entries.reserve(array.size());
    for (const toml::node& node : array) frame.entries.push_back({{}, &node});
    return frame;
}

// False when the data holds more values than one load may build.
bool build_toml(const toml::table& root, ValueBuilder& builder) {
    std::vector<TomlFrame> stack;
    builder.begin_map(root.size());
    stack.push_back(table_frame(root));
    while (!stack.empty()) {
        if (builder.over_limit()) return false;
        TomlFrame& frame = stack.back();
        if (frame.index == frame.entries.size()) {
            stack.pop_back();
            builder.end();
            continue;
        }
        // Copied out of the frame and the index advanced first, because pushing a child below may
        // move the frames and leave `frame` dangling.
        auto [key, node] = frame.entries[frame.index++];
        if (frame.table) builder.key(key);
        if (const auto* table = node->as_table()) {
            builder.begin_map(table->size());
            stack.push_back(table_frame(*table));
        } else if (const auto* array = node->as_array()) {
            builder.begin_sequence(array->size());
            stack.push_back(array_frame(*array));
        } else if (const auto* text = node->as_string()) {
            builder.text(text->get());
        } else if (const auto* integer = node->as_integer()) {
            builder.integer(integer->get());
        } else if (const auto* number = node->as_floating_point()) {
            builder.floating(number->get());
        } else if (const auto* flag = node->as_boolean()) {
            builder.boolean(flag->get());
        } else if (const auto* date = node->as_date()) {
            offer_datetime(builder, toml_date_text(date->get()));
        } else if (const auto* time = node->as_time()) {
            offer_datetime(builder, toml_time_text(time->get()));
        } else if (const auto* date_time = node->as_date_time()) {
            const toml::date_time& dt = date_time->get();
            std::string text = toml_date_text(dt.date) + "T" + toml_time_text(dt.time);
            if (dt.offset) text += toml_offset_text(*dt.offset);
            offer_datetime(builder, std::move(text));
        } else {
            throw_internal_error("TOML reader: a node of no known kind");
        }
    }
    // The document's own table is placed by the last `end`.
    return !builder.over_limit();
}

// Byte offset of a 1-based line and column (the parser counts code points).
std::size_t toml_offset(std::string_view text, const toml::source_position& position) {
    std::size_t offset = 0;
    for (uint32_t line = 1; line < position.line && offset < text.size(); ++line) {
        std::size_t next = text.find('\n', offset);
        if (next == text.npos) return text.size();
        offset = next + 1;
    }
    for (uint32_t column = 1; column < position.column && offset < text.size(); ++column) {
        ++offset;
        // Bytes of the form 10xxxxxx continue a UTF-8 code point and take no column.
        while (offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80)
            ++offset;
    }
    return offset;
}

}  // namespace

DataReadResult<Value> read_yaml_value(std::string_view text, uint64_t value_limit) {
    ValueBuilder builder(value_limit);
    YamlHandler handler(builder);
    std::istringstream stream{std::string(text)};
    try {
        YAML::Parser parser(stream);
        if (!parser.HandleNextDocument(handler)) return Value(NoneValue{});
        // Looked at only after the whole document is parsed; a syntax error leaves by exception
        // and so comes first.
        if (handler.error()) return std::unexpected(*handler.error());
        if (builder.complete()) {
            // A second document is read into a builder of its own, so it cannot touch the first
            // result. A syntax error in it is reported in place of the message below.
            ValueBuilder rest;
            YamlHandler second(rest);
            if (parser.HandleNextDocument(second))
                return std::unexpected(DataReadError{
                    "deserializing from YAML containing more than one document is not supported",
                    std::nullopt});
        }
    } catch (const YAML::DeepRecursion& error) {
        // This handler has to stand before the one for the base class, which would otherwise take
        // the exception and report the parser's own message.
        return std::unexpected(DataReadError{std::string(recursion_limit), error.mark.pos});
    } catch (const YAML::Exception& error) {
        std::optional<std::size_t> offset;
        // A negative position means the parser gave none.
        if (error.mark.pos >= 0) offset = static_cast<std::size_t>(error.mark.pos);
        return std::unexpected(DataReadError{error.msg, offset});
    }
    if (!builder.complete()) return Value(NoneValue{});
    return builder.take();
}

DataReadResult<Value> read_toml_value(std::string_view text, uint64_t value_limit) {
    // Checked on the raw text, before the parser builds anything.
    if (std::optional<std::size_t> at = toml_nesting_too_deep(text))
        return std::unexpected(DataReadError{
            "the data nests more than " + std::to_string(kMaxTomlNesting) + " levels deep", *at});
    try {
        // Has to live until `build_toml` returns, as its frames point into this table.
        toml::table table = toml::parse(text);
        ValueBuilder builder(value_limit);
        if (!build_toml(table, builder))
            return std::unexpected(
                DataReadError{std::string(data_value_limit_message), std::nullopt});
        return builder.take();
    } catch (const toml::parse_error& error) {
        return std::unexpected(DataReadError{std::string(error.description()),
                                             toml_offset(text, error.source().begin),
                                             toml_offset(text, error.source().end)});
    }
}

}  // namespace quorel
