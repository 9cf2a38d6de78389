/*
 * Parses the XML of a citation style into a model and refuses a style whose structure does not
 * hold together. parse_style loads the text, reads the root and its layouts, goes through the
 * root's children and finally checks the macro calls over the whole tree. That order matters:
 * calls can be resolved once all macros are collected, and cycles are searched last. The model
 * owns the document, and the nodes it keeps are pugixml handles into it, so they are valid only
 * while the model lives. A refusal comes back as a message, and the accessors at the top simply
 * read the finished model.
 */
#include "csl/style.hpp"

#include <array>
#include <map>
#include <vector>

#include "model.hpp"

namespace csl {

bool Style::is_note_style() const {
    return model_->note;
}
bool Style::has_bibliography() const {
    // A pugixml handle is null when the element is absent. parse_style refuses a bibliography
    // without a layout, so true here also means that there is a layout.
    return static_cast<bool>(model_->bibliography);
}
const std::string& Style::title() const {
    return model_->title;
}
const std::string& Style::default_locale() const {
    return model_->default_locale;
}

namespace {

// The elements that may appear inside macros and layouts.
constexpr std::array<std::string_view, 20> kRenderingElements = {
    "layout",     "text", "number",      "label",           "names",  "name", "name-part", "et-al",
    "substitute", "date", "date-part",   "group",           "choose", "if",   "else-if",   "else",
    "sort",       "key",  "institution", "institution-part"};

bool known_rendering_element(std::string_view name) {
    for (std::string_view known : kRenderingElements)
        if (known == name) return true;
    return false;
}

// Styles nest a handful of levels; the engine renders nested elements
// recursively, so deeper trees are refused.
constexpr std::size_t kMaxDepth = 64;

// Walks a subtree without recursion and names the first unknown element.
std::string check_rendering_tree(pugi::xml_node root) {
    // The root itself is neither pushed nor looked up, which lets a `macro`, `citation` or
    // `bibliography` be passed although the table does not list them. Its children count as depth
    // 1.
    std::vector<std::pair<pugi::xml_node, std::size_t>> stack;
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element) stack.emplace_back(child, 1);
    while (!stack.empty()) {
        // This has to be a copy, because the pop that follows destroys the element on the stack.
        auto [node, depth] = stack.back();
        stack.pop_back();
        if (!known_rendering_element(node.name()))
            return std::string("unknown element `") + node.name() + "` in `" +
                   node.parent().name() + "`";
        // Depth 64 still passes and 65 is refused, before any children of that node are pushed.
        if (depth > kMaxDepth) return "the style nests its elements too deeply";
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
            if (child.type() == pugi::node_element) stack.emplace_back(child, depth + 1);
    }
    return {};
}

// The macros that the elements below `root` call.
std::vector<std::string> called_macros(pugi::xml_node root) {
    // A macro called twice is listed twice. The attribute is read on elements of any name, and the
    // names are not checked here.
    std::vector<std::string> out;
    std::vector<pugi::xml_node> stack{root};
    while (!stack.empty()) {
        pugi::xml_node node = stack.back();
        stack.pop_back();
        if (pugi::xml_attribute macro = node.attribute("macro")) out.emplace_back(macro.value());
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
            if (child.type() == pugi::node_element) stack.push_back(child);
    }
    return out;
}

// A macro that reaches itself through its calls, if any.
std::string find_macro_cycle(const std::map<std::string, pugi::xml_node, std::less<>>& macros) {
    std::map<std::string, std::vector<std::string>, std::less<>> calls;
    for (const auto& [name, node] : macros) calls[name] = called_macros(node);
    // 0 unvisited, 1 on the path, 2 done; iterative depth-first search.
    std::map<std::string, int, std::less<>> state;
    for (const auto& [start, unused] : macros) {
        if (state[start] != 0) continue;
        // Each entry holds a macro and the index of the next call to follow, as a recursive search
        // would keep in its frames.
        std::vector<std::pair<std::string, std::size_t>> path{{start, 0}};
        state[start] = 1;
        while (!path.empty()) {
            // Both names refer into `path`, so they must not be used after the pop or the push
            // below. `out` and `callee` refer into `calls` and stay valid.
            auto& [name, next] = path.back();
            const auto& out = calls[name];
            if (next == out.size()) {
                state[name] = 2;
                path.pop_back();
                continue;
            }
            const std::string& callee = out[next++];
            if (!macros.contains(callee)) continue;
            int& s = state[callee];
            // The callee is still on the path, so the calls have closed a circle: with a calling b
            // and b calling a, the search from a returns "a". State 2 is no cycle, just a macro
            // that several others share.
            if (s == 1) return callee;
            if (s == 0) {
                s = 1;
                path.emplace_back(callee, 0);
            }
        }
    }
    return {};
}

}  // namespace

std::expected<Style, std::string> parse_style(std::string_view xml) {
    auto model = std::make_shared<detail::StyleModel>();
    // pugixml works on its own copy of the buffer, so `xml` need not outlive the call. The extra
    // flag keeps text of nothing but white space when it is its element's only child, which the
    // default would drop.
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
    // Comes before the layout checks, so that a style which only names its parent is reported as
    // such and not as lacking a layout.
    if (pugi::xml_node info = style.child("info")) {
        model->title = info.child_value("title");
        for (pugi::xml_node link : info.children("link"))
            if (std::string_view(link.attribute("rel").value()) == "independent-parent")
                return std::unexpected(
                    std::string("the style is a dependent style (it only names a parent style)"));
    }
    // A missing attribute reads as an empty string, so it is refused below like any other unknown
    // class.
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
            // emplace keeps the first macro of a given name; the body of a later one is still
            // checked below.
            model->macros.emplace(std::move(macro_name), node);
        } else if (name == "locale") {
            // Without `xml:lang` the key is the empty string, which Terms looks up after the
            // specific languages. The content of a locale is not made of rendering elements, so
            // the tree check is skipped.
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
        if (std::string_view(node.attribute("variable").value()) == "year-suffix")
            model->renders_year_suffix = true;
        // The presence of the attribute counts, whatever its value.
        if (node.attribute("disambiguate")) {
            model->tests_disambiguate = true;
            ++model->disambiguate_tests;
        }
        if (std::string_view(node.name()) == "text" || std::string_view(node.name()) == "key") {
            if (pugi::xml_attribute macro = node.attribute("macro");
                macro && !model->macros.contains(std::string_view(macro.value())))
                return std::unexpected("macro `" + std::string(macro.value()) + "` is not defined");
        }
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
            if (child.type() == pugi::node_element) stack.push_back(child);
    }
    // The depth limit cannot catch this, since it measures nesting in the XML and not nesting
    // through calls.
    if (std::string cycle = find_macro_cycle(model->macros); !cycle.empty())
        return std::unexpected("macro `" + cycle + "` calls itself");
    return Style(std::move(model));
}

}  // namespace csl
