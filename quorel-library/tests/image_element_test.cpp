// The image element built through its record: set rules reach its fields
// (and, materialized, travel with it), loading shares decoded records, and
// the element hashes by the loaded bytes.
#include <gtest/gtest.h>

#include "call_support.hpp"
#include "image_fixtures.hpp"
#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/visualize/image/decoded.hpp"
#include "quorel/visualize/image/image_elem.hpp"

namespace quorel {
namespace {

using testing::Arg;
using testing::named;

// Runs image calls and set rules against one engine, so that warnings and results of several calls
// in a test meet in the same harness. Failures become exceptions carrying the first error's
// message, which gtest reports as a failed test.
struct Images {
    testing::Harness harness;

    Content make(std::vector<Arg> args) {
        auto value = harness.call(
            Function{FunctionRepr(&ImageElem::record()), NodeSpan::detached()}, std::move(args));
        if (!value) throw std::runtime_error(value.error()[0].message.str());
        // Relies on the image constructor returning content; any other kind of value would leave
        // nothing to dereference.
        return *value->get_if<Content>();
    }
    Styles rule(std::vector<Arg> args) {
        // Goes through the element's record, as the call above does, so the arguments are given by
        // field name in both.
        auto styles = element_set_rule(ImageElem::record(), harness.engine,
                                       testing::call_args(std::move(args)));
        if (!styles) throw std::runtime_error(styles.error()[0].message.str());
        return *styles;
    }
};

// A two-by-one picture with the shade in the red of the first pixel and the green of the second.
// Equal shades give equal bytes and other shades other bytes, which the sharing and hashing tests
// depend on.
Value png_value(uint8_t shade) {
    return Value(
        bytes_from_vector(image_fixtures::rgba_png(2, 1, {shade, 0, 0, 255, 0, shade, 0, 255})));
}

Hash128 hash_content_value(const Content& c) {
    Hasher128 h;
    hash_content(c, h);
    return h.finish128();
}

TEST(ImageElement, SetRulesAndOwnFields) {
    Images images;
    Styles styles = images.rule({named("fit", Value(SharedString("contain"))),
                                 named("format", Value(SharedString("png")))});
    // The root chain carries no rules and so shows the defaults, while the second chain adds the
    // set rule on top.
    StyleChain root;
    StyleChain chain = root.chain(styles);
    Content plain = images.make({png_value(1)});
    Content own = images.make({png_value(1), named("fit", Value(SharedString("stretch")))});
    const ImageElem& a = *content_as<ImageElem>(plain);
    // The three lookups show the order of precedence: an own field wins over the set rule, and the
    // rule wins over the default, which is Cover.
    EXPECT_EQ(image_fit(a, chain), ImageFitMode::Contain);
    EXPECT_EQ(image_fit(a, root), ImageFitMode::Cover);
    EXPECT_EQ(image_fit(*content_as<ImageElem>(own), chain), ImageFitMode::Stretch);
    // Without a rule no format is given explicitly, so the custom part is empty; the rule fills it
    // with Png.
    EXPECT_FALSE(image_format(a, root).custom);
    EXPECT_EQ(image_format(a, chain).custom, ImageFormatSpec::of(ExchangeRasterFormat::Png));
    EXPECT_TRUE(image_scaling(a, chain).is_auto());
    EXPECT_EQ(image_page(a, chain), 1u);
    EXPECT_FALSE(ImageElem::record().field_id_by_name("locale"));
    EXPECT_TRUE(element_has_capability(ImageElem::record(), capability::synthesize));
    EXPECT_TRUE(element_has_capability(ImageElem::record(), capability::figurable));
}

TEST(ImageElement, LoadingSharesDecodedRecords) {
    Images images;
    StyleChain root;
    // Loads with the root chain, so nothing but the element's own fields can affect the result.
    auto load = [&](const Content& c) {
        auto image = load_element_image(c, images.harness.engine, root);
        if (!image) throw std::runtime_error(image.error()[0].message.str());
        return *image;
    };
    Content first = images.make({png_value(3), named("alt", Value(SharedString("a")))});
    Content same = images.make({png_value(3), named("alt", Value(SharedString("a")))});
    Content other_alt = images.make({png_value(3), named("alt", Value(SharedString("b")))});
    Rc<DecodedImage> x = load(first), y = load(same), z = load(other_alt);
    // Comparing pointers is deliberate: equal source and equal alt text must give back the very
    // same record, not just an equal one.
    EXPECT_EQ(x.get(), y.get());
    EXPECT_NE(x.get(), z.get());
    // Another alt text makes a new image record, yet the decoded pixels underneath are still
    // shared.
    EXPECT_EQ(x->raster().get(), z->raster().get());
    EXPECT_EQ(x->width(), 2.0);
    EXPECT_FALSE(x->dpi());
    EXPECT_EQ(x->debug(),
              "Image { format: Png, width: 2.0, height: 1.0, alt: Some(\"a\"), scaling: Auto }");

    // An explicit profile governs; it is another cache entry.
    Content with_icc = images.make({png_value(3), named("icc", Value(bytes_from_vector({1, 2})))});
    Rc<DecodedImage> profiled = load(with_icc);
    ASSERT_TRUE(profiled->raster()->icc_profile);
    // Two bytes are far too short for a real colour profile, so this checks that they are carried
    // along as given and not interpreted.
    EXPECT_EQ(bytes_data(*profiled->raster()->icc_profile).size(), 2u);
    EXPECT_NE(profiled->raster().get(), x->raster().get());

    // Other bytes are another element.
    Content edited = images.make({png_value(4), named("alt", Value(SharedString("a")))});
    EXPECT_NE(hash_content_value(first), hash_content_value(edited));

    // The bytes open like a BMP file, and loading must end in an error value, not in an image.
    auto unknown = load_element_image(images.make({Value(bytes_from_vector({'B', 'M', 0, 0}))}),
                                      images.harness.engine, root);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error()[0].message.view(), "unknown image format");
}

// Materializing writes a set rule's profile into an image that gives none,
// so that the image decodes with it where the rule no longer reaches; an own
// profile, or an own auto, stays as the call gave it.
TEST(ImageElement, MaterializedProfileDecodesWithoutTheRule) {
    Images images;
    StyleChain root;
    Styles styles = images.rule({named("icc", Value(bytes_from_vector({1, 2, 3})))});
    StyleChain chain = root.chain(styles);
    // The field entry gives access to materialize, has and get by hand. Both dereferences need the
    // field to exist under this name.
    const ElementFieldEntry& icc =
        ImageElem::record().fields[*ImageElem::record().field_id_by_name("icc")];
    struct Case {
        // An empty optional means that the call does not mention the field, which is not the same
        // as passing auto: only the former lets the rule in.
        std::optional<Value> own;
        const char* stored;
        std::optional<std::size_t> profile;  // the decoded profile's size
    };
    const Case cases[] = {
        {std::nullopt, "bytes(3)", 3},
        {Value(bytes_from_vector({9})), "bytes(1)", 1},
        {Value(AutoValue{}), "auto", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        std::vector<Arg> args{png_value(5)};
        if (c.own) args.push_back(named("icc", *c.own));
        Content image = images.make(std::move(args));
        // A second handle to the content as it was before materializing. It must not gain the
        // field, so materializing has to write to a separate copy.
        Content held = image;
        icc.materialize(image, chain);
        ASSERT_TRUE(icc.has(image));
        EXPECT_EQ(repr_value(*icc.get(image)).view(), c.stored);
        EXPECT_EQ(icc.has(held), c.own.has_value());

        // Decoding uses the root chain, where the rule is absent, so a profile can only come from
        // the stored field. In the first case the rule's 3 bytes arrive this way; in the second
        // the image's own single byte stays; in the third auto yields no profile.
        auto decoded = load_element_image(image, images.harness.engine, root);
        ASSERT_TRUE(decoded) << decoded.error()[0].message.view();
        const auto& profile = (*decoded)->raster()->icc_profile;
        // Presence has to agree first, because the size check below dereferences both optionals.
        ASSERT_EQ(profile.has_value(), c.profile.has_value());
        if (profile) {
            EXPECT_EQ(bytes_data(*profile).size(), *c.profile);
        }
    }
}

TEST(ImageElement, SvgForeignObjectWarnsOnce) {
    Images images;
    StyleChain root;
    Content svg = images.make({Value(bytes_from_string(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="2"><foreignObject/></svg>)"))});
    // Loads the same content twice, and both loads must succeed, while the sink may hold only one
    // warning afterwards.
    for (int i = 0; i < 2; ++i) {
        auto image = load_element_image(svg, images.harness.engine, root);
        ASSERT_TRUE(image) << image.error()[0].message.view();
        EXPECT_EQ((*image)->kind(), DecodedImageKind::Svg);
        EXPECT_EQ((*image)->width(), 4.0);
        // The vector image reports 96 dpi, unlike the PNG above, which reports none.
        EXPECT_EQ((*image)->dpi(), 96.0);
    }
    ASSERT_EQ(images.harness.sink.warnings().size(), 1u);
    const Diagnostic& warning = images.harness.sink.warnings()[0];
    EXPECT_EQ(warning.message.view(), "image contains foreign object");
    ASSERT_EQ(warning.hints.size(), 2u);
    EXPECT_EQ(warning.hints[0].view(),
              "SVG images with foreign objects might render incorrectly in Quorel");
    // Only the start and the end of this hint are checked, so the link between them can change
    // freely.
    EXPECT_TRUE(warning.hints[1].view().starts_with("see https://"));
    EXPECT_TRUE(warning.hints[1].view().ends_with(" for more information"));
    // A failure is placed by the loaded-data rule: inline bytes keep the message.
    auto broken = load_element_image(
        images.make(
            {Value(bytes_from_string("<svg xmlns=\"http://www.w3.org/2000/svg\"><g></svg>"))}),
        images.harness.engine, root);
    ASSERT_FALSE(broken);
    // The position is line and column counted from 1. The opening svg tag takes 40 characters and
    // the g tag 3 more, so the closing tag starts at 44 and its name, after two characters, at 46.
    EXPECT_EQ(broken.error()[0].message.view(),
              "failed to parse SVG (found closing tag 'svg' instead of 'g' at 1:46)");
}

}  // namespace
}  // namespace quorel
