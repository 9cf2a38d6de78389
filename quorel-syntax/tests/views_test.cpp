/*
 * Checks the typed views over syntax trees: what their accessors read from a node's children, and
 * what they answer when a part is missing or its text is malformed. Tests either parse a snippet
 * and take the first node of a kind through find, or build leaves and empty inner nodes by hand
 * for texts and shapes that are easier to state directly. Views refer to nodes instead of copying
 * them, so a tree is kept in a local variable for as long as its views are used.
 */
#include <gtest/gtest.h>

#include "quorel/utils/utf8.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "quorel/syntax/ast.hpp"
#include "quorel/syntax/parser.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel::syntax::ast {
namespace {

using K = SyntaxKind;

// The first node of the kind in document order (depth first).
const SyntaxNode* find_kind(const SyntaxNode& node, SyntaxKind kind) {
    // A node is tested before its children, so of two nested matches the outer one wins. The
    // pointer reaches into the caller's tree, and null means no match.
    if (node.kind() == kind) return &node;
    for (const auto& child : node.children())
        if (const SyntaxNode* found = find_kind(child, kind)) return found;
    return nullptr;
}

// Throws instead of returning null, so a snippet that parsed into another shape fails its test
// with the name of the kind it lacks. The view refers to a node inside root; with a temporary tree
// it would dangle by the next statement.
template <class V>
V find(const SyntaxNode& root) {
    const SyntaxNode* node = find_kind(root, V::kKind);
    if (!node) throw std::runtime_error("no node of kind " + std::string(kind_name(V::kKind)));
    return V(*node);
}

// Builds a leaf of any kind from any text without parsing, so accessors can be given texts that do
// not fit the kind, such as an Int of 0x.
SyntaxNode leaf(SyntaxKind kind, std::string_view text) {
    return SyntaxNode::leaf(kind, SharedString(text));
}

// Joins the names with commas, so one string comparison covers their number, their order and their
// spelling.
std::string names(const std::vector<Ident>& idents) {
    std::string out;
    for (const Ident& id : idents) {
        if (!out.empty()) out += ',';
        out += id.text().view();
    }
    return out;
}

// Encodes one code point, to spell expected values that lie outside ASCII.
std::string utf8(char32_t c) {
    std::string out;
    quorel::append_utf8(out, c);
    return out;
}

TEST(Views, SpaceIsAnExpressionOnlyInMarkupAndMath) {
    SyntaxNode root = parse("*a* _b_");
    std::vector<SyntaxKind> kinds;
    for (Expression e : Markup(root).items()) kinds.push_back(e.kind());
    EXPECT_EQ(kinds, (std::vector{K::Strong, K::Space, K::Emph}));

    // Child 1 is the space between the Strong node at 0 and the Emph node at 2.
    const SyntaxNode& space = root.children()[1];
    ASSERT_EQ(space.kind(), K::Space);
    // The same node gets two answers: the plain cast refuses a space, and the variant for places
    // where spaces count accepts it.
    EXPECT_FALSE(syntax_node_as_expression(space));
    EXPECT_TRUE(syntax_node_as_expression_with_space(space));

    // Code items skip trivia and punctuation; error nodes are no expressions.
    SyntaxNode code = parse_code("1; 2 )");
    // The stray ) becomes an Error node. The items pass over it, so just the two Ints remain,
    // while find_kind still reaches it in the tree.
    std::vector<SyntaxKind> items;
    for (Expression e : Code(code).items()) items.push_back(e.kind());
    EXPECT_EQ(items, (std::vector{K::Int, K::Int}));
    EXPECT_TRUE(find_kind(code, K::Error));
    EXPECT_FALSE(syntax_node_as_expression(*find_kind(code, K::Error)));
    for (SyntaxKind k : {K::Markup, K::Code, K::Args, K::Params, K::Named, K::Colon, K::Hat})
        EXPECT_FALSE(syntax_node_as_expression(leaf(k, ""))) << kind_name(k);
}

TEST(Views, CastsRefuseOtherKindsAndCheckTheVariant) {
    SyntaxNode n = leaf(K::Int, "1");
    EXPECT_TRUE(view_as<Int>(n));
    EXPECT_FALSE(view_as<Float>(n));
    Expression e = *Expression::from(n);
    EXPECT_EQ(int_literal_value(e.to<Int>()), 1);
    // A wrong kind gives an empty result from view_as, but to() takes the kind as a promise by the
    // caller and throws when it is broken.
    EXPECT_THROW(e.to<Str>(), InternalError);
    // Placeholders exist for certain kinds, such as Markup and Params in later tests; asking for a
    // Heading one is an error.
    EXPECT_THROW(placeholder(K::Heading), InternalError);
}

TEST(Views, StringLiterals) {
    const std::pair<const char*, std::string> cases[] = {
        {R"("plain")", "plain"},
        {R"("a\u{1F600}b")", "a" + utf8(0x1F600) + "b"},
        {R"("\u{D800}")", R"(\u{D800})"},
        {R"("\u{}")", R"(\u{})"},
        {R"("\u{FFFFFFFFF}")", R"(\u{FFFFFFFFF})"},
        {R"("\q")", R"(\q)"},
        {R"("\u12")", R"(\u12)"},
        {R"("\u{41")", "A"},
        {R"("\\ \" \n\r\t")", "\\ \" \n\r\t"},
        {R"("end\")", R"(end\)"},
    };
    for (const auto& [text, value] : cases) {
        SyntaxNode n = leaf(K::Str, text);
        EXPECT_EQ(string_literal_value(Str(n)).str(), value) << text;
    }
    // The literal as the parser gives it.
    SyntaxNode root = parse_code(R"("x\ty")");
    EXPECT_EQ(string_literal_value(find<Str>(root)).str(), "x\ty");
}

TEST(Views, EscapesAndShorthands) {
    // Here a failed escape gives 0, not its own text as in strings: 110000 is just past the last
    // code point, D800 is a surrogate, and a lone backslash has nothing after it. The é row shows
    // that a whole code point is read after the backslash, not one byte.
    const std::pair<const char*, char32_t> escapes[] = {
        {R"(\u{41})", U'A'}, {R"(\u{41)", U'A'}, {R"(\u{110000})", 0},
        {R"(\u{D800})", 0},  {R"(\u{})", 0},     {R"(\u{1F600})", 0x1F600},
        {R"(\*)", U'*'},     {"\\\u00e9", 0xE9}, {"\\", 0},
    };
    for (const auto& [text, c] : escapes) {
        SyntaxNode n = leaf(K::Escape, text);
        EXPECT_EQ(escape_char(Escape(n)), c) << text;
    }
    // A leaf that does not start with a backslash is no escape at all, so this throws where a
    // malformed escape would give 0.
    SyntaxNode bad = leaf(K::Escape, "u");
    EXPECT_THROW(escape_char(Escape(bad)), InternalError);

    // Text that is no shorthand in markup, such as ->, gives 0.
    const std::pair<const char*, char32_t> shorthands[] = {
        {"...", 0x2026}, {"~", 0xA0},  {"-", 0x2212}, {"--", 0x2013},
        {"---", 0x2014}, {"-?", 0xAD}, {"->", 0},
    };
    for (const auto& [text, c] : shorthands) {
        SyntaxNode n = leaf(K::Shorthand, text);
        EXPECT_EQ(shorthand_char(Shorthand(n)), c) << text;
    }
    // Math has its own table, and the same text can differ between the two: -> is an arrow here
    // and nothing in markup, while -- is a dash in markup and nothing here.
    const std::pair<const char*, char32_t> math[] = {
        {"->", 0x2192}, {"<==>", 0x27FA}, {"::=", 0x2A74}, {"||", 0x2016},
        {"[|", 0x27E6}, {"*", 0x2217},    {"--", 0},
    };
    for (const auto& [text, c] : math) {
        SyntaxNode n = leaf(K::MathShorthand, text);
        EXPECT_EQ(math_shorthand_char(MathShorthand(n)), c) << text;
    }
    SyntaxNode dq = leaf(K::SmartQuote, "\"");
    SyntaxNode sq = leaf(K::SmartQuote, "'");
    EXPECT_TRUE(smart_quote_is_double(SmartQuote(dq)));
    EXPECT_FALSE(smart_quote_is_double(SmartQuote(sq)));
}

TEST(Views, Numbers) {
    // INT64_MAX is the largest value read. One more, or sixteen hex Fs, gives 0 instead of
    // wrapping to a negative number, and so does a prefix without digits. A result of 0 therefore
    // does not tell a failed literal from a real zero.
    const std::pair<const char*, std::int64_t> ints[] = {
        {"42", 42},
        {"0x1F", 31},
        {"0b101", 5},
        {"0o17", 15},
        {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", 0},
        {"0xFFFFFFFFFFFFFFFF", 0},
        {"0x", 0},
        {"0", 0},
    };
    for (const auto& [text, v] : ints) {
        SyntaxNode n = leaf(K::Int, text);
        EXPECT_EQ(int_literal_value(Int(n)), v) << text;
    }
    // An exponent that is too large gives infinity and one that is too small gives 0. Text that is
    // no number gives 0 as well.
    const std::pair<const char*, double> floats[] = {
        {"1.5", 1.5},        {"1e3", 1000}, {".5", 0.5}, {"2e+2", 200},
        {"1e999", HUGE_VAL}, {"1e-999", 0}, {"x", 0},
    };
    for (const auto& [text, v] : floats) {
        SyntaxNode n = leaf(K::Float, text);
        EXPECT_EQ(float_literal_value(Float(n)), v) << text;
    }
    // The split between number and unit has to treat e with care: in 1e3pt it belongs to the
    // exponent, in 3em to the unit. An unknown unit such as xy keeps the value 7 and falls back to
    // Percent.
    const std::tuple<const char*, double, NumericUnit> numerics[] = {
        {"12.5%", 12.5, NumericUnit::Percent}, {"1e3pt", 1000, NumericUnit::Pt},
        {"2fr", 2, NumericUnit::Fr},           {"3em", 3, NumericUnit::Em},
        {"90deg", 90, NumericUnit::Deg},       {"1rad", 1, NumericUnit::Rad},
        {"4in", 4, NumericUnit::In},           {"5cm", 5, NumericUnit::Cm},
        {"6mm", 6, NumericUnit::Mm},           {"7xy", 7, NumericUnit::Percent},
    };
    for (const auto& [text, v, unit] : numerics) {
        SyntaxNode n = leaf(K::Numeric, text);
        auto [value, u] = numeric_value(Numeric(n));
        EXPECT_EQ(value, v) << text;
        EXPECT_EQ(u, unit) << text;
    }
    SyntaxNode t = leaf(K::Bool, "true");
    SyntaxNode f = leaf(K::Bool, "false");
    EXPECT_TRUE(bool_literal_value(Bool(t)));
    EXPECT_FALSE(bool_literal_value(Bool(f)));
}

TEST(Views, MathText) {
    // A run of digits with a dot is one number and comes back whole. U+2167, the Roman numeral
    // eight, is a number too although it is no decimal digit, while a letter such as alpha comes
    // back as a character.
    SyntaxNode num = leaf(K::MathText, "12.5");
    SyntaxNode roman = leaf(K::MathText, "\u2167");  // a letter number
    SyntaxNode ch = leaf(K::MathText, "\u03b1");
    EXPECT_EQ(math_text_piece(MathText(num)).kind, MathTextPiece::Kind::Number);
    EXPECT_EQ(math_text_piece(MathText(num)).number, "12.5");
    EXPECT_EQ(math_text_piece(MathText(roman)).kind, MathTextPiece::Kind::Number);
    EXPECT_EQ(math_text_piece(MathText(ch)).character, U'\u03b1');
    SyntaxNode two = leaf(K::MathText, "ab");
    SyntaxNode empty = leaf(K::MathText, "");
    // Text that is no number has to be exactly one character; ab has two and the empty text none,
    // so both throw.
    EXPECT_THROW(math_text_piece(MathText(two)), InternalError);
    EXPECT_THROW(math_text_piece(MathText(empty)), InternalError);
}

TEST(Views, MarkupParts) {
    SyntaxNode root =
        parse("=== Deep\n\n12. twelve\n\n+ plus\n\n/ Term: Desc\n\n@ref[sup] <lab> $ x $ $y$");
    EXPECT_EQ(find<Heading>(root).depth(), 3u);
    // A single child means that neither the marker nor the space after it is part of the body.
    EXPECT_EQ(find<Heading>(root).body().node().children().size(), 1u);
    // The item written 12. carries its number, while + leaves the number open, which is an empty
    // optional and not 0.
    std::vector<std::optional<std::uint64_t>> numbers;
    for (const auto& child : root.children())
        if (auto item = view_as<EnumItem>(child)) numbers.push_back(item->number());
    EXPECT_EQ(numbers, (std::vector<std::optional<std::uint64_t>>{12, std::nullopt}));
    TermItem term = find<TermItem>(root);
    EXPECT_EQ(term.term().node().full_text(), "Term");
    EXPECT_EQ(term.description().node().full_text(), "Desc");
    // The target loses its @ and ends at the bracket, whose content is the supplement.
    EXPECT_EQ(find<Ref>(root).target(), "ref");
    EXPECT_EQ(find<Ref>(root).supplement()->body().node().full_text(), "sup");
    EXPECT_EQ(find<Label>(root).name(), "lab");
    // The spaces just inside the dollar signs decide: $ x $ is a block and $y$ is inline.
    std::vector<bool> blocks;
    for (const auto& child : root.children())
        if (auto eq = view_as<Equation>(child)) blocks.push_back(eq->block());
    EXPECT_EQ(blocks, (std::vector{true, false}));

    // Missing parts of repaired trees read as placeholders.
    SyntaxNode bare = SyntaxNode::inner(K::Heading, {});
    // With no marker to count, the depth is 1 rather than 0. The missing body is the shared
    // placeholder itself, hence the comparison by address, and its detached span belongs to no
    // file.
    EXPECT_EQ(Heading(bare).depth(), 1u);
    EXPECT_EQ(&Heading(bare).body().node(), &placeholder(K::Markup));
    EXPECT_TRUE(Heading(bare).body().node().span().is_detached());
    SyntaxNode ref = SyntaxNode::inner(K::Ref, {});
    EXPECT_EQ(Ref(ref).target(), "");
    EXPECT_FALSE(Ref(ref).supplement());
    // Both pairs of angle brackets are stripped, not just the outer one.
    SyntaxNode label = leaf(K::Label, "<<x>>");
    EXPECT_EQ(label_text(Label(label)), "x");
}

TEST(Views, Raw) {
    SyntaxNode block = parse("```py\na\nb\n```");
    Raw raw = find<Raw>(block);
    EXPECT_EQ(raw.lang()->str(), "py");
    EXPECT_TRUE(raw.block());
    // Neither the language tag nor the line breaks next to the two fences produce a line, so a and
    // b are all there is.
    std::vector<std::string> lines;
    for (Text t : raw.lines()) lines.push_back(t.text().str());
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));

