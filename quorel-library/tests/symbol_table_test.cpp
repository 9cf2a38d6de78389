/*
 * Resolves dotted names such as `arrow.r.long` through the symbol tables and compares the text,
 * the warnings and the equality of what comes back. text_of turns a lookup into a plain string,
 * failures included, so that a row of cases needs a single comparison. check_module walks a table
 * and its nested submodules and tests the ordering and reachability that name search and modifier
 * selection rest on. The last test binds the same tables into a scope and checks that the
 * resulting modules follow them position by position.
 */
#include <gtest/gtest.h>

#include <string>

#include "quorel/symbols/symbol_table.hpp"
#include "quorel/symbols/variant_search.hpp"

namespace quorel {
namespace {

// Copies the text into an owned string, because `found` and the symbol inside it are gone once the
// function returns.
std::string text_of(std::span<const SymbolTableEntry> module, std::string_view path) {
    auto found = lookup_symbol_path(module, path);
    // The prefix keeps a failure apart from any glyph. A test can therefore expect a failure by
    // its text, and a name missing from a table shows up as an ordinary mismatch instead of
    // stopping the loop.
    if (!found) return "error: " + found.error().str();
    return std::string(symbol_text(found->symbol));
}

// The paths cover different ways to reach a text: a bare name with no modifiers (`arrow` gives the
// same glyph family as its rightward form), several modifiers in a row (`gt.eq.not`), and a step
// through a submodule (`gender.male.stroke`).
TEST(SymbolTable, TellingTexts) {
    struct Case {
        std::string_view path, text;
    } cases[] = {
        {"arrow", "\u2192"},
        {"arrow.r.long.bar", "\u27FC"},
        {"arrow.r.double", "\u21D2"},
        {"dot", "\u22C5"},
        {"dot.c", "\u00B7"},
        {"angle", "\u2220"},
        {"eq", "="},
        {"eq.not", "\u2260"},
        {"gt.eq.not", "\u2271"},
        {"alpha", "\u03B1"},
        {"AA", "\U0001D538"},
        {"RR", "\u211D"},
        {"planck", "\u0127"},
        {"space.nobreak.narrow", "\u202F"},
        {"gender.female", "\u2640\uFE0E"},
        {"gender.male.stroke", "\u26A6"},
        {"diff", "\u2202"},
    };
    for (const Case& c : cases) EXPECT_EQ(text_of(sym_table(), c.path), c.text) << c.path;
    // The comparison is on the whole string, so a trailing U+FE0F that asks for emoji presentation
    // is part of the expected value. `face` has none, which shows that the selector comes from the
    // table and is not added to each emoji.
    EXPECT_EQ(text_of(emoji_table(), "a"), "\U0001F170\uFE0F");
    EXPECT_EQ(text_of(emoji_table(), "face"), "\U0001F600");
    EXPECT_EQ(text_of(emoji_table(), "heart"), "\u2764\uFE0F");
    EXPECT_EQ(text_of(emoji_table(), "clock.one.thirty"), "\U0001F55C\uFE0F");
}

TEST(SymbolTable, ModifierOrderReachesOneVariantButValuesDiffer) {
    auto rl = lookup_symbol_path(sym_table(), "arrow.r.long");
    auto lr = lookup_symbol_path(sym_table(), "arrow.long.r");
    // Both results are dereferenced below, so a failed lookup has to end the test here.
    ASSERT_TRUE(rl && lr);
    EXPECT_EQ(symbol_text(rl->symbol), "\u27F6");
    EXPECT_EQ(symbol_text(lr->symbol), symbol_text(rl->symbol));
    // Equality looks at more than the shown glyph: `r` then `long` and `long` then `r` select the
    // same variant yet count as different values.
    EXPECT_FALSE(symbols_equal(rl->symbol, lr->symbol));
    // A modifier that fits no variant is an error; the lookup does not fall back to the text of
    // the base symbol.
    EXPECT_EQ(text_of(sym_table(), "arrow.q"), "error: unknown symbol modifier");
    EXPECT_EQ(text_of(sym_table(), "alpha.x"), "error: unknown symbol modifier");
}

TEST(SymbolTable, DeprecationsAreReportedAsData) {
    struct Case {
        std::string_view path, warning;
    } cases[] = {
        {"diff", "`diff` is deprecated, use `partial` instead"},
        {"planck.reduce", "`planck.reduce` is deprecated, use `planck` instead"},
        {"angle.l", "`angle.l` is deprecated, use `chevron.l` instead"},
        {"angle.l.double", "`angle.l` is deprecated, use `chevron.l` instead"},
        {"sect", "`sect` is deprecated, use `inter` instead"},
        {"bar.v.circle", "`bar.circle` is deprecated, use `bar.o` instead"},
    };
    for (const Case& c : cases) {
        auto found = lookup_symbol_path(sym_table(), c.path);
        ASSERT_TRUE(found) << c.path;
        // One warning is expected even for `angle.l.double`, where two modifiers are applied in
        // turn. Its text names `angle.l`, so the message is fixed data and is not built from the
        // path that was asked for.
        ASSERT_EQ(found->warnings.size(), 1u) << c.path;
        EXPECT_EQ(found->warnings[0].view(), c.warning);
    }
    // The name that a warning recommends must itself be free of warnings, or users would be sent
    // from one deprecated name to another.
    EXPECT_TRUE(lookup_symbol_path(sym_table(), "chevron.l")->warnings.empty());
}

// The symbol names the editor's math snippets insert (without the `sym.`
// prefix, as math mode reads them), with the glyph each button shows. A name
// missing from the table or denoting another character would put a wrong or
// failing formula into a user's document.
TEST(SymbolTable, NamesTheEditorInserts) {
    struct Case {
        std::string_view name, glyph;
    } cases[] = {
        // Greek
        {"alpha", "α"},
        {"beta", "β"},
        {"gamma", "γ"},
        {"delta", "δ"},
        {"epsilon", "ε"},
        {"epsilon.alt", "ϵ"},
        {"zeta", "ζ"},
        {"eta", "η"},
        {"theta", "θ"},
        {"theta.alt", "ϑ"},
        {"iota", "ι"},
        {"kappa", "κ"},
        {"lambda", "λ"},
        {"mu", "μ"},
        {"nu", "ν"},
        {"xi", "ξ"},
        {"omicron", "ο"},
        {"pi", "π"},
        {"pi.alt", "ϖ"},
        {"rho", "ρ"},
        {"rho.alt", "ϱ"},
        {"sigma", "σ"},
        {"sigma.alt", "ς"},
        {"tau", "τ"},
        {"upsilon", "υ"},
        {"phi", "φ"},
        {"phi.alt", "ϕ"},
        {"chi", "χ"},
        {"psi", "ψ"},
        {"omega", "ω"},
        {"Gamma", "Γ"},
        {"Delta", "Δ"},
        {"Theta", "Θ"},
        {"Lambda", "Λ"},
        {"Xi", "Ξ"},
        {"Pi", "Π"},
        {"Sigma", "Σ"},
        {"Upsilon", "Υ"},
        {"Phi", "Φ"},
        {"Psi", "Ψ"},
        {"Omega", "Ω"},
        // Relations
        {"eq", "="},
        {"eq.not", "≠"},
        {"lt", "<"},
        {"gt", ">"},
        {"lt.eq", "≤"},
        {"gt.eq", "≥"},
        {"lt.double", "≪"},
        {"gt.double", "≫"},
        {"approx", "≈"},
        {"approx.not", "≉"},
        {"tilde.op", "∼"},
        {"tilde.eq", "≃"},
        {"equiv", "≡"},
        {"equiv.not", "≢"},
        {"prop", "∝"},
        {"colon.eq", "≔"},
        {"eq.def", "≝"},
        {"prec", "≺"},
        {"succ", "≻"},
        {"prec.eq", "⪯"},
        {"succ.eq", "⪰"},
        {"tack.r", "⊢"},
        {"models", "⊧"},
        // Operators
        {"plus", "+"},
        {"minus", "−"},
        {"plus.minus", "±"},
        {"minus.plus", "∓"},
        {"times", "×"},
        {"div", "÷"},
        {"dot.op", "⋅"},
        {"ast", "∗"},
        {"star.op", "⋆"},
        {"circle.small", "⚬"},
        {"compose", "∘"},
        {"plus.o", "⊕"},
        {"times.o", "⊗"},
        {"sum", "∑"},
        {"product", "∏"},
        {"product.co", "∐"},
        {"integral", "∫"},
        {"integral.double", "∬"},
        {"integral.triple", "∭"},
        {"integral.cont", "∮"},
        {"nabla", "∇"},
        {"partial", "∂"},
        {"infinity", "∞"},
        // Arrows
        {"arrow.r", "→"},
        {"arrow.l", "←"},
        {"arrow.l.r", "↔"},
        {"arrow.t", "↑"},
        {"arrow.b", "↓"},
        {"arrow.r.double", "⇒"},
        {"arrow.l.double", "⇐"},
        {"arrow.l.r.double", "⇔"},
        {"arrow.r.long", "⟶"},
        {"arrow.r.bar", "↦"},
        {"arrow.r.hook", "↪"},
        {"arrow.r.squiggly", "⇝"},
        {"arrow.tr", "↗"},
        {"arrow.br", "↘"},
        {"harpoons.rtlb", "⇌"},
        {"arrow.r.long.double", "⟹"},
        // Sets
        {"in", "∈"},
        {"in.not", "∉"},
        {"subset", "⊂"},
        {"subset.eq", "⊆"},
        {"supset", "⊃"},
        {"supset.eq", "⊇"},
        {"union", "∪"},
        {"inter", "∩"},
        {"union.big", "⋃"},
        {"inter.big", "⋂"},
        {"emptyset", "∅"},
        {"without", "∖"},
        {"complement", "∁"},
        // Logic
        {"forall", "∀"},
        {"exists", "∃"},
        {"exists.not", "∄"},
        {"and", "∧"},
        {"or", "∨"},
        {"not", "¬"},
        {"and.big", "⋀"},
        {"or.big", "⋁"},
        {"top", "⊤"},
        {"bot", "⊥"},
        {"therefore", "∴"},
        {"because", "∵"},
        // Other
        {"dots.h", "…"},
        {"dots.c", "⋯"},
        {"dots.v", "⋮"},
        {"dots.down", "⋱"},
        {"prime", "′"},
        {"ell", "ℓ"},
        {"planck", "ħ"},
        {"angle", "∠"},
        {"degree", "°"},
        {"dagger", "†"},
        {"aleph", "א"},
        {"beth", "ב"},
        {"Re", "ℜ"},
        {"Im", "ℑ"},
    };
    for (const Case& c : cases) {
        // U+FE0E takes three bytes in UTF-8, hence the 3 cut off below: a three-byte arrow
        // followed by the selector shrinks from six bytes to three. Text without the selector,
        // including an error message, is compared as it is.
        std::string text = text_of(sym_table(), c.name);
        // The table asks some arrows for text presentation; the button shows
        // the bare character.
        if (text.ends_with("\uFE0E")) text.resize(text.size() - 3);
        EXPECT_EQ(text, c.glyph) << c.name;
    }
}

// The selection relies on these for every table; the generator checks them
// too, this guards the generated code as compiled.
void check_module(std::span<const SymbolTableEntry> module, std::size_t& entries) {
    for (std::size_t i = 0; i < module.size(); ++i) {
        const SymbolTableEntry& e = module[i];
        ++entries;
        if (i > 0) {
            // The strict comparison rejects equal neighbours as well as wrong order, so a
            // duplicate name fails here too.
            EXPECT_LT(module[i - 1].name, e.name);
        }
        // Addresses are compared, not contents: the search has to land on this very entry.
        EXPECT_EQ(find_symbol_entry(module, e.name), &e);
        switch (e.kind) {
            case SymbolEntryKind::single:
                EXPECT_FALSE(e.text.empty()) << e.name;
                break;
            case SymbolEntryKind::list: {
                // An ASSERT returns from the current call of check_module only, which is why the
                // function must return void. In a nested call it gives up on that submodule while
                // the outer walk goes on.
                ASSERT_FALSE(e.variants.empty()) << e.name;
                // The default text exists and every variant is reachable by its own modifiers.
                EXPECT_FALSE(symbol_text(symbol_from_entry(e)).empty()) << e.name;
                for (const SymbolVariant& v : e.variants) {
                    // Starts again from the entry for each variant, since a symbol remembers the
                    // modifiers applied to it and those of the previous variant would narrow the
                    // selection.
                    Symbol s = symbol_from_entry(e);
                    std::size_t start = 0;
                    // Splits the modifiers at the dots. For `r.long`, start 0 finds the dot at 1
                    // and applies `r`; start 2 finds no dot and applies `long`; start then becomes
                    // 7, past the size of 6, and the loop ends. A variant without modifiers skips
                    // the loop and is compared with the untouched default.
                    while (!v.modifiers.empty() && start <= v.modifiers.size()) {
                        std::size_t dot = v.modifiers.find('.', start);
                        // With no dot left the count is npos, which makes substr run to the end of
                        // the string.
                        auto next = apply_symbol_modifier(
                            s, v.modifiers.substr(
                                   start, dot == std::string_view::npos ? dot : dot - start));
                        ASSERT_TRUE(next) << e.name << "." << v.modifiers;
                        s = next->symbol;
                        start = dot == std::string_view::npos ? v.modifiers.size() + 1 : dot + 1;
                    }
                    // After its own modifiers the variant must win over those that carry the same
                    // ones and more, such as `r.long.bar` when `r.long` was applied.
                    EXPECT_EQ(symbol_text(s), v.value) << e.name << "." << v.modifiers;
                }
                break;
            }
            case SymbolEntryKind::submodule:
                // A submodule has to keep the same rules within itself, its own sort order
                // included.
                check_module(e.entries, entries);
                break;
        }
    }
}

TEST(SymbolTable, ModulesAreSortedAndEveryVariantIsReachable) {
    // The size is asserted before indexing, so a shorter root ends the test instead of being read
    // past its end.
    ASSERT_EQ(symbol_table_root().size(), 2u);
    EXPECT_EQ(symbol_table_root()[0].name, "emoji");
    EXPECT_EQ(symbol_table_root()[1].name, "sym");
    std::size_t entries = 0;
    check_module(sym_table(), entries);
    // Pins the number of top-level names. Adding or removing an entry in the table means changing
    // this number as well.
    EXPECT_EQ(sym_table().size(), 301u);
    const SymbolTableEntry* gender = find_symbol_entry(sym_table(), "gender");
    ASSERT_TRUE(gender);
    // Shows that the recursive branch of check_module is really taken for this table.
    EXPECT_EQ(gender->kind, SymbolEntryKind::submodule);
    EXPECT_EQ(gender->entries.size(), 5u);
    check_module(emoji_table(), entries);
}

}  // namespace
}  // namespace quorel

