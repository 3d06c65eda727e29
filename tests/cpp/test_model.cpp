// Orders, equalities and copies of the version values.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "version_test_util.hpp"

namespace {

using namespace vorel_test;
using v::DotSeparated;
using v::OptionalStringList;
using v::Other;
using v::OwnedText;
using v::SemVer;
using v::StringList;
using v::Version;

// Checks one ordered pair both ways, and that equality agrees with the order.
template <class T>
void expect_order(const T& a, const T& b, int want, const std::string& what) {
    // The reversed call must give exactly -want, so compare may only return -1, 0 or 1. A
    // comparator that passes on a raw byte difference fails here.
    EXPECT_EQ(T::compare(a, b), want) << what;
    EXPECT_EQ(T::compare(b, a), -want) << what << " (reversed)";
    // Equality must hold exactly when the expected order is 0, in both argument orders, so equals
    // and compare cannot disagree.
    EXPECT_EQ(T::equals(a, b), want == 0) << what;
    EXPECT_EQ(T::equals(b, a), want == 0) << what << " (reversed)";
    // Each value must also compare equal to itself, whatever want is.
    EXPECT_EQ(T::compare(a, a), 0) << what;
    EXPECT_TRUE(T::equals(a, a)) << what;
}

// One pair of byte strings and the expected sign of compare(a, b) once both are wrapped as Other.
struct BytesCase {
    std::string a, b;
    int want;
};

// Other compares its bytes as unsigned values, and a strict prefix sorts first. For example, "10"
// is below "9" because '1' is below '9', and "a" is below "a-" because it runs out first.
TEST(ModelOrder, ByteStringOrderIsUnsignedAndPrefixFirst) {
    const std::vector<BytesCase> cases = {
        {"10", "9", -1},
        {"B", "a", -1},
        {"a", "a-", -1},
        {"", "0", -1},
        {"z", "\xc3\xa9", -1},          // é: first byte above every ASCII byte
        {"\x7f", "\xc2\x80", -1},       // U+007F before U+0080
        {"a", "z", -1},                 // a large memcmp difference still gives -1
        {"abc", "abc", 0},
        {"", "", 0},
        {std::string("a\0b", 3), std::string("a\0c", 3), -1},  // NUL is an ordinary byte
        {std::string("a\0", 2), "a", 1},
    };
    for (const auto& c : cases) {
        expect_order(Other{c.a}, Other{c.b}, c.want, "'" + c.a + "' vs '" + c.b + "'");
    }
}

// One pair of part lists and the expected sign of compare once both are wrapped as DotSeparated.
struct ListCase {
    StringList a, b;
    int want;
};

// Lists compare part by part, each part by its bytes, and the list that runs out first is smaller.
// For example, {"1","10"} against {"1","9"} has equal first parts, then "10" is below "9" on its
// first byte, giving -1. No parts sorts below one empty part.
TEST(ModelOrder, PartListOrder) {
    const std::vector<ListCase> cases = {
        {{}, {""}, -1},
        {{""}, {"0"}, -1},
        {{}, {"0"}, -1},
        {{"1", "2"}, {"1", "2", "0"}, -1},
        {{"1", "10"}, {"1", "9"}, -1},
        {{"2"}, {"1", "9"}, 1},
        {{"a", "b"}, {"a", "b"}, 0},
        {{"ab"}, {"a", "b"}, 1},  // parts are not concatenated
        {{"abc", "x"}, {"abd"}, -1},  // a longer common prefix, differing at its end
        {{"alpha", "9"}, {"alpha", "10"}, 1},
        {{"ab"}, {"abc"}, -1},
        {{"a-"}, {"a", "z"}, 1},  // '-' is below '.', but parts compare on their own
    };
    for (const auto& c : cases) {
        // The label shows each list in its text form, so a failing case reads as dotted text.
        expect_order(DotSeparated{c.a}, DotSeparated{c.b}, c.want,
                     text(DotSeparated{c.a}) + " vs " + text(DotSeparated{c.b}));
    }
}

struct SemVerCase {
    SemVer a, b;
    int want;
};

// Major, minor and patch decide first and compare as unsigned values, so 4294967295 is above
// 2147483648. After them, a present rc sorts below an absent one, even when it is empty. rc parts
// compare by bytes, so "10" is below "9" and "RC" is below "rc". meta never changes the result.
TEST(ModelOrder, SemVerOrder) {
    const std::vector<SemVerCase> cases = {
        {semver(1, 2, 3, StringList{"rc", "1"}), semver(1, 2, 3), -1},
        {semver(1, 2, 3), semver(1, 2, 3, std::nullopt, StringList{"build", "5"}), 0},
        {semver(1, 2, 3, std::nullopt, StringList{"a"}), semver(1, 2, 3, std::nullopt, StringList{"b"}), 0},
        {semver(1, 2, 3, StringList{}), semver(1, 2, 3, StringList{"a"}), -1},
        {semver(1, 2, 3, StringList{"a"}), semver(1, 2, 3), -1},
        {semver(1, 2, 3, StringList{}), semver(1, 2, 3), -1},
        {semver(1, 2, 3, StringList{"rc", "10"}), semver(1, 2, 3, StringList{"rc", "9"}), -1},
        {semver(1, 2, 3, StringList{"rc"}), semver(1, 2, 3, StringList{"rc", "1"}), -1},
        {semver(1, 2, 3, StringList{"RC"}), semver(1, 2, 3, StringList{"rc"}), -1},
        {semver(4294967295u, 0, 0), semver(2147483648u, 0, 0), 1},
        {semver(2147483648u, 0, 0), semver(2147483647u, 0, 0), 1},
        {semver(1, 9, 9), semver(2, 0, 0), -1},
        {semver(1, 2, 9), semver(1, 3, 0), -1},
        {semver(1, 2, 10), semver(1, 2, 9), 1},
        // Numbers decide before rc.
        {semver(1, 2, 4, StringList{"a"}), semver(1, 2, 3), 1},
        {semver(0, 0, 0, StringList{}, StringList{}), semver(0, 0, 0, StringList{}), 0},
    };
    for (const auto& c : cases) {
        expect_order(c.a, c.b, c.want, debug(c.a) + " vs " + debug(c.b));
    }
}

// The kinds order SemVer, then DotSeparated, then Other, before any contents count, so 999.0.0 is
// still below the part list "0".
TEST(ModelOrder, VersionOrdersKindsBeforeContents) {
    const std::vector<Version> ordered = {
        Version(semver(999, 0, 0)),
        Version(DotSeparated{{"0"}}),
        Version(Other{"a"}),
    };
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        for (std::size_t j = 0; j < ordered.size(); ++j) {
            // The expected sign follows list position. For example, i=0, j=2 gives -1, and i == j
            // gives 0, which also checks each value against itself.
            const int want = i < j ? -1 : (i > j ? 1 : 0);
            expect_order(ordered[i], ordered[j], want, debug(ordered[i]) + " vs " + debug(ordered[j]));
        }
    }
    // The same text in different kinds is still different.
    expect_order(Version(DotSeparated{{"a"}}), Version(Other{"a"}), -1, "DotSeparated a vs Other a");
}

