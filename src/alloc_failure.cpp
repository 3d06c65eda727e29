// The module's own allocations: when memory runs out, say how much was asked
// for on fd 2 and end the process, rather than unwinding through the
// interpreter. Linked into the extension only; the version script keeps these
// definitions local to it.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "base/fd.hpp"
#include "base/number.hpp"

namespace {

[[noreturn]] void allocation_failed(std::size_t size) noexcept {
    // One write, built on the stack: there is no memory to build it in.
    char msg[80];
    std::size_t len = 0;
    const vorel::base::NumberText bytes = vorel::base::decimal(size);
    for (std::string_view piece :
         {std::string_view("memory allocation of "), bytes.view(), std::string_view(" bytes failed\n")}) {
        std::memcpy(msg + len, piece.data(), piece.size());
        len += piece.size();
    }
    vorel::base::write_stderr({msg, len});
    std::abort();
}

void* allocate(std::size_t size) noexcept {
    void* p = std::malloc(size ? size : 1);
    if (!p) allocation_failed(size);
    return p;
}

void* allocate_aligned(std::size_t size, std::align_val_t align) noexcept {
    const auto a = static_cast<std::size_t>(align);
    void* p = std::aligned_alloc(a, (size + a - 1) / a * a);
    if (!p) allocation_failed(size);
    return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate_aligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate_aligned(size, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