    // Three backticks do not suffice for a block: this text has no line break, so it is inline.
    SyntaxNode inline_raw = parse("```py x```");
    EXPECT_FALSE(find<Raw>(inline_raw).block());
    // A single backtick never has a language tag, even with a RawLang child.
    SyntaxNode odd = SyntaxNode::inner(K::Raw, {leaf(K::RawDelim, "`"), leaf(K::RawLang, "py"),
                                                leaf(K::RawTrimmed, "\n"), leaf(K::RawDelim, "`")});
    EXPECT_FALSE(Raw(odd).lang());
    // The opposite case: there is a line break, but a single backtick is not enough for a block.
    EXPECT_FALSE(Raw(odd).block());
}

TEST(Views, Math) {
    // One node holds the base and all its attachments, with the two primes counted together as one
    // part.
    SyntaxNode attached = parse_math("f''_x^2");
    MathAttach attach = find<MathAttach>(attached);
    EXPECT_EQ(attach.base().node().text().view(), "f");
    EXPECT_EQ(attach.primes()->count(), 2u);
    EXPECT_EQ(attach.bottom()->node().text().view(), "x");
    EXPECT_EQ(attach.top()->node().text().view(), "2");
    // The cube root sign stands before root(2, x), so it is the root that find returns, however
    // the call is parsed.
    SyntaxNode root = parse_math("(a+b)/c \u221by root(2, x) [| a |]");
    MathFrac frac = find<MathFrac>(root);
    // The parentheses stay in the numerator's node, which reports them, so a user of the tree can
    // leave them out when drawing the fraction.
    EXPECT_TRUE(frac.num().to<Math>().wrapped_in_parens());
    EXPECT_EQ(frac.denom().node().text().view(), "c");
    MathRoot root3 = find<MathRoot>(root);
    // The index is read from the sign itself: U+221B means 3, while the plain root sign U+221A,
    // tested below, has none.
    EXPECT_EQ(root3.index(), 3);
    EXPECT_EQ(root3.radicand().node().text().view(), "y");
    MathDelimited delim = find<MathDelimited>(root);
    EXPECT_EQ(delim.open().node().text().view(), "[|");
    EXPECT_EQ(delim.close().node().text().view(), "|]");
    // The spaces inside the delimiters are left out of the body.
    EXPECT_EQ(delim.body().node().full_text(), "a");

    SyntaxNode plain = parse_math("x^2");
    // The script after ^ is the first one in the node, yet it is not mistaken for the bottom one.
    EXPECT_FALSE(find<MathAttach>(plain).bottom());
    EXPECT_FALSE(find<MathAttach>(plain).primes());
    SyntaxNode sqrt = parse_math("\u221ax");
    EXPECT_FALSE(find<MathRoot>(sqrt).index());
}

