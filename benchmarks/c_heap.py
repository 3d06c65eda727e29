"""Bytes in use in the C heap, for the benchmarks and the leak check: vorel's
strings and lists, and the Rust peers' values, live there, out of
tracemalloc's sight."""

import ctypes
import ctypes.util


class _MallInfo2(ctypes.Structure):
    _fields_ = [
        (name, ctypes.c_size_t)
        for name in (
            "arena",
            "ordblks",
            "smblks",
            "hblks",
            "hblkhd",
            "usmblks",
            "fsmblks",
            "uordblks",
            "fordblks",
            "keepcost",
        )
    ]


def c_heap_probe():
    """A function giving the bytes in use in the C heap (glibc's mallinfo2),
    or None where there is no mallinfo2."""
    name = ctypes.util.find_library("c")
    fn = getattr(ctypes.CDLL(name), "mallinfo2", None) if name else None
    if fn is None:
        return None
    fn.restype = _MallInfo2

    def in_use():
        m = fn()
        return m.uordblks + m.hblkhd

    return in_use
