// The CSV reader and the `csv` function with `csv.decode` in its scope.
#include "quorel/loading/csv.hpp"

#include <deque>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "data_records.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/str.hpp"
#include "quorel/foundations/type.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel {

namespace {

// Parses CSV text into an array of rows, each an array or a dictionary of strings. CsvRecords
// walks the data one record at a time and returns fields as views, which read_csv turns into
// strings before asking for the next record, as the views may not survive that. Parse failures
// travel as CsvReaderError, gain a position and message in csv_load_error, and are placed in the
// source by csv_of_loaded. The two entries differ in where the data comes from and share the
// option handling. Offsets beyond 32 bits are clamped to the largest value.
uint32_t saturate(std::size_t n) {
    return n > UINT32_MAX ? UINT32_MAX : uint32_t(n);
}

// One record's fields, viewed in the input where they can be.
class CsvRecords {
  public:
    CsvRecords(std::string_view data, char delimiter) : data_(data), delimiter_(delimiter) {}

    // The next record into `fields`; false at the end of the data.
    std::expected<bool, CsvReaderError> next(std::vector<std::string_view>& fields) {
        // Both resets end the life of the previous record's views: assembled buffers are handed
        // out again from the first one.
        fields.clear();
        assembled_next_ = 0;
        const std::size_t n = data_.size();
        while (pos_ < n && (data_[pos_] == '\r' || data_[pos_] == '\n')) ++pos_;
        // Line ends before a record are skipped above, so blank lines give no record, and data
        // made only of line ends counts as empty.
        if (pos_ == n) return false;
        start_ = pos_;
        for (;;) {
            // Reading data_[pos_] is in bounds: pos_ is below n on entry, and the loop continues
            // only after the same check. A quote has meaning only as a field's first character, so
            // a"b stays as written.
            if (data_[pos_] == '"') {
                if (auto failed = quoted(fields); !failed) return std::unexpected(failed.error());
            } else {
                const std::size_t from = pos_;
                while (pos_ < n && !ends_field(data_[pos_])) ++pos_;
                fields.push_back(data_.substr(from, pos_ - from));
            }
            if (pos_ < n && data_[pos_] == delimiter_) {
                ++pos_;
                // A delimiter at the end still opens one more (empty) field.
                if (pos_ == n || data_[pos_] == '\r' || data_[pos_] == '\n') {
                    // "a," gives the fields "a" and "". It is handled here because another round
                    // would read past the data, or for a line end add the field by a longer way.
                    fields.push_back({});
                    break;
                }
                continue;
            }
            break;
        }
        // Taken before the line end is consumed, so the record's text excludes it. A CR LF pair is
        // consumed as one line end.
        const std::size_t end = pos_;
        if (pos_ < n && data_[pos_] == '\r') ++pos_;
        if (pos_ < n && data_[pos_] == '\n' && (pos_ == end || data_[end] == '\r')) ++pos_;
        std::string_view record = data_.substr(start_, end - start_);
        // One check covers all the fields, assembled ones included: fields are cut at ASCII bytes,
        // which never occur inside a multi-byte UTF-8 character. On failure the fields already
        // collected must not be used.
        if (utf8_valid_up_to(record) != record.size())
            return std::unexpected(CsvReaderError{CsvReaderError::Kind::invalid_utf8, start_});
        return true;
    }

    // Offset of the first byte of the record last read, after any skipped blank lines; used to
    // place errors about the whole record.
    std::size_t record_start() const { return start_; }

  private:
    bool ends_field(char c) const { return c == delimiter_ || c == '\r' || c == '\n'; }