TEST(Views, Operators) {
    // The first row contains the keyword in as well, so the not before it has to be taken into
    // account or the operator would read as In.
    const std::pair<const char*, BinaryOperator> binaries[] = {
        {"a not in b", BinaryOperator::NotIn}, {"a in b", BinaryOperator::In},
        {"a + b", BinaryOperator::Add},        {"a <= b", BinaryOperator::Leq},
        {"a = b", BinaryOperator::Assign},     {"a -= b", BinaryOperator::SubAssign},
        {"a and b", BinaryOperator::And},      {"a != b", BinaryOperator::Neq},
    };
    for (const auto& [text, op] : binaries) {
        SyntaxNode root = parse_code(text);
        Binary b = find<Binary>(root);
        EXPECT_EQ(b.op(), op) << text;
        EXPECT_EQ(b.lhs().node().text().view(), "a") << text;
        EXPECT_EQ(b.rhs().node().text().view(), "b") << text;
    }
    EXPECT_EQ(operator_text(BinaryOperator::NotIn), "not in");
    SyntaxNode neg = parse_code("-x");
    EXPECT_EQ(find<Unary>(neg).op(), UnaryOperator::Neg);
    SyntaxNode no = parse_code("not x");
    EXPECT_EQ(find<Unary>(no).op(), UnaryOperator::Not);
    EXPECT_EQ(find<Unary>(no).expr().node().text().view(), "x");
    SyntaxNode empty = SyntaxNode::inner(K::Binary, {});
    // A node without children still answers: the operator falls back to Add and the operand to an
    // expression of kind None.
    EXPECT_EQ(Binary(empty).op(), BinaryOperator::Add);
    EXPECT_EQ(Binary(empty).lhs().kind(), K::None);
}

