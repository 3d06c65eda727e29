#pragma once
// Structured logging core: levels, callsites, typed fields, spans with a
// per-thread current span, subscribers and the process-wide default dispatch.
// The module emits no events of its own; it only installs a subscriber.
#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vorel::logging {

// Most verbose first, so a filter lets through levels >= its threshold.
enum class Level : std::uint8_t { Trace, Debug, Info, Warn, Error };

// Where an event or a span comes from. A span keeps a pointer to its
// callsite, so callsites of spans must outlive them (usually static).
struct Callsite {
    std::string_view name;
    std::string_view target;
    Level level = Level::Info;
    std::optional<std::string_view> file;
    std::optional<std::uint32_t> line;
};

// A value with a debug form of its own: the callback appends that form and
// returns false when it cannot be written.
struct DebugValue {
    std::function<bool(std::string&)> write;
};

// An error value: its text and the texts of its sources, outermost first.
struct ErrorValue {
    std::string text;
    std::vector<std::string> sources;
};

// A field value; str values are borrowed for the duration of the call.
class Value {
public:
    using Storage = std::variant<std::string_view, std::int64_t, std::uint64_t, bool, double, DebugValue, ErrorValue>;

    Value(std::string_view s) : v_(s) {}
    Value(const char* s) : v_(std::string_view(s)) {}
    Value(const std::string& s) : v_(std::string_view(s)) {}
    Value(bool b) : v_(b) {}
    // Would otherwise become a bool; a character is not a field value.
    Value(char) = delete;
    template <std::signed_integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    Value(T i) : v_(static_cast<std::int64_t>(i)) {}
    template <std::unsigned_integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    Value(T u) : v_(static_cast<std::uint64_t>(u)) {}
    template <std::floating_point T>
    Value(T f) : v_(static_cast<double>(f)) {}
    Value(DebugValue d) : v_(std::move(d)) {}
    Value(ErrorValue e) : v_(std::move(e)) {}

    const Storage& get() const noexcept { return v_; }

private:
    Storage v_;
};

struct Field {
    std::string_view name;
    Value value;
};

using Fields = std::span<const Field>;

struct SpanData;
using SpanRef = std::shared_ptr<SpanData>;

// Where an event or a new span sits: under the thread's current span (the
// default), under an explicit span, or at the root.
class Parent {
public:
    static Parent current() { return Parent(Kind::Current, nullptr); }
    static Parent root() { return Parent(Kind::Explicit, nullptr); }
    static Parent of(SpanRef span) { return Parent(Kind::Explicit, std::move(span)); }

    bool is_current() const noexcept { return kind_ == Kind::Current; }
    // The explicit parent; null for the root or when the span is disabled.
    const SpanRef& span() const noexcept { return span_; }

private:
    enum class Kind { Current, Explicit };
    Parent(Kind k, SpanRef s) : kind_(k), span_(std::move(s)) {}
    Kind kind_;
    SpanRef span_;
};

struct Event {
    const Callsite& callsite;
    Fields fields;
    Parent parent;
};

class Subscriber;

// What a subscriber keeps per span. The parent chain is held by reference
// count, so a span outlives its children's need of it.
struct SpanData {
    const Callsite* callsite = nullptr;
    SpanRef parent;
    std::shared_ptr<Subscriber> owner;

    // The subscriber's rendering of the span's fields.
    std::string fields() const {
        std::lock_guard<std::mutex> g(mutex);
        return formatted;
    }

    mutable std::mutex mutex;
    std::string formatted;
};

class Subscriber {
public:
    virtual ~Subscriber() = default;
    virtual bool enabled(const Callsite& callsite) const = 0;
    // Called once for a new span, before anyone else sees it.
    virtual void new_span(SpanData& span, Fields fields) = 0;
    virtual void record(SpanData& span, Fields fields) = 0;
    virtual void event(const Event& event) = 0;
};

class Span;

// A handle to a subscriber; an empty dispatch drops everything.
class Dispatch {
public:
    Dispatch() = default;
    explicit Dispatch(std::shared_ptr<Subscriber> subscriber) : subscriber_(std::move(subscriber)) {}

    bool enabled(const Callsite& callsite) const { return subscriber_ && subscriber_->enabled(callsite); }

    void event(const Callsite& callsite, std::initializer_list<Field> fields) const {
        event(callsite, Parent::current(), fields);
    }
    void event(const Callsite& callsite, const Parent& parent, std::initializer_list<Field> fields) const {
        emit(callsite, parent, Fields(fields.begin(), fields.size()));
    }
    // The same with fields built at run time.
    void emit(const Callsite& callsite, const Parent& parent, Fields fields) const;

    Span span(const Callsite& callsite, std::initializer_list<Field> fields) const;
    Span span(const Callsite& callsite, const Parent& parent, std::initializer_list<Field> fields) const;

    const std::shared_ptr<Subscriber>& subscriber() const noexcept { return subscriber_; }

private:
    std::shared_ptr<Subscriber> subscriber_;
};

// Makes a span the thread's current one until destroyed.
class [[nodiscard]] Entered {
public:
    explicit Entered(SpanRef span);
    Entered(const Entered&) = delete;
    Entered& operator=(const Entered&) = delete;
    ~Entered();

private:
    SpanRef span_;
};

class Span {
public:
    // A disabled span: records nothing, entering it changes nothing.
    Span() = default;
    explicit Span(SpanRef data) : data_(std::move(data)) {}

    bool is_disabled() const noexcept { return data_ == nullptr; }
    const SpanRef& data() const noexcept { return data_; }

    // Appends fields to the span's recorded ones.
    void record(std::initializer_list<Field> fields) const;
    Entered enter() const { return Entered(data_); }

    // For use as an explicit parent.
    Parent as_parent() const { return Parent::of(data_); }

private:
    SpanRef data_;
};

// The innermost span entered on this thread and not yet exited, or null.
SpanRef current_span();

// The thread's number: a process-wide count starting at 1, given to each
// thread the first time it is asked for.
std::uint64_t thread_number();

// Sets the process-wide default once; later attempts fail with the error
// text and drop their dispatch.
std::optional<std::string> set_global_default(Dispatch dispatch);

// The process-wide default, or an empty dispatch when none is set.
const Dispatch& get_default();

// Emit through the process-wide default.
inline void event(const Callsite& callsite, std::initializer_list<Field> fields) {
    get_default().event(callsite, fields);
}
inline void event(const Callsite& callsite, const Parent& parent, std::initializer_list<Field> fields) {
    get_default().event(callsite, parent, fields);
}
inline Span span(const Callsite& callsite, std::initializer_list<Field> fields) {
    return get_default().span(callsite, fields);
}

}  // namespace vorel::logging
