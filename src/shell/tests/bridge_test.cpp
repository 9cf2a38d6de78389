/*
 * Follows a front-end call through the shell's bridge: path decoding, parsing into a command with
 * JSON arguments or raw bytes, argument lookup, and encoding of the reply. The parsing tests pin
 * down exact error texts as well as values. The last test covers `CommandCall`, whose copies share
 * one reply callback that has to run once whatever the holders do.
 */
#include "tarvel/shell/bridge_message.hpp"
#include "tarvel/shell/command_call.hpp"
#include "tarvel/shell/percent.hpp"

#include <gtest/gtest.h>

#include <optional>

using namespace tarvel::shell;

namespace {
std::vector<std::uint8_t> bytes(std::string_view s) {
    return {s.begin(), s.end()};
}
}  // namespace

TEST(Bridge, PercentDecoding) {
    EXPECT_EQ(percent_decode("a%20b"), "a b");
    EXPECT_EQ(percent_decode("plugin%3Adialog%7Copen"), "plugin:dialog|open");
    // Hex digits count in either case. Below, a percent sign without two hex digits after it stays
    // as written, so decoding has no failure result.
    EXPECT_EQ(percent_decode("%2f%2F"), "//");
    EXPECT_EQ(percent_decode("100%"), "100%");
    EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
    EXPECT_EQ(percent_decode("%C3%A9"), "\xC3\xA9");
}

TEST(Bridge, JsonCallsCarryTheirArguments) {
    // The argument is itself JSON text inside a JSON string. Parsing the body removes one level of
    // escaping, and `string_arg` returns the inner text unparsed.
    auto call = parse_bridge_request("/ipc/compile_quorel", {{"Content-Type", "application/json"}},
                                     bytes(R"({"request":"{\"source\":\"x\"}"})"));
    ASSERT_TRUE(call) << call.error();
    EXPECT_EQ(call->command, "compile_quorel");
    EXPECT_FALSE(call->raw_body);
    EXPECT_EQ(string_arg(*call, "request").value(), R"({"source":"x"})");

    // A call without arguments may send no body at all, which gives an empty object and not a "not
    // JSON" error. The header name is lower case here and mixed above, as its case must not
    // matter.
    auto empty = parse_bridge_request("/ipc/plugin%3Aapp%7Cname",
                                      {{"content-type", "application/json"}}, {});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->command, "plugin:app|name");
    EXPECT_TRUE(empty->args.is_object() && empty->args.empty());
}

TEST(Bridge, RawCallsKeepTheirBytesAndHeaders) {
    // The zero byte and 0xFF would be lost or changed if the body passed through a C string or
    // UTF-8 text.
    const std::vector<std::uint8_t> pdf = {'%', 'P', 'D', 'F', 0, 0xFF, '\n'};
    auto call = parse_bridge_request(
        "/ipc/plugin%3Afs%7Cwrite_file",
        {{"Content-Type", "application/octet-stream"}, {"Path", "%2Ftmp%2Fa%20b.pdf"}}, pdf);
    ASSERT_TRUE(call);
    EXPECT_TRUE(call->raw_body);
    EXPECT_EQ(call->body, pdf);
    // Header names are stored in lower case, but the values stay percent-encoded, so whoever reads
    // the path has to decode it.
    EXPECT_EQ(call->headers.at("path"), "%2Ftmp%2Fa%20b.pdf");
}

TEST(Bridge, MalformedCallsAreRejected) {
    EXPECT_FALSE(parse_bridge_request("/assets/x.js", {}, {}));
    EXPECT_FALSE(parse_bridge_request("/ipc/", {}, {}));
    auto not_json =
        parse_bridge_request("/ipc/x", {{"Content-Type", "application/json"}}, bytes("{oops"));
    ASSERT_FALSE(not_json);
    EXPECT_EQ(not_json.error(), "invalid args for command `x`: not JSON");
    // Valid JSON is not enough: the arguments must form an object, as they are looked up by key.
    EXPECT_FALSE(
        parse_bridge_request("/ipc/x", {{"Content-Type", "application/json"}}, bytes("[1]")));
}

TEST(Bridge, StringArgumentErrorsNameKeyCommandAndReason) {
    // Dereferences the parse result directly, so each case's body must be a valid JSON object;
    // only the argument lookup may fail.
    auto call_with = [](std::string_view body) {
        return *parse_bridge_request("/ipc/compile_quorel", {{"Content-Type", "application/json"}},
                                     bytes(body));
    };
    struct Case {
        const char* body;
        const char* error;
    };
    const Case cases[] = {
        {"{}",
         "invalid args `request` for command `compile_quorel`: command compile_quorel missing "
         "required key request"},
        {R"({"request":5})",
         "invalid args `request` for command `compile_quorel`: invalid type: integer `5`, expected "
         "a string"},
        {R"({"request":{"source":"x"}})",
         "invalid args `request` for command `compile_quorel`: invalid type: map, expected a "
         "string"},
        {R"({"request":null})",
         "invalid args `request` for command `compile_quorel`: invalid type: null, expected a "
         "string"},
    };
    for (const Case& c : cases) {
        auto arg = string_arg(call_with(c.body), "request");
        ASSERT_FALSE(arg) << c.body;
        EXPECT_EQ(arg.error(), c.error);
    }
}

TEST(Bridge, RepliesTravelAsBytesJsonOrErrorText) {
    const std::vector<std::uint8_t> pdf = {'%', 'P', 'D', 'F', 0, 0x80, 0xFF};
    BridgeResponse raw = encode_bridge_reply(BridgeReply::of_bytes(pdf));
    EXPECT_EQ(raw.status, 200);
    EXPECT_EQ(raw.content_type, "application/octet-stream");
    EXPECT_EQ(raw.body, pdf);  // never re-encoded

    // A JSON string reply keeps its quotes on the wire, unlike the error text below, which is sent
    // bare.
    BridgeResponse json = encode_bridge_reply(BridgeReply::of_json("/home/u/a.tarvel"));
    EXPECT_EQ(json.content_type, "application/json");
    EXPECT_EQ(std::string(json.body.begin(), json.body.end()), "\"/home/u/a.tarvel\"");

    BridgeResponse error =
        encode_bridge_reply(BridgeReply::of_error(command_not_found("Compile_quorel")));
    EXPECT_EQ(error.status, 400);
    EXPECT_EQ(std::string(error.body.begin(), error.body.end()),
              "Command Compile_quorel not found");
}

TEST(Bridge, ACallIsAnsweredExactlyOnce) {
    std::vector<BridgeReply> replies;
    {
        CommandCall call(BridgeRequest{}, "main",
                         [&](BridgeReply r) { replies.push_back(std::move(r)); });
        // Both handles refer to the same pending call. The first reply, 1, wins; the second is
        // ignored, and leaving the scope must not add a third.
        CommandCall copy = call;
        copy.reply(BridgeReply::of_json(1));
        call.reply(BridgeReply::of_json(2));
    }
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].json, 1);

    // A call destroyed unanswered replies with an error by itself, so that the caller is not left
    // waiting.
    std::optional<BridgeReply> dropped;
    {
        CommandCall call(BridgeRequest{}, "main", [&](BridgeReply r) { dropped = std::move(r); });
    }
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->kind, BridgeReply::Kind::error);
}
