// Throughput of the four whole-string parsers: short texts, real versions
// and 64 KiB, 1 MiB and 4 MiB texts (time per byte must stay flat as texts grow);
// the fast path against the rule machinery on the same texts; and copies,
// orders and text forms of the parsed values.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "package/version/fast_path.hpp"
#include "package/version/grammar.hpp"
#include "package/version/mod.hpp"

namespace {

namespace v = vorel::package::version;

// Each timed iteration parses every text once, in order; the parse callable must accept a pointer
// and a byte length.
template <class F>
void run_texts(benchmark::State& state, const std::vector<std::string>& texts, F parse) {
    // Counts bytes over all iterations, the total SetBytesProcessed expects: kShortSemVer gives 5
    // + 9 + 18 = 32 bytes per iteration, so 1000 iterations report 32,000 bytes.
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& t : texts) {
            auto r = parse(t.data(), t.size());
            benchmark::DoNotOptimize(r);
            bytes += t.size();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    // One item is one parsed text: 1000 iterations over three texts report 3000 items.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
}

// --- short texts --------------------------------------------------------

const std::vector<std::string> kShortSemVer = {"1.2.3", "v10.20.30", "1.2.3-rc.1+build.5"};
const std::vector<std::string> kShortDotSeparated = {"1.2", "latest", "2020.1.15.3"};
// The literal is split so 'b' and 'c' are not read as more hex digits of the escape before them;
// adjacent literals join into one string.
const std::vector<std::string> kShortOther = {"a_b", "_x",
                                              "\xc3\xa9"
                                              "bc"};
const std::vector<std::string> kShortVersion = {"1.2.3", "1.2", "a_b", "1.2.3-rc.1+build.5"};
// Both failure benchmarks below share these texts, so the two costs are measured on the same
// input.
const std::vector<std::string> kShortInvalid = {"1.2.3 ", "a b", " "};

void BM_SemVer_Short(benchmark::State& s) { run_texts(s, kShortSemVer, v::SemVer::parse); }
void BM_DotSeparated_Short(benchmark::State& s) { run_texts(s, kShortDotSeparated, v::DotSeparated::parse); }
void BM_Other_Short(benchmark::State& s) { run_texts(s, kShortOther, v::Other::parse); }
void BM_Version_Short(benchmark::State& s) { run_texts(s, kShortVersion, v::Version::parse); }
// Failures without and with the rendered report.
void BM_Version_ShortInvalid_Errors(benchmark::State& s) { run_texts(s, kShortInvalid, v::parse_version_errors); }
void BM_Version_ShortInvalid_Report(benchmark::State& s) { run_texts(s, kShortInvalid, v::Version::parse); }

BENCHMARK(BM_SemVer_Short);
BENCHMARK(BM_DotSeparated_Short);
BENCHMARK(BM_Other_Short);
BENCHMARK(BM_Version_Short);
BENCHMARK(BM_Version_ShortInvalid_Errors);
BENCHMARK(BM_Version_ShortInvalid_Report);

// --- real versions ------------------------------------------------------

const std::vector<std::string>& real_versions() {
    // A function-local static builds this once, on the first call, and every later benchmark
    // reuses the same vector.
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        // VOREL_SOURCE_DIR must expand to a string literal, since it is joined to the path at
        // compile time. If the file cannot be opened, the fallback below is used.
        if (std::FILE* f = std::fopen(VOREL_SOURCE_DIR "/data/corpus/real-versions.txt", "rb")) {
            // fgets keeps at most 4095 bytes of a line, so a longer line comes back in several
            // pieces, and n counts each piece as a line.
            char line[4096];
            // Every 500th line: a spread of the corpus, not just its head.
            for (std::size_t n = 0; std::fgets(line, sizeof line, f); ++n) {
                if (n % 500 != 0) continue;
                std::string t(line);
                while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
                out.push_back(t);
            }
            std::fclose(f);
        }
        // A missing or empty corpus still leaves four texts, so no benchmark runs over an empty
        // list.
        if (out.empty()) out = {"1.2.3", "0.8.9.6", "27.5.0", "0.0.0-experimental-remix-jam.6"};
        return out;
    }();
    return texts;
}

