#include "csl/style.hpp"

#include <array>
#include <vector>

#include "model.hpp"

namespace csl {

bool Style::is_note_style() const { return model_->note; }
bool Style::has_bibliography() const { return static_cast<bool>(model_->bibliography); }
const std::string& Style::title() const { return model_->title; }
const std::string& Style::default_locale() const { return model_->default_locale; }

namespace {

// The elements that may appear inside macros and layouts.
constexpr std::array<std::string_view, 20> kRenderingElements = {
    "layout", "text",   "number", "label",   "names",      "name", "name-part",
    "et-al",  "substitute", "date", "date-part", "group",  "choose", "if",
    "else-if", "else",  "sort",   "key",     "institution", "institution-part"};

bool known_rendering_element(std::string_view name) {
    for (std::string_view known : kRenderingElements)
        if (known == name) return true;
    return false;
}

// Walks a subtree without recursion and names the first unknown element.
std::string check_rendering_tree(pugi::xml_node root) {
    std::vector<pugi::xml_node> stack;
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element) stack.push_back(child);
    while (!stack.empty()) {
        pugi::xml_node node = stack.back();
        stack.pop_back();
        if (!known_rendering_element(node.name()))
            return std::string("unknown element `") + node.name() + "` in `" +
                   node.parent().name() + "`";
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
            if (child.type() == pugi::node_element) stack.push_back(child);
    }
    return {};
}

}  // namespace

std::expected<Style, std::string> parse_style(std::string_view xml) {
    auto model = std::make_shared<detail::StyleModel>();
    pugi::xml_parse_result parsed = model->document.load_buffer(
        xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single,
        pugi::encoding_utf8);
    if (!parsed) {
        // The line of the failure, counted from 1, for the message.
        std::size_t line = 1;
        for (std::size_t i = 0; i < static_cast<std::size_t>(parsed.offset) && i < xml.size(); ++i)
            if (xml[i] == '\n') ++line;
        return std::unexpected(std::string("XML error at line ") + std::to_string(line) + ": " +
                               parsed.description());
    }
    pugi::xml_node style = model->document.child("style");
    if (!style) return std::unexpected(std::string("the root element is not a `style`"));
    model->style = style;
    if (pugi::xml_node info = style.child("info")) {
        model->title = info.child_value("title");
        for (pugi::xml_node link : info.children("link"))
            if (std::string_view(link.attribute("rel").value()) == "independent-parent")
                return std::unexpected(std::string(
                    "the style is a dependent style (it only names a parent style)"));
    }
    std::string_view klass = style.attribute("class").value();
    if (klass == "note") {
        model->note = true;
    } else if (klass != "in-text") {
        return std::unexpected(std::string("the style's class must be `in-text` or `note`"));
    }
    model->default_locale = style.attribute("default-locale").value();
    model->citation = style.child("citation");
    if (!model->citation || !model->citation.child("layout"))
        return std::unexpected(std::string("the style has no citation layout"));
    model->bibliography = style.child("bibliography");
    if (model->bibliography && !model->bibliography.child("layout"))
        return std::unexpected(std::string("the style's bibliography has no layout"));
    for (pugi::xml_node node = style.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element) continue;
        std::string_view name = node.name();
        if (name == "macro") {
            std::string macro_name = node.attribute("name").value();
            if (macro_name.empty()) return std::unexpected(std::string("a macro has no name"));
            model->macros.emplace(std::move(macro_name), node);
        } else if (name == "locale") {
            model->locales[node.attribute("xml:lang").value()].read(node);
            continue;
        } else if (name != "info" && name != "citation" && name != "bibliography") {
            return std::unexpected("unknown element `" + std::string(name) + "` in `style`");
        }
        if (name != "info") {
            std::string problem = check_rendering_tree(node);
            if (!problem.empty()) return std::unexpected(problem);
        }
    }
    // Every macro a text element calls must exist.
    std::vector<pugi::xml_node> stack{style};
    while (!stack.empty()) {
        pugi::xml_node node = stack.back();
        stack.pop_back();
        if (std::string_view(node.name()) == "text" || std::string_view(node.name()) == "key") {
            if (pugi::xml_attribute macro = node.attribute("macro");
                macro && !model->macros.contains(std::string_view(macro.value())))
                return std::unexpected("macro `" + std::string(macro.value()) + "` is not defined");
        }
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
            if (child.type() == pugi::node_element) stack.push_back(child);
    }
    return Style(std::move(model));
}

}  // namespace csl
