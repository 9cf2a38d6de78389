#pragma once
// Where a data-loading function gets its input: a path that the document
// names (read through the compile host, so that memoised results depending on
// it are checked again when the file changes) or the bytes themselves.
#include <variant>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/syntax/file_id.hpp"
#include "quorel/syntax/span.hpp"

namespace quorel {

class CompileHost;

// A string is a path, relative to the file that names it.
struct PathOrBytes {
    std::variant<SharedString, Bytes> source;

    bool is_path() const { return source.index() == 0; }
};

// The argument cast: a string or bytes, nothing else.
struct PathOrBytesCast {
    using Output = PathOrBytes;
    static bool can_cast(const Value& value) {
        return value.is<SharedString>() || value.is<Bytes>();
    }
    static HintedMessageResult<PathOrBytes> cast_from_value(Value value);
};

// Inline data of the decoding functions: a string (or a symbol's text) is
// the data itself, bytes are taken as they are.
struct TextOrBytes {
    std::variant<SharedString, Bytes> data;
};
struct TextOrBytesCast {
    using Output = TextOrBytes;
    static bool can_cast(const Value& value) {
        return value.is<SharedString>() || value.is<Symbol>() || value.is<Bytes>();
    }
    static HintedMessageResult<TextOrBytes> cast_from_value(Value value);
};
// "expected string or bytes, found …" for anything else.
HintedMessageResult<TextOrBytes> cast_text_or_bytes(Value value);

// What was read from a source: the argument's span, the file it came from
// (none for bytes given inline) and the bytes, shared with the argument or
// with the host's answer.
struct Loaded {
    NodeSpan span = NodeSpan::detached();
    syntax::FileId origin{};
    Bytes data;
};

// Bytes are taken as they are. A path is resolved against the file of the
// source's span and read through `host`; either failure is one error at the
// span, a refused read with the two hints on the project root.
DiagResult<Loaded> load_data_source(const WithSpan<PathOrBytes>& source, const CompileHost& host);
// The data of a decoding function as loaded from its argument at `span`: a
// string becomes bytes that view its storage, never a copy.
Loaded loaded_inline(NodeSpan span, const TextOrBytes& data);

}  // namespace quorel
