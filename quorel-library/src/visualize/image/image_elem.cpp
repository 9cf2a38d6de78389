// The `image` element's record, constructor, set rule, synthesis and field
// readers, and the deprecated `image.decode`.
#include "quorel/visualize/image/image_elem.hpp"

#include <string>
#include <utility>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/binding.hpp"
#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/optional_string_field_ops.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/foundations/str_params.hpp"
#include "quorel/text/lang/terms.hpp"
#include "quorel/text/text_field_ops.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/visualize/shape_field_types.hpp"

namespace quorel {

namespace image_fields {

// Visits whichever alternative the variant holds, so a script reads back the path or the bytes it
// gave and not the contents that were loaded from a path.
inline Value value_of(const PathOrBytes& source) {
    return std::visit([](const auto& v) { return Value(v); }, source.source);
}
inline void hash_given(Hasher128& h, const PathOrBytes& given) {
    // The index goes in first to keep a path apart from bytes. For bytes nothing more is written,
    // because both callers go on to write the hash of the loaded data.
    h.write_u64(given.source.index());
    if (const auto* path = std::get_if<SharedString>(&given.source)) h.write_str(path->view());
}
// The index check has to come first: past it both sides hold the same alternative, and without it
// `std::get` on `b` would throw when one side is a path and the other is bytes.
inline bool same_given(const PathOrBytes& a, const PathOrBytes& b) {
    if (a.source.index() != b.source.index()) return false;
    if (const auto* path = std::get_if<SharedString>(&a.source))
        return path->view() == std::get<SharedString>(b.source).view();
    return bytes_equal(std::get<Bytes>(a.source), std::get<Bytes>(b.source));
}
inline void debug_given(std::string& out, const PathOrBytes& given) {
    if (const auto* path = std::get_if<SharedString>(&given.source)) {
        out += "Path(" + repr_string(path->view()).str() + ")";
    } else {
        // Bytes are shown by their length, as in `Bytes(12 bytes)`, which keeps a large image out
        // of the debug text.
        out +=
            "Bytes(" + std::to_string(bytes_data(std::get<Bytes>(given.source)).size()) + " bytes)";
    }
}

}  // namespace image_fields

// The source reads back as the path or bytes given; it hashes by what was
// read, so that an edited file makes a different element.
template <>
struct FieldOps<ImageSource> {
    static Value into(const ImageSource& v) { return image_fields::value_of(v.given); }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str, NativeTypeId::bytes};
        return ids;
    }
    // Both halves count: one path read before and after an edit gives two hashes, and so do two
    // paths whose files hold the same bytes.
    static void hash(Hasher128& h, const ImageSource& v) {
        image_fields::hash_given(h, v.given);
        h.write_hash(hash_bytes_cached(v.loaded.data));
    }
    // Compares the same two parts that `hash` writes, so that equal sources hash alike. The span
    // and file id in `loaded` take part in neither, so where the source was written makes no
    // difference.
    static bool eq(const ImageSource& a, const ImageSource& b) {
        return image_fields::same_given(a.given, b.given) &&
               bytes_equal(a.loaded.data, b.loaded.data);
    }
    static void debug(std::string& out, const ImageSource& v) {
        out += "Derived { source: ";
        image_fields::debug_given(out, v.given);
        out += ", derived: Loaded { " + std::to_string(bytes_data(v.loaded.data).size()) +
               " bytes } }";
    }
};

