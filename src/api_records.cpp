// API description records of the Python API, kept as data in the shared
// object for tools that inspect the built module (tools/print_api_records.py).
// Nothing in the module reads them.
//
// Container: the ELF section ".vorel_api" holds UTF-8 JSON texts back to back,
// each ending in one NUL byte. Readers split on NUL and skip empty pieces
// (alignment padding, the array's own closing NUL).
//
// Record kinds:
//   {"kind": "class", "name", "module"}
//   {"kind": "method", "name", "parent", "parameters", "returns", "decorators"}
//     properties are methods decorated "property"; their setters are
//     decorated "<name>.setter"
//   {"kind": "function", "name", "module", "parameters", "returns", "decorators"}
// A parameter is {"name", "kind"[, "annotation"]}, kind one of
// "positional_only", "positional_or_keyword", "var_positional", "var_keyword".

namespace vorel {
namespace {

// Each macro expands to string literals only, so the whole table is one
// literal with no relocations and stays in a read-only section.
#define VOREL_REC(json) json "\0"

#define VOREL_SELF R"({"name": "self", "kind": "positional_only"})"
#define VOREL_CLS R"({"name": "cls", "kind": "positional_only"})"
#define VOREL_ARGS R"({"name": "args", "kind": "var_positional"})"
#define VOREL_KWARGS R"({"name": "kwargs", "kind": "var_keyword"})"

#define VOREL_CLASS(cls) VOREL_REC(R"({"kind": "class", "name": ")" cls R"(", "module": "vorel.package.version"})")

#define VOREL_METHOD(cls, name, params, returns, decorators)                                        \
    VOREL_REC(R"({"kind": "method", "name": ")" name R"(", "parent": ")" cls R"(", "parameters": [)" \
                  params R"(], "returns": ")" returns R"(", "decorators": [)" decorators R"(]})")

#define VOREL_NEW_ARGS(cls) VOREL_METHOD(cls, "__new__", VOREL_CLS ", " VOREL_ARGS, "None", "")
#define VOREL_NEW_ARGS_KWARGS(cls) \
    VOREL_METHOD(cls, "__new__", VOREL_CLS ", " VOREL_ARGS ", " VOREL_KWARGS, "None", "")

#define VOREL_TEXT_FORMS(cls)                                \
    VOREL_METHOD(cls, "__repr__", VOREL_SELF, "str", "") \
    VOREL_METHOD(cls, "__str__", VOREL_SELF, "str", "")

#define VOREL_OTHER(cls) R"({"name": "other", "kind": "positional_or_keyword", "annotation": ")" cls R"("})"
#define VOREL_COMPARE(cls, name) VOREL_METHOD(cls, name, VOREL_SELF ", " VOREL_OTHER(cls), "bool", "")
#define VOREL_COMPARISONS(cls)                                                                       \
    VOREL_COMPARE(cls, "__eq__") VOREL_COMPARE(cls, "__ne__") VOREL_COMPARE(cls, "__lt__")       \
    VOREL_COMPARE(cls, "__le__") VOREL_COMPARE(cls, "__gt__") VOREL_COMPARE(cls, "__ge__")

#define VOREL_PROPERTY(cls, name, result, param, annotation)                                       \
    VOREL_METHOD(cls, name, VOREL_SELF, result, R"("property")")                                   \
    VOREL_METHOD(cls, name,                                                                        \
                 VOREL_SELF R"(, {"name": ")" param R"(", "kind": "positional_or_keyword", "annotation": ")" \
                     annotation R"("})",                                                          \
                 "None", R"(")" name R"(.setter")")

#define VOREL_FUNCTION(name, params, returns)                                                        \
    VOREL_REC(R"({"kind": "function", "name": ")" name R"(", "module": "vorel", "parameters": [)" params \
              R"(], "returns": ")" returns R"(", "decorators": []})")

[[gnu::used, gnu::section(".vorel_api")]] const char api_records[] =
    VOREL_CLASS("Version")
    VOREL_NEW_ARGS("Version")
    VOREL_TEXT_FORMS("Version")
    VOREL_COMPARISONS("Version")

    VOREL_CLASS("SemVer")
    VOREL_NEW_ARGS_KWARGS("SemVer")
    VOREL_TEXT_FORMS("SemVer")
    VOREL_COMPARISONS("SemVer")
    VOREL_PROPERTY("SemVer", "major", "int", "new_major", "int")
    VOREL_PROPERTY("SemVer", "minor", "int", "new_minor", "int")
    VOREL_PROPERTY("SemVer", "patch", "int", "new_patch", "int")
    VOREL_PROPERTY("SemVer", "rc", "typing.Any", "new_rc", "typing.Any | None")
    VOREL_PROPERTY("SemVer", "meta", "typing.Any", "new_meta", "typing.Any | None")

    VOREL_CLASS("DotSeparated")
    VOREL_NEW_ARGS_KWARGS("DotSeparated")
    VOREL_TEXT_FORMS("DotSeparated")
    VOREL_COMPARISONS("DotSeparated")
    VOREL_PROPERTY("DotSeparated", "parts", "typing.Any", "new_parts", "typing.Any")

    VOREL_CLASS("Other")
    VOREL_NEW_ARGS_KWARGS("Other")
    VOREL_TEXT_FORMS("Other")
    VOREL_COMPARISONS("Other")
    VOREL_PROPERTY("Other", "value", "str", "new_value", "str")

    VOREL_FUNCTION("test_function",
                   R"({"name": "version", "kind": "positional_or_keyword", "annotation": "Version"})", "None")
    VOREL_FUNCTION("init_tracing", "", "typing.Any");

}  // namespace
}  // namespace vorel