// Within one kind, Version must give the same result as that kind's own compare. Each line repeats
// a case from the kind's test.
TEST(ModelOrder, VersionUsesTheKindsOwnOrder) {
    expect_order(Version(semver(1, 2, 3, StringList{"rc"})), Version(semver(1, 2, 3)), -1, "semver rc");
    expect_order(Version(semver(1, 2, 3, std::nullopt, StringList{"x"})), Version(semver(1, 2, 3)), 0, "semver meta");
    expect_order(Version(DotSeparated{{"1", "10"}}), Version(DotSeparated{{"1", "9"}}), -1, "dot separated");
    expect_order(Version(Other{"B"}), Version(Other{"a"}), -1, "other");
}

// A present empty rc and an absent rc are different values, while meta's presence takes no part in
// equality.
TEST(ModelEquality, AbsentAndEmptyRcDiffer) {
    EXPECT_FALSE(SemVer::equals(semver(1, 2, 3, StringList{}), semver(1, 2, 3)));
    EXPECT_TRUE(SemVer::equals(semver(1, 2, 3, StringList{}), semver(1, 2, 3, StringList{})));
    // meta: absent and present empty are not compared at all.
    EXPECT_TRUE(SemVer::equals(semver(1, 2, 3, std::nullopt, StringList{}), semver(1, 2, 3)));
}

