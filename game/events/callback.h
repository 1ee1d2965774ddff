#pragma once

// A callback registered on an event asset: a target and one of its operations. Two callbacks
// are equal when both name the same target and operation, which is what removal matches on.

namespace events_detail {

template <class... Args>
struct Callback {
    void* target = nullptr;
    void (*call)(void* target, Args... args) = nullptr;

    void operator()(Args... args) const { call(target, args...); }
    bool operator==(const Callback&) const = default;

    // Callback on `target`'s member `Fn`.
    template <auto Fn, class C>
    static Callback Of(C* target) {
        return Callback{target, [](void* t, Args... args) { (static_cast<C*>(t)->*Fn)(args...); }};
    }
};

}  // namespace events_detail
