#pragma once
// Class-object creation, and the builder each class file defines with it.
#include "bindings/py_err.hpp"

namespace vorel::bindings {

struct ClassSpec {
    const char* qualified_name;  // "builtins.<Name>"
    const char* doc;             // begins with the text signature
    int basic_size;
    richcmpfunc richcompare;
    newfunc tp_new;
    reprfunc repr;
    reprfunc str;
    PyGetSetDef* getset;  // null when the class has no properties
    destructor dealloc;
};

// PyType_FromSpec with the slots in their fixed order; keeps the whole
// docstring (signature included) as the class's doc text.
PyRef create_class(const ClassSpec& spec);

// Each class file's builder of its class object.
using ClassBuilder = PyRef (*)();
PyRef build_version_type();
PyRef build_semver_type();
PyRef build_dot_separated_type();
PyRef build_other_type();

}  // namespace vorel::bindings
