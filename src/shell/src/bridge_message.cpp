/*
 * Translates between the page's requests and the command types. parse_bridge_request checks path,
 * headers and body and builds a BridgeRequest, string_arg takes a required text argument out of
 * it, and encode_bridge_reply turns the outcome into status, type and bytes. The page script
 * relies on this mapping: it rejects on a status outside the 200 range and parses JSON only when
 * the content type says so.
 */
#include "tarvel/shell/bridge_message.hpp"

#include "tarvel/shell/percent.hpp"

namespace tarvel::shell {

std::expected<BridgeRequest, std::string> parse_bridge_request(
    std::string_view path, std::map<std::string, std::string> headers,
    std::vector<std::uint8_t> body) {
    if (!path.starts_with(kBridgePathPrefix))
        return std::unexpected(std::string("not a command call"));
    BridgeRequest call;
    // The page script encodes the name, so "plugin%3Afs%7Cread_file" arrives here and becomes
    // "plugin:fs|read_file".
    call.command = percent_decode(path.substr(kBridgePathPrefix.size()));
    if (call.command.empty())
        return std::unexpected(std::string("a command call without a command name"));
    for (auto& [name, value] : headers) {
        std::string lower = name;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // Lower-case names let later look-ups such as "content-type" and "path" work however the
        // sender wrote them; of two names that differ only in case, emplace keeps the first.
        call.headers.emplace(std::move(lower), std::move(value));
    }
    std::string type;
    if (auto it = call.headers.find("content-type"); it != call.headers.end()) type = it->second;
    if (type.starts_with("application/json")) {
        if (!body.empty()) {
            // With exceptions switched off, bad input yields a discarded value instead of a throw.
            auto parsed = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
            if (parsed.is_discarded())
                return std::unexpected("invalid args for command `" + call.command + "`: not JSON");
            if (!parsed.is_object())
                return std::unexpected("invalid args for command `" + call.command +
                                       "`: the arguments must be one object");
            call.args = std::move(parsed);
        }
    } else {
        // Any other type, or none, marks the body as raw bytes, which the file-writing command
        // requires.
        call.raw_body = true;
        call.body = std::move(body);
    }
    return call;
}

namespace {
std::string kind_of(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::boolean:
            return "boolean `" + value.dump() + "`";
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
            return "integer `" + value.dump() + "`";
        case nlohmann::json::value_t::number_float:
            return "floating point `" + value.dump() + "`";
        case nlohmann::json::value_t::array:
            return "sequence";
        case nlohmann::json::value_t::object:
            return "map";
        default:
            return "value";
    }
}
}  // namespace

std::expected<std::string, std::string> string_arg(const BridgeRequest& call,
                                                   std::string_view key) {
    auto invalid = [&](const std::string& reason) {
        return std::unexpected("invalid args `" + std::string(key) + "` for command `" +
                               call.command + "`: " + reason);
    };
    auto it = call.args.find(key);
    if (it == call.args.end())
        return invalid("command " + call.command + " missing required key " + std::string(key));
    // For {"path": 5} the reason reads: invalid type: integer `5`, expected a string.
    if (!it->is_string()) return invalid("invalid type: " + kind_of(*it) + ", expected a string");
    return it->get<std::string>();
}

BridgeResponse encode_bridge_reply(BridgeReply reply) {
    switch (reply.kind) {
        case BridgeReply::Kind::bytes:
            return {200, "application/octet-stream", std::move(reply.bytes),
                    std::move(reply.headers)};
        case BridgeReply::Kind::json: {
            // Invalid UTF-8, possible in a file name, becomes the replacement character; the
            // default handler would throw.
            std::string text =
                reply.json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            return {200, "application/json", std::vector<std::uint8_t>(text.begin(), text.end()),
                    std::move(reply.headers)};
        }
        case BridgeReply::Kind::error:
            break;
    }
    // An error reply carries its text alone; headers set on the reply are not passed on.
    return {400, "text/plain; charset=utf-8",
            std::vector<std::uint8_t>(reply.error.begin(), reply.error.end())};
}

std::string command_not_found(std::string_view command) {
    return "Command " + std::string(command) + " not found";
}

}  // namespace tarvel::shell
