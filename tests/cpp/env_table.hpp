#pragma once
// A fixed environment for the decisions that read one.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/env.hpp"

class EnvTable final : public vorel::base::Env {
public:
    EnvTable() = default;
    explicit EnvTable(std::map<std::string, std::string> vars) : vars_(std::move(vars)) {}

    std::optional<std::string_view> get(const char* name) const override {
        const auto it = vars_.find(name);
        if (it == vars_.end()) return std::nullopt;
        return std::string_view(it->second);
    }

    // Sets a variable when `value` holds one, leaves it unset otherwise.
    EnvTable& set(const std::string& name, std::optional<std::string_view> value) {
        if (value) vars_[name] = std::string(*value);
        return *this;
    }

private:
    std::map<std::string, std::string> vars_;
};
