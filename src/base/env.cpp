/*
 * Exposes the process environment as an Env, calling getenv at every lookup, through one
 * function-local static instance.
 */
#include "base/env.hpp"

#include <cstdlib>

namespace vorel::base {

namespace {

class ProcessEnv final : public Env {
public:
    std::optional<std::string_view> get(const char* name) const override {
        const char* v = std::getenv(name);
        if (v == nullptr) return std::nullopt;
        return std::string_view(v);
    }
};

}  // namespace

const Env& process_env() noexcept {
    static const ProcessEnv env;
    return env;
}

}  // namespace vorel::base