// Follows the same plan as the source, with auto as a further case. Each method settles auto
// before it touches `custom`, which holds a profile in the other case alone.
template <>
struct FieldOps<Smart<IccProfile>> {
    static Value into(const Smart<IccProfile>& v) {
        return v.is_auto() ? Value(AutoValue{}) : image_fields::value_of(v.custom->given);
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str, NativeTypeId::bytes,
                                               NativeTypeId::auto_};
        return ids;
    }
    static void hash(Hasher128& h, const Smart<IccProfile>& v) {
        // The flag is written for both cases, so that auto leaves its own mark in the hash and a
        // profile's data follows a different start.
        h.write_bool(v.is_auto());
        if (v.is_auto()) return;
        image_fields::hash_given(h, v.custom->given);
        h.write_hash(hash_bytes_cached(v.custom->data));
    }
    static bool eq(const Smart<IccProfile>& a, const Smart<IccProfile>& b) {
        // If either side is auto, they are equal just when both are. Past this line both sides
        // hold a profile, so `custom` can be dereferenced.
        if (a.is_auto() || b.is_auto()) return a.is_auto() == b.is_auto();
        return image_fields::same_given(a.custom->given, b.custom->given) &&
               bytes_equal(a.custom->data, b.custom->data);
    }
    static void debug(std::string& out, const Smart<IccProfile>& v) {
        if (v.is_auto()) {
            out += "Auto";
            return;
        }
        out += "Custom(Derived { source: ";
        image_fields::debug_given(out, v.custom->given);
        out += ", derived: " + std::to_string(bytes_data(v.custom->data).size()) + " bytes })";
    }
};

template <>
struct FieldOps<Smart<ImageFormatSpec>> {
    static Value into(const Smart<ImageFormatSpec>& v) {
        return Castable<Smart<ImageFormatSpec>>::into_value(v);
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str, NativeTypeId::dictionary,
                                               NativeTypeId::auto_};
        return ids;
    }
    static void hash(Hasher128& h, const Smart<ImageFormatSpec>& v) {
        // Writes the flag first and the format after it, as the profile above does; `custom` is
        // read only when the flag is false.
        h.write_bool(v.is_auto());
        if (!v.is_auto()) quorel::hash(h, *v.custom);
    }
    static bool eq(const Smart<ImageFormatSpec>& a, const Smart<ImageFormatSpec>& b) {
        // There is no separate test for auto here: comparing `custom` has to settle that case too.
        return a.custom == b.custom;
    }
    static void debug(std::string& out, const Smart<ImageFormatSpec>& v) {
        out += v.is_auto() ? "Auto" : "Custom(" + image_format_debug(*v.custom) + ")";
    }
};

template <>
struct FieldOps<ImageFitMode> {
    static Value into(ImageFitMode v) { return Castable<ImageFitMode>::into_value(v); }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str};
        return ids;
    }
    static void hash(Hasher128& h, ImageFitMode v) { h.write_u8(static_cast<uint8_t>(v)); }
    static bool eq(ImageFitMode a, ImageFitMode b) { return a == b; }
    static void debug(std::string& out, ImageFitMode v) {
        // Indexed by the number of the mode, so the names must stay in the order of the
        // enumerators. A new mode needs a name here, or the lookup would run past the end of the
        // array.
        static constexpr std::string_view names[] = {"Cover", "Contain", "Stretch"};
        out += names[static_cast<int>(v)];
    }
};

template <>
struct FieldOps<Smart<ImageScalingHint>> {
    static Value into(const Smart<ImageScalingHint>& v) {
        return Castable<Smart<ImageScalingHint>>::into_value(v);
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str, NativeTypeId::auto_};
        return ids;
    }
    static void hash(Hasher128& h, const Smart<ImageScalingHint>& v) {
        // One byte covers both cases: auto writes 0 and a hint writes 1 plus its number, so the
        // hint numbered 0 writes 1 and cannot be mistaken for auto.
        h.write_u8(v.is_auto() ? 0 : 1 + static_cast<uint8_t>(*v.custom));
    }
    static bool eq(const Smart<ImageScalingHint>& a, const Smart<ImageScalingHint>& b) {
        return a.custom == b.custom;
    }
    static void debug(std::string& out, const Smart<ImageScalingHint>& v) {
        if (v.is_auto()) {
            out += "Auto";
        } else {
            // Tests for smooth alone, so another hint added to the enum would print as pixelated
            // until it gets a branch here.
            out += *v.custom == ImageScalingHint::smooth ? "Custom(Smooth)" : "Custom(Pixelated)";
        }
    }
};