void BM_Version_Real(benchmark::State& s) { run_texts(s, real_versions(), v::Version::parse); }
// The whole sample goes to each kind, so any texts that kind rejects are timed on its failure path
// alongside the accepted ones.
void BM_SemVer_Real_Errors(benchmark::State& s) { run_texts(s, real_versions(), v::parse_semver_errors); }
void BM_DotSeparated_Real_Errors(benchmark::State& s) { run_texts(s, real_versions(), v::parse_dot_separated_errors); }
BENCHMARK(BM_Version_Real);
BENCHMARK(BM_SemVer_Real_Errors);
BENCHMARK(BM_DotSeparated_Real_Errors);

// --- fast path against the rule machinery ---------------------------------
//
// Per kind and text set: Full runs the grammar alone (what a successful
// parse cost before the fast path), Fast the fast path alone, Parse the
// parser, which tries the fast path first. "corpus" is every line of the
// real-version corpus that the kind accepts; per_text is seconds per text.

std::vector<std::string> corpus_lines() {
    // Unlike real_versions, nothing is cached and there is no fallback. Each call rereads the
    // whole file, and a missing file gives an empty list.
    std::vector<std::string> out;
    if (std::FILE* f = std::fopen(VOREL_SOURCE_DIR "/data/corpus/real-versions.txt", "rb")) {
        char line[4096];
        while (std::fgets(line, sizeof line, f)) {
            std::string t(line);
            while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
            out.push_back(t);
        }
        std::fclose(f);
    }
    return out;
}