// The clone must keep an absent rc absent and a present empty meta present, not merge the two
// states.
TEST(ModelCopy, SemVerCloneIsIndependent) {
    const SemVer src = semver(1, 2, 3, std::nullopt, StringList{});
    SemVer copy = src.clone();
    EXPECT_FALSE(copy.rc.has_value());
    ASSERT_TRUE(copy.meta.has_value());
    EXPECT_TRUE(copy.meta->empty());

    // The long part makes a clone that shared the source's bytes show up as equal data pointers
    // below.
    const SemVer full = semver(1, 2, 3, StringList{"a-long-pre-release-part-beyond-small-strings"}, StringList{"b"});
    SemVer c2 = full.clone();
    ASSERT_TRUE(SemVer::equals(c2, full));
    EXPECT_NE(c2.rc->front().data(), full.rc->front().data());
    // A list is replaced whole: a changed first part and one more part.
    c2.rc = StringList{"X-long-pre-release-part-beyond-small-strings", "more"};
    c2.meta = StringList{};
    EXPECT_EQ(text(full), "1.2.3-a-long-pre-release-part-beyond-small-strings+b");
}

// For each kind, the clone must equal its source, print the same, and hold its first string at a
// different address.
TEST(ModelCopy, VersionCloneEqualsSourceAndSharesNothing) {
    const std::string long_part = "a-part-long-enough-to-live-on-the-heap";
    const std::vector<Version> sources = {
        Version(semver(1, 2, 3, StringList{long_part}, StringList{})),
        Version(DotSeparated{{long_part, "x"}}),
        Version(Other{long_part}),
    };
    for (const auto& src : sources) {
        const Version copy = src.clone();
        EXPECT_TRUE(Version::equals(copy, src)) << debug(src);
        EXPECT_EQ(debug(copy), debug(src));
        std::string_view a;
        std::string_view b;
        // The branch reaches the first string of whichever kind the Version holds, through that
        // kind's accessor.
        if (src.semver()) {
            a = src.semver()->rc->front();
            b = copy.semver()->rc->front();
            // The source's meta is present and empty, and the clone must keep it present.
            EXPECT_TRUE(copy.semver()->meta.has_value());
        } else if (src.dot_separated()) {
            a = src.dot_separated()->parts.front();
            b = copy.dot_separated()->parts.front();
        } else {
            a = src.other()->value;
            b = copy.other()->value;
        }
        EXPECT_NE(a.data(), b.data()) << "copy shares its string with the source: " << debug(src);
    }
    // Changing a copy made through the kind leaves the source unchanged.
    const DotSeparated ds{{"1", "2"}};
    DotSeparated ds_copy = ds.clone();
    ds_copy.parts = StringList{"9"};
    EXPECT_EQ(text(ds), "1.2");
    const Other o{"abc"};
    Other o_copy = o.clone();
    o_copy.value = std::string(o_copy.value) + "d";
    EXPECT_EQ(o.value, "abc");
}

// n bytes that differ from one place to the next.
std::string text_of(std::size_t n) {
    // The bytes run a through z and then wrap, so text_of(3) is "abc" and position 26 is 'a'
    // again.
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += static_cast<char>('a' + i % 26);
    return out;
}

TEST(ModelText, OwnedTextKeepsEveryLengthInPlaceOrOnTheHeap) {
    // The lengths sit on both sides of OwnedText::LOCAL: zero, one, exactly LOCAL, one past it,
    // and 100.
    const std::vector<std::size_t> lengths = {0, 1, OwnedText::LOCAL, OwnedText::LOCAL + 1, 100};
    for (std::size_t n : lengths) {
        const std::string s = text_of(n);
        const OwnedText t(s);
        EXPECT_EQ(t.view(), s) << n;
        EXPECT_EQ(t.size(), n);
        EXPECT_EQ(t.empty(), n == 0);
        // Equality must hold against std::string, std::string_view and a text built from a C
        // string alike.
        EXPECT_TRUE(t == s && t == std::string_view(s) && t == OwnedText(s.c_str())) << n;
        EXPECT_FALSE(t == s + "y") << n;

        OwnedText copy = t;
        EXPECT_EQ(copy.view(), s) << n;
        // The address check runs only for non-empty texts, because the test makes no demand on
        // where an empty text points.
        if (n > 0) {
            EXPECT_NE(copy.data(), t.data()) << "a copy shares its bytes: " << n;
        }
        // The bytes' address is taken before the move. Above LOCAL, the moved-to text must hold
        // the same block, showing it was handed over, not copied.
        const char* at = copy.data();
        OwnedText moved = std::move(copy);
        EXPECT_EQ(moved.view(), s) << n;
        EXPECT_TRUE(copy.empty()) << n;  // NOLINT(bugprone-use-after-move): moved-from texts are empty
        if (n > OwnedText::LOCAL) {
            EXPECT_EQ(moved.data(), at) << "a move must not copy the heap block";
        }

        // Each assignment replaces a text of every length whole.
        for (std::size_t m : lengths) {
            OwnedText copied(text_of(m));
            copied = t;
            EXPECT_EQ(copied.view(), s) << m << " <- " << n;
            OwnedText taken(text_of(m));
            taken = OwnedText(s);
            EXPECT_EQ(taken.view(), s) << m << " <- " << n;
        }
        // Copy-assigning a text to itself through a reference, and then self-moving it, must each
        // leave its contents unchanged.
        OwnedText self = t;
        const OwnedText& alias = self;
        self = alias;
        EXPECT_EQ(self.view(), s) << n;
        OwnedText& same = self;  // a name of its own, so the compiler lets the self-move through
        self = std::move(same);
        EXPECT_EQ(self.view(), s) << n;
    }
}

