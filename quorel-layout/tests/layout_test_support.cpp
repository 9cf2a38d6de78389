#include "layout_test_support.hpp"

#include <gtest/gtest.h>

#include "quorel/diag/sink.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/eval/stand_in.hpp"

namespace quorel::layout::test {

Content code_content(const std::string& code) {
    eval::StandInHost host{"", "test.qrl", default_library()};
    DiagnosticSink sink;
    auto value = eval::eval_string(process_routines(), host, sink, code, NodeSpan::detached(),
                                   EvalMode::code, Scope());
    EXPECT_TRUE(value.has_value()) << code;
    // EXPECT lets the test run on, so a failed evaluation must return here before value is read.
    if (!value) return Content();
    const Content* content = value->get_if<Content>();
    EXPECT_NE(content, nullptr) << code;
    return content ? *content : Content();
}

}  // namespace quorel::layout::test
