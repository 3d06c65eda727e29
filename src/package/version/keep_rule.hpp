#pragma once
// How an offered error meets the kept one: the one rule that the grammar
// (whole GrammarErrors) and the failure scan (entry numbers) both follow.
#include <cstddef>

namespace vorel::package::version {

enum class Keep { Take, Drop, Merge };

// The further error wins. At one position the expected lists merge, except
// that a custom-message error wins over one without, and a kept one stays.
constexpr Keep weigh(bool present, std::size_t kept_start, bool kept_custom, std::size_t start, bool custom) noexcept {
    if (!present || start > kept_start) return Keep::Take;
    if (start < kept_start || kept_custom) return Keep::Drop;
    return custom ? Keep::Take : Keep::Merge;
}

// Whether a labelled rule's inner error stands for the rule: only where the
// rule failed to read its first element, and never a custom message.
constexpr bool relabels(std::size_t error_start, std::size_t rule_start, bool custom) noexcept {
    return error_start == rule_start && !custom;
}

// A plain loop: the lists hold a handful of entries.
template <class List, class Entry>
bool holds(const List& list, const Entry& e) noexcept {
    for (const auto& x : list) {
        if (x == e) return true;
    }
    return false;
}

// Puts the offered list in front and keeps the kept entries it lacks. Rare:
// a step offers one entry, so only a labelled rule's error can be the
// longer.
template <class List, class Offered>
[[gnu::cold, gnu::noinline]] void lead_with(List& kept, const Offered& offered) {
    const List rest = kept;
    kept.clear();
    for (const auto& e : offered) kept.push_back(e);
    for (const auto& e : rest) {
        if (!holds(kept, e)) kept.push_back(e);
    }
}

// The expected list of two errors at one position: the longer list leads,
// the kept one on a tie, then each entry of the other not yet present. A
// list has size(), clear(), push_back() and iteration; a list type may
// bring a holds() of its own.
template <class List, class Offered>
[[gnu::always_inline]] inline void merge_expected(List& kept, const Offered& offered) {
    // An empty kept list takes the offered one as the loop below does, so
    // that a single entry never leads.
    if (offered.size() > kept.size() && kept.size() > 0) {
        lead_with(kept, offered);
        return;
    }
    for (const auto& e : offered) {
        if (!holds(kept, e)) kept.push_back(e);
    }
}

}  // namespace vorel::package::version