    // A field that starts with a quote: up to the closing quote, doubled
    // quotes standing for one, then any text up to the field's end.
    std::expected<void, CsvReaderError> quoted(std::vector<std::string_view>& fields) {
        // Kept for the error: an unterminated field is reported where it opened, not at the end of
        // the data.
        const std::size_t quote = pos_++;
        const std::size_t n = data_.size();
        // Stays null while the field can be a plain view of the input; a buffer is taken only when
        // the text has to differ from it.
        std::string* built = nullptr;
        std::size_t from = pos_;
        for (;;) {
            // Searches for the quote alone, so delimiters and line ends inside the quotes are
            // ordinary text.
            const std::size_t close = data_.find('"', pos_);
            if (close == std::string_view::npos)
                return std::unexpected(
                    CsvReaderError{CsvReaderError::Kind::unterminated_quote, quote});
            if (close + 1 < n && data_[close + 1] == '"') {
                if (!built) built = &assembled();
                // Copies up to and including the first quote of the pair, then steps over the
                // second. For "a""b" this appends a" and later b, giving a"b.
                built->append(data_.substr(from, close + 1 - from));
                pos_ = from = close + 2;
                continue;
            }
            pos_ = close + 1;
            const std::size_t tail = pos_;
            while (pos_ < n && !ends_field(data_[pos_])) ++pos_;
            // Nothing was doubled and nothing follows the closing quote, so the text between the
            // quotes can be viewed directly.
            if (!built && tail == pos_) {
                fields.push_back(data_.substr(from, close - from));
                return {};
            }
            if (!built) built = &assembled();
            built->append(data_.substr(from, close - from));
            // Text after the closing quote is kept: "ab"cd becomes abcd. Quotes in that tail have
            // no special meaning.
            built->append(data_.substr(tail, pos_ - tail));
            fields.push_back(*built);
            return {};
        }
    }

    // A buffer for one assembled field of the current record; its text stays
    // in place until the next record.
    std::string& assembled() {
        // Buffers are reused from record to record, so the deque grows only to the largest number
        // of assembled fields in one record.
        if (assembled_next_ == assembled_.size()) assembled_.emplace_back();
        std::string& out = assembled_[assembled_next_++];
        out.clear();
        return out;
    }

    std::string_view data_;
    char delimiter_;
    std::size_t pos_ = 0;
    std::size_t start_ = 0;
    // Growing never moves the strings that fields already view.
    std::deque<std::string> assembled_;
    // How many buffers the current record has taken; those before this index may be in view and
    // must not be changed.
    std::size_t assembled_next_ = 0;
};

}  // namespace

HintedMessageResult<CsvDelimiter> cast_csv_delimiter(const Value& value) {
    // Symbols are let through as well as strings, though the error names only the string type.
    if (!value.is<SharedString>() && !value.is<Symbol>()) {
        static constexpr NativeTypeId accepted[] = {NativeTypeId::str};
        return std::unexpected(describe_types_cast_error(accepted, value));
    }
    char32_t c = QTRY(cast_char(value));
    // The reader compares single bytes, so the delimiter has to fit in one. This bound also makes
    // the narrowing to char below lossless.
    if (c >= 128)
        return std::unexpected(hinted_message_from_text("delimiter must be an ASCII character"));
    return CsvDelimiter{char(c)};
}

HintedMessageResult<CsvRowType> cast_csv_row_type(const Value& value) {
    const Type* type = value.get_if<Type>();
    if (!type) {
        static constexpr NativeTypeId accepted[] = {NativeTypeId::type};
        return std::unexpected(describe_types_cast_error(accepted, value));
    }
    // Only these two types select a row form; another type value gets the message below, and a
    // value that is no type at all gets the cast error above.
    if (*type == Type(NativeTypeId::array)) return CsvRowType::array;
    if (*type == Type(NativeTypeId::dictionary)) return CsvRowType::dictionary;
    return std::unexpected(hinted_message_from_text("expected `array` or `dictionary`"));
}

DataLoadError csv_load_error(const CsvReaderError& error, uint64_t line) {
    // Start and end are equal, so the error marks a point and not a stretch of text.
    auto at = LoadErrorPosition::at_range(saturate(error.offset), saturate(error.offset));
    constexpr std::string_view base = "failed to parse CSV";
    switch (error.kind) {
        case CsvReaderError::Kind::invalid_utf8:
            return DataLoadError::with_detail(at, base, "file is not valid utf-8");
        case CsvReaderError::Kind::unequal_lengths:
            return DataLoadError::with_detail(
                at, base,
                fmt::format("found {} instead of {} fields in line {}", error.found, error.expected,
                            line));
        case CsvReaderError::Kind::unterminated_quote:
            return DataLoadError::with_detail(at, base, "unterminated quoted field");
        // Leaves the switch for the shared return below, whose message is the general one for too
        // many values.
        case CsvReaderError::Kind::too_many_values:
            break;
    }
    return DataLoadError::with_detail(at, base, data_value_limit_message);
}

