#pragma once
// The page's command calls as they reach the shell: a POST to
// "<origin>/ipc/<percent-encoded command>" whose body is either the
// arguments as one JSON object ("application/json") or raw bytes (any other
// type), with the call's own headers beside it.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvel::shell {

inline constexpr std::string_view kBridgePathPrefix = "/ipc/";

struct BridgeRequest {
    std::string command;
    nlohmann::json args = nlohmann::json::object();  // empty for a raw body
    bool raw_body = false;
    std::vector<std::uint8_t> body;              // the raw body
    std::map<std::string, std::string> headers;  // names in lower case
};

// Reads one call; an error text when it is not a call the bridge can carry.
std::expected<BridgeRequest, std::string> parse_bridge_request(
    std::string_view path, std::map<std::string, std::string> headers,
    std::vector<std::uint8_t> body);

// A required text argument, or the rejection
// "invalid args `key` for command `command`: <reason>".
std::expected<std::string, std::string> string_arg(const BridgeRequest& call, std::string_view key);

// One reply to the page: raw bytes, a JSON value, or an error text, with
// headers of the command's own beside it (printable ASCII values).
struct BridgeReply {
    enum class Kind { bytes, json, error };
    Kind kind = Kind::json;
    std::vector<std::uint8_t> bytes;
    nlohmann::json json;
    std::string error;
    std::vector<std::pair<std::string, std::string>> headers;

    static BridgeReply of_bytes(std::vector<std::uint8_t> b) {
        BridgeReply r;
        r.kind = Kind::bytes;
        r.bytes = std::move(b);
        return r;
    }
    static BridgeReply of_json(nlohmann::json j) {
        BridgeReply r;
        r.json = std::move(j);
        return r;
    }
    static BridgeReply of_error(std::string text) {
        BridgeReply r;
        r.kind = Kind::error;
        r.error = std::move(text);
        return r;
    }
};

// How a reply travels back: status, content type and body.
struct BridgeResponse {
    int status;
    std::string content_type;
    std::vector<std::uint8_t> body;
    std::vector<std::pair<std::string, std::string>> headers = {};
};
BridgeResponse encode_bridge_reply(BridgeReply reply);

std::string command_not_found(std::string_view command);

}  // namespace tarvel::shell
