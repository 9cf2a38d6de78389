// The HTML rule of images: one self-contained image element, the data
// embedded as a data URL and the sizing as CSS.
#include <utility>

#include "quorel/diag/sink.hpp"
#include "quorel/html/css.hpp"
#include "quorel/svg/svg.hpp"
#include "quorel/visualize/image/decoded.hpp"
#include "quorel/visualize/image/image_elem.hpp"
#include "rule_support.hpp"

namespace quorel::html {

DiagResult<Content> image_rule(const Content& content, PassContext& engine,
                               const StyleChain& styles) {
    const ImageElem& e = *content_as<ImageElem>(content);
    // An image that cannot be loaded ends the rule with its error before any element is made.
    const Rc<DecodedImage> image = QTRY(load_element_image(content, engine, styles));
    const RuleNames& names = rule_names();
    HtmlElem elem = HtmlElem::of(names.img);
    elem.with_attr(names.src, svg::image_data_url(*image));
    // The warning does not stop the export: the image is embedded either way, and without a sink
    // the warning is dropped.
    if (std::optional<Diagnostic> warning = svg::image_data_url_warning(*image, content.span());
        warning && engine.sink)
        engine.sink->warn(std::move(*warning));
    // Without an alternative text the attribute is left out altogether, which is not the same as
    // writing an empty one.
    if (const std::optional<SharedString> alt = image_alt(e, styles))
        elem.with_attr(names.alt, *alt);

    CssProperties css;
    // Automatic scaling writes no property and leaves the choice to the browser. Of the explicit
    // hints, smooth keeps its name and any other becomes pixelated.
    if (!image->scaling().is_auto())
        css.push("image-rendering",
                 *image->scaling().custom == ImageScalingHint::smooth ? "smooth" : "pixelated");
    const Smart<Relative> width = image_width(e, styles);
    if (!width.is_auto()) css.push_value("width", *width.custom);
    const SizeSpec height = image_height(e, styles);
    // Only a relative height has a CSS form here. For other sizes as_rel gives null and the
    // property is left out.
    if (const Relative* rel = height.as_rel()) css.push_value("height", *rel);
    // Must follow the last push, as the declarations are turned into text at this point. If all
    // settings were automatic, no style attribute is written.
    elem.with_styles(css);
    return html_content(std::move(elem));
}

}  // namespace quorel::html
