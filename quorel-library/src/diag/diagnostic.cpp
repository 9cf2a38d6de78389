/*
 * Builds diagnostics and wraps them as the failure side of a result. Both error builders fill one
 * diagnostic, put it in a list of one and return that as std::unexpected, so a caller can return
 * the call itself. A hinted message is a plain string list whose first entry is the message and
 * whose later entries are hints. Deprecation warnings take another path and go straight to the
 * sink.
 */
#include "quorel/diag/diagnostic.hpp"

#include <fmt/format.h>

#include "quorel/diag/sink.hpp"

namespace quorel {

DiagnosticList single_diagnostic_list(Diagnostic diagnostic) {
    auto list = DiagnosticList::with_capacity(1);
    list.push_back(std::move(diagnostic));
    return list;
}

bool contains_access_denied(std::string_view message) {
    return message.find("(access denied)") != std::string_view::npos;
}

std::unexpected<DiagnosticList> error_at_span(NodeSpan span, SharedString message) {
    Diagnostic diagnostic{span, {}, {}, std::move(message), Severity::error};
    // Chosen by the message text alone, so an error worded elsewhere gets both hints as long as it
    // keeps that exact phrase.
    if (contains_access_denied(diagnostic.message.view())) {
        diagnostic.hints.reserve(2);
        diagnostic.hints.push_back(SharedString("cannot read file outside of project root"));
        diagnostic.hints.push_back(
            SharedString("you can adjust the project root with the --root argument"));
    }
    return std::unexpected(single_diagnostic_list(std::move(diagnostic)));
}

std::unexpected<DiagnosticList> hinted_error_at_span(NodeSpan span, HintedMessage message) {
    // Entry 0 is read as the message just below, so an empty list has to stop here.
    if (message.empty()) throw InternalError("hinted message without a message");
    Diagnostic diagnostic{span, {}, {}, message[0], Severity::error};
    if (message.size() > 1) {
        diagnostic.hints.reserve(message.size() - 1);
        for (std::size_t i = 1; i < message.size(); ++i) diagnostic.hints.push_back(message[i]);
    }
    return std::unexpected(single_diagnostic_list(std::move(diagnostic)));
}

HintedMessage hinted_message_from_text(SharedString message) {
    auto list = HintedMessage::with_capacity(1);
    list.push_back(std::move(message));
    return list;
}

void extend_string_list(SharedVector<SharedString>& target, SharedVector<SharedString> source) {
    if (source.empty()) return;
    target.reserve(target.size() + source.size());
    for (const auto& text : source) target.push_back(text);
}

void deprecation_warning(DiagnosticSink& sink, NodeSpan span, std::string_view message,
                         std::optional<std::string_view> until) {
    Diagnostic warning{span, {}, {}, SharedString(message), Severity::warning};
    if (until)
        warning.hints.push_back(
            SharedString(fmt::format("it will be removed in Quorel {}", *until)));
    sink.warn(std::move(warning));
}

}  // namespace quorel