// Keep this below the `FieldOps` specialisations: C++ wants a specialisation declared before the
// first use that would instantiate it.
QUOREL_DEFINE_ELEMENT(ImageElem)

namespace {

// These ids are worked out at compile time because they serve as template arguments: `push_if` and
// `read_field` take one to pick the field and, through it, the value's type.
constexpr FieldId kFormat = element_field_id<ImageElem>("format");
constexpr FieldId kWidth = element_field_id<ImageElem>("width");
constexpr FieldId kHeight = element_field_id<ImageElem>("height");
constexpr FieldId kAlt = element_field_id<ImageElem>("alt");
constexpr FieldId kPage = element_field_id<ImageElem>("page");
constexpr FieldId kFit = element_field_id<ImageElem>("fit");
constexpr FieldId kScaling = element_field_id<ImageElem>("scaling");
constexpr FieldId kIcc = element_field_id<ImageElem>("icc");

// Dresses a plain cast function as the kind of type that `take_named` works with, so that fields
// with casting rules of their own are read in the same way as those that use `Castable`.
template <class T, HintedMessageResult<T> (*Cast)(Value)>
struct ArgCast {
    using Output = T;
    // Turns nothing away, which leaves the decision to `Cast`; a value that does not fit then
    // fails with the message `Cast` gives.
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<T> cast_from_value(Value value) { return Cast(std::move(value)); }
};
using FormatArg = ArgCast<Smart<ImageFormatSpec>, &cast_auto_or_image_format>;
using HeightArg = ArgCast<SizeSpec, &cast_shape_height>;
using FitArg = ArgCast<ImageFitMode, &cast_image_fit>;
using ScalingArg = ArgCast<Smart<ImageScalingHint>, &cast_auto_or_scaling>;

// auto, or the path or bytes of a profile.
struct IccArg {
    using Output = Smart<PathOrBytes>;
    // As in `ArgCast`, the verdict is left to the cast below, which has an error text of its own.
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<Output> cast_from_value(Value value) {
        if (value.is<AutoValue>()) return Output::automatic();
        // Just a string or bytes go on to the path cast. Anything else, such as an integer, drops
        // to the error below, which lists auto among the accepted types along with the two that
        // the path cast handles.
        if (value.is<SharedString>() || value.is<Bytes>())
            return Output::of(QTRY(PathOrBytesCast::cast_from_value(std::move(value))));
        static constexpr NativeTypeId accepted[] = {NativeTypeId::str, NativeTypeId::bytes,
                                                    NativeTypeId::auto_};
        return std::unexpected(describe_types_cast_error(accepted, value));
    }
};

// Asked for where something is about to be loaded. A pass without a host at that point is a
// mistake in the program and not in the document, hence an internal error in place of a
// diagnostic.
const CompileHost& host_of(const PassContext& engine) {
    if (!engine.host) throw_internal_error("image: loading without a compile host");
    return *engine.host;
}

// The outer optional tells whether the argument was given at all. An empty one leaves the field
// unset, so that styles can still supply it, while a given auto is a value like any other.
struct ImageArgs {
    std::optional<Smart<ImageFormatSpec>> format;
    std::optional<Smart<Relative>> width;
    std::optional<SizeSpec> height;
    // Two layers with two meanings: the outer one is empty when `alt` was not given, the inner one
    // when it was given as none. Folding them together would lose an explicit none that is meant
    // to override a set rule.
    std::optional<std::optional<SharedString>> alt;
    std::optional<PositiveInt> page;
    std::optional<ImageFitMode> fit;
    std::optional<Smart<ImageScalingHint>> scaling;
    std::optional<Smart<IccProfile>> icc;
};

// The settable fields in their order; the first failure ends the read. A
// given profile is loaded as it is read.
DiagResult<ImageArgs> read_image_args(PassContext& engine, Arguments& args,
                                      bool with_page_and_icc) {
    ImageArgs out;
    out.format = QTRY(take_named<FormatArg>(args, "format"));
    out.width = QTRY(take_named<Castable<Smart<Relative>>>(args, "width"));
    out.height = QTRY(take_named<HeightArg>(args, "height"));
    out.alt = QTRY(take_named<Castable<std::optional<SharedString>>>(args, "alt"));
    // When this is skipped, a `page` argument stays in `args`, and `decode_entry` hands it on to
    // `finish_arguments` with whatever else was not taken.
    if (with_page_and_icc) out.page = QTRY(take_named<Castable<PositiveInt>>(args, "page"));
    out.fit = QTRY(take_named<FitArg>(args, "fit"));
    out.scaling = QTRY(take_named<ScalingArg>(args, "scaling"));
    // Leaves before the profile is looked at, so reading the arguments of `image.decode` never
    // asks for the host.
    if (!with_page_and_icc) return out;
    // The span travels with the value so that a failed load can be tied to the `icc` argument.
    if (auto icc = QTRY(take_named<Spanned<IccArg>>(args, "icc"))) {
        // An explicit auto is stored as a set value and not left empty. On an element it therefore
        // hides a profile that a set rule supplies.
        if (icc->value.is_auto()) {
            out.icc = Smart<IccProfile>::automatic();
        } else {
            // The path or bytes are copied into the call because they are needed once more below,
            // where the profile keeps them beside the data for reading back.
            Loaded profile =
                QTRY(load_data_source({*icc->value.custom, icc->span}, host_of(engine)));
            out.icc =
                Smart<IccProfile>::of(IccProfile{*icc->value.custom, std::move(profile.data)});
        }
    }
    return out;
}

template <class T>
void set_if(Settable<T>& field, std::optional<T> value) {
    // Leaves the field untouched when nothing was given; `read_field` depends on that to tell the
    // element's own value from one in the styles.
    if (value) field.set(std::move(*value));
}
template <FieldId F, class T>
void push_if(Styles& styles, std::optional<T> value) {
    // The counterpart of `set_if` for a set rule: an argument that was not given pushes no style
    // and so does not cover an outer rule for the same field.
    if (value) push_style<ImageElem, F>(styles, std::move(*value));
}

// Shared by the constructor and `image.decode`, which differ in how they come by the source. The
// locale is not set here; synthesis fills it in once the styles are known.
ImageElem element_of(ImageSource source, ImageArgs read) {
    ImageElem e;
    e.source = std::move(source);
    set_if(e.format, std::move(read.format));
    set_if(e.width, std::move(read.width));
    set_if(e.height, std::move(read.height));
    set_if(e.alt, std::move(read.alt));
    set_if(e.page, read.page);
    set_if(e.fit, read.fit);
    set_if(e.scaling, read.scaling);
    set_if(e.icc, std::move(read.icc));
    return e;
}

// Stores the language and region in force at the element's place, so that later steps can read
// them from the element without its style chain.
DiagResult<void> synthesize_image(Content& content, PassContext&, const StyleChain& styles) {
    content_fields_mut<ImageElem>(content).locale.set(styles_lang_region(styles));
    return {};
}
constexpr SynthesizeCapability kSynthesize{&synthesize_image};

// The element's own value comes before the styles. With a set rule giving a width of 50% and an
// element written with `width: auto`, the own field is set and the result is auto.
template <FieldId F>
element_field_type<ImageElem, F> read_field(const Settable<element_field_type<ImageElem, F>>& own,
                                            const StyleChain& styles) {
    if (own.is_set()) return own.get();
    return style_get<ImageElem, F>(styles);
}

// --- image.decode -----------------------------------------------------------------

DiagResult<Value> decode_entry(PassContext& engine, const Context&, Arguments& args) {
    // Copied out now because `args` is moved away before the span is put on the finished content.
    const NodeSpan span = args.span;
    auto data = QTRY(expect_positional<Spanned<TextOrBytesCast>>(args, "data"));
    ImageArgs read = QTRY(read_image_args(engine, args, false));
    // Has to come after the last argument is taken, since it consumes `args` and what remains in
    // it is what was not asked for.
    QTRY(finish_arguments(std::move(args)));
    // A string is turned into its bytes here, so that from this point on text and binary data
    // follow one path.
    Bytes bytes = std::holds_alternative<Bytes>(data.value.data)
                      ? std::get<Bytes>(data.value.data)
                      : bytes_from_string(std::get<SharedString>(data.value.data).view());
    // The same bytes serve as what was given and as what was loaded, with a default file id
    // because no file is involved. A string passed to `image.decode` therefore reads back as bytes
    // from the `source` field.
    ImageSource source{PathOrBytes{bytes}, Loaded{data.span, syntax::FileId{}, bytes}};
    return Value(make_content(element_of(std::move(source), std::move(read))).spanned(span));
}

// Describes what `decode_entry` reads and has to be kept in step with it. `page` and `icc` are
// absent because the arguments are read there with the flag off. The list is built on the first
// call and shared afterwards.
const std::vector<ParameterInfo>& decode_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{
            .name = "data",
            .docs = "The data to decode as an image. Can be a string for SVGs.",
            .input = union_of_accepted_inputs(AcceptedInput::of_type(NativeTypeId::str),
                                              AcceptedInput::of_type(NativeTypeId::bytes)),
            .positional = true,
            .required = true},
        optional_named("format", "The image's format. Detected automatically by default.",
                       Castable<Smart<ImageFormatSpec>>::input()),
        optional_named("width", "The width of the image.", Castable<Smart<Relative>>::input()),
        optional_named("height", "The height of the image.",
                       union_of_accepted_inputs(
                           union_of_accepted_inputs(AcceptedInput::of_type(NativeTypeId::auto_),
                                                    AcceptedInput::of_type(NativeTypeId::relative)),
                           AcceptedInput::of_type(NativeTypeId::fraction))),
        optional_named("alt", "A text describing the image.",
                       Castable<std::optional<SharedString>>::input()),
        optional_named("fit", "How the image should adjust itself to a given area.",
                       Castable<ImageFitMode>::input()),
        optional_named("scaling", "A hint to viewers how they should scale the image.",
                       Castable<Smart<ImageScalingHint>>::input()),
    };
    return params;
}

