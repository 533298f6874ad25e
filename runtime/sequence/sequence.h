// Timed sequences: C++20 coroutines that wait for game time, the next frame, the end of the
// frame or a condition, resumed by the runtime at fixed moments of the frame.
//
//     rt::Sequence Blinker::blink() {
//         for (;;) {
//             lamp->set_active(true);
//             co_await rt::Wait{0.2f};
//             lamp->set_active(false);
//             co_await rt::Wait{0.2f};
//         }
//     }
//     ... start_sequence(blink());
#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace rt {

class Behaviour;

/// Names one started sequence; reads as ended once the sequence is over.
struct SequenceId {
    uint32_t index = 0;
    uint32_t generation = 0;
    explicit operator bool() const { return generation != 0; }
};

/// The return type of a sequence routine. Does nothing until started with
/// `Behaviour::start_sequence`; a routine that is never started is simply freed.
class [[nodiscard]] Sequence {
public:
    struct promise_type {
        uint32_t slot = 0;                  // scheduler record, set when started
        Behaviour* routine_self = nullptr;  // the behaviour whose member routine this is

        promise_type() = default;
        // A member routine receives its object first: remember it, so that the sequence ends
        // if that behaviour is destroyed while another behaviour owns the sequence.
        template <class Self, class... Args>
        explicit promise_type(Self& self, Args&...) {
            using S = std::remove_cv_t<Self>;
            if constexpr (std::is_base_of_v<Behaviour, S>)
                routine_self = static_cast<Behaviour*>(const_cast<S*>(&self));
        }

        Sequence get_return_object() { return Sequence{Handle::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        /// Logs the exception as an error; the sequence ends.
        void unhandled_exception() noexcept;

        // Frames come from a pool of size classes, so starting a sequence does not hit malloc
        // once the pool is warm.
        static void* operator new(std::size_t size);
        static void operator delete(void* p, std::size_t size) noexcept;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence(Sequence&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Sequence& operator=(Sequence&&) = delete;
    ~Sequence() {
        if (handle_) handle_.destroy();
    }
    /// Gives up ownership of the coroutine; for the scheduler.
    Handle release() { return std::exchange(handle_, {}); }

private:
    explicit Sequence(Handle h) : handle_(h) {}
    Handle handle_;
};

namespace detail {
void wait_seconds(Sequence::Handle h, float seconds);
void wait_next_frame(Sequence::Handle h);
void wait_end_of_frame(Sequence::Handle h);
void wait_condition(Sequence::Handle h, const void* condition, bool (*test)(const void*));
}  // namespace detail

/// A wait of `seconds` of game time; 0 or less resumes on the next frame. A plain value: keep
/// one in a field and await it as often as needed.
struct Wait {
    float seconds = 0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const { detail::wait_seconds(h, seconds); }
    void await_resume() const noexcept {}
};

/// Resumes on the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const { detail::wait_next_frame(h); }
    void await_resume() const noexcept {}
};
inline constexpr NextFrame next_frame{};

/// Resumes at the end of this frame, after drawing and audio.
struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const { detail::wait_end_of_frame(h); }
    void await_resume() const noexcept {}
};
inline constexpr EndOfFrame end_of_frame{};

/// Resumes on the first frame (from the next one on) at which `condition()` is true; the
/// condition is tested once a frame.
template <class F>
struct WaitUntil {
    F condition;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const {
        detail::wait_condition(h, this, [](const void* self) {
            return static_cast<bool>(static_cast<const WaitUntil*>(self)->condition());
        });
    }
    void await_resume() const noexcept {}
};
template <class F>
WaitUntil<F> wait_until(F condition) {
    return {std::move(condition)};
}

}  // namespace rt
