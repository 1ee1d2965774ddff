#pragma once

// Timed routines: coroutines owned by a component and resumed by the world's frame loop.
//
//   engine::Routine Blink(Light& l) {
//       co_await engine::WaitForSeconds{0.5f};   // game-clock seconds (scaled by the time scale)
//       co_await engine::NextFrame{};             // resumes in the next frame, after Update
//       co_await engine::WaitForEndOfFrame{};     // resumes at the end of this frame
//   }
//   component.StartCoroutine(Blink(light));
//
// A routine runs synchronously up to its first wait when started. Stopping destroys it where
// it waits; locals are destroyed, nothing after the wait runs. Routines should hold handles,
// not raw pointers, to objects other than their owner.

#if __has_include(<coroutine>)
#include <coroutine>
namespace engine::coro {
using std::coroutine_handle;
using std::suspend_always;
}  // namespace engine::coro
#else
#include <experimental/coroutine>
namespace engine::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
}  // namespace engine::coro
#endif

#include <cstddef>
#include <cstdint>
#include <exception>
#include <utility>

namespace engine {

class RoutineScheduler;

class Routine {
public:
    struct promise_type {
        RoutineScheduler* scheduler = nullptr;
        uint32_t slot = 0;
        std::exception_ptr error;

        Routine get_return_object() {
            return Routine(coro::coroutine_handle<promise_type>::from_promise(*this));
        }
        coro::suspend_always initial_suspend() noexcept { return {}; }
        coro::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }

        // Routine frames are reused from a pool, so routines started every few seconds by
        // patrols and timers cost no heap allocation once the pool has warmed up.
        static void* operator new(std::size_t size);
        static void operator delete(void* frame, std::size_t size) noexcept;
    };
    using Handle = coro::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    // Hands the coroutine over to the scheduler.
    Handle Release() { return std::exchange(handle_, {}); }

private:
    explicit Routine(Handle h) : handle_(h) {}
    Handle handle_;
};

// Names one started routine; stale handles are harmless.
struct RoutineHandle {
    uint32_t slot = 0;
    uint32_t generation = 0;
    explicit operator bool() const { return slot != 0; }
    bool operator==(const RoutineHandle&) const = default;
};

enum class RoutineWait : uint8_t { None, Seconds, NextFrame, EndOfFrame };

namespace detail {
void SuspendRoutine(Routine::promise_type& promise, RoutineWait kind, double seconds);
}

struct WaitForSeconds {
    float seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        detail::SuspendRoutine(h.promise(), RoutineWait::Seconds, seconds);
    }
    void await_resume() const noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        detail::SuspendRoutine(h.promise(), RoutineWait::NextFrame, 0);
    }
    void await_resume() const noexcept {}
};

struct WaitForEndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        detail::SuspendRoutine(h.promise(), RoutineWait::EndOfFrame, 0);
    }
    void await_resume() const noexcept {}
};

}  // namespace engine