constexpr NativeFuncRecord decode_record_value{
    .name = "decode",
    .title = "Decode Image",
    .docs = "Decode a raster or vector graphic from bytes or a string.",
    .call = &decode_entry,
    .params = &decode_params,
    .returns = &returns_type<NativeTypeId::content>,
};

}  // namespace

// Takes the source, loads it, and reads the named arguments last. With both a missing file and a
// bad `width`, it is the missing file that gets reported.
DiagResult<Content> ImageElem::construct(PassContext& engine, Arguments& args) {
    // Keeps the argument's span beside the value, because loading takes the two together.
    auto given = QTRY(expect_positional<Spanned<PathOrBytesCast>>(args, "source"));
    // Read at once, so that a missing file fails here even if never laid out.
    Loaded loaded = QTRY(load_data_source(given, host_of(engine)));
    ImageArgs read = QTRY(read_image_args(engine, args, true));
    return make_content(element_of(ImageSource{given.value, std::move(loaded)}, std::move(read)));
}

// Reads the same named fields as the constructor but takes no source, so a source cannot come from
// a set rule. A given profile is loaded here once, and its data then travels in the style.
DiagResult<Styles> ImageElem::set(PassContext& engine, Arguments& args) {
    ImageArgs read = QTRY(read_image_args(engine, args, true));
    Styles styles;
    push_if<kFormat>(styles, std::move(read.format));
    push_if<kWidth>(styles, std::move(read.width));
    push_if<kHeight>(styles, std::move(read.height));
    push_if<kAlt>(styles, std::move(read.alt));
    push_if<kPage>(styles, read.page);
    push_if<kFit>(styles, read.fit);
    push_if<kScaling>(styles, read.scaling);
    push_if<kIcc>(styles, std::move(read.icc));
    return styles;
}

