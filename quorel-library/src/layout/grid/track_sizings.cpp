// Reading a grid's track sizes from a document value.
#include "quorel/layout/track_sizings.hpp"

#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/visualize/shape_args.hpp"

namespace quorel {

namespace {

bool is_track_size(const Value& value) {
    return value.is<AutoValue>() || value.is<Length>() || value.is<Ratio>() ||
           value.is<Relative>() || value.is<Fraction>();
}

// A track takes the sizes a shape's height takes: auto, a relative length or
// a fraction, with the same error.
HintedMessageResult<SizeSpec> cast_track_size(Value value) {
    return cast_shape_height(std::move(value));
}

}  // namespace

HintedMessageResult<TrackSizings> cast_track_sizings(Value value) {
    TrackSizings out;
    if (is_track_size(value)) {
        out.sizes.push_back(QTRY(cast_track_size(std::move(value))));
        return out;
    }
    if (value.is<int64_t>()) {
        uint64_t count = QTRY(cast_positive_int(std::move(value)));
        // Refused before anything is allocated for it.
        if (count > uint64_t(kMaxTrackCount))
            return std::unexpected(hinted_message_from_text(SharedString("number too large")));
        out.sizes.assign(static_cast<std::size_t>(count), SizeSpec::automatic());
        return out;
    }
    if (const Array* array = value.get_if<Array>()) {
        out.sizes.reserve(array->items().size());
        for (const Value& item : array->items()) out.sizes.push_back(QTRY(cast_track_size(item)));
        return out;
    }
    return std::unexpected(describe_cast_error(
        accepted_types({NativeTypeId::auto_, NativeTypeId::relative, NativeTypeId::fraction,
                        NativeTypeId::int_, NativeTypeId::array}),
        value));
}

}  // namespace quorel
