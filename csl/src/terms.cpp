// The terms of a locale and their look-up.

#include "terms.hpp"

#include <cstdio>

namespace csl::detail {

// Builds the chain that the look-ups walk, most specific first: for "de-AT" the style's own
// "de-AT", "de" and language-less locales, then the locale file and its fallback. The chain holds
// plain pointers into `style` and the two models, which must outlive this object.
Terms::Terms(const StyleModel& style, const LocaleModel* locale, const LocaleModel* fallback,
             std::string_view code)
    : locale_(locale), fallback_(fallback) {
    std::string_view language = code.substr(0, code.find('-'));
    auto add = [&](std::string_view lang) {
        if (auto it = style.locales.find(lang); it != style.locales.end())
            chain_.push_back(&it->second);
    };
    add(code);
    if (language != code) add(language);
    add("");
    if (locale) chain_.push_back(&locale->data);
    if (fallback && fallback != locale) chain_.push_back(&fallback->data);
    english_ = language == "en";
    turkic_ = language == "tr" || language == "az";
}

// The form is the outer loop and the chain the inner one, so a wanted form in a late locale beats
// a fallback form in an early one. If "symbol" is asked for, the style has only "long" and the
// locale file has "short", the file's text is returned.
std::optional<std::string> Terms::find(std::string_view name, std::string_view form,
                                       bool plural) const {
    std::string_view current = form.empty() ? "long" : form;
    while (true) {
        for (const LocaleData* data : chain_) {
            auto term = data->terms.find(name);
            if (term == data->terms.end()) continue;
            auto text = term->second.forms.find(current);
            if (text == term->second.forms.end()) continue;
            return plural ? text->second.multiple : text->second.single;
        }
        // Each step leads towards "long", which has no successor, so the loop ends. A form not
        // named here gets no fallback.
        if (current == "symbol")
            current = "short";
        else if (current == "verb-short")
            current = "verb";
        else if (current == "short" || current == "verb")
            current = "long";
        else
            return std::nullopt;
    }
}

std::optional<std::string> Terms::find_exact(std::string_view name, std::string_view form) const {
    for (const LocaleData* data : chain_)
        if (auto term = data->terms.find(name); term != data->terms.end())
            if (auto text = term->second.forms.find(form); text != term->second.forms.end())
                return text->second.single;
    return std::nullopt;
}

pugi::xml_node Terms::date_format(std::string_view form) const {
    for (const LocaleData* data : chain_) {
        pugi::xml_node node = form == "numeric" ? data->date_numeric : data->date_text;
        if (node) return node;
    }
    return {};
}

bool Terms::punctuation_in_quote() const {
    // The first locale that states the option decides, even when it says false.
    for (const LocaleData* data : chain_)
        if (data->has_punctuation_in_quote) return data->punctuation_in_quote;
    return false;
}

bool Terms::limit_day_ordinals() const {
    // Here a true anywhere in the chain wins, and an earlier false does not stop the search.
    for (const LocaleData* data : chain_)
        if (data->limit_day_ordinals_to_day_1) return true;
    return false;
}

std::string Terms::gender(std::string_view name) const {
    // The first locale with the term decides, even if its gender is empty.
    for (const LocaleData* data : chain_)
        if (auto term = data->terms.find(name); term != data->terms.end())
            return term->second.gender;
    return {};
}

std::string Terms::ordinal(long n, std::string_view gender) const {
    const LocaleData* owner = nullptr;
    for (const LocaleData* data : chain_) {
        // The keys are sorted, so the first one not below "ordinal" tells whether any key has that
        // prefix.
        auto first = data->terms.lower_bound("ordinal");
        if (first != data->terms.end() && first->first.starts_with("ordinal")) {
            owner = data;
            break;
        }
    }
    std::string number = std::to_string(n);
    if (!owner) return number;
    auto lookup = [&](const std::string& name) -> const TermForms* {
        // Gendered terms are stored under "name/gender"; without one the plain name is tried.
        if (!gender.empty())
            if (auto t = owner->terms.find(name + "/" + std::string(gender));
                t != owner->terms.end())
                return &t->second;
        auto t = owner->terms.find(name);
        return t == owner->terms.end() ? nullptr : &t->second;
    };
    auto text = [](const TermForms* t) -> std::optional<std::string> {
        auto f = t->forms.find("long");
        if (f == t->forms.end()) return std::nullopt;
        return f->second.single;
    };
    char buffer[16];
    long last_two = n % 100;
    // For 111 this tries "ordinal-11", which a `match` of "whole-number" would reserve for 11
    // itself. Remainders below 10 are left to the last-digit step.
    if (last_two >= 10) {
        std::snprintf(buffer, sizeof buffer, "ordinal-%02ld", last_two);
        if (const TermForms* t = lookup(buffer))
            if (t->match != "whole-number" || n == last_two)
                if (auto s = text(t)) return number + *s;
    }
    std::snprintf(buffer, sizeof buffer, "ordinal-%02ld", n % 10);
    if (const TermForms* t = lookup(buffer)) {
        // "ordinal-01" fits 1, 21 and 101 by default, 1 and 101 with "last-two-digits", and 1
        // alone with "whole-number".
        bool matches = t->match == "whole-number"      ? n == n % 10
                       : t->match == "last-two-digits" ? last_two == n % 10
                                                       : true;
        if (matches)
            if (auto s = text(t)) return number + *s;
    }
    if (const TermForms* t = lookup("ordinal"))
        if (auto s = text(t)) return number + *s;
    return number;
}

std::string Terms::long_ordinal(long n) const {
    // Words exist for 1 to 10 only; other numbers, or a missing term, get the ordinal in digits
    // without a gender.
    if (n >= 1 && n <= 10) {
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "long-ordinal-%02ld", n);
        if (auto t = find(buffer, "long", false)) return *t;
    }
    return ordinal(n);
}

}  // namespace csl::detail