Scope ImageElem::scope() {
    Scope scope = empty_member_scope();
    // The returned reference points into `scope`, so the deprecation must be attached before the
    // scope is handed back.
    Binding& decode = scope_define_native_func(scope, image_decode_record());
    decode.deprecation = Deprecation{
        SharedString("`image.decode` is deprecated, directly pass bytes to `image` instead"),
        SharedString("0.15.0")};
    return scope;
}

// The first three are plain yes-or-no traits, for which a shared marker that is not null is answer
// enough. Synthesis returns a record with the function to call, and a null result means the
// element does not have the capability.
const void* ImageElem::capability(CapabilityId id) {
    if (id == capability::locatable || id == capability::tag_bearing || id == capability::figurable)
        return &marker_capability;
    if (id == capability::synthesize) return &kSynthesize;
    return nullptr;
}

// Builds a locale from plain strings and looks up the term for a figure in it; the name used for
// an image is that of a figure.
SharedString ImageElem::local_name(std::string_view lang, std::optional<std::string_view> region) {
    Locale locale;
    locale.lang.length = static_cast<uint8_t>(std::min<size_t>(lang.size(), 3));
    // Fills the three code bytes and pads with spaces: `de` becomes 'd', 'e', ' ' with a length of
    // 2. A longer string is cut to its first three bytes, which agrees with the length set above.
    for (size_t i = 0; i < 3; ++i)
        locale.lang.code[i] = i < lang.size() ? static_cast<uint8_t>(lang[i]) : ' ';
    // A region that is not exactly two bytes long is passed over, and the term is then looked up
    // with the locale's default region.
    if (region && region->size() == 2)
        locale.region =
            Region{{static_cast<uint8_t>((*region)[0]), static_cast<uint8_t>((*region)[1])}};
    return SharedString(localized_term(locale, "figure"));
}

