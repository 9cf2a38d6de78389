// Math syntax into math elements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eval_helpers.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/math/attach.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/math/frac.hpp"
#include "quorel/math/lr.hpp"
#include "quorel/math/root.hpp"

namespace quorel::eval::testing {
namespace {

// The body of the one equation of `$..$`.
Content equation_body(std::string_view source, const StandardLibrary& library = stand_in_library(),
                      DiagnosticSink* warnings = nullptr) {
    StandInHost host{std::string(source), "math.qrl", library};
    DiagnosticSink own;
    // Without a caller's sink, warnings go to a local one and are dropped.
    DiagnosticSink& sink = warnings ? *warnings : own;
    TraceTarget trace;
    NestingRoute route(nullptr, std::nullopt, 0);
    auto module = eval_source(routines(), host, trace, sink, route, host.main());
    // Throws because googletest's fatal assertions work only in functions returning void; the
    // framework reports the exception as a failure of the running test.
    if (!module) throw std::runtime_error(module.error()[0].message.str());
    // The cast yields null unless the whole content is one equation, so a source must have nothing
    // before or after the dollar signs.
    const EquationElem* equation = content_as<EquationElem>(module->content());
    if (!equation)
        throw std::runtime_error("no equation: " + repr_value(Value(module->content())).str());
    return equation->body;
}

std::string repr_of(const Content& content) {
    return repr_value(Value(content)).str();
}
// Keeps three states apart: a field that was not set, one set to none, and one holding content.
std::string repr_of(const Settable<std::optional<Content>>& value) {
    if (!value.is_set()) return "unset";
    return value.get() ? repr_of(*value.get()) : "none";
}

TEST(Math, Elements) {
    // A number is one text element; a letter is a symbol, not text.
    struct Case {
        std::string source, repr, element;
    };
    const std::vector<Case> cases = {
        {"$12.5$", "[12.5]", "text"},
        {"$x$", "[x]", "symbol"},
        {"$$", "[]", "sequence"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Content body = equation_body(c.source);
        EXPECT_EQ(repr_of(body), c.repr);
        // Text and symbols print alike, as [12.5] and [x], so the element's name has to be
        // compared as well.
        EXPECT_EQ(body.element().name, c.element);
    }
}

TEST(Math, Roots) {
    // The plain root sets its index to none explicitly, which repr_of would otherwise show as
    // "unset". The cube and fourth root signs supply 3 and 4 as content.
    for (auto [source, index] : std::vector<std::pair<std::string, std::string>>{
             {"$√x$", "none"}, {"$∛x$", "[3]"}, {"$∜x$", "[4]"}}) {
        SCOPED_TRACE(source);
        Content body = equation_body(source);
        const RootElem* root = content_as<RootElem>(body);
        ASSERT_NE(root, nullptr) << repr_of(body);
        EXPECT_EQ(repr_of(root->index), index);
        EXPECT_EQ(repr_of(root->radicand), "[x]");
    }
}

TEST(Math, AttachmentsAndPrimes) {
    struct Case {
        std::string source, t, b, tr;
    };
    // Primes go to tr as a count, leaving t free for a superscript: in x''^2_i the two primes and
    // the 2 sit side by side.
    const std::vector<Case> cases = {
        {"$x^2$", "[2]", "unset", "unset"},
        {"$x_i$", "unset", "[i]", "unset"},
        {"$x''^2_i$", "[2]", "[i]", "primes(count: 2)"},
        {"$x'$", "unset", "unset", "primes(count: 1)"},
        // Something after the scripts must not wrap the attachment again.
        {"$x''^2_i y$", "[2]", "[i]", "primes(count: 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Content body = equation_body(c.source);
        // With a trailing y the body is a sequence, and the attachment is its first child.
        if (const SequenceElem* seq = content_as<SequenceElem>(body)) body = seq->children.front();
        const AttachElem* attach = content_as<AttachElem>(body);
        ASSERT_NE(attach, nullptr) << repr_of(body);
        // A base of plain [x] shows that all scripts sit on one element, not on attachments nested
        // in each other.
        EXPECT_EQ(repr_of(attach->base), "[x]");
        EXPECT_EQ(repr_of(attach->t), c.t);
        EXPECT_EQ(repr_of(attach->b), c.b);
        EXPECT_EQ(repr_of(attach->tr), c.tr);
    }
}

TEST(Math, DeprecatedIdentifierWarnsAndStillWorks) {
    static const StandardLibrary library = [] {
        const StandardLibrary& base = stand_in_library();
        Scope math = base.math_scope();
        Binding old{Value(SharedString("o"))};
        old.deprecation = Deprecation{SharedString("`old` is deprecated, use `new` instead"),
                                      SharedString("0.15.0")};
        math.define_binding("old", std::move(old));
        return StandardLibrary(base.global(),
                               module_with_name(module_new_from_scope(std::move(math)), "math"),
                               base.std_binding());
    }();
    DiagnosticSink sink;
    Content body = equation_body("$old$", library, &sink);
    EXPECT_EQ(repr_of(body), "[o]");
    ASSERT_EQ(sink.warnings().size(), 1u);
    const Diagnostic& warning = sink.warnings()[0];
    EXPECT_EQ(warning.message.str(), "`old` is deprecated, use `new` instead");
    ASSERT_EQ(warning.hints.size(), 1u);
    // The version given in the Deprecation turns up in a hint, apart from the message, which is
    // passed on as written.
    EXPECT_EQ(warning.hints[0].str(), "it will be removed in Quorel 0.15.0");
    EXPECT_EQ(warning.span, body.span());  // the identifier's own span

    // A name bound without deprecation stays silent.
    DiagnosticSink quiet;
    // Uses the same library, so the silence is due to the name and not to the setup. The returned
    // body does not matter here.
    equation_body("$lr$", library, &quiet);
    EXPECT_TRUE(quiet.warnings().empty());
}

TEST(Math, FractionsRememberParentheses) {
    struct Case {
        std::string source;
        bool num, denom;
        std::string num_repr;
    };
    // Parentheses around an operand are taken out of the content and remembered as a flag: (a+b)/c
    // has the numerator a, +, b without them.
    const std::vector<Case> cases = {
        {"$a/b$", false, false, "[a]"},
        {"$(a+b)/c$", true, false, "sequence([a], [+], [b])"},
        {"$a/(b c)$", false, true, "[a]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Content body = equation_body(c.source);
        const FracElem* frac = content_as<FracElem>(body);
        ASSERT_NE(frac, nullptr) << repr_of(body);
        // The flag is written even when it is false, as for a/b, so false and unset must not be
        // mixed up.
        ASSERT_TRUE(frac->num_deparenthesized.is_set());
        EXPECT_EQ(frac->num_deparenthesized.get(), c.num);
        EXPECT_EQ(frac->denom_deparenthesized.get(), c.denom);
        EXPECT_EQ(repr_of(frac->num), c.num_repr);
        // The syntax leaves the style unset and does not fill in a default.
        EXPECT_FALSE(frac->style.is_set());
    }
}

TEST(Math, DelimitedGroupIsOneFlatBody) {
    Content body = equation_body("$(a b)$");
    const LrElem* lr = content_as<LrElem>(body);
    ASSERT_NE(lr, nullptr) << repr_of(body);
    const SequenceElem* seq = content_as<SequenceElem>(lr->body);
    ASSERT_NE(seq, nullptr);
    // The five children are the opening parenthesis, a, the space, b and the closing parenthesis.
    // A nested inner body would give three.
    ASSERT_EQ(seq->children.size(), 5u) << repr_of(lr->body);
    EXPECT_EQ(repr_of(seq->children.front()), "[(]");
    EXPECT_EQ(repr_of(seq->children.back()), "[)]");
}

}  // namespace
}  // namespace quorel::eval::testing