TEST(Views, CallsAndArguments) {
    SyntaxNode root = parse_code("f(a, b: 1, ..c,)[x]");
    FuncCall call = find<FuncCall>(root);
    EXPECT_EQ(call.callee().node().text().view(), "f");
    std::vector<CallArgItem::Kind> kinds;
    for (CallArgItem item : call.args().items()) kinds.push_back(item.kind());
    using C = CallArgItem::Kind;
    // The [x] block after the parentheses belongs to the same argument list, as a fourth and
    // positional item.
    EXPECT_EQ(kinds, (std::vector{C::Positional, C::Named, C::Spread, C::Positional}));
    auto items = call.args().items().to_vector();
    EXPECT_EQ(items[1].named()->name().text().view(), "b");
    EXPECT_EQ(int_literal_value(items[1].named()->expr().to<Int>()), 1);
    EXPECT_EQ(items[2].spread()->sink_expr()->node().text().view(), "c");
    // The content block after the parentheses does not hide the comma.
    EXPECT_TRUE(call.args().trailing_comma());

    // A comment between the comma and the parenthesis does not hide the comma. In f[x] there are
    // no parentheses, and so no comma to find.
    const std::pair<const char*, bool> commas[] = {
        {"f(a, /* c */ )", true},
        {"f(a)", false},
        {"f()", false},
        {"f[x]", false},
    };
    for (const auto& [text, comma] : commas) {
        SyntaxNode r = parse_code(text);
        EXPECT_EQ(find<Args>(r).trailing_comma(), comma) << text;
    }
    SyntaxNode field = parse_code("a.b(1)");
    // The call is the outer node and a.b its callee, so the callee can be cast to a field access.
    EXPECT_EQ(find<FuncCall>(field).callee().to<FieldAccess>().field().text().view(), "b");
    EXPECT_EQ(find<FieldAccess>(field).target().node().text().view(), "a");
}

