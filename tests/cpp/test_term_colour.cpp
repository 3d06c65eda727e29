/*
 * Tests the colour decision for standard error, made from environment variables and a terminal
 * test. decide_colours takes an EnvTable, built from a map or by chained set calls, and a callable
 * saying whether stderr is a terminal. The table fixes the answer for each mix of CLICOLOR_FORCE,
 * NO_COLOR, TERM and CLICOLOR. Two more tests count terminal-test calls and expect stderr_colours
 * to keep its first answer after the environment changes.
 */
#include "term_colour/term_colour.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "env_table.hpp"

namespace {

using vorel::term_colour::decide_colours;

// One row: the variables to set, what the terminal callable returns, the expected answer, and a
// label.
struct ColourCase {
    const char* name;
    std::map<std::string, std::string> env;
    bool stderr_terminal;
    bool colours;
};

// gtest calls this to print a parameter, so failure messages show the row's name instead of its
// raw bytes.
void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.name; }

class TermColourDecision : public ::testing::TestWithParam<ColourCase> {};

TEST_P(TermColourDecision, FollowsTheSwitches) {
    const ColourCase& c = GetParam();
    EXPECT_EQ(decide_colours(EnvTable(c.env), [&] { return c.stderr_terminal; }), c.colours);
}

// The rows expect an empty NO_COLOR to count as unset, an empty TERM to count as set, and a
// CLICOLOR_FORCE with any value but "0" to beat every other variable and the terminal test. The
// last lambda makes each row's name the test-name suffix.
INSTANTIATE_TEST_SUITE_P(
    Table, TermColourDecision,
    ::testing::Values(
        ColourCase{"XtermOnTerminal", {{"TERM", "xterm"}}, true, true},
        ColourCase{"StderrNotTerminal", {{"TERM", "xterm"}}, false, false},
        ColourCase{"NoColorSet", {{"TERM", "xterm"}, {"NO_COLOR", "1"}}, true, false},
        ColourCase{"NoColorEmptyIsUnset", {{"TERM", "xterm"}, {"NO_COLOR", ""}}, true, true},
        ColourCase{"NoColorZeroStillSet", {{"TERM", "xterm"}, {"NO_COLOR", "0"}}, true, false},
        ColourCase{"TermDumb", {{"TERM", "dumb"}}, true, false}, ColourCase{"TermUnset", {}, true, false},
        ColourCase{"TermEmptyIsSet", {{"TERM", ""}}, true, true},
        ColourCase{"ClicolorZero", {{"TERM", "xterm"}, {"CLICOLOR", "0"}}, true, false},
        ColourCase{"ClicolorOne", {{"TERM", "xterm"}, {"CLICOLOR", "1"}}, true, true},
        ColourCase{"ClicolorEmpty", {{"TERM", "xterm"}, {"CLICOLOR", ""}}, true, true},
        ColourCase{"ForceWithoutTerminal", {{"CLICOLOR_FORCE", "1"}}, false, true},
        ColourCase{"ForceEmptyCounts", {{"CLICOLOR_FORCE", ""}}, false, true},
        ColourCase{"ForceBeatsEverything",
                   {{"CLICOLOR_FORCE", "yes"}, {"NO_COLOR", "1"}, {"CLICOLOR", "0"}, {"TERM", "dumb"}},
                   false,
                   true},
        ColourCase{"ForceZeroFallsThroughOn", {{"CLICOLOR_FORCE", "0"}, {"TERM", "xterm"}}, true, true},
        ColourCase{"ForceZeroFallsThroughOff", {{"CLICOLOR_FORCE", "0"}, {"TERM", "xterm"}}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TermColourDecision, NoTerminalTestWhenTheEnvironmentDecides) {
    int calls = 0;
    const auto terminal = [&] {
        ++calls;
        return true;
    };
    // Forcing settles on and a dumb TERM settles off from the variables alone, so the counter must
    // stay at zero.
    EXPECT_TRUE(decide_colours(EnvTable().set("CLICOLOR_FORCE", "1"), terminal));
    EXPECT_FALSE(decide_colours(EnvTable().set("TERM", "dumb"), terminal));
    EXPECT_EQ(calls, 0);
}

TEST(TermColourProcess, DecidedOnceForTheProcess) {
    const bool first = vorel::term_colour::stderr_colours();
    const char* old_force = std::getenv("CLICOLOR_FORCE");
    const std::string saved = old_force ? old_force : "";
    const char* old_term = std::getenv("TERM");
    const std::string saved_term = old_term ? old_term : "";
    // The variables are flipped so that a fresh decision would give the opposite of first: with
    // colour on, forcing is removed and TERM made dumb; with it off, forcing is set.
    if (first) {
        ::unsetenv("CLICOLOR_FORCE");
        ::setenv("TERM", "dumb", 1);
    } else {
        ::setenv("CLICOLOR_FORCE", "1", 1);
    }
    EXPECT_EQ(vorel::term_colour::stderr_colours(), first);
    // The saved std::string copies are used because a later setenv may overwrite the storage
    // getenv pointed to.
    if (old_force) ::setenv("CLICOLOR_FORCE", saved.c_str(), 1);
    else ::unsetenv("CLICOLOR_FORCE");
    if (old_term) ::setenv("TERM", saved_term.c_str(), 1);
    else ::unsetenv("TERM");
}

}  // namespace