#include "quorel/foundations/binding.hpp"
#include "quorel/foundations/module.hpp"
#include "quorel/symbols/symbol_modules.hpp"

namespace quorel {
namespace {

TEST(SymbolModules, BindEveryEntryInTableOrder) {
    Scope global;
    global.set_category(Category::symbols);
    define_symbol_modules(global);
    ASSERT_EQ(global.size(), 2u);
    EXPECT_EQ(global.entries()[0].name.view(), "emoji");
    const Binding* sym = global.get("sym");
    // The null check has to come first, as the type test reads through the pointer.
    ASSERT_TRUE(sym && sym->value.is<Module>());
    const Module& module = sym->value.get<Module>();
    EXPECT_EQ(module.name.view(), "sym");
    // Equal sizes are asserted first because the loop uses one index for both sequences.
    ASSERT_EQ(module.scope().size(), sym_table().size());
    for (std::size_t i = 0; i < sym_table().size(); ++i)
        EXPECT_EQ(module.scope().entries()[i].name.view(), sym_table()[i].name);

    const Binding* diff = module.scope().get("diff");
    // The binding itself carries the deprecation, with the same message that a path lookup of
    // `diff` reports as a warning.
    ASSERT_TRUE(diff && diff->deprecation);
    EXPECT_EQ(diff->deprecation->message.view(), "`diff` is deprecated, use `partial` instead");
    EXPECT_EQ(symbol_text(diff->value.get<Symbol>()), "\u2202");
    EXPECT_FALSE(module.scope().get("partial")->deprecation);
    // Tables are borrowed, not copied.
    EXPECT_EQ(
        std::get<StaticSymbolList>(module.scope().get("arrow")->value.get<Symbol>().repr).variants,
        find_symbol_entry(sym_table(), "arrow")->variants.data());

    const Binding* gender = module.scope().get("gender");
    // A submodule entry becomes a module value nested in the outer one, named after the entry.
    ASSERT_TRUE(gender && gender->value.is<Module>());
    EXPECT_EQ(gender->value.get<Module>().name.view(), "gender");
    const Binding* male = gender->value.get<Module>().scope().get("male");
    ASSERT_TRUE(male);
    // Going through the bound modules and applying the modifier by hand ends at the same glyph as
    // the path `gender.male.stroke` does in TellingTexts.
    EXPECT_EQ(symbol_text(apply_symbol_modifier(male->value.get<Symbol>(), "stroke")->symbol),
              "\u26A6");
}

}  // namespace
}  // namespace quorel
