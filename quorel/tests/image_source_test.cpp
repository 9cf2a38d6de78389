// The image element as documents call it: loading at construction, argument
// errors at their values, fields read back, and the deprecated decoder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorel/diag/sink.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/foundations/content_ops.hpp"

namespace quorel {
namespace {

// Runs snippets that call `image` and compares the diagnostics they produce by message, hints and
// the exact source text they point at. run() wraps a snippet in a code block, evaluates it as the
// main file and converts errors and warnings into plain comparable values; run_rows() does this
// for a table and compares only the errors. Rows that check values put the assertion inside the
// snippet, so a failed assertion shows up as an unexpected error and an empty list means the row
// passed.
struct Error {
    std::string message;
    std::vector<std::string> hints;
    std::string at;  // the source text the diagnostic points at

    friend bool operator==(const Error&, const Error&) = default;
};
// Lets a failed comparison print the message, the source text and the hints in readable form.
std::ostream& operator<<(std::ostream& os, const Error& e) {
    os << '"' << e.message << "\" at `" << e.at << '`';
    for (const auto& h : e.hints) os << " hint: " << h;
    return os;
}

struct Outcome {
    std::vector<Error> errors;
    std::vector<Error> warnings;
};

// The code runs inside a code block of a main file (which serves no other file).
Outcome run(const std::string& code) {
    // The block lets snippets be written in code mode without a leading hash. Since the host
    // serves only this main file, any path a snippet names is reported as not found.
    eval::StandInHost host("#{\n" + code + "\n}", "main.qrl", default_library());
    DiagnosticSink sink;
    TraceTarget trace;
    NestingRoute route(nullptr, std::nullopt, 0);
    auto module = eval::eval_source(process_routines(), host, trace, sink, route, host.main());
    auto convert = [&](const Diagnostic& d) {
        // "?" stays in place when the span has no range in the main file, so such a diagnostic
        // cannot match a row that expects real source text.
        Error e{d.message.str(), {}, "?"};
        for (const auto& h : d.hints) e.hints.push_back(h.str());
        // The range holds start and end offsets, while substr takes a length, hence the
        // subtraction.
        if (auto range = host.main().range_of(d.span))
            e.at =
                std::string(host.main().text().substr(range->first, range->second - range->first));
        return e;
    };
    Outcome out;
    if (!module)
        for (const Diagnostic& d : module.error()) out.errors.push_back(convert(d));
    // Collected whether or not evaluation succeeded, since warnings go to the sink and not into
    // the module result.
    for (const Diagnostic& d : sink.warnings()) out.warnings.push_back(convert(d));
    return out;
}

struct Row {
    const char* code;
    std::vector<Error> errors;  // empty: the code runs through
};

void run_rows(std::initializer_list<Row> rows) {
    for (const Row& row : rows) EXPECT_EQ(run(row.code).errors, row.errors) << row.code;
}

// Shared by two kinds of failure: an unknown string such as "bmp" gets this text alone, while a
// value of the wrong type gets ", found integer" added to it.
const char* const kAnyFormat =
    "expected \"png\", \"jpg\", \"gif\", \"webp\", dictionary, \"svg\", \"pdf\", or auto";

TEST(ImageSource, Arguments) {
    // Empty bytes are enough as a source because construction does not decode them; the last row
    // sets many options on them and runs through. The third column pins where each error points: a
    // bad value at the value itself, an unknown argument at the whole `name: value` pair, and any
    // fault inside a format dictionary at the whole dictionary, not at the key. Paths given as
    // `source` or `icc` are loaded during the call, so a missing file fails there.
    run_rows({
        {"image(\"missing.png\")",
         {{"file not found (searched at /missing.png)", {}, "\"missing.png\""}}},
        {"image(bytes(()), page: 0)", {{"number must be positive", {}, "0"}}},
        {"image(bytes(()), format: \"bmp\")", {{kAnyFormat, {}, "\"bmp\""}}},
        {"image(bytes(()), format: 5)", {{std::string(kAnyFormat) + ", found integer", {}, "5"}}},
        {"image(bytes(()), format: (encoding: \"rgb8\", width: 2))",
         {{"dictionary does not contain key \"height\"", {}, "(encoding: \"rgb8\", width: 2)"}}},
        {"image(bytes(()), format: (encoding: \"rgb8\", width: 2, height: 2, depth: 8))",
         {{"unexpected key \"depth\", valid keys are \"encoding\", \"width\", and \"height\"",
           {},
           "(encoding: \"rgb8\", width: 2, height: 2, depth: 8)"}}},
        {"image(bytes(()), format: (encoding: \"rgb8\", width: 5000000000, height: 1))",
         {{"number too large", {}, "(encoding: \"rgb8\", width: 5000000000, height: 1)"}}},
        {"image(bytes(()), fit: auto)",
         {{"expected \"cover\", \"contain\", or \"stretch\", found auto", {}, "auto"}}},
        {"image(bytes(()), scaling: none)",
         {{"expected \"smooth\", \"pixelated\", or auto, found none", {}, "none"}}},
        {"image(bytes(()), locale: \"en\")",
         {{"unexpected argument: locale", {}, "locale: \"en\""}}},
        {"image(bytes(()), icc: \"none.icc\")",
         {{"file not found (searched at /none.icc)", {}, "\"none.icc\""}}},
        {"image(5)", {{"expected string or bytes, found integer", {}, "5"}}},
        {"image(bytes(()), page: 2, fit: \"contain\", scaling: \"pixelated\", alt: \"x\", icc: "
         "auto)",
         {}},
    });
}

TEST(ImageSource, FieldsReadBack) {
    // The format dictionaries are written with height first but read back as encoding, width,
    // height; the `repr` row pins that printed order. In the first row, four bytes make exactly
    // one rgba8 pixel, matching the 1 by 1 size. Equality covers the source data, so images built
    // from different bytes differ.
    run_rows({
        {"assert.eq(image(bytes((1, 2, 3, 4)), format: (height: 1, width: 1, encoding: "
         "\"rgba8\")).format, (encoding: \"rgba8\", width: 1, height: 1))",
         {}},
        {"assert.eq(repr(image(bytes(()), format: (height: 1, width: 1, encoding: "
         "\"rgba8\")).format), "
         "\"(encoding: \\\"rgba8\\\", width: 1, height: 1)\")",
         {}},
        {"assert.eq(image(bytes(()), scaling: \"smooth\").scaling, \"smooth\")", {}},
        {"assert.eq(image(bytes(()), fit: \"stretch\").fit, \"stretch\")", {}},
        {"assert.eq(image(bytes(()), format: \"svg\").format, \"svg\")", {}},
        {"assert.eq(image(bytes((1,))).source, bytes((1,)))", {}},
        {"assert.eq(image(bytes(()), page: 3).page, 3)", {}},
        {"assert.eq(image(bytes((1,))), image(bytes((1,))))", {}},
        {"assert.ne(image(bytes((1,))), image(bytes((2,))))", {}},
    });
}

TEST(ImageSource, DeprecatedDecode) {
    // Here a string is the image data itself, not a path: "<svg/>" reads back as bytes and no file
    // is looked up. The plain `image` call treats a string as a path instead.
    Outcome out =
        run("let i = image.decode(\"<svg/>\", alt: \"x\")\nassert.eq(i.source, bytes(\"<svg/>\"))");
    // The index is evaluated only if the expectation fails, in which case the list has at least
    // one error.
    EXPECT_TRUE(out.errors.empty()) << out.errors[0];
    ASSERT_EQ(out.warnings.size(), 1u);
    EXPECT_EQ(out.warnings[0].message,
              "`image.decode` is deprecated, directly pass bytes to `image` instead");
    EXPECT_EQ(out.warnings[0].hints,
              std::vector<std::string>{"it will be removed in Quorel 0.15.0"});
    // The deprecated function takes fewer options than `image`: `page` is refused here, though
    // `image` accepts it.
    run_rows({
        {"image.decode(5)", {{"expected string or bytes, found integer", {}, "5"}}},
        {"image.decode(bytes(()), page: 1)", {{"unexpected argument: page", {}, "page: 1"}}},
    });
}

}  // namespace
}  // namespace quorel
