/*
 * Builds tiling values and gives access to them. The constructor checks its arguments, lays the
 * body out into a frame and hands that to make_tiling, which stores it with the gaps and the
 * placement in one record behind a handle. The accessors, the printed form and the hash all read
 * that record, and tiling_with_relative returns a handle with another placement. The checks on
 * size and spacing live in the constructor alone, so code calling make_tiling directly has to
 * supply sensible values itself.
 */
#include "quorel/visualize/tiling.hpp"

#include <cmath>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/repr_number.hpp"
#include "quorel/foundations/scopes.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/query/locator.hpp"
#include "quorel/utils/cached_hash.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/visualize/auto_or_casts.hpp"

namespace quorel {

// --- The handle ------------------------------------------------------------

Tiling::Tiling(Rc<TilingRecord> record) : record(std::move(record)) {}
// Copying goes through the Rc, so copies of a handle share one record instead of duplicating the
// frame.
Tiling::Tiling(const Tiling& other) = default;
Tiling::Tiling(Tiling&& other) noexcept = default;
Tiling& Tiling::operator=(const Tiling& other) = default;
Tiling& Tiling::operator=(Tiling&& other) noexcept = default;
Tiling::~Tiling() = default;

// Only the frame sits inside the CachedHash. Spacing and placement stay outside it, so changing
// them does not touch the content whose hash is cached.
Tiling make_tiling(Frame frame, Dimensions spacing, Smart<RelativePlacement> relative) {
    return Tiling(Rc<TilingRecord>::make(
        TilingRecord{CachedHash<TilingBody>(TilingBody{std::move(frame)}), spacing, relative}));
}

// The reference points into the record, so a handle to that record must stay alive while it is
// used; do not keep it from a temporary Tiling.
const Frame& tiling_frame(const Tiling& tiling) {
    return tiling.record->body->frame;
}
Dimensions tiling_size(const Tiling& tiling) {
    return tiling.record->body->frame.size();
}
Dimensions tiling_spacing(const Tiling& tiling) {
    return tiling.record->spacing;
}
Smart<RelativePlacement> tiling_relative(const Tiling& tiling) {
    return tiling.record->relative;
}

// The handle is taken by value and make_mut is called before the write, so the change lands in a
// record of its own. Writing straight through a shared record would alter the placement seen by
// the other handles.
Tiling tiling_with_relative(Tiling tiling, RelativePlacement placement) {
    TilingRecord& record = tiling.record.make_mut();
    record.relative = Smart<RelativePlacement>::of(placement);
    return tiling;
}

// --- Printed form and hash -----------------------------------------------------

namespace {

std::string pt_text(AbsoluteLength length) {
    return repr_float(length.to_pt(), true, 2, false, "pt").str();
}

}  // namespace

// The spacing appears as soon as one axis is non-zero, and then with both axes. The closing ".."
// stands in for the content and the placement, so different tilings can print alike; use the hash
// to tell them apart.
std::string repr_tiling(const Tiling& tiling) {
    const Dimensions size = tiling_size(tiling);
    const Dimensions spacing = tiling_spacing(tiling);
    std::string out = "tiling((" + pt_text(size.width) + ", " + pt_text(size.height) + ")";
    if (!spacing.width.is_zero() || !spacing.height.is_zero())
        out += ", spacing: (" + pt_text(spacing.width) + ", " + pt_text(spacing.height) + ")";
    out += ", ..)";
    return out;
}

void hash(Hasher128& hasher, const TilingBody& body) {
    hash_frame(body.frame, hasher);
}

void hash_tiling(const Tiling& tiling, Hasher128& h) {
    const TilingRecord& record = *tiling.record;
    // Takes the body's hash from its cache holder instead of walking the frame here.
    h.write_hash(record.body.hash());
    const Dimensions size = record.body->frame.size();
    h.write_f64(size.width.to_raw());
    h.write_f64(size.height.to_raw());
    h.write_f64(record.spacing.width.to_raw());
    h.write_f64(record.spacing.height.to_raw());
    // The leading 0 or 1 separates auto from a chosen placement. Auto writes just 0, while a
    // placement whose enum value is 0 writes 1 and then 0; without the tag those two could feed
    // the hasher the same number.
    if (record.relative.is_auto()) {
        h.write_u64(0);
    } else {
        h.write_u64(1);
        h.write_u64(static_cast<uint64_t>(*record.relative.custom));
    }
}

// --- The constructor -----------------------------------------------------------

namespace {

// Wraps a cast function as a type for take_named. As can_cast accepts everything, F alone decides
// which values are refused and with what message.
template <class T, HintedMessageResult<T> (*F)(Value)>
struct FnCast {
    using Output = T;
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<T> cast_from_value(Value value) { return F(std::move(value)); }
};
using SizeCast = FnCast<Smart<Axes<Length>>, &cast_auto_size_pair>;
using SpacingCast = FnCast<Axes<Length>, &cast_length_pair>;
using RelativeCast = FnCast<Smart<RelativePlacement>, &cast_relative_placement>;

// Both parts must be finite; isfinite is false for NaN as well as for either infinity.
bool finite_length(const Length& length) {
    return std::isfinite(length.abs.to_raw()) && std::isfinite(length.em.get());
}

// The em test comes first, so a size of 1em is reported as not absolute. Past it only the absolute
// parts matter: 0pt by 20pt fails because one zero axis is enough. tiling_entry relies on this
// when it later reads just the abs fields.
DiagResult<void> check_size(const Axes<Length>& size, NodeSpan span) {
    if (!size.x.em.is_zero() || !size.y.em.is_zero())
        return error_at_span(span, SharedString("tile size must be absolute"));
    const bool ok =
        !size.x.is_zero() && !size.y.is_zero() && finite_length(size.x) && finite_length(size.y);
    if (!ok)
        return error_at_span(span, SharedString("tile size must be non-zero and non-infinite"));
    return {};
}

// Unlike a size, a gap may be zero, which is also the default; only em parts and non-finite values
// are refused.
DiagResult<void> check_spacing(const Axes<Length>& spacing, NodeSpan span) {
    if (!spacing.x.em.is_zero() || !spacing.y.em.is_zero())
        return error_at_span(span, SharedString("tile spacing must be absolute"));
    if (!finite_length(spacing.x) || !finite_length(spacing.y))
        return error_at_span(span, SharedString("tile spacing must be finite"));
    return {};
}

// Runs in a fixed order: take the arguments, refuse leftovers, check the values, lay out, then
// check the resulting frame. Each failure returns before the next and costlier stage starts.
DiagResult<Value> tiling_entry(PassContext& engine, const Context&, Arguments& args) {
    const NodeSpan call = args.span;
    // Spanned keeps the argument's own position, so a bad size is marked at the value and not at
    // the whole call. The detached span of the default is never reported, because an automatic
    // size skips check_size.
    auto size = QTRY(take_named<Spanned<SizeCast>>(args, "size"))
                    .value_or(WithSpan<Smart<Axes<Length>>>{Smart<Axes<Length>>::automatic(),
                                                            NodeSpan::detached()});
    auto spacing = QTRY(take_named<Spanned<SpacingCast>>(args, "spacing"))
                       .value_or(WithSpan<Axes<Length>>{{Length::zero(), Length::zero()},
                                                        NodeSpan::detached()});
    auto relative = QTRY(take_named<RelativeCast>(args, "relative"))
                        .value_or(Smart<RelativePlacement>::automatic());
    Content body = QTRY(expect_positional<Castable<Content>>(args, "body"));
    // Has to follow the last take: whatever is still in args at this point counts as unexpected.
    QTRY(finish_arguments(args));

    // The custom value exists only when the size is not auto, so this test also guards the
    // dereference.
    if (!size.value.is_auto()) QTRY(check_size(*size.value.custom, size.span));
    QTRY(check_spacing(spacing.value, spacing.span));

    LayoutRegion region;
    // With an automatic size the body gets unlimited room, and expand being false on both axes
    // lets the frame take the content's extent instead of filling the infinite region.
    if (size.value.is_auto()) {
        region.size = Dimensions{AbsoluteLength::inf(), AbsoluteLength::inf()};
    } else {
        region.size = Dimensions{size.value.custom->x.abs, size.value.custom->y.abs};
    }
    region.expand = Axes<bool>{false, false};

    if (!engine.routines || !engine.routines->layout_frame)
        return error_at_span(call,
                             SharedString("cannot lay out the tile: layout is not available"));
    // The library's own styles, not those in force around the call.
    const StyleChain root;
    const StyleChain styles = root.chain(engine.host->library().styles());
    Frame frame = QTRY(engine.routines->layout_frame(engine, body, Locator{}, styles, region));
    // Since expand is off, the frame can come back smaller than asked. Setting the size makes the
    // cell exact: 10pt wide content in a 30pt tile still gives a 30pt cell.
    if (!size.value.is_auto()) frame.set_size(region.size);

    // A given size was already found to be non-zero and has just been set on the frame, so this
    // catches automatic sizes, such as a body that takes up no width. That is why the hint
    // suggests a manual size.
    if (frame.width().is_zero() || frame.height().is_zero()) {
        HintedMessage message;
        message.push_back(SharedString("tile size must be non-zero"));
        message.push_back(SharedString("try setting the size manually"));
        return hinted_error_at_span(call, std::move(message));
    }
    // Nothing is lost by reading only abs, as check_spacing has refused any em part.
    const Dimensions gaps{spacing.value.x.abs, spacing.value.y.abs};
    return Value(make_tiling(std::move(frame), gaps, relative));
}

// The unary plus turns each captureless lambda into a function pointer, so a default is made when
// asked for. These defaults describe the fallbacks written out in tiling_entry and must be changed
// along with them.
const std::vector<ParameterInfo>& tiling_params() {
    static const std::vector<ParameterInfo> params = {
        ParameterInfo{.name = "size",
                      .docs = "The bounding box of each cell of the tiling.",
                      .input = accepted_types({NativeTypeId::array, NativeTypeId::auto_}),
                      .default_value = +[] { return Value(AutoValue{}); },
                      .named = true},
        ParameterInfo{.name = "spacing",
                      .docs = "The spacing between cells of the tiling.",
                      .input = AcceptedInput::of_type(NativeTypeId::array),
                      .default_value =
                          +[] {
                              return Value(
                                  array_from_pair(Value(Length::zero()), Value(Length::zero())));
                          },
                      .named = true},
        ParameterInfo{.name = "relative",
                      .docs = "The relative placement of the tiling.",
                      .input = union_of_accepted_inputs(
                          union_of_accepted_inputs(AcceptedInput::of_string("self", ""),
                                                   AcceptedInput::of_string("parent", "")),
                          AcceptedInput::of_type(NativeTypeId::auto_)),
                      .default_value = +[] { return Value(AutoValue{}); },
                      .named = true},
        ParameterInfo{.name = "body",
                      .docs = "The content of each cell of the tiling.",
                      .input = AcceptedInput::of_type(NativeTypeId::content),
                      .positional = true,
                      .required = true},
    };
    return params;
}

const NativeFuncRecord tiling_record{
    .name = "tiling",
    .title = "Construct",
    .docs = "Construct a new tiling.",
    .keywords = {},
    .call = &tiling_entry,
    .params = &tiling_params,
    .returns = &returns_type<NativeTypeId::tiling>,
};

}  // namespace

const NativeFuncRecord& tiling_constructor_record() {
    return tiling_record;
}

}  // namespace quorel
