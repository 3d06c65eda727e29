/*
 * Holds the shared state of the tracing layer: a process-wide default Dispatch that is set at most
 * once, and on each thread a stack of entered spans whose top is the current span. A Dispatch
 * checks enabled for each callsite before a span or event reaches its subscriber. A span created
 * with the current parent takes the top of this thread's stack at creation. Entered guards push on
 * construction and remove on destruction. Thread numbers are handed out from 1 upward, on each
 * thread's first call to thread_number.
 */
#include <atomic>
#include <vector>

#include "logging/logging.hpp"

namespace vorel::logging {

namespace {

// Spans entered on this thread, innermost last.
std::vector<SpanRef>& entered_stack() {
    thread_local std::vector<SpanRef> stack;
    return stack;
}

std::atomic<std::uint64_t> next_thread_number{1};

// Set once, never freed: events during process exit still find it.
std::atomic<const Dispatch*> global_default{nullptr};

const Dispatch& no_dispatch() {
    // Allocated and never deleted, so the reference returned by get_default stays usable during
    // process exit.
    static const Dispatch* const none = new Dispatch();
    return *none;
}

Span make_span(const Dispatch& dispatch, const Callsite& callsite, const Parent& parent,
               std::initializer_list<Field> fields) {
    // A disabled callsite yields an empty Span, on which record does nothing.
    if (!dispatch.enabled(callsite)) return Span();
    auto data = std::make_shared<SpanData>();
    data->callsite = &callsite;
    data->parent = parent.is_current() ? current_span() : parent.span();
    // The span keeps its subscriber, so later records reach the subscriber that created it.
    data->owner = dispatch.subscriber();
    data->owner->new_span(*data, Fields(fields.begin(), fields.size()));
    return Span(std::move(data));
}

}  // namespace

void Dispatch::emit(const Callsite& callsite, const Parent& parent, Fields fields) const {
    if (!enabled(callsite)) return;
    subscriber_->event(Event{callsite, fields, parent});
}

Span Dispatch::span(const Callsite& callsite, std::initializer_list<Field> fields) const {
    return make_span(*this, callsite, Parent::current(), fields);
}

Span Dispatch::span(const Callsite& callsite, const Parent& parent, std::initializer_list<Field> fields) const {
    return make_span(*this, callsite, parent, fields);
}

void Span::record(std::initializer_list<Field> fields) const {
    if (!data_) return;
    data_->owner->record(*data_, Fields(fields.begin(), fields.size()));
}

Entered::Entered(SpanRef span) : span_(std::move(span)) {
    if (span_) entered_stack().push_back(span_);
}

Entered::~Entered() {
    if (!span_) return;
    // Guards normally end innermost first; take the latest entry of this
    // span so an out-of-order exit leaves the others in place.
    auto& stack = entered_stack();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (*it == span_) {
            // std::next(it).base() is the forward iterator to the same element: with [A, B, A] on
            // the stack, exiting A leaves [A, B].
            stack.erase(std::next(it).base());
            break;
        }
    }
}

SpanRef current_span() {
    const auto& stack = entered_stack();
    return stack.empty() ? nullptr : stack.back();
}

std::uint64_t thread_number() {
    // Assigned on the thread's first call; relaxed ordering is enough because fetch_add alone
    // makes each number unique.
    thread_local const std::uint64_t number = next_thread_number.fetch_add(1, std::memory_order_relaxed);
    return number;
}

std::optional<std::string> set_global_default(Dispatch dispatch) {
    auto* candidate = new Dispatch(std::move(dispatch));
    const Dispatch* expected = nullptr;
    // Only one candidate can replace null. A losing candidate is deleted, and the first dispatcher
    // stays for the life of the process.
    if (!global_default.compare_exchange_strong(expected, candidate, std::memory_order_acq_rel)) {
        delete candidate;
        return std::string("a global default trace dispatcher has already been set");
    }
    return std::nullopt;
}

const Dispatch& get_default() {
    // Acquire pairs with the exchange's release, so a reader sees the Dispatch fully built.
    const Dispatch* d = global_default.load(std::memory_order_acquire);
    return d != nullptr ? *d : no_dispatch();
}

}  // namespace vorel::logging
