#pragma once
// Locales: the terms, date formats and options that styles are rendered with.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace csl {

namespace detail {
struct LocaleModel;
}

// A list of locales to choose from, by code ("en-US", "de", …). The archive's
// list is built once per process and parses each locale on first use.
class LocaleList {
  public:
    // The codes of the locales in the list, in its order.
    std::span<const std::string> codes() const;

    // The locale for `code`: the exact code, else the primary dialect of its
    // language ("de" → "de-DE"), else any locale of the language, else "en-US".
    // Null only for an empty list.
    const detail::LocaleModel* find(std::string_view code) const;

    struct Impl;
    explicit LocaleList(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

  private:
    std::shared_ptr<Impl> impl_;
};

// The locales of the built-in archive.
const LocaleList& archive_locales();

}  // namespace csl
