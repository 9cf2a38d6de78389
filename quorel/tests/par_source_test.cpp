// The paragraph element's settings as documents give and read them.
#include <gtest/gtest.h>

#include "quorel/foundations/repr.hpp"
#include "quorel/model/par_line_marker.hpp"
#include "quorel/model/structure_elements.hpp"
#include "source_eval.hpp"

namespace quorel {
namespace {

using source_test::Case;

// Errors inside the nested dictionaries name the key and the setting around the reason. Spacing
// limits may mix a ratio and a length: 0% fails because the ratio must be above zero, and 120% -
// 1pt because its length part is negative. Tracking limits are plain lengths, so 1% is refused,
// while a negative -0.01em is allowed. A bare first-line indent of 1em reads back as a dictionary
// with `all: false`; written as a dictionary it must contain `amount`.
TEST(ParSource, SettingsAndTheirErrors) {
    source_test::run_table({
        {"par(justification-limits: (spacing: (min: 0%, max: 150%)))[a]",
         "error: `min` value of `spacing` is invalid (ratio must be positive)"},
        {"par(justification-limits: (spacing: (min: 90%, max: 120% - 1pt)))[a]",
         "error: `max` value of `spacing` is invalid (length must be positive or zero)"},
        {"par(justification-limits: (tracking: (min: 1%, max: 0pt)))[a]",
         "error: `min` value of `tracking` is invalid (expected length, found ratio)"},
        {"par(justification-limits: (spacing: (min: 90%, max: 110%, x: 1pt)))[a]",
         "error: unexpected key \"x\", valid keys are \"min\" and \"max\""},
        {"par(linebreaks: \"Simple\")[a]", "error: expected \"simple\", \"optimized\", or auto"},
        {"par(leading: 50%)[a]", "error: expected length, found ratio"},
        {"par()", "error: missing argument: body"},
        {"parbreak(1)", "error: unexpected argument"},
        {"par(first-line-indent: 1em)[a].first-line-indent", "(amount: 1em, all: false)"},
        {"par(first-line-indent: (all: true))[a]",
         "error: dictionary does not contain key \"amount\""},
        {"par(linebreaks: \"optimized\", justify: true)[a].linebreaks", "\"optimized\""},
        {"par(justification-limits: (tracking: (min: -0.01em, max: 0.02em)))[a]"
         ".justification-limits",
         "(tracking: (min: -0.01em, max: 0.02em))"},
    });
}

// par.line exists only to carry settings, so calling it fails with any arguments and the other
// rows use set rules in markup. `center` is refused for the margin but allowed for the alignment.
// The numbering pattern is parsed when the rule is evaluated, so "x" fails here without any
// layout.
TEST(ParSource, LineNumberingSettings) {
    source_test::run_table({
        {"par.line()", "error: cannot be constructed manually"},
        {"par.line(numbering: \"1\")", "error: cannot be constructed manually"},
        {"[#set par.line(number-margin: center)]",
         "error: expected `start`, `left`, `right`, or `end`, found center"},
        {"[#set par.line(number-margin: left + top)]",
         "error: expected `start`, `left`, `right`, or `end`, found left + top"},
        {"[#set par.line(number-margin: 1pt)]", "error: expected alignment, found length"},
        {"[#set par.line(number-align: top)]",
         "error: expected `start`, `left`, `center`, `right`, or `end`, found top"},
        {"[#set par.line(number-align: 1)]", "error: expected alignment or auto, found integer"},
        {"[#set par.line(number-clearance: 5%)]", "error: expected length or auto, found ratio"},
        // Strings are compared exactly.
        {"[#set par.line(numbering-scope: \"Page\")]", "error: expected \"document\" or \"page\""},
        {"[#set par.line(numbering: 5)]",
         "error: expected string, function, or none, found integer"},
        {"[#set par.line(numbering: \"x\")]", "error: invalid numbering pattern"},
        {"[#set par.line(numbering: \"1\", number-align: auto, number-margin: end, "
         "number-clearance: 2pt, numbering-scope: \"page\")]",
         "styled(child: [], ..)"},
        {"[#set par.line(numbering: none)]", "styled(child: [], ..)"},
    });
}

// An empty style chain holds no set rule, so each value read is the field's own default.
TEST(ParSource, LineNumberingDefaultsReadThroughStyles) {
    auto read = [](std::string_view name) {
        const ElementRecord& line = ParLineElem::record();
        std::optional<FieldId> id = element_field_id(line, name);
        EXPECT_TRUE(id) << name;
        // Both returns are written as std::string because the lambda's return type is deduced and
        // has to agree. An unknown name gives "?", and the remaining fields are still checked.
        if (!id) return std::string("?");
        std::optional<Value> v = element_field_from_styles(line, *id, StyleChain{});
        return v ? repr_value(*v).str() : std::string("nothing");
    };
    EXPECT_EQ(read("numbering"), "none");
    EXPECT_EQ(read("number-align"), "auto");
    EXPECT_EQ(read("number-margin"), "start");
    EXPECT_EQ(read("number-clearance"), "auto");
    EXPECT_EQ(read("numbering-scope"), "\"document\"");
    // Documents reach the element as `par.line` through this scope.
    EXPECT_TRUE(element_scope(ParElem::record()).get("line"));
}

}  // namespace
}  // namespace quorel
