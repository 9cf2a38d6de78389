#include "hl/regex.hpp"

#include <oniguruma.h>

namespace hl {
namespace {

void initialise() {
    static const bool done = [] {
        OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
        onig_initialize(encodings, 1);
        // A hostile pattern must not hang highlighting: searches give up instead.
        onig_set_retry_limit_in_search(Regex::retry_limit);
        onig_set_retry_limit_in_match(Regex::retry_limit);
        return true;
    }();
    (void)done;
}

}  // namespace

void Regex::Free::operator()(void* regex) const {
    onig_free(static_cast<OnigRegex>(regex));
}

std::expected<Regex, std::string> Regex::compile(std::string_view pattern) {
    initialise();
    OnigRegex regex = nullptr;
    OnigErrorInfo info;
    auto* begin = reinterpret_cast<const OnigUChar*>(pattern.data());
    int rc = onig_new(&regex, begin, begin + pattern.size(), ONIG_OPTION_CAPTURE_GROUP,
                      ONIG_ENCODING_UTF8, ONIG_SYNTAX_RUBY, &info);
    if (rc != ONIG_NORMAL) {
        OnigUChar text[ONIG_MAX_ERROR_MESSAGE_LEN];
        onig_error_code_to_str(text, rc, &info);
        return std::unexpected(std::string(reinterpret_cast<char*>(text)) + " in regex " +
                               std::string(pattern));
    }
    Regex out;
    out.pattern_ = std::string(pattern);
    out.regex_.reset(regex);
    return out;
}

SearchStatus Regex::search(std::string_view text, size_t start, RegexMatch* match) const {
    OnigRegion* region = onig_region_new();
    auto* begin = reinterpret_cast<const OnigUChar*>(text.data());
    auto* end = begin + text.size();
    int rc = onig_search(static_cast<OnigRegex>(regex_.get()), begin, end, begin + start, end,
                         region, ONIG_OPTION_NONE);
    SearchStatus status = SearchStatus::not_found;
    if (rc >= 0) {
        status = SearchStatus::found;
        if (match) {
            match->groups.clear();
            for (int i = 0; i < region->num_regs; ++i)
                match->groups.emplace_back(region->beg[i], region->end[i]);
        }
    } else if (rc != ONIG_MISMATCH) {
        status = SearchStatus::too_costly;
    }
    onig_region_free(region, 1);
    return status;
}

}  // namespace hl