// Starts per_text at the text count. kIsIterationInvariantRate multiplies it by iterations and
// divides by elapsed time, and kInvert turns that rate into seconds per text: three texts, 1000
// iterations in 0.003 s give 1e-6.
template <class Parse>
void run_per_text(benchmark::State& state, const std::vector<std::string>& texts, Parse parse) {
    run_texts(state, texts, parse);
    state.counters["per_text"] =
        benchmark::Counter(static_cast<double>(texts.size()),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The grammar callable doubles as the filter: only texts it accepts enter a set, so Full, Fast and
// Parse are all timed on accepted texts.
template <class Full, class Fast, class Parse>
void register_fast_vs_full(const char* kind, Full full, Fast fast, Parse parse, bool short_texts) {
    std::vector<std::pair<std::string, std::vector<std::string>>> sets;
    if (short_texts) {
        // Each short text the grammar accepts becomes its own one-text set, named by the text
        // itself.
        for (const char* t : {"1.2.3", "1.2.3-rc.1+build.5", "2024.01"}) {
            if (full(t, std::char_traits<char>::length(t))) sets.push_back({t, {t}});
        }
    }
    std::vector<std::string> accepted;
    // corpus_lines returns a fresh vector, so its strings can be moved out rather than copied.
    for (auto& t : corpus_lines()) {
        if (full(t.data(), t.size())) accepted.push_back(std::move(t));
    }
    // With no accepted corpus line, or no corpus file, only the short sets are registered.
    if (!accepted.empty()) sets.push_back({"corpus", std::move(accepted)});
    for (const auto& [name, texts] : sets) {
        // texts is captured by copy because sets is destroyed when this function returns, while
        // the registered benchmarks run later.
        const auto reg = [&, texts = texts](const char* how, auto fn) {
            // For kind "SemVer", how "Full" and set "1.2.3", the name is "BM_Full_SemVer/1.2.3";
            // the corpus set ends in "/corpus".
            const std::string id = std::string("BM_") + how + "_" + kind + "/" + name;
            benchmark::RegisterBenchmark(id.c_str(), [texts, fn](benchmark::State& s) { run_per_text(s, texts, fn); });
        };
        reg("Full", full);
        // The fast path takes a string_view, so this adapter gives it the pointer-and-length shape
        // that run_texts calls.
        reg("Fast", [fast](const char* p, std::size_t n) { return fast(std::string_view(p, n)); });
        reg("Parse", parse);
    }
}

// A namespace-scope initialiser runs the registration before the benchmark runner lists its
// benchmarks, and the flag itself is never read. Other passes false, so it gets only the corpus
// set.
[[maybe_unused]] const bool kFastRegistered = [] {
    register_fast_vs_full("Version", v::parse_version_errors, v::fast_version, v::Version::parse, true);
    register_fast_vs_full("SemVer", v::parse_semver_errors, v::fast_semver, v::SemVer::parse, true);
    register_fast_vs_full("DotSeparated", v::parse_dot_separated_errors, v::fast_dot_separated, v::DotSeparated::parse,
                          true);
    register_fast_vs_full("Other", v::parse_other_errors, v::fast_other, v::Other::parse, false);
    return true;
}();

// --- the values themselves ----------------------------------------------
//
// Copies, orders and text forms of the parsed corpus: what the Python classes
// do after a parse. Compare and Equals run over neighbours in corpus order.

const std::vector<v::Version>& corpus_values() {
    // The corpus is parsed once, on first use. Texts that fail to parse are left out, so
    // neighbours are neighbours among the accepted lines only.
    static const std::vector<v::Version> values = [] {
        std::vector<v::Version> out;
        for (const auto& t : corpus_lines()) {
            auto r = v::Version::parse(t.data(), t.size());
            if (r) out.push_back(std::move(r).value());
        }
        return out;
    }();
    return values;
}

// Calls f on each adjacent pair: four values give the pairs (0,1), (1,2) and (2,3), hence size - 1
// items per iteration.
template <class F>
void run_values(benchmark::State& state, F f) {
    const auto& values = corpus_values();
    for (auto _ : state) {
        for (std::size_t i = 1; i < values.size(); ++i) f(values[i - 1], values[i]);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * (values.size() - 1)));
}

void BM_Values_Clone(benchmark::State& s) {
    // Clone, Text and Debug ignore the first argument, so each value except the first is handled
    // once per iteration.
    run_values(s, [](const v::Version&, const v::Version& b) {
        v::Version c = b.clone();
        benchmark::DoNotOptimize(c);
    });
}
void BM_Values_Compare(benchmark::State& s) {
    run_values(s,
               [](const v::Version& a, const v::Version& b) { benchmark::DoNotOptimize(v::Version::compare(a, b)); });
}
void BM_Values_Equals(benchmark::State& s) {
    run_values(s, [](const v::Version& a, const v::Version& b) { benchmark::DoNotOptimize(v::Version::equals(a, b)); });
}
void BM_Values_Text(benchmark::State& s) {
    run_values(s, [](const v::Version&, const v::Version& b) {
        // A fresh string is made per call, so the time includes growing its buffer.
        std::string out;
        vorel::base::StringSink sink(out);
        benchmark::DoNotOptimize(b.write_text(sink));
        benchmark::DoNotOptimize(out);
    });
}
void BM_Values_Debug(benchmark::State& s) {
    run_values(s, [](const v::Version&, const v::Version& b) {
        std::string out = b.debug_string();
        benchmark::DoNotOptimize(out);
    });
}
BENCHMARK(BM_Values_Clone);
BENCHMARK(BM_Values_Compare);
BENCHMARK(BM_Values_Equals);
BENCHMARK(BM_Values_Text);
BENCHMARK(BM_Values_Debug);

// --- large texts --------------------------------------------------------

std::string repeat_to(std::string_view unit, std::size_t size) {
    std::string out;
    out.reserve(size + unit.size());
    while (out.size() < size) out.append(unit);
    out.resize(size);
    return out;
}

// "1.1.1....1": a valid DotSeparated (and not a SemVer).
std::string dotted(std::size_t size) {
    std::string t = repeat_to("1.", size);
    // An even size cuts just after a '.', which becomes a digit: size 4 gives "1.1." and then
    // "1.11". Odd sizes already end in '1'.
    if (t.back() == '.') t.back() = '1';
    return t;
}
std::string ident(std::size_t size) {
    std::string t = repeat_to("a", size);
    t.front() = '_';
    return t;
}
std::string digits(std::size_t size) { return repeat_to("1", size); }
// A dotted list that fails only at its last byte.
std::string fails_at_end(std::size_t size) {
    std::string t = dotted(size);
    // The parse must read the whole dotted list before it meets the final space.
    t.back() = ' ';
    return t;
}

template <class Make, class Parse>
void run_large(benchmark::State& state, Make make, Parse parse) {
    // The text is built once per argument, outside the timed loop; state.range(0) is the byte size
    // given by Arg.
    const std::string t = make(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto r = parse(t.data(), t.size());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * t.size()));
    // Takes total bytes over all iterations, makes it a rate and inverts it into seconds per byte:
    // 100 iterations of a 1 MiB text in 0.5 s give 104,857,600 bytes, about 2.1e8 bytes/s, so
    // about 4.8e-9 s per byte.
    state.counters["sec_per_byte"] = benchmark::Counter(static_cast<double>(state.iterations() * t.size()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DotSeparated_LargeDotted(benchmark::State& s) { run_large(s, dotted, v::DotSeparated::parse); }
void BM_Version_LargeDotted(benchmark::State& s) { run_large(s, dotted, v::Version::parse); }
void BM_Other_LargeIdentifier(benchmark::State& s) { run_large(s, ident, v::Other::parse); }
void BM_Version_LargeIdentifier(benchmark::State& s) { run_large(s, ident, v::Version::parse); }
void BM_DotSeparated_LargeIdentifier_Errors(benchmark::State& s) { run_large(s, ident, v::parse_dot_separated_errors); }
void BM_SemVer_LargeDigits_Errors(benchmark::State& s) { run_large(s, digits, v::parse_semver_errors); }
void BM_SemVer_LargeDigits_Report(benchmark::State& s) { run_large(s, digits, v::SemVer::parse); }
void BM_Version_LargeDigits(benchmark::State& s) { run_large(s, digits, v::Version::parse); }
void BM_Version_LargeFailsAtEnd_Errors(benchmark::State& s) { run_large(s, fails_at_end, v::parse_version_errors); }
void BM_Version_LargeFailsAtEnd_Report(benchmark::State& s) { run_large(s, fails_at_end, v::Version::parse); }

// 4 MiB as well: per-byte time that levels off past the caches is linear.
#define VOREL_LARGE(name) BENCHMARK(name)->Arg(64 << 10)->Arg(1 << 20)->Arg(4 << 20)->Unit(benchmark::kMicrosecond)
// Each large benchmark runs at 65,536, 1,048,576 and 4,194,304 bytes, reported in microseconds.
VOREL_LARGE(BM_DotSeparated_LargeDotted);
VOREL_LARGE(BM_Version_LargeDotted);
VOREL_LARGE(BM_Other_LargeIdentifier);
VOREL_LARGE(BM_Version_LargeIdentifier);
VOREL_LARGE(BM_DotSeparated_LargeIdentifier_Errors);
VOREL_LARGE(BM_SemVer_LargeDigits_Errors);
VOREL_LARGE(BM_SemVer_LargeDigits_Report);
VOREL_LARGE(BM_Version_LargeDigits);
VOREL_LARGE(BM_Version_LargeFailsAtEnd_Errors);
VOREL_LARGE(BM_Version_LargeFailsAtEnd_Report);

}  // namespace
