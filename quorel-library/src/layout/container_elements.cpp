// The records of block and inline (box's is in box_element.cpp), the block's
// constructor with its `spacing` shorthand, and the builders native code uses.
#include "quorel/layout/container_elements.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/layout/container_field_types.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(BlockElem)
QUOREL_DEFINE_ELEMENT(InlineElem)

// --- Bodies --------------------------------------------------------------------------

const Content& BlockBody::content() const {
    // The lambda's return type is spelled out because a deduced one would be a copy, and the
    // returned reference would then point to a temporary. The result refers into this body and is
    // valid only as long as the body holds it.
    return std::visit(
        [](const auto& b) -> const Content& {
            if constexpr (std::is_same_v<std::decay_t<decltype(b)>, Content>)
                return b;
            else
                return b.captured;
        },
        body);
}

// Compares which alternative is held and the content inside. For layouter bodies that is the
// captured content; the routine itself takes no part.
bool block_bodies_equal(const BlockBody& a, const BlockBody& b) {
    return a.body.index() == b.body.index() && content_eq(a.content(), b.content());
}

// --- Block ---------------------------------------------------------------------------

namespace {

// Adapts FieldOps conversions to the cast interface that take_named works with, so named arguments
// convert by the rules of the field's own type.
template <class V>
struct FieldCast {
    using Output = V;
    // Accepts every value so that a mismatch reaches FieldOps, whose text then becomes the error
    // message.
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<V> cast_from_value(Value value) {
        auto result = FieldOps<V>::from(value);
        if (!result) return std::unexpected(hinted_message_from_text(std::move(result).error()));
        return std::move(*result);
    }
};

// Every named argument of that name, cast in order; the last one wins and
// the first that fails ends the read.
template <class V>
DiagResult<std::optional<V>> read_named(Arguments& args, std::string_view name) {
    return take_named<FieldCast<V>>(args, name);
}

// The ids are compile-time constants because push_if takes them as template arguments.
constexpr FieldId kBlockWidth = element_field_id<BlockElem>("width");
constexpr FieldId kBlockHeight = element_field_id<BlockElem>("height");
constexpr FieldId kBlockBreakable = element_field_id<BlockElem>("breakable");
constexpr FieldId kBlockFill = element_field_id<BlockElem>("fill");
constexpr FieldId kBlockStroke = element_field_id<BlockElem>("stroke");
constexpr FieldId kBlockRadius = element_field_id<BlockElem>("radius");
constexpr FieldId kBlockInset = element_field_id<BlockElem>("inset");
constexpr FieldId kBlockOutset = element_field_id<BlockElem>("outset");
constexpr FieldId kBlockAbove = element_field_id<BlockElem>("above");
constexpr FieldId kBlockBelow = element_field_id<BlockElem>("below");
constexpr FieldId kBlockClip = element_field_id<BlockElem>("clip");
constexpr FieldId kBlockSticky = element_field_id<BlockElem>("sticky");
constexpr FieldId kBlockBody = element_field_id<BlockElem>("body");
// Stops the build if the numbering of these two fields shifts. The shorthand has a slot number of
// its own although BlockArgs has no member for it.
static_assert(kBlockAbove == 9 && kBlockBody == 13, "spacing keeps slot 8");

// Decides which positional argument may serve as the body. None counts, so a body can be
// explicitly empty.
bool is_block_body(const Value& value) {
    return value.is<NoneValue>() || value.is<SharedString>() || value.is<Symbol>() ||
           value.is<Content>();
}

// Everything construct and set read, in their order. `spacing` stands in
// for `above` and `below` where they are not given, wherever it stands in
// the arguments, and is never kept.
struct BlockArgs {
    std::optional<Smart<Relative>> width;
    std::optional<SizeSpec> height;
    std::optional<bool> breakable;
    // The outer optional says whether the argument was given, the inner one whether it was none.
    // An explicit none must reach the field, while a missing argument must leave it alone; body
    // works the same way.
    std::optional<std::optional<Paint>> fill;
    std::optional<SidesStroke> stroke;
    std::optional<CornersRel> radius;
    std::optional<SidesRel> inset, outset;
    std::optional<Smart<Spacing>> above, below;
    std::optional<bool> clip, sticky;
    std::optional<std::optional<BlockBody>> body;
};

// Shared by construct and set so that both take the same arguments. The first failing read returns
// at once, so the order of the reads decides which error is reported when several arguments are
// bad.
DiagResult<BlockArgs> read_block_args(Arguments& args) {
    BlockArgs out;
    out.width = QTRY(read_named<Smart<Relative>>(args, "width"));
    out.height = QTRY(read_named<SizeSpec>(args, "height"));
    out.breakable = QTRY(read_named<bool>(args, "breakable"));
    out.fill = QTRY(read_named<std::optional<Paint>>(args, "fill"));
    out.stroke = QTRY(read_named<SidesStroke>(args, "stroke"));
    out.radius = QTRY(read_named<CornersRel>(args, "radius"));
    out.inset = QTRY(read_named<SidesRel>(args, "inset"));
    out.outset = QTRY(read_named<SidesRel>(args, "outset"));
    // Read before above and below because both may fall back to it. It is cast even when both are
    // given, so a bad spacing still fails the call.
    auto spacing = QTRY(read_named<Smart<Spacing>>(args, "spacing"));
    out.above = QTRY(read_named<Smart<Spacing>>(args, "above"));
    // Tests whether the argument was given, not what it holds, so an explicit auto is kept. With
    // spacing 10pt and above 4pt, above stays 4pt and below becomes 10pt.
    if (!out.above) out.above = spacing;
    out.below = QTRY(read_named<Smart<Spacing>>(args, "below"));
    if (!out.below) out.below = spacing;
    out.clip = QTRY(read_named<bool>(args, "clip"));
    out.sticky = QTRY(read_named<bool>(args, "sticky"));
    // With no matching positional argument the body stays unset, which differs from a body given
    // as none. A failed conversion is reported at the span of that argument.
    if (auto taken = element_find_positional(args, &is_block_body)) {
        auto body = QTRY(
            result_at_span(FieldOps<std::optional<BlockBody>>::from(taken->value), taken->span));
        out.body = std::move(body);
    }
    return out;
}

// A missing argument leaves the field unset instead of writing a default into it, so given and not
// given remain distinct on the element.
template <class T>
void set_if(Settable<T>& field, std::optional<T> value) {
    if (value) field.set(std::move(*value));
}

// F and T are not derived from each other, so each call must pair a field id with the BlockArgs
// member of the same field.
template <FieldId F, class T>
void push_if(Styles& styles, std::optional<T> value) {
    if (value) push_style<BlockElem, F>(styles, std::move(*value));
}

}  // namespace