// Bytes zeroed and never constructed, as an instance record holds them when
// the interpreter allocated it without our constructor; destroyed in place.
template <class V>
class Zeroed {
public:
    // Storage is filled with zero bytes and no V constructor runs, so every use below depends on
    // all-zero bytes being a usable V.
    Zeroed() { std::memset(bytes_, 0, sizeof bytes_); }
    // The destructor runs on the zeroed or later-assigned V in place, so V's destructor must
    // accept the all-zero state.
    ~Zeroed() { std::destroy_at(&**this); }
    // Copying is deleted, so each Zeroed destroys only its own object, and only once.
    Zeroed(const Zeroed&) = delete;
    Zeroed& operator=(const Zeroed&) = delete;
    // The raw bytes are reached as a V through std::launder, and both accessors return that same
    // object.
    V& operator*() noexcept { return *std::launder(reinterpret_cast<V*>(bytes_)); }
    V* operator->() noexcept { return &**this; }

private:
    // The buffer is sized and aligned for exactly one V.
    alignas(V) unsigned char bytes_[sizeof(V)];
};

// A zeroed StringList must act as the empty list. It equals a default-built list and sorts below
// both a list of one empty part and a one-part list made by Builder.
TEST(ModelZeroed, ZeroedPartListIsEmptyAndHandsOnAList) {
    Zeroed<StringList> z;
    const StringList& l = *z;
    EXPECT_EQ(l.size(), 0u);
    EXPECT_TRUE(l.empty());
    EXPECT_EQ(l.joined(), "");
    EXPECT_TRUE(l.begin() == l.end());
    const StringList none;
    const StringList one_empty{""};
    const StringList wide_one = [] {
        StringList::Builder b(1, 1, true);
        b.append("1");
        return b.finish();
    }();
    EXPECT_TRUE(l == l && l == none && none == l);
    for (const StringList* other : {&one_empty, &wide_one}) {
        EXPECT_FALSE(l == *other || *other == l);
        EXPECT_EQ(StringList::compare(l, *other), -1);
        EXPECT_EQ(StringList::compare(*other, l), 1);
    }
    EXPECT_EQ(StringList::compare(l, none), 0);
    EXPECT_EQ(StringList::compare(l, l), 0);

    // What a zeroed list hands on is a list: an optional made of it is present.
    const StringList copy = l;
    EXPECT_TRUE(copy.empty() && copy == none);
    // Wrapping the zeroed list in OptionalStringList must give a present value, so its zero bytes
    // are never read as absent.
    EXPECT_TRUE(OptionalStringList(l).has_value());
    {
        Zeroed<StringList> m;
        // Move construction, move assignment, construction from std::optional and moving into a
        // present value are each tried on a fresh zeroed list.
        const OptionalStringList o(std::move(*m));
        ASSERT_TRUE(o.has_value());
        EXPECT_TRUE(o->empty());
    }
    {
        Zeroed<StringList> m;
        OptionalStringList o;
        o = std::move(*m);
        EXPECT_TRUE(o.has_value());
    }
    {
        Zeroed<StringList> m;
        const OptionalStringList o(std::optional<StringList>(std::move(*m)));
        EXPECT_TRUE(o.has_value());
    }
    {
        Zeroed<StringList> m;
        OptionalStringList o = StringList{"a"};
        *o = std::move(*m);
        ASSERT_TRUE(o.has_value()) << "a present list moved over must stay present";
        EXPECT_TRUE(o->empty());
        // After the move, m holds "a", so moving into a present list exchanges contents. The
        // optional stays present and is now empty.
        EXPECT_TRUE(m->size() == 1 && m->front() == "a");
    }
    // A zeroed list takes a value like any other.
    *z = StringList{"1", "2"};
    // l refers to z's storage, so it shows the value just assigned.
    EXPECT_EQ(l.joined(), "1.2");
    // A second zeroed list is copy-assigned from a non-empty one.
    Zeroed<StringList> z2;
    *z2 = l;
    EXPECT_TRUE(*z2 == l);
}

