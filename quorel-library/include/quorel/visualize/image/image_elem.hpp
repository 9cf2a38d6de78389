/*
 * Ties the image's data members to a compile-time table that gives each one a name and, for those
 * the user can set, help text, flags and a default where one exists. A settable member holds only
 * what one image was given, so its final value comes from the `image_` functions, which resolve it
 * against a style chain. The source and the colour profile keep the user's argument beside the
 * data read from it.
 */
#pragma once
// The `image` element: a raster or vector graphic. Its constructor loads the
// file (and a given colour profile) at once; decoding waits for layout
// (`load_element_image`).
#include <optional>
#include <tuple>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/data_source.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/styles.hpp"
#include "quorel/layout/rel.hpp"
#include "quorel/layout/spacing.hpp"
#include "quorel/text/lang.hpp"
#include "quorel/visualize/image/format.hpp"

namespace quorel {

// A reference parameter needs no complete type, so this declaration is enough for the functions
// below.
struct StyleChain;

// The source as the user gave it, with what was read from it.
struct ImageSource {
    PathOrBytes given;
    Loaded loaded;
};
// A given colour profile: the argument and the profile's bytes.
struct IccProfile {
    PathOrBytes given;
    Bytes data;
};

// `Settable` keeps "not given" apart from "given the default value". Under a set rule with `fit`
// Contain, an image without a `fit` resolves to Contain, while one that is given Cover explicitly
// stays Cover.
struct ImageElem {
    static constexpr ElementInfo info{
        "image", "Image",
        "A raster or vector graphic. Images are block-level by default: put one into a `box` "
        "to place it inline, or into a `figure` to give it a number and a caption.",
        "ImageElem"};
    // The count is spelled out: a fourth word does not compile until the 3 is raised, and a count
    // too high leaves empty entries at the end.
    static constexpr std::array<std::string_view, 3> keywords{"picture", "photo", "raster"};

    // Required, so it is no `Settable`: there is no set rule or default to fall back on.
    ImageSource source;
    Settable<Smart<ImageFormatSpec>> format;
    Settable<Smart<Relative>> width;
    // `SizeSpec` has an automatic state of its own, so it needs no `Smart` around it as the width
    // does.
    Settable<SizeSpec> height;
    // Absence has two layers here: not set, and set to none. An explicit none ends the lookup, so
    // it hides a text from a set rule.
    Settable<std::optional<SharedString>> alt;
    Settable<PositiveInt> page;
    Settable<ImageFitMode> fit;
    Settable<Smart<ImageScalingHint>> scaling;
    // Auto reaches the raster loader as an absent profile, which lets the file's own profile
    // govern.
    Settable<Smart<IccProfile>> icc;
    // The text language and region where the image was realized.
    Settable<Locale> locale;

    // Defaults are functions without captures, so the table stores no default values and each is
    // made when asked for. `source` has none because it is required, and `locale` is internal and
    // carries neither help text nor default.
    static constexpr auto fields() {
        return std::tuple{
            field<&ImageElem::source>(
                "source",
                "A path to an image file, or the raw bytes of an image. Bytes may also be raw "
                "pixel data, row by row from the top and each row from left to right; they need "
                "an explicit pixel `format`.",
                field_flag::positional | field_flag::required),
            field<&ImageElem::format>("format",
                                      "The image's format. Detected from the path's extension "
                                      "or the data by default.",
                                      field_flag::settable,
                                      [] { return Smart<ImageFormatSpec>::automatic(); }),
            field<&ImageElem::width>("width", "The width of the image.", field_flag::settable,
                                     [] { return Smart<Relative>::automatic(); }),
            field<&ImageElem::height>("height", "The height of the image.", field_flag::settable,
                                      [] { return SizeSpec::automatic(); }),
            field<&ImageElem::alt>("alt", "A text describing the image.", field_flag::settable,
                                   [] { return std::optional<SharedString>(); }),
            field<&ImageElem::page>("page",
                                    "The page of a PDF file to embed, from 1. Other formats "
                                    "ignore it.",
                                    field_flag::settable, [] { return PositiveInt{1}; }),
            field<&ImageElem::fit>("fit",
                                   "How the image fills the area given by `width` and "
                                   "`height`.",
                                   field_flag::settable, [] { return ImageFitMode::Cover; }),
            field<&ImageElem::scaling>("scaling",
                                       "A hint to viewers how they should scale the image; auto "
                                       "leaves it to the viewer.",
                                       field_flag::settable,
                                       [] { return Smart<ImageScalingHint>::automatic(); }),
            field<&ImageElem::icc>("icc",
                                   "An ICC profile for the image's colours, as a path or bytes; "
                                   "auto takes the profile the image embeds, if any.",
                                   field_flag::settable,
                                   [] { return Smart<IccProfile>::automatic(); }),
            internal_field<&ImageElem::locale>("locale")};
    }
    // As the file is loaded here, a path that cannot be read fails at this call, while data that
    // cannot be decoded shows up later.
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static Scope scope();
    static const void* capability(CapabilityId id);
    // Static, so it cannot read `locale`: the caller passes the language and, if there is one, the
    // region.
    static SharedString local_name(std::string_view lang, std::optional<std::string_view> region);
    static const ElementRecord& record();
};

// The image's fields under a chain: its own value, else the innermost set
// rule's, else the default.
Smart<ImageFormatSpec> image_format(const ImageElem& image, const StyleChain& styles);
// Automatic survives the lookup: no length is computed here, and the caller still has to settle
// it.
Smart<Relative> image_width(const ImageElem& image, const StyleChain& styles);
SizeSpec image_height(const ImageElem& image, const StyleChain& styles);
// None stands for both an explicit none and a text never set, since the default is none too.
std::optional<SharedString> image_alt(const ImageElem& image, const StyleChain& styles);
// Still counted from 1, while `page_index` of the PDF loader starts at 0: page 3 is index 2. The
// index has 32 bits, so check the range before narrowing; 4294967297 less one would become index
// 0.
uint64_t image_page(const ImageElem& image, const StyleChain& styles);
ImageFitMode image_fit(const ImageElem& image, const StyleChain& styles);
Smart<ImageScalingHint> image_scaling(const ImageElem& image, const StyleChain& styles);
// The given profile's bytes; none for auto.
std::optional<Bytes> image_icc(const ImageElem& image, const StyleChain& styles);

// `image.decode`, bound with its deprecation in the element's scope.
const NativeFuncRecord& image_decode_record();

}  // namespace quorel