// Writes the arguments into the fields of a new element, where set turns the same ones into
// styles. A field added to BlockArgs needs a line in both methods, or one of them will read the
// argument and drop it.
DiagResult<Content> BlockElem::construct(PassContext&, Arguments& args) {
    BlockArgs read = QTRY(read_block_args(args));
    BlockElem e;
    set_if(e.width, std::move(read.width));
    set_if(e.height, std::move(read.height));
    set_if(e.breakable, read.breakable);
    set_if(e.fill, std::move(read.fill));
    set_if(e.stroke, std::move(read.stroke));
    set_if(e.radius, std::move(read.radius));
    set_if(e.inset, std::move(read.inset));
    set_if(e.outset, std::move(read.outset));
    set_if(e.above, std::move(read.above));
    set_if(e.below, std::move(read.below));
    set_if(e.clip, read.clip);
    set_if(e.sticky, read.sticky);
    set_if(e.body, std::move(read.body));
    return make_content(std::move(e));
}

// Pushes one style per argument that was given, so a call without arguments returns an empty
// Styles.
DiagResult<Styles> BlockElem::set(PassContext&, Arguments& args) {
    BlockArgs read = QTRY(read_block_args(args));
    Styles styles;
    push_if<kBlockWidth>(styles, std::move(read.width));
    push_if<kBlockHeight>(styles, std::move(read.height));
    push_if<kBlockBreakable>(styles, read.breakable);
    push_if<kBlockFill>(styles, std::move(read.fill));
    push_if<kBlockStroke>(styles, std::move(read.stroke));
    push_if<kBlockRadius>(styles, std::move(read.radius));
    push_if<kBlockInset>(styles, std::move(read.inset));
    push_if<kBlockOutset>(styles, std::move(read.outset));
    push_if<kBlockAbove>(styles, std::move(read.above));
    push_if<kBlockBelow>(styles, std::move(read.below));
    push_if<kBlockClip>(styles, read.clip);
    push_if<kBlockSticky>(styles, read.sticky);
    push_if<kBlockBody>(styles, std::move(read.body));
    return styles;
}

