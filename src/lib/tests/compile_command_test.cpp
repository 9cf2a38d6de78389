#include "tarvel/compile_command.hpp"

#include <gtest/gtest.h>

#include <future>

TEST(CompileCommand, WellFormedRequestWithoutCompilerGivesGenericText) {
    auto reply = tarvel::compile_quorel_command(R"({"source":"Hello"})", {});
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), "The Quorel compiler could not compile the document.");
}

TEST(CompileCommand, AsyncDeliversTheReplyOnce) {
    std::promise<tarvel::CommandReply> promise;
    tarvel::compile_quorel_command_async(R"({"source":""})", {},
                                         [&](tarvel::CommandReply r) { promise.set_value(std::move(r)); });
    auto reply = promise.get_future().get();
    EXPECT_FALSE(reply.has_value());
}
