#include "error/error.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using vorel::error::Error;
using vorel::error::exception_text;

Error plain(std::string text) { return Error::message(std::move(text)).with_backtrace(std::nullopt); }

TEST(ErrorExceptionText, NoCauseIsTheMessageUnchanged) {
    EXPECT_EQ(exception_text(plain("Error: \n   ╭─[ x ]\n")), "Error: \n   ╭─[ x ]\n");
    EXPECT_EQ(exception_text(plain("")), "");
}

TEST(ErrorExceptionText, OneCauseIndentsEveryLine) {
    const Error e = plain("inner line 1\ninner line 2").context("outer");
    EXPECT_EQ(exception_text(e), "outer\n\nCaused by:\n    inner line 1\n    inner line 2");
}

TEST(ErrorExceptionText, SeveralCausesAreNumbered) {
    const Error e = plain("root\nsecond line").context("middle").context("outer");
    ASSERT_EQ(e.causes().size(), 2u);
    EXPECT_EQ(exception_text(e),
              "outer\n\nCaused by:\n"
              "    0: middle\n"
              "    1: root\n"
              "       second line");
}

TEST(ErrorExceptionText, CauseNumbersAlignInFiveColumns) {
    Error e = plain("c0");
    for (int i = 1; i <= 11; ++i) e = std::move(e).context("c" + std::to_string(i));
    const std::string text = exception_text(e);
    EXPECT_NE(text.find("\n    0: c10\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n   10: c0"), std::string::npos) << text;
}

TEST(ErrorExceptionText, TraceWithItsOwnHeaderIsNotDoubled) {
    const Error e = plain("msg").with_backtrace("stack backtrace:\n   0: f\n   1: g\n \n\t");
    EXPECT_EQ(exception_text(e), "msg\n\nStack backtrace:\n   0: f\n   1: g");
}

TEST(ErrorExceptionText, TraceWithoutHeaderGetsOne) {
    const Error e = plain("msg").with_backtrace("   0: f\n");
    EXPECT_EQ(exception_text(e), "msg\n\nStack backtrace:\n   0: f");
}

TEST(ErrorExceptionText, CausesComeBeforeTheTrace) {
    const Error e = plain("inner").with_backtrace("stack backtrace:\n   0: f").context("outer");
    EXPECT_EQ(exception_text(e), "outer\n\nCaused by:\n    inner\n\nStack backtrace:\n   0: f");
}

}  // namespace