DataLoadResult<Value> read_csv(std::string_view data, CsvDelimiter delimiter, CsvRowType rows,
                               uint64_t value_limit) {
    CsvRecords records(data, delimiter.byte);
    std::vector<std::string_view> fields;
    uint64_t line = 1;
    // Set by the header or, without one, by the first record; each later record must have the same
    // number of fields.
    std::optional<std::size_t> expected;
    // Captures line by reference, so line has to be updated before each read that may fail.
    auto fail = [&](CsvReaderError error) { return std::unexpected(csv_load_error(error, line)); };
    // Each field and each row counts against the limit.
    uint64_t built = 0;
    // Reaching the limit exactly is allowed. A row of 3 fields adds 4, so a limit of 8 admits two
    // such rows.
    auto count = [&](std::size_t values) {
        built += values;
        return built <= value_limit;
    };

    // Dictionary rows: the header's keys once, and for each column the slot
    // of its key (a repeated name keeps its first slot).
    SharedVector<SharedString> keys;
    std::vector<std::size_t> slots;
    if (rows == CsvRowType::dictionary) {
        auto more = records.next(fields);
        if (!more) return fail(more.error());
        // Without a header there can be no rows, and the result is an empty array, the same as for
        // empty data in array mode.
        if (!*more) return Value(Array{});
        expected = fields.size();
        for (std::string_view name : fields) {
            // For the header a,b,a the keys are a and b and the slots 0, 1, 0. slots has one entry
            // per column, while keys may be shorter.
            std::size_t slot = 0;
            while (slot < keys.size() && keys[slot].view() != name) ++slot;
            if (slot == keys.size()) keys.push_back(SharedString(name));
            slots.push_back(slot);
        }
        line = 2;
    }

    SharedVector<Value> out;
    for (uint64_t index = 0;; ++index) {
        // Numbers records from 1, with the header as the first, so in dictionary mode the first
        // data row is 2.
        line = index + (rows == CsvRowType::dictionary ? 2 : 1);
        auto more = records.next(fields);
        if (!more) return fail(more.error());
        if (!*more) break;
        if (!expected) expected = fields.size();
        if (fields.size() != *expected)
            return fail(CsvReaderError{CsvReaderError::Kind::unequal_lengths,
                                       records.record_start(), fields.size(), *expected});
        // Checked before the row is built, so a row that breaks the limit costs no further values.
        if (!count(fields.size() + 1))
            return fail(
                CsvReaderError{CsvReaderError::Kind::too_many_values, records.record_start()});
        if (rows == CsvRowType::array) {
            SharedVector<Value> row;
            row.reserve(fields.size());
            for (std::string_view field : fields) row.push_back(Value(SharedString(field)));
            out.push_back(Value(Array::from_items(std::move(row))));
            continue;
        }
        SharedVector<Value> values;
        values.reserve(keys.size());
        // Placeholders, so that each slot exists before it is assigned by index. All get replaced,
        // since each key came from at least one column and the row has as many fields as the
        // header.
        for (std::size_t i = 0; i < keys.size(); ++i) values.push_back(Value(NoneValue{}));
        // Runs left to right, so with a repeated name the last column wins: the header a,b,a and
        // the row 1,2,3 give a = 3 and b = 2.
        for (std::size_t i = 0; i < fields.size(); ++i)
            values.mut(slots[i]) = Value(SharedString(fields[i]));
        // The values are moved into the row, but keys is passed unmoved because the next row needs
        // it again.
        out.push_back(Value(dictionary_from_pairs(keys, std::move(values))));
    }
    return Value(Array::from_items(std::move(out)));
}

