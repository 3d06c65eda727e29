#pragma once
#include <string>
#include <vector>

namespace vorel::package::version {

// An owned, ordered list of UTF-8 strings (parts of a version).
using StringList = std::vector<std::string>;

}  // namespace vorel::package::version
