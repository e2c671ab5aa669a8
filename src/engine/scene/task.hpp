#pragma once
// Timed sequences: C++20 coroutines owned by a behaviour and resumed by the frame loop.
//
//   engine::Task Timer::CountDown() {
//       co_await engine::realSeconds(1.0f);
//       ...
//   }
//   startCoroutine(CountDown());
//
// Rules (see World for the exact phase each wait resumes in):
//  - A sequence runs synchronously from startCoroutine() to its first wait.
//  - nextFrame(): resumes in the timed-sequence phase of the next frame.
//  - endOfFrame(): resumes at the end of this frame (after the after-frame calls);
//    awaited during that phase it resumes at the end of the next frame.
//  - seconds(s): resumes in the first later frame whose game time (scaled) has
//    advanced by s; a time scale of 0 holds it.
//  - realSeconds(s): as seconds() but on real time, which the time scale ignores.
//  - co_await otherTask: runs the other sequence inside this one and continues when
//    it ends.
//  - The sequence belongs to its owner: it is stopped (its frame destroyed) when the
//    owner is removed or its object becomes inactive, or by stopAllCoroutines(). A
//    switched-off owner (enabled = false) does not stop its sequences.
// Coroutine parameters are copied into the frame: pass values, never references to
// temporaries, and give coroutine lambdas no captures.

#include <coroutine>
#include <exception>
#include <utility>

namespace engine {

class Task {
public:
    struct promise_type {
        std::coroutine_handle<> continuation;
        std::exception_ptr error;

        Task get_return_object() { return Task(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }

        struct FinalAwaiter {
            bool await_ready() const noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                if (auto next = h.promise().continuation) {
                    return next;
                }
                return std::noop_coroutine();
            }
            void await_resume() const noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : h_(h) {}
    Task(Task&& other) noexcept : h_(std::exchange(other.h_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            destroy();
            h_ = std::exchange(other.h_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { destroy(); }

    bool valid() const { return static_cast<bool>(h_); }
    bool done() const { return !h_ || h_.done(); }
    Handle handle() const { return h_; }

    // Awaiting a task runs it as a nested sequence.
    bool await_ready() const noexcept { return done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) noexcept {
        h_.promise().continuation = parent;
        return h_;
    }
    void await_resume() const {
        if (h_ && h_.promise().error) {
            std::rethrow_exception(h_.promise().error);
        }
    }

private:
    void destroy() {
        if (h_) {
            h_.destroy();
            h_ = {};
        }
    }
    Handle h_;
};

enum class WaitKind { None, NextFrame, EndOfFrame, GameSeconds, RealSeconds };

struct WaitAwaiter {
    WaitKind kind;
    double seconds = 0.0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const;
    void await_resume() const noexcept {}
};

inline WaitAwaiter nextFrame() {
    return {WaitKind::NextFrame};
}
inline WaitAwaiter endOfFrame() {
    return {WaitKind::EndOfFrame};
}
inline WaitAwaiter seconds(double s) {
    return {WaitKind::GameSeconds, s};
}
inline WaitAwaiter realSeconds(double s) {
    return {WaitKind::RealSeconds, s};
}

} // namespace engine