namespace {

struct DelimiterCast {
    using Output = CsvDelimiter;
    // Accepts everything up front, so that a wrong value reaches the cast below and is refused
    // with its specific message.
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<CsvDelimiter> cast_from_value(Value value) {
        return cast_csv_delimiter(value);
    }
};
struct RowTypeCast {
    using Output = CsvRowType;
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<CsvRowType> cast_from_value(Value value) {
        return cast_csv_row_type(value);
    }
};

DiagResult<Value> csv_of_loaded(const Loaded& loaded, CsvDelimiter delimiter, CsvRowType rows) {
    // The text may still be invalid UTF-8 at this point; the reader checks it record by record.
    auto value = read_csv(bytes_chars(loaded.data), delimiter, rows);
    if (!value) return std::unexpected(loaded_error_at(loaded, value.error()));
    return std::move(*value);
}

struct CsvOptions {
    CsvDelimiter delimiter;
    CsvRowType rows = CsvRowType::array;
};

// Overwrites only the options that were given; the rest keep the defaults from CsvOptions. It must
// run before finish_arguments, which takes args away.
DiagResult<CsvOptions> take_options(Arguments& args) {
    CsvOptions options;
    if (auto delimiter = QTRY(take_named<DelimiterCast>(args, "delimiter")))
        options.delimiter = *delimiter;
    if (auto rows = QTRY(take_named<RowTypeCast>(args, "row-type"))) options.rows = *rows;
    return options;
}

DiagResult<Value> csv_entry(PassContext& engine, const Context&, Arguments& args) {
    // All arguments are taken and checked before the source is loaded, so a wrong option is
    // reported without reading a file.
    auto source = QTRY(expect_positional<Spanned<PathOrBytesCast>>(args, "source"));
    CsvOptions options = QTRY(take_options(args));
    QTRY(finish_arguments(std::move(args)));
    // A missing host is an error in the program, not in the user's input, so it is thrown and not
    // returned as a diagnostic.
    if (!engine.host) throw_internal_error("csv: loading without a compile host");
    return csv_of_loaded(QTRY(load_data_source(source, *engine.host)), options.delimiter,
                         options.rows);
}

DiagResult<Value> csv_decode_entry(PassContext&, const Context&, Arguments& args) {
    auto data = QTRY(expect_positional<Spanned<TextOrBytesCast>>(args, "data"));
    CsvOptions options = QTRY(take_options(args));
    QTRY(finish_arguments(std::move(args)));
    // The data is already at hand, so unlike csv_entry this needs no host.
    return csv_of_loaded(loaded_inline(data.span, data.value), options.delimiter, options.rows);
}

// Describes the default for the parameter list only. When the argument is absent, parsing uses the
// initial value of CsvDelimiter, so the two have to be kept in step.
ParameterInfo delimiter_parameter() {
    return ParameterInfo{.name = "delimiter",
                         .docs =
                             "The delimiter that separates columns in the CSV file.\n"
                             "Must be a single ASCII character.",
                         .input = AcceptedInput::of_type(NativeTypeId::str),
                         .default_value = [] { return Value(SharedString(",")); },
                         .named = true};
}

// As with the delimiter, the default here is separate from the one in CsvOptions, which is also
// array.
ParameterInfo row_type_parameter() {
    return ParameterInfo{
        .name = "row-type",
        .docs =
            "How to represent the file's rows.\n\n"
            "- If set to `array`, each row is represented as a plain array of strings.\n"
            "- If set to `dictionary`, each row is represented as a dictionary mapping from "
            "header keys to strings. This option only makes sense when a header row is present "
            "in the CSV file.",
        .input = AcceptedInput::of_type(NativeTypeId::type),
        .default_value = [] { return Value(Type(NativeTypeId::array)); },
        .named = true};
}

const std::vector<ParameterInfo>& csv_params() {
    static const std::vector<ParameterInfo> params{
        source_parameter("A [path]($syntax/#paths) to a CSV file or raw CSV bytes."),
        delimiter_parameter(), row_type_parameter()};
    return params;
}

const std::vector<ParameterInfo>& csv_decode_params() {
    static const std::vector<ParameterInfo> params{data_parameter("CSV data."),
                                                   delimiter_parameter(), row_type_parameter()};
    return params;
}

constexpr NativeFuncRecord csv_decode_record{
    .name = "decode",
    .title = "Decode CSV",
    .docs = "Reads structured data from a CSV string/bytes.",
    .call = &csv_decode_entry,
    .params = &csv_decode_params,
    .returns = &returns_type<NativeTypeId::array>,
};

// Has no encode function, which is what the null pointer stands for; the scope is built once, on
// the first call.
const Scope& csv_scope() {
    static const Scope scope = decode_encode_scope("csv", csv_decode_record, nullptr);
    return scope;
}

constexpr NativeFuncRecord csv_record_value{
    .name = "csv",
    .title = "CSV",
    .docs =
        "Reads structured data from a CSV file.\n\n"
        "The CSV file will be read and parsed into a 2-dimensional array of strings: each row "
        "in the CSV file will be represented as an array of strings, and all rows will be "
        "collected into a single array. Header rows will not be stripped.\n\n"
        "# Example\n"
        "```example\n"
        "#let results = csv(\"example.csv\")\n\n"
        "#table(\n"
        "  columns: 2,\n"
        "  [*Condition*], [*Result*],\n"
        "  ..results.flatten(),\n"
        ")\n"
        "```",
    .call = &csv_entry,
    .params = &csv_params,
    .returns = &returns_type<NativeTypeId::array>,
    .scope = &csv_scope,
};

}  // namespace

const NativeFuncRecord& csv_record() {
    return csv_record_value;
}

}  // namespace quorel