Content block_new() {
    return make_content(BlockElem{});
}

// The content passed in must be a block, since its fields are accessed as BlockElem. An empty
// optional still sets the field, to an explicit none, and the other fields are left as they are.
Content block_with_body(Content block, std::optional<BlockBody> body) {
    BlockElem& e = content_fields_mut<BlockElem>(block);
    e.body.set(std::move(body));
    return block;
}

Content block_single_layouter(Content content, SingleLayoutRoutine routine) {
    BlockElem e;
    // The single routine is paired with an unbreakable block, whereas block_multi_layouter leaves
    // breakable unset.
    e.breakable.set(false);
    // The content is stored next to the routine as its captured content, which is what
    // BlockBody::content returns and block_bodies_equal compares.
    e.body.set(BlockBody{SingleLayouter{std::move(content), routine}});
    return make_content(std::move(e));
}

Content block_multi_layouter(Content content, MultiLayoutRoutine routine) {
    BlockElem e;
    e.body.set(BlockBody{MultiLayouter{std::move(content), routine}});
    return make_content(std::move(e));
}

// Stores plain content with no routine, so BlockBody::content returns it directly instead of going
// through a layouter.
Content block_of_content(Content content) {
    BlockElem e;
    e.body.set(BlockBody{std::move(content)});
    return make_content(std::move(e));
}

// --- Inline --------------------------------------------------------------------------

// No field can be set: every argument is left for the caller to reject.
DiagResult<Styles> InlineElem::set(PassContext&, Arguments&) {
    return Styles();
}

// The content and routine are fixed here when the element is built, as InlineElem::set offers no
// way to supply them.
Content inline_new(Content content, InlineLayoutRoutine routine) {
    return make_content(InlineElem{InlineCallback{std::move(content), routine}});
}

}  // namespace quorel

// The field readers that other files call.
namespace quorel {
QUOREL_FIELD_READER(BlockElem, "above");
QUOREL_FIELD_READER(BlockElem, "below");
QUOREL_FIELD_READER(BlockElem, "body");
QUOREL_FIELD_READER(BlockElem, "breakable");
QUOREL_FIELD_READER(BlockElem, "clip");
QUOREL_FIELD_READER(BlockElem, "fill");
QUOREL_FIELD_READER(BlockElem, "height");
QUOREL_FIELD_READER(BlockElem, "inset");
QUOREL_FIELD_READER(BlockElem, "outset");
QUOREL_FIELD_READER(BlockElem, "radius");
QUOREL_FIELD_READER(BlockElem, "sticky");
QUOREL_FIELD_READER(BlockElem, "stroke");
QUOREL_FIELD_READER(BlockElem, "width");
// Breakable is the one block field that gets a style setter here as well as a reader.
QUOREL_STYLE_SETTER(BlockElem, "breakable");
}  // namespace quorel
