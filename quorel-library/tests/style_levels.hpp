#pragma once
// Style chains for tests: levels of styles, the outermost first, each built
// by a list of setters and chained in place.
#include <deque>
#include <functional>
#include <vector>

#include "quorel/foundations/styles.hpp"

namespace quorel::testing {

using StyleSetter = std::function<void(Styles&)>;

class StyleLevels {
  public:
    explicit StyleLevels(const std::vector<std::vector<StyleSetter>>& levels) {
        links_.emplace_back();
        for (const auto& setters : levels) {
            Styles& styles = levels_.emplace_back();
            for (const StyleSetter& set : setters) set(styles);
            links_.push_back(links_.back().chain(styles));
        }
    }
    const StyleChain& chain() const { return links_.back(); }

  private:
    std::deque<Styles> levels_;
    std::deque<StyleChain> links_;
};

}  // namespace quorel::testing
