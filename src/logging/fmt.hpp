#pragma once
// The formatting subscriber: a level filter in front of the multi-line
// layout, writing one event per write to its writer (by default the
// process's standard output handle).
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/env.hpp"
#include "logging/logging.hpp"

namespace vorel::logging {

using Timestamp = std::chrono::sys_time<std::chrono::microseconds>;

// The current time, or nothing when it cannot be had.
using Clock = std::function<std::optional<Timestamp>()>;

// Takes the whole text of one event; returns the error text on failure.
using Writer = std::function<std::optional<std::string>(std::string_view)>;

struct FmtOptions {
    // The least severe level that is formatted.
    Level level = Level::Info;
    bool ansi = true;
    // Empty: the standard output handle.
    Writer writer;
    // Empty: the system clock.
    Clock clock;
};

std::shared_ptr<Subscriber> make_fmt_subscriber(FmtOptions options);

// 2026-12-15T10:05:43.123456Z; years past 9999 get a "+", years before 0 a "-".
void write_timestamp(std::string& out, Timestamp t);

// Message and error-text escaping: BEL, BS, FF, ESC, DEL as \xNN and
// U+0080..U+009F as \u{NN}; everything else unchanged.
void write_escaped(std::string& out, std::string_view text);

// Colours stay on unless NO_COLOR holds a non-empty, valid UTF-8 value.
bool colours_on(const base::Env& env);

// Builds the INFO-level formatter over standard output (colours by
// NO_COLOR, read now from the process environment, at every call) and makes
// it the process-wide default. Returns the error text when a default is
// already set.
std::optional<std::string> init_default_subscriber();

}  // namespace vorel::logging
