/*
 * Stores a list of strings in one heap block: a header, then each part's end offset, then the
 * parts joined by '.' separators. A narrow block keeps count << 1 in a 32-bit head and uses 32-bit
 * ends; a wide one sets the head's low bit and uses a 64-bit count and 64-bit ends. Builder and
 * from_joined fill a block, StringList takes it over, and the readers find every region again from
 * the head alone.
 */
#include "package/version/string_list.hpp"

#include <algorithm>
#include <cstring>
#include <new>

namespace vorel::package::version {
namespace {

// The narrow head holds count << 1 in 32 bits, so the count stays below 2^31; each 32-bit end can
// reach the joined length, which caps that length.
constexpr std::size_t NARROW_MAX_COUNT = std::size_t{1} << 31;
constexpr std::size_t NARROW_MAX_JOINED = 0xFFFFFFFFu;
constexpr std::size_t WIDE_HEADER = 16;  // head, pad, u64 count

bool fits_narrow(std::size_t count, std::size_t joined) noexcept {
    return count < NARROW_MAX_COUNT && joined <= NARROW_MAX_JOINED;
}

// Two parts joined as 1.22 (4 bytes) take 4 + 8 + 4 = 16 bytes narrow, or 16 + 16 + 4 = 36 wide.
std::size_t block_bytes(bool wide, std::size_t count, std::size_t joined) noexcept {
    return wide ? WIDE_HEADER + 8 * count + joined : 4 + 4 * count + joined;
}

// The three regions of a block being written.
struct Layout {
    std::uint32_t* ends32;  // narrow
    std::uint64_t* ends64;  // wide
    char* bytes;
};

// The wide head's low bit is 1, which is how joined() tells the kinds apart; the narrow head's
// count << 1 always has it clear.
Layout lay_out(unsigned char* block, bool wide, std::size_t count) noexcept {
    if (wide) {
        auto* head = reinterpret_cast<std::uint32_t*>(block);
        head[0] = 1;
        head[1] = 0;
        auto* words = reinterpret_cast<std::uint64_t*>(block);
        words[1] = count;
        return {nullptr, words + 2, reinterpret_cast<char*>(words + 2 + count)};
    }
    auto* head = reinterpret_cast<std::uint32_t*>(block);
    head[0] = static_cast<std::uint32_t>(count << 1);
    return {head + 1, nullptr, reinterpret_cast<char*>(head + 1 + count)};
}

void set_end(const Layout& l, std::size_t i, std::size_t end) noexcept {
    if (l.ends32) {
        l.ends32[i] = static_cast<std::uint32_t>(end);
    } else {
        l.ends64[i] = end;
    }
}

unsigned char* allocate(std::size_t bytes) { return static_cast<unsigned char*>(::operator new(bytes)); }

}  // namespace

StringList::StringList(std::span<const std::string_view> parts) : block_(EMPTY_BLOCK) {
    if (parts.empty()) return;
    // One separator sits between each pair of parts: for a and bc, joined is 1 + 1 + 2 = 4.
    std::size_t joined = parts.size() - 1;
    for (std::string_view p : parts) joined += p.size();
    Builder b(parts.size(), joined);
    for (std::string_view p : parts) b.append(p);
    *this = b.finish();
}

StringList StringList::from_joined(std::string_view joined, std::size_t count) {
    if (count == 0) return StringList();
    const bool wide = !fits_narrow(count, joined.size());
    unsigned char* block = allocate(block_bytes(wide, count, joined.size()));
    const Layout l = lay_out(block, wide, count);
    if (!joined.empty()) std::memcpy(l.bytes, joined.data(), joined.size());
    const char* const first = l.bytes;
    const char* p = first;
    // Each part but the last ends at the next '.', so joined must hold at least count - 1 of them;
    // for a.bc with count 2, the ends are 1 and 4.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const std::size_t left = joined.size() - static_cast<std::size_t>(p - first);
        p = static_cast<const char*>(std::memchr(p, '.', left));
        set_end(l, i, static_cast<std::size_t>(p - first));
        ++p;
    }
    set_end(l, count - 1, joined.size());
    return StringList(reinterpret_cast<const std::uint32_t*>(block));
}

StringList::Builder::Builder(std::size_t count, std::size_t joined_length, bool force_wide) {
    if (count == 0) return;
    const bool wide = force_wide || !fits_narrow(count, joined_length);
    block_ = allocate(block_bytes(wide, count, joined_length));
    const Layout l = lay_out(block_, wide, count);
    ends32_ = l.ends32;
    ends64_ = l.ends64;
    bytes_ = l.bytes;
}

