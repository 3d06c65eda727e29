#pragma once
// The environment the switches are read from, and switches that are read
// from it once per process.
#include <atomic>
#include <mutex>
#include <optional>
#include <string_view>

namespace vorel::base {

// Where a decision reads its variables: the process environment, or in a
// test a table of its own. Nothing when the variable is unset.
class Env {
public:
    virtual std::optional<std::string_view> get(const char* name) const = 0;

protected:
    Env() = default;
    Env(const Env&) = default;
    Env& operator=(const Env&) = default;
    ~Env() = default;
};

// The process environment as it is at each get().
const Env& process_env() noexcept;

// A value that `decide` takes from the process at the first get(); every
// caller sees that one value, concurrent first callers included, and later
// changes of the environment do not reach it. Meant for constinit objects
// at namespace scope.
template <class T>
class ProcessSwitch {
public:
    using Decide = T (*)();

    constexpr explicit ProcessSwitch(Decide decide) noexcept : decide_(decide) {}
    ProcessSwitch(const ProcessSwitch&) = delete;
    ProcessSwitch& operator=(const ProcessSwitch&) = delete;

    const T& get() {
        // Once decided, one load: call_once itself costs several
        // thread-local accesses on every call.
        if (!decided_.load(std::memory_order_acquire)) {
            std::call_once(once_, [this] {
                value_ = decide_();
                decided_.store(true, std::memory_order_release);
            });
        }
        return value_;
    }

private:
    Decide decide_;
    std::atomic<bool> decided_{false};
    std::once_flag once_;
    T value_{};
};

}  // namespace vorel::base
