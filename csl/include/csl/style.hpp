#pragma once
// A parsed independent CSL 1.0 style. Immutable; copies share the parsed model.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace csl {

namespace detail {
struct StyleModel;
}

class Style {
  public:
    // The style's class: citations in the text or in notes.
    bool is_note_style() const;
    // Whether the style defines a bibliography (reference list).
    bool has_bibliography() const;
    // The style's display title (cs:info/cs:title), empty when it has none.
    const std::string& title() const;
    // The style's default locale (the `default-locale` attribute), may be empty.
    const std::string& default_locale() const;

    const detail::StyleModel& model() const { return *model_; }

  private:
    friend std::expected<Style, std::string> parse_style(std::string_view xml);
    explicit Style(std::shared_ptr<const detail::StyleModel> model) : model_(std::move(model)) {}
    std::shared_ptr<const detail::StyleModel> model_;
};

// Reads the XML text of an independent style. A failure gives the reader's
// explanation (broken XML, a dependent style, a missing citation layout, an
// unknown element, …).
std::expected<Style, std::string> parse_style(std::string_view xml);

}  // namespace csl