// This reader and those below go through `read_field`, so callers need not know whether a value
// came from the element or from a set rule.
Smart<ImageFormatSpec> image_format(const ImageElem& image, const StyleChain& styles) {
    return read_field<kFormat>(image.format, styles);
}
Smart<Relative> image_width(const ImageElem& image, const StyleChain& styles) {
    return read_field<kWidth>(image.width, styles);
}
SizeSpec image_height(const ImageElem& image, const StyleChain& styles) {
    return read_field<kHeight>(image.height, styles);
}
std::optional<SharedString> image_alt(const ImageElem& image, const StyleChain& styles) {
    return read_field<kAlt>(image.alt, styles);
}
// Unwraps the checked integer type, so that callers get a plain number.
uint64_t image_page(const ImageElem& image, const StyleChain& styles) {
    return read_field<kPage>(image.page, styles).value;
}
ImageFitMode image_fit(const ImageElem& image, const StyleChain& styles) {
    return read_field<kFit>(image.fit, styles);
}
Smart<ImageScalingHint> image_scaling(const ImageElem& image, const StyleChain& styles) {
    return read_field<kScaling>(image.scaling, styles);
}
// Hands out the loaded profile data, not the path it came from. Auto becomes an empty optional, so
// a caller sees either bytes to use or nothing.
std::optional<Bytes> image_icc(const ImageElem& image, const StyleChain& styles) {
    Smart<IccProfile> icc = read_field<kIcc>(image.icc, styles);
    if (icc.is_auto()) return std::nullopt;
    return icc.custom->data;
}

// Refers to a constant with static storage, so the reference stays valid for the whole run.
const NativeFuncRecord& image_decode_record() {
    return decode_record_value;
}

}  // namespace quorel
