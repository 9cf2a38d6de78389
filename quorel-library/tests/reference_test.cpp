// References: the citation every reference carries, the form casts of
// references and citations, and what a reference finds in the first pass.
#include "quorel/model/reference.hpp"
#include "quorel/model/bibliography.hpp"

#include <gtest/gtest.h>

#include "quorel/diag/sink.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/model/cite.hpp"
#include "quorel/text/lang.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"

namespace quorel {
namespace {

// An absent optional leaves the supplement field unset. That differs from setting it to automatic
// or to none, which SupplementValue expresses itself.
Content reference_to(std::string_view target, std::optional<SupplementValue> supplement) {
    RefElem fields;
    fields.target = Label{InternedName::intern(target)};
    if (supplement) fields.supplement = *supplement;
    return make_content(std::move(fields));
}

TEST(Reference, TheCitationCarriesOnlyAFixedSupplementAndTheLocale) {
    DiagnosticSink sink;
    RoutineTable routines;
    // The context holds pointers to the sink and the routine table, so both are declared before it
    // and outlive it.
    PassContext engine{.routines = &routines, .sink = &sink};
    // German is set in the styles alone, not on the reference, to show that the citation takes its
    // language from the chain it is made under.
    Styles german;
    push_style_text_lang(german, *cast_lang(Value(SharedString("de"))));
    const StyleChain root;
    const StyleChain styles = root.chain(german);

    const Content text = text_content_from_string(SharedString("p. 2"));
    const Function function{FunctionRepr(&CiteElem::record()), NodeSpan::detached()};
    struct Row {
        std::optional<SupplementValue> supplement;
        bool carried;
    };
    // The rows cover the states of a supplement: unset, automatic, none, a function and content.
    // Content alone is passed on to the citation.
    const Row rows[] = {
        {std::nullopt, false},
        {SupplementValue::automatic(), false},
        {SupplementValue::of(std::nullopt), false},
        {SupplementValue::of(ContentOrFunction(function)), false},
        {SupplementValue::of(ContentOrFunction(text)), true},
    };
    for (const Row& row : rows) {
        auto made = reference_to_citation(reference_to("key", row.supplement), engine, styles);
        ASSERT_TRUE(made);
        const CiteElem* cite = content_as<CiteElem>(*made);
        ASSERT_NE(cite, nullptr);
        EXPECT_EQ(cite->key.name, InternedName::intern("key"));
        EXPECT_EQ(cite->supplement.is_set(), row.carried);
        if (row.carried) {
            EXPECT_EQ(content_plain_text(*cite->supplement.get()), "p. 2");
        }
        // The form stays unset, which leaves it to the styles in force, while the language is
        // written into the citation.
        EXPECT_FALSE(cite->form.is_set());
        ASSERT_TRUE(cite->lang.is_set());
        EXPECT_EQ(lang_as_str(cite->lang.get()), "de");
        // The new citation has neither a span nor a location of its own.
        EXPECT_TRUE(made->span().is_detached());
        EXPECT_FALSE(content_location(*made));
    }

    // Without a previous pass nothing carries the label.
    Content reference = reference_to("key", std::nullopt);
    // Synthesis fills in the fields of the reference itself, so they are read back from the same
    // content below.
    ASSERT_TRUE(synthesize_reference(reference, engine, styles));
    const RefElem& synthesized = *content_as<RefElem>(reference);
    ASSERT_TRUE(synthesized.citation.is_set() && synthesized.citation.get());
    // Two separate checks: the element field has been set, and the value in it is empty. An unset
    // field would mean that synthesis never got to it.
    ASSERT_TRUE(synthesized.element.is_set());
    EXPECT_FALSE(synthesized.element.get());
    EXPECT_FALSE(bibliography_has_key(engine, synthesized.target));
}

TEST(Reference, FormCasts) {
    EXPECT_EQ(*cast_reference_form(Value(SharedString("page"))), ReferenceForm::page);
    // A value of the wrong type adds what was found to the message. A string that is not among the
    // choices, such as the capitalised "Prose" below, lists the choices alone.
    EXPECT_EQ(cast_reference_form(Value(int64_t{1})).error()[0].str(),
              "expected \"normal\" or \"page\", found integer");
    EXPECT_EQ(*cast_optional_citation_form(Value(SharedString("year"))), CitationForm::year);
    // None is a successful cast with an empty optional inside, not an error.
    EXPECT_FALSE(cast_optional_citation_form(Value(NoneValue{}))->has_value());
    EXPECT_EQ(cast_optional_citation_form(Value(SharedString("Prose"))).error()[0].str(),
              "expected \"normal\", \"prose\", \"full\", \"author\", \"year\", or none");
    EXPECT_EQ(
        cast_optional_citation_form(Value(int64_t{1})).error()[0].str(),
        "expected \"normal\", \"prose\", \"full\", \"author\", \"year\", or none, found integer");
}

}  // namespace
}  // namespace quorel