StringList::Builder::~Builder() {
    if (block_) ::operator delete(block_);
}

void StringList::Builder::append(std::string_view part) noexcept {
    // Every part after the first is preceded by a '.', the separator that the constructor's
    // joined_length counted.
    if (index_ != 0) bytes_[at_++] = '.';
    if (!part.empty()) std::memcpy(bytes_ + at_, part.data(), part.size());
    at_ += part.size();
    set_end(Layout{ends32_, ends64_, bytes_}, index_++, at_);
}

StringList StringList::Builder::finish() noexcept {
    if (!block_) return StringList();
    return StringList(reinterpret_cast<const std::uint32_t*>(std::exchange(block_, nullptr)));
}

StringList::StringList(const StringList& other) : block_(EMPTY_BLOCK) {
    // A zero head means no parts, and the copy keeps EMPTY_BLOCK instead of allocating.
    if (other.words()[0] == 0) return;
    const std::string_view j = other.joined();
    const auto* from = reinterpret_cast<const char*>(other.block_);
    // The joined text ends the block, so the distance from the block's start to its last byte is
    // the whole block size, header and ends included.
    const auto bytes = static_cast<std::size_t>(j.data() + j.size() - from);
    unsigned char* block = allocate(bytes);
    std::memcpy(block, from, bytes);
    block_ = reinterpret_cast<const std::uint32_t*>(block);
}

std::string_view StringList::joined() const noexcept {
    const std::uint32_t* w = words();
    const std::uint32_t head = w[0];
    // The low bit marks a wide block; either way the length is the last part's end, and a block
    // without parts gives an empty view.
    if (head & 1u) [[unlikely]] {
        const auto* words = reinterpret_cast<const std::uint64_t*>(block_);
        const std::uint64_t n = words[1];
        const char* bytes = reinterpret_cast<const char*>(words + 2 + n);
        return std::string_view(bytes, n == 0 ? 0 : words[2 + n - 1]);
    }
    const std::uint32_t n = head >> 1;
    const char* bytes = reinterpret_cast<const char*>(w + 1 + n);
    return std::string_view(bytes, n == 0 ? 0 : w[n]);
}

std::size_t StringList::wide_count() const noexcept {
    return static_cast<std::size_t>(reinterpret_cast<const std::uint64_t*>(block_)[1]);
}

std::string_view StringList::wide_part(std::size_t i) const noexcept {
    const auto* words = reinterpret_cast<const std::uint64_t*>(block_);
    const std::uint64_t* ends = words + 2;
    const char* bytes = reinterpret_cast<const char*>(ends + words[1]);
    // Each part after the first starts one past the previous end, skipping the '.': with ends 1
    // and 4, part 1 starts at 2 and is 2 bytes long.
    const std::size_t begin = i == 0 ? 0 : static_cast<std::size_t>(ends[i - 1]) + 1;
    return std::string_view(bytes + begin, static_cast<std::size_t>(ends[i]) - begin);
}

void StringList::free_block(const std::uint32_t* block) noexcept {
    ::operator delete(const_cast<std::uint32_t*>(block));
}

int StringList::compare_any(const StringList& a, const StringList& b) noexcept {
    const std::size_t na = a.size();
    const std::size_t nb = b.size();
    auto pa = a.begin();
    auto pb = b.begin();
    for (std::size_t i = 0, n = std::min(na, nb); i < n; ++i, ++pa, ++pb) {
        const std::string_view x = *pa;
        const std::string_view y = *pb;
        // memcmp runs only on a non-zero common length, so empty parts never reach it.
        if (const std::size_t common = std::min(x.size(), y.size())) {
            if (const int c = std::memcmp(x.data(), y.data(), common)) return c < 0 ? -1 : 1;
        }
        // When one part is a prefix of the other, the shorter one sorts first: ab before abc.
        if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    }
    if (na == nb) return 0;
    return na < nb ? -1 : 1;
}

bool StringList::equal_any(const StringList& a, const StringList& b) noexcept {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    auto pa = a.begin();
    auto pb = b.begin();
    for (std::size_t i = 0; i < n; ++i, ++pa, ++pb) {
        if (*pa != *pb) return false;
    }
    return true;
}

}  // namespace vorel::package::version