TEST(Views, CollectionsAndPatterns) {
    SyntaxNode dict = parse_code("(a: 1, \"b\": 2, ..c)");
    std::vector<DictItem::Kind> kinds;
    for (DictItem item : find<Dict>(dict).items()) kinds.push_back(item.kind());
    // An identifier before the colon makes a Named item and a string a Keyed one, whose key is
    // itself an expression.
    EXPECT_EQ(kinds,
              (std::vector{DictItem::Kind::Named, DictItem::Kind::Keyed, DictItem::Kind::Spread}));
    EXPECT_EQ(find<Keyed>(dict).key().kind(), K::Str);

    SyntaxNode array = parse_code("(1, ..x)");
    auto entries = find<Array>(array).items().to_vector();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].positional()->kind(), K::Int);
    EXPECT_EQ(entries[1].spread()->expr().node().text().view(), "x");

    SyntaxNode let = parse_code("let (a, (b, _), c: d, ..e, ..) = t");
    LetBinding binding = find<LetBinding>(let);
    EXPECT_EQ(binding.kind().kind(), LetKind::Kind::Plain);
    EXPECT_EQ(binding.kind().pattern()->kind(), BindingPattern::Kind::Destructuring);
    // Names are collected in source order, through nested patterns: b comes from the inner one.
    // The underscore and the bare .. bind nothing, and c: d binds d, since c only names the entry
    // to take.
    EXPECT_EQ(names(pattern_bindings(binding.kind())), "a,b,d,e");
    EXPECT_EQ(binding.init()->node().text().view(), "t");

    SyntaxNode paren = parse_code("let (x) = 1");
    LetBinding p = find<LetBinding>(paren);
    // Parentheses around a single name are grouping, not a destructuring of one element, and the
    // name inside is still bound.
    EXPECT_EQ(p.kind().pattern()->kind(), BindingPattern::Kind::Parenthesized);
    EXPECT_EQ(names(pattern_bindings(*p.kind().pattern())), "x");
    EXPECT_EQ(p.init()->kind(), K::Int);

    SyntaxNode under = parse_code("let _ = 1");
    EXPECT_EQ(find<LetBinding>(under).kind().pattern()->kind(), BindingPattern::Kind::Placeholder);
    // The value is found after the pattern, even when the pattern binds no name.
    EXPECT_EQ(find<LetBinding>(under).init()->kind(), K::Int);

    SyntaxNode plain = parse_code("let x");
    EXPECT_EQ(names(pattern_bindings(find<LetBinding>(plain).kind())), "x");
    // The x is the pattern; it is not returned a second time as the initial value.
    EXPECT_FALSE(find<LetBinding>(plain).init());

    SyntaxNode assign = parse_code("(a, b) = (1, 2)");
    // Both sides are written in parentheses, but the left one is read as a pattern and the right
    // one stays an Array.
    DestructAssignment da = find<DestructAssignment>(assign);
    EXPECT_EQ(names(pattern_bindings(da.pattern())), "a,b");
    EXPECT_EQ(da.value().kind(), K::Array);
}

