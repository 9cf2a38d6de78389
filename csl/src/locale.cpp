/*
 * Looks up the built-in locale that best fits a language code and parses it on first use.
 * archive_locales() makes one shared list of codes and views of the embedded XML; find() picks an
 * index from the codes alone, and at() parses that source once under its own flag and keeps the
 * model. LocaleData::read() fills the index of terms, dates and options from the tree, which has
 * to stay alive with it because the date nodes point into it.
 */
#include "csl/locale.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "embedded.hpp"
#include "model.hpp"

namespace csl {

namespace detail {

void LocaleData::read(pugi::xml_node locale) {
    lang = locale.attribute("xml:lang").value();
    if (pugi::xml_node options = locale.child("style-options")) {
        if (pugi::xml_attribute a = options.attribute("punctuation-in-quote")) {
            // Kept apart from the value, so that a written "false" can be told from an option left
            // out.
            has_punctuation_in_quote = true;
            punctuation_in_quote = a.as_bool();
        }
        limit_day_ordinals_to_day_1 = options.attribute("limit-day-ordinals-to-day-1").as_bool();
    }
    for (pugi::xml_node date : locale.children("date")) {
        std::string_view form = date.attribute("form").value();
        if (form == "text") date_text = date;
        if (form == "numeric") date_numeric = date;
    }
    for (pugi::xml_node term : locale.child("terms").children("term")) {
        std::string name = term.attribute("name").value();
        // A gendered form gets a key of its own: "ordinal-01" with gender-form "feminine" is
        // stored as "ordinal-01/feminine".
        if (std::string_view gender = term.attribute("gender-form").value(); !gender.empty())
            name += "/" + std::string(gender);
        std::string form = term.attribute("form").value();
        if (form.empty()) form = "long";
        TermForms::Text text;
        if (pugi::xml_node single = term.child("single")) {
            text.single = single.child_value();
            text.multiple = term.child("multiple").child_value();
        } else {
            // A term without single and multiple children has one text for both numbers.
            text.single = term.child_value();
            text.multiple = text.single;
        }
        // A term of white space alone is empty (a term written over lines).
        for (std::string* t : {&text.single, &text.multiple})
            if (t->find_first_not_of(" \t\r\n") == std::string::npos) t->clear();
        TermForms& forms = terms[name];
        forms.forms[form] = std::move(text);
        // Forms of one name share this entry; a form without a gender must not wipe the gender an
        // earlier one gave.
        if (std::string_view gender = term.attribute("gender").value(); !gender.empty())
            forms.gender = gender;
        forms.match = term.attribute("match").value();
    }
}

}  // namespace detail

struct LocaleList::Impl {
    std::vector<std::string> codes;
    std::vector<std::string_view> sources;
    std::unique_ptr<std::once_flag[]> once;
    std::vector<std::unique_ptr<detail::LocaleModel>> models;

    // The caller must pass an index below the number of codes. If parsing throws, call_once leaves
    // the flag unset and a later call tries again.
    const detail::LocaleModel* at(std::size_t index) {
        std::call_once(once[index], [&] {
            auto model = std::make_unique<detail::LocaleModel>();
            std::string_view source = sources[index];
            if (!model->document.load_buffer(source.data(), source.size(),
                                             pugi::parse_default | pugi::parse_ws_pcdata_single,
                                             pugi::encoding_utf8))
                throw std::logic_error("built-in locale " + codes[index] + " does not parse");
            model->data.read(model->document.child("locale"));
            if (model->data.lang.empty()) model->data.lang = codes[index];
            models[index] = std::move(model);
        });
        return models[index].get();
    }
};

std::span<const std::string> LocaleList::codes() const {
    return impl_->codes;
}

namespace {

// "en-GB" gives "en"; without a hyphen find() returns npos and the whole code is kept.
std::string_view language_of(std::string_view code) {
    return code.substr(0, code.find('-'));
}

}  // namespace

// Tries the exact code, the primary dialect, the first locale of the language, "en-US", then the
// first in the list; null means an empty list. With de-AT and de-DE listed, "de-CH" gets de-DE
// whatever their order.
const detail::LocaleModel* LocaleList::find(std::string_view code) const {
    const auto& codes = impl_->codes;
    if (codes.empty()) return nullptr;
    auto index_of = [&](std::string_view wanted) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < codes.size(); ++i)
            if (codes[i] == wanted) return i;
        return std::nullopt;
    };
    if (auto exact = index_of(code)) return impl_->at(*exact);
    std::string_view language = language_of(code);
    // Primary dialects of languages with several locales.
    static constexpr std::pair<std::string_view, std::string_view> kPrimary[] = {
        {"de", "de-DE"}, {"en", "en-US"}, {"es", "es-ES"}, {"fr", "fr-FR"},
        {"pt", "pt-PT"}, {"zh", "zh-CN"}, {"nb", "nb-NO"}, {"nn", "nn-NO"}};
    for (auto [lang, primary] : kPrimary)
        if (lang == language)
            if (auto index = index_of(primary)) return impl_->at(*index);
    for (std::size_t i = 0; i < codes.size(); ++i)
        if (language_of(codes[i]) == language) return impl_->at(i);
    if (auto fallback = index_of("en-US")) return impl_->at(*fallback);
    return impl_->at(0);
}

const LocaleList& archive_locales() {
    static const LocaleList list = [] {
        auto impl = std::make_shared<LocaleList::Impl>();
        for (std::uint32_t i = 0; i < csl_locale_count; ++i) {
            const CslLocaleBlob& blob = csl_locale_table[i];
            impl->codes.emplace_back(blob.code);
            impl->sources.emplace_back(blob.begin, static_cast<std::size_t>(blob.end - blob.begin));
        }
        // The four arrays share one index, so flags and models are sized once the codes are
        // complete.
        impl->once = std::make_unique<std::once_flag[]>(impl->codes.size());
        impl->models.resize(impl->codes.size());
        return LocaleList(std::move(impl));
    }();
    return list;
}

}  // namespace csl
