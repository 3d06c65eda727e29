#include "package/version/mod.hpp"

#include "package/version/fast_path.hpp"
#include "package/version/grammar.hpp"
#include "package/version/report.hpp"

namespace vorel::package::version {

int Version::compare(const Version& a, const Version& b) noexcept {
    // Kinds decide first; contents only within one kind.
    const std::size_t ka = a.kind_.index();
    const std::size_t kb = b.kind_.index();
    if (ka != kb) return ka < kb ? -1 : 1;
    if (const SemVer* s = a.semver()) return SemVer::compare(*s, *b.semver());
    if (const DotSeparated* d = a.dot_separated()) return DotSeparated::compare(*d, *b.dot_separated());
    return Other::compare(*a.other(), *b.other());
}

bool Version::equals(const Version& a, const Version& b) noexcept {
    if (a.kind_.index() != b.kind_.index()) return false;
    if (const SemVer* s = a.semver()) return SemVer::equals(*s, *b.semver());
    if (const DotSeparated* d = a.dot_separated()) return DotSeparated::equals(*d, *b.dot_separated());
    return Other::equals(*a.other(), *b.other());
}

bool Version::write_text(base::TextSink& sink) const {
    return std::visit([&](const auto& v) { return v.write_text(sink); }, kind_);
}

bool Version::write_debug(base::TextSink& sink) const {
    if (!sink.append("Version::")) return false;
    return std::visit([&](const auto& v) { return v.write_debug(sink); }, kind_);
}

std::string Version::debug_string() const {
    std::string out;
    base::StringSink sink(out);
    (void)write_debug(sink);  // a string sink never refuses
    return out;
}

base::Result<Version, ParseError> Version::parse(const char* text, std::size_t len) {
    return parse_whole<Version>(SOURCE_ID, text, len, fast_version, version_failure, parse_version_errors);
}

}  // namespace vorel::package::version