// For each kind, the all-zero state must equal the default value. That means 0.0.0 with rc and
// meta absent, no parts, or an empty Other value.
TEST(ModelZeroed, ZeroedValuesAreTheKindsEmptyValues) {
    const std::string zero_debug = "SemVer { major: 0, minor: 0, patch: 0, rc: None, meta: None }";
    {
        Zeroed<OptionalStringList> o;
        // Zero bytes in an OptionalStringList read as absent, unlike a StringList that is wrapped
        // after the fact.
        EXPECT_FALSE(o->has_value());
        EXPECT_TRUE(*o == std::nullopt && *o == OptionalStringList());
        *o = StringList{};
        EXPECT_TRUE(o->has_value());
    }
    {
        Zeroed<SemVer> s;
        EXPECT_EQ(text(*s), "0.0.0");
        EXPECT_EQ(debug(*s), zero_debug);
        expect_order(*s, SemVer{}, 0, "zeroed SemVer vs 0.0.0");
        // The zeroed SemVer has no rc, so 0.0.0 with a present empty rc sorts below it.
        expect_order(semver(0, 0, 0, StringList{}), *s, -1, "0.0.0- vs zeroed SemVer");
        expect_order(*s, semver(0, 0, 1), -1, "zeroed SemVer vs 0.0.1");
        EXPECT_EQ(debug(s->clone()), zero_debug);
        s->rc = StringList{"a"};
        s->meta = StringList{};
        // A present empty meta still prints its '+', giving "0.0.0-a+".
        EXPECT_EQ(text(*s), "0.0.0-a+");
    }
    {
        Zeroed<DotSeparated> d;
        EXPECT_EQ(text(*d), "");
        EXPECT_EQ(debug(*d), "DotSeparated { parts: [] }");
        expect_order(*d, DotSeparated{}, 0, "zeroed DotSeparated vs none");
        expect_order(*d, DotSeparated{{""}}, -1, "zeroed DotSeparated vs one empty part");
        expect_order(*d, DotSeparated{{"1"}}, -1, "zeroed DotSeparated vs 1");
        EXPECT_EQ(debug(Version(d->clone())), "Version::DotSeparated { parts: [] }");
        d->parts = StringList{"1", "2"};
        EXPECT_EQ(text(*d), "1.2");
    }
    {
        Zeroed<Other> o;
        EXPECT_EQ(text(*o), "");
        EXPECT_EQ(debug(*o), "Other { value: \"\" }");
        expect_order(*o, Other{""}, 0, "zeroed Other vs empty");
        expect_order(*o, Other{"a"}, -1, "zeroed Other vs a");
        EXPECT_EQ(debug(Version(o->clone())), "Version::Other { value: \"\" }");
        o->value = OwnedText("q");
        EXPECT_EQ(text(*o), "q");
        // A 40-byte value must also be assignable into a zeroed Other and read back whole.
        Zeroed<Other> heap;
        heap->value = OwnedText(text_of(40));
        EXPECT_EQ(text(*heap), text_of(40));
    }
    {
        // A Version's zeroed kind index is its first kind's.
        Zeroed<Version> v;
        // A zeroed Version prints as holding a SemVer. It compares equal to Version(SemVer{}) and
        // below an empty DotSeparated.
        EXPECT_EQ(debug(*v), "Version::" + zero_debug);
        expect_order(*v, Version(SemVer{}), 0, "zeroed Version vs 0.0.0");
        expect_order(*v, Version(DotSeparated{}), -1, "zeroed Version vs DotSeparated");
        EXPECT_EQ(debug(v->clone()), "Version::" + zero_debug);
    }
}

}  // namespace
