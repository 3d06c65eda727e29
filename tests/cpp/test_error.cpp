/*
 * Checks how exception_text lays out an Error: the message alone when nothing else is given, then
 * a "Caused by:" block whose lines are indented four columns and numbered once there are two or
 * more causes, then a "Stack backtrace:" block. Each Error is built with its trace passed
 * outright, so the process's backtrace switches never enter the expected texts.
 */
#include "error/error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vorel::error::Error;
using vorel::error::exception_text;

// Without a trace, whatever the backtrace switches say.
Error plain(std::string text, std::vector<std::string> causes = {}) {
    return Error(std::move(text), std::move(causes), std::nullopt);
}

TEST(ErrorExceptionText, NoCauseIsTheMessageUnchanged) {
    // With no cause and no trace the message comes back byte for byte, box-drawing characters and
    // trailing newline included, and an empty message stays empty.
    EXPECT_EQ(exception_text(plain("Error: \n   ╭─[ x ]\n")), "Error: \n   ╭─[ x ]\n");
    EXPECT_EQ(exception_text(plain("")), "");
}

TEST(ErrorExceptionText, OneCauseIndentsEveryLine) {
    const Error e = plain("outer", {"inner line 1\ninner line 2"});
    // A single cause gets no number, and its second line takes the same four-space indent as its
    // first.
    EXPECT_EQ(exception_text(e), "outer\n\nCaused by:\n    inner line 1\n    inner line 2");
}

TEST(ErrorExceptionText, SeveralCausesAreNumbered) {
    const Error e = plain("outer", {"middle", "root\nsecond line"});
    ASSERT_EQ(e.causes().size(), 2u);
    // Once numbered, a continuation line aligns under its cause's text: four spaces, the number
    // and ": " make seven columns.
    EXPECT_EQ(exception_text(e),
              "outer\n\nCaused by:\n"
              "    0: middle\n"
              "    1: root\n"
              "       second line");
}

// Eleven causes put both 0 and 10 in the list; the number is right-aligned, so "    0: " and "
// 10: " both start their text at column seven.
TEST(ErrorExceptionText, CauseNumbersAlignInFiveColumns) {
    // c11 caused by c10, caused by c9 ... caused by c0.
    std::vector<std::string> causes;
    for (int i = 10; i >= 0; --i) causes.push_back("c" + std::to_string(i));
    const Error e = plain("c11", std::move(causes));
    const std::string text = exception_text(e);
    EXPECT_NE(text.find("\n    0: c10\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n   10: c0"), std::string::npos) << text;
}

TEST(ErrorExceptionText, TraceWithItsOwnHeaderIsNotDoubled) {
    // The trace's own lowercase header gives way to the capitalised one, and the trailing blank
    // and whitespace-only lines are dropped.
    const Error e("msg", {}, "stack backtrace:\n   0: f\n   1: g\n \n\t");
    EXPECT_EQ(exception_text(e), "msg\n\nStack backtrace:\n   0: f\n   1: g");
}

TEST(ErrorExceptionText, TraceWithoutHeaderGetsOne) {
    const Error e("msg", {}, "   0: f\n");
    EXPECT_EQ(exception_text(e), "msg\n\nStack backtrace:\n   0: f");
}

TEST(ErrorExceptionText, CausesComeBeforeTheTrace) {
    const Error e("outer", {"inner"}, "stack backtrace:\n   0: f");
    EXPECT_EQ(exception_text(e), "outer\n\nCaused by:\n    inner\n\nStack backtrace:\n   0: f");
}

}  // namespace