TEST(Views, Closures) {
    SyntaxNode root = parse_code("let f(x, y: 2, ..r) = x");
    LetBinding let = find<LetBinding>(root);
    EXPECT_EQ(let.kind().kind(), LetKind::Kind::Closure);
    EXPECT_EQ(let.kind().closure_name()->text().view(), "f");
    // The let binds just f. The parameters x, y and r belong to the closure and are left out here.
    EXPECT_EQ(names(pattern_bindings(let.kind())), "f");
    ASSERT_TRUE(let.init());
    // In this form the closure is the initial value, not the x after the equals sign, which is the
    // closure's body.
    EXPECT_EQ(let.init()->kind(), K::Closure);
    Closure closure = let.init()->to<Closure>();
    std::vector<ParamItem::Kind> kinds;
    for (ParamItem item : closure.params().items()) kinds.push_back(item.kind());
    using P = ParamItem::Kind;
    EXPECT_EQ(kinds, (std::vector{P::Positional, P::Named, P::Spread}));
    EXPECT_EQ(closure.body().node().text().view(), "x");

    SyntaxNode anon = parse_code("x => x");
    EXPECT_FALSE(find<Closure>(anon).name());
    SyntaxNode broken = SyntaxNode::inner(K::Closure, {});
    // Missing parameters give the shared placeholder, compared by address, and a missing body
    // gives an expression of kind None.
    EXPECT_EQ(&Closure(broken).params().node(), &placeholder(K::Params));
    EXPECT_EQ(Closure(broken).body().kind(), K::None);
}

