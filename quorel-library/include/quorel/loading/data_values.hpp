#pragma once
// Values to and from structured data. Every reader (JSON, YAML, TOML, CBOR)
// drives one ValueBuilder with the data it meets; every writer takes one walk
// over a value through a DataWriter. Both sides keep their own stacks, so deep
// data never deepens the native stack.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorel/foundations/value.hpp"

namespace quorel {

// The key through which TOML dates and times travel as one-entry maps.
inline constexpr std::string_view toml_datetime_key = "$__toml_private_datetime";

// An announced container size reserves at most this many slots ahead, so that
// a hostile count in a short input cannot force a large allocation.
inline constexpr std::size_t data_reserve_limit = 18724;

// One load builds at most this many values, so that a small file cannot
// make the compiler build (and later walk) more than memory holds.
inline constexpr uint64_t data_value_limit = 16777216;
inline constexpr std::string_view data_value_limit_message =
    "the data holds more than 16777216 values";

// A dictionary of the pairs in order (`keys` and `values` of one length),
// built in one go for readers that have them all: a key met again replaces
// the earlier pair's value and keeps its place, as inserting the pairs one
// by one would.
Dictionary dictionary_from_pairs(SharedVector<SharedString> keys, SharedVector<Value> values);

class ValueBuilder {
  public:
    explicit ValueBuilder(uint64_t value_limit = data_value_limit);
    ~ValueBuilder();
    ValueBuilder(const ValueBuilder&) = delete;
    ValueBuilder& operator=(const ValueBuilder&) = delete;

    void null();
    void boolean(bool value);
    void integer(int64_t value);
    // Above the signed range: the nearest float.
    void unsigned_integer(uint64_t value);
    // Outside the signed 64-bit range: the nearest float.
    void integer128(__int128 value);
    void floating(double value);
    void text(std::string_view value);
    void bytes(std::span<const uint8_t> value);
    // An already built value (a YAML scalar, a repeated alias).
    void value(Value value);

    void begin_sequence(std::optional<uint64_t> count = std::nullopt);
    void begin_map(std::optional<uint64_t> count = std::nullopt);
    // Inside a map, before each value.
    void key(std::string_view key);
    // Closes the innermost container; when `finished` is given, it receives a
    // handle to the container's value (a dictionary after the date-time rule).
    void end(Value* finished = nullptr);

    // True inside a map whose next event must be a key.
    bool expects_key() const;
    std::size_t depth() const;
    // One complete value has been built and no container is open.
    bool complete() const;
    // The built value; only when complete.
    Value take();
    // More than `data_value_limit` values were built; the reader stops.
    bool over_limit() const { return built_ > value_limit_; }

  private:
    struct Frame;
    void place(Value value);
    std::vector<Frame> stack_;
    std::optional<Value> result_;
    uint64_t built_ = 0;
    uint64_t value_limit_;
};

// A one-entry dictionary holding the marker key and a date or time text in one
// of the four accepted forms becomes that datetime; any other dictionary stays.
Value apply_datetime_marker(Dictionary dict);

// A plain (unquoted, untagged) YAML scalar: none, bool, int, float or str.
Value yaml_plain_scalar_value(std::string_view text);

// A reader's failure, in the reader's own words.
struct DataReadError {
    std::string message;
    // Byte offset in the input, when the reader knows it.
    std::optional<std::size_t> offset;
    // The end of the failing region, for a reader that reports one.
    std::optional<std::size_t> end = std::nullopt;
};
template <class T>
using DataReadResult = std::expected<T, DataReadError>;

// One JSON value, then only whitespace. Each array or object spends one unit
// of the nesting budget; the one that would spend the last unit fails with
// "recursion limit exceeded". Causes end in " at line L column C" (lines end
// at line feeds, columns count characters) and carry the byte offset; past
// `value_limit` values the cause is `data_value_limit_message` (which names
// the usual limit), without a place.
DataReadResult<Value> read_json_value(std::string_view text, std::size_t depth_budget = 128,
                                      uint64_t value_limit = data_value_limit);
// A single YAML document; nesting and alias expansion are bounded, and so
// are the values built (as for JSON).
DataReadResult<Value> read_yaml_value(std::string_view text,
                                      uint64_t value_limit = data_value_limit);
// A TOML document as a dictionary in the file's key order; dates and times
// come through the marker rule. At most `value_limit` values are built.
DataReadResult<Value> read_toml_value(std::string_view text,
                                      uint64_t value_limit = data_value_limit);
// One CBOR item from the start of the bytes (the rest is ignored). The error
// message is the reader's debug form: Io(…), Syntax(offset), Semantic(…) or
// RecursionLimitExceeded.
DataReadResult<Value> read_cbor_value(std::span<const uint8_t> data, std::size_t depth_limit = 256);

// The writer side of the data model. A human-readable writer gets bytes as
// their "bytes(N)" text; CBOR gets them as a byte string.
class DataWriter {
  public:
    virtual bool human_readable() const = 0;
    // TOML leaves a pair whose value is none out of its table.
    virtual bool skips_none_pairs() const { return false; }
    virtual MessageResult<void> null() = 0;
    virtual MessageResult<void> boolean(bool value) = 0;
    virtual MessageResult<void> integer(int64_t value) = 0;
    virtual MessageResult<void> floating(double value) = 0;
    virtual MessageResult<void> string(std::string_view value) = 0;
    virtual MessageResult<void> byte_string(std::span<const uint8_t> value) = 0;
    virtual MessageResult<void> begin_sequence(std::size_t count) = 0;
    virtual MessageResult<void> end_sequence() = 0;
    virtual MessageResult<void> begin_map(std::size_t count) = 0;
    virtual MessageResult<void> key(std::string_view key) = 0;
    virtual MessageResult<void> end_map() = 0;

  protected:
    ~DataWriter() = default;
};

// Values share their parts, so a small value can stand for a huge text: a
// writer fails with "the encoded data is too large" once its output passes
// 1 GiB instead of exhausting memory.
MessageResult<void> check_encoded_size(std::size_t bytes);

// One walk over the value; the first failing piece ends it with its error.
MessageResult<void> serialize_value(const Value& value, DataWriter& writer);

// Finite floats in the shortest text that reads back, whole numbers with ".0".
std::string data_float_text(double value);

MessageResult<std::string> serialize_value_json(const Value& value);
// Two-space indentation; "{}" and "[]" for empty containers.
MessageResult<std::string> serialize_value_json_pretty(const Value& value);
MessageResult<std::string> serialize_value_yaml(const Value& value);
// The value as a TOML value (an array element): none fails with
// "unsupported None value".
MessageResult<std::string> serialize_value_toml(const Value& value);
// The value of a table pair: nothing when the value is none (the pair is
// left out), else as serialize_value_toml.
MessageResult<std::optional<std::string>> serialize_value_toml_field(const Value& value);
// A dictionary as a TOML document, pairs in insertion order, nested
// dictionaries as inline tables. With `pretty`, arrays of more than one
// element take one element per line, indented by four spaces.
MessageResult<std::string> serialize_toml_document(const Dictionary& dict, bool pretty);
MessageResult<std::vector<uint8_t>> serialize_value_cbor(const Value& value);

}  // namespace quorel
