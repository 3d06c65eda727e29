// The module's own allocations: when memory runs out, say how much was asked
// for on fd 2 and end the process, rather than unwinding through the
// interpreter. Linked into the extension only; the version script keeps these
// definitions local to it.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "base/fd.hpp"

namespace {

[[noreturn]] void allocation_failed(std::size_t size) noexcept {
    char msg[80];
    const int n = std::snprintf(msg, sizeof msg, "memory allocation of %zu bytes failed\n", size);
    if (n > 0) {
        vorel::base::write_stderr({msg, static_cast<std::size_t>(n) < sizeof msg ? static_cast<std::size_t>(n) : sizeof msg - 1});
    }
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
