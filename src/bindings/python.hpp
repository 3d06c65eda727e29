#pragma once
// The one place the CPython headers are included from.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

// Some C libraries define these as macros; the SemVer fields use the names.
#ifdef major
#undef major
#endif
#ifdef minor
#undef minor
#endif
