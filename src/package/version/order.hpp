#pragma once
// Byte-string and part-list orders and equalities shared by the kinds.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "package/version/string_list.hpp"

namespace vorel::package::version::order {

// Unsigned byte order: the common prefix decides, then the shorter comes first.
inline int compare_bytes(std::string_view a, std::string_view b) noexcept {
    const std::size_t n = std::min(a.size(), b.size());
    if (n != 0) {
        const int c = std::memcmp(a.data(), b.data(), n);
        if (c != 0) return c < 0 ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

inline bool equal_bytes(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// Pairwise by the byte order; a list that runs out first comes first.
inline int compare_lists(const StringList& a, const StringList& b) noexcept { return StringList::compare(a, b); }

// Same count and each pair the same length and bytes.
inline bool equal_lists(const StringList& a, const StringList& b) noexcept { return a == b; }

// Without a branch: in a sort the answer is a coin toss for the predictor.
template <class T>
int compare_numbers(T a, T b) noexcept {
    return static_cast<int>(b < a) - static_cast<int>(a < b);
}

}  // namespace vorel::package::version::order
