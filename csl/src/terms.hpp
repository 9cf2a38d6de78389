#pragma once
// The terms of the locale a rendering uses: the style's own cs:locale
// overrides for the language, then the locale file and its fallback.

#include <pugixml.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model.hpp"

namespace csl::detail {

class Terms {
  public:
    Terms(const StyleModel& style, const LocaleModel* locale, const LocaleModel* fallback,
          std::string_view code);

    // The term's text; `form` falls back (symbol → short → long, verb-short →
    // verb → long). Empty when the term is unknown.
    std::optional<std::string> find(std::string_view name, std::string_view form,
                                    bool plural) const;

    // The term in exactly that form, with no falling back.
    std::optional<std::string> find_exact(std::string_view name, std::string_view form) const;

    std::string get(std::string_view name, std::string_view form = "long",
                    bool plural = false) const {
        return find(name, form, plural).value_or("");
    }

    pugi::xml_node date_format(std::string_view form) const;

    bool punctuation_in_quote() const;

    bool limit_day_ordinals() const;

    bool english() const { return english_; }
    bool turkic() const { return turkic_; }

    // The gender of a noun term ("edition", "month-06"), for its ordinals.
    std::string gender(std::string_view name) const;

    // "1st", "21st", "1er": the ordinal terms of the first locale that has
    // any replace all others. "ordinal-0N" matches the last digit and
    // "ordinal-NN" the last two unless their `match` says otherwise; a
    // gendered form is taken for a gendered noun.
    std::string ordinal(long n, std::string_view gender = {}) const;

    std::string long_ordinal(long n) const;

  private:
    const LocaleModel* locale_;
    const LocaleModel* fallback_;
    std::vector<const LocaleData*> chain_;
    bool english_ = true;
    bool turkic_ = false;
};

}  // namespace csl::detail
