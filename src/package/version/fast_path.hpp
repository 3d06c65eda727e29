#pragma once
// Whole-text parses without the rule machinery, for texts that parse.
//
// Each function gives exactly the value the grammar gives for the same text,
// or nothing where the grammar fails; the failure scan then finds the error
// for the report (parse_whole in report.hpp). They make no error records:
// a scan over the bytes decides, then the value is built at its exact size.
#include <optional>
#include <string_view>

#include "package/version/mod.hpp"

namespace vorel::package::version {

std::optional<SemVer> fast_semver(std::string_view text);
std::optional<DotSeparated> fast_dot_separated(std::string_view text);
std::optional<Other> fast_other(std::string_view text);
// SemVer, else DotSeparated, else Other, as the grammar tries them.
std::optional<Version> fast_version(std::string_view text);

}  // namespace vorel::package::version