TEST(Views, Rules) {
    SyntaxNode set = parse_code("set text(red) if x");
    SetRule rule = find<SetRule>(set);
    EXPECT_EQ(rule.target().node().text().view(), "text");
    // The one argument is red; the x after if is the condition and is not counted here.
    EXPECT_EQ(rule.args().items().to_vector().size(), 1u);
    EXPECT_EQ(rule.condition()->node().text().view(), "x");

    SyntaxNode show = parse_code("show heading: it => it");
    EXPECT_EQ(find<ShowRule>(show).selector()->node().text().view(), "heading");
    EXPECT_EQ(find<ShowRule>(show).transform().kind(), K::Closure);
    SyntaxNode everything = parse_code("show: it => it");
    // With nothing before the colon there is no selector, and the closure after it is not taken
    // for one.
    EXPECT_FALSE(find<ShowRule>(everything).selector());

    SyntaxNode cond = parse_code("if a { b } else { c }");
    Conditional c = find<Conditional>(cond);
    EXPECT_EQ(c.condition().node().text().view(), "a");
    EXPECT_EQ(c.if_body().kind(), K::CodeBlock);
    // The spaces inside the braces belong to the block and not to its body, so the text is c
    // alone.
    EXPECT_EQ(c.else_body()->to<CodeBlock>().body().node().full_text(), "c");
    SyntaxNode no_else = parse_code("if a { b }");
    // The only block is the if body, and it is not handed out again as the else body.
    EXPECT_FALSE(find<Conditional>(no_else).else_body());

    SyntaxNode loop = parse_code("for (k, v) in d { k }");
    ForLoop f = find<ForLoop>(loop);
    EXPECT_EQ(names(pattern_bindings(f.pattern())), "k,v");
    // The pattern (k, v) comes first in the loop, but it is not taken for the iterable.
    EXPECT_EQ(f.iterable().node().text().view(), "d");
    EXPECT_EQ(f.body().kind(), K::CodeBlock);
    SyntaxNode ret = parse_code("return");
    // A bare return gives an empty optional, unlike the missing closure body above, which reads as
    // an expression of kind None.
    EXPECT_FALSE(find<FuncReturn>(ret).body());
}

