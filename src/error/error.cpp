#include "error/error.hpp"

#include <utility>

namespace vorel::error {

Error Error::message(std::string text) {
    Error e;
    e.text_ = std::move(text);
    return e;
}

Error Error::context(std::string outer) && {
    Error e;
    e.text_ = std::move(outer);
    e.causes_.reserve(causes_.size() + 1);
    e.causes_.push_back(std::move(text_));
    for (auto& c : causes_) e.causes_.push_back(std::move(c));
    e.backtrace_ = std::move(backtrace_);
    return e;
}

}  // namespace vorel::error
