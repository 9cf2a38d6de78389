#pragma once
// The CSV reader and the `csv` function. The reader works on the loaded bytes
// in place: a field is copied once, into its string, and only a field with
// doubled quotes is assembled first.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quorel/foundations/func.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/loading/data_values.hpp"
#include "quorel/loading/load_error.hpp"

namespace quorel {

// The byte between fields: one ASCII character.
struct CsvDelimiter {
    char byte = ',';
};
enum class CsvRowType : uint8_t { array, dictionary };

// A string or symbol of one character below 128: "expected exactly one
// character", "delimiter must be an ASCII character".
HintedMessageResult<CsvDelimiter> cast_csv_delimiter(const Value& value);
// The type `array` or `dictionary`: "expected `array` or `dictionary`".
HintedMessageResult<CsvRowType> cast_csv_row_type(const Value& value);

struct CsvReaderError {
    enum class Kind : uint8_t {
        invalid_utf8,
        unequal_lengths,  // `found` fields instead of `expected`
        unterminated_quote,
        too_many_values,  // past `data_value_limit`
    };
    Kind kind = Kind::invalid_utf8;
    // The record's first byte; for an open quote, the quote.
    std::size_t offset = 0;
    std::size_t found = 0;
    std::size_t expected = 0;
};

// "failed to parse CSV (…)" at the error's byte, an empty range; `line` is
// the one-based number of the record (records, not physical lines).
DataLoadError csv_load_error(const CsvReaderError& error, uint64_t line);

// The records as rows: `"` quotes (doubled inside), CR LF, CR or LF end a
// record, terminators where a record would begin are skipped, nothing is
// trimmed, every record is as long as the first and valid UTF-8. Text after
// a closing quote joins the field; a quote inside an unquoted field is a
// character. Dictionary rows take the first record as the header: its keys
// are built once and shared by every row; a repeated name keeps its first
// place and the later field wins.
DataLoadResult<Value> read_csv(std::string_view data, CsvDelimiter delimiter, CsvRowType rows,
                               uint64_t value_limit = data_value_limit);

// The `csv` function, with the deprecated `csv.decode` in its scope.
const NativeFuncRecord& csv_record();

}  // namespace quorel