TEST(Views, Imports) {
    SyntaxNode root = parse_code("import \"utils.qrl\": a, b.c as d");
    ModuleImport import = find<ModuleImport>(root);
    // The bare name is the last path component without its extension, here utils.
    EXPECT_EQ(import.bare_name().value().view(), "utils");
    auto selection = import.imports();
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->kind(), ImportSelection::Kind::Items);
    auto items = selection->items()->items().to_vector();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].kind(), ImportItem::Kind::Simple);
    EXPECT_EQ(items[0].bound_name().text().view(), "a");
    EXPECT_EQ(items[1].kind(), ImportItem::Kind::Renamed);
    EXPECT_EQ(names(items[1].path().segments().to_vector()), "b,c");
    RenamedImportItem renamed(items[1].node());
    // For b.c as d the original name is the last segment of the path, c, while the bound name is
    // the one the importing code uses, d.
    EXPECT_EQ(renamed.original_name().text().view(), "c");
    EXPECT_EQ(renamed.new_name().text().view(), "d");
    EXPECT_EQ(items[1].bound_name().text().view(), "d");
    // The as inside the item list renames an item, not the module, so the module has no new name.
    EXPECT_FALSE(import.new_name());

    // Here as p stands before the colon and names the module itself, and the star selects all of
    // its items.
    SyntaxNode star = parse_code("import \"@preview/my-pkg:0.1.0\" as p: *");
    ModuleImport s = find<ModuleImport>(star);
    EXPECT_EQ(s.imports()->kind(), ImportSelection::Kind::Wildcard);
    EXPECT_EQ(s.new_name()->text().view(), "p");

    // One extension is removed and the rest has to be an identifier, so lib.tar and a name with a
    // space fail. The four backslashes are two in the snippet and one in the string's value, where
    // it separates components like a slash. A package needs its version to be valid, and its name
    // may contain a hyphen. A field access gives its last field, while a call has no name to read
    // from the source, hence Dynamic.
    const std::pair<const char*, std::expected<std::string, BareNameError>> bare[] = {
        {"import \"utils.qrl\"", "utils"},
        {"import \"dir/sub\\\\lib.qrl\"", "lib"},
        {"import \"lib.tar.qrl\"", std::unexpected(BareNameError::InvalidPath)},
        {"import \"my file.qrl\"", std::unexpected(BareNameError::InvalidPath)},
        {"import \"dir/\"", std::unexpected(BareNameError::InvalidPath)},
        {"import \".hidden\"", std::unexpected(BareNameError::InvalidPath)},
        {"import \"@preview/my-pkg:0.1.0\"", "my-pkg"},
        {"import \"@preview/my-pkg\"", std::unexpected(BareNameError::InvalidPackage)},
        {"import x.y", "y"},
        {"import x", "x"},
        {"import f()", std::unexpected(BareNameError::Dynamic)},
    };
    for (const auto& [text, want] : bare) {
        SyntaxNode r = parse_code(text);
        auto got = bare_import_name(find<ModuleImport>(r));
        // The ASSERT in either branch ends the test before got is read in the state it is not in,
        // which is undefined for std::expected.
        if (want) {
            ASSERT_TRUE(got) << text;
            EXPECT_EQ(got->str(), *want) << text;
        } else {
            ASSERT_FALSE(got) << text;
            EXPECT_EQ(got.error(), want.error()) << text;
        }
    }
    SyntaxNode missing = SyntaxNode::inner(K::ModuleImport, {});
    // An import without any source is reported like a computed one, as Dynamic, not as an invalid
    // path.
    EXPECT_EQ(ModuleImport(missing).bare_name().error(), BareNameError::Dynamic);
    SyntaxNode include = parse_code("include \"a.qrl\"");
    EXPECT_EQ(find<ModuleInclude>(include).source().kind(), K::Str);
}

}  // namespace
}  // namespace quorel::syntax::ast
