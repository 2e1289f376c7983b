// A sequence of activities written as one function: a coroutine whose
// `co_await` of an activity puts it on the loop's stack and waits, without
// running the loop, until the loop pops it again; the sequence then goes on
// with its result. So a run of calls that must stay in its order (a race
// that loads, runs its phases, replays and gives what came of it) reads as
// one function while every frame is still the one loop's, made from its own
// pass and never from inside a step.
//
//     ActivityTask<int32_t> runPhases()
//     {
//         IntroActivity intro;
//         const int32_t left = co_await frame_Await(intro);
//         if (left)
//             co_return left;
//         ...
//     }
//
// Each `co_await` stands alone: a whole statement, the whole right-hand side
// of a declaration or an assignment, or returned; never in a condition,
// beside `&&`, `||` or `?:`, in an argument or beside a lambda. GCC 12
// builds an await in a statement's condition wrongly (the awaited task never
// runs, or runs twice in a `for`), so the suite's await shape check
// (cmake/await_shape_check.py) refuses every other shape.
//
// A sequence is started either by an activity's step, which pushes it and
// hears its end in Resume (activity_PushTask), or by plain code through
// activity_RunTask. Without a loop that can keep an activity on its stack
// (a test that runs one screen with no program), every `co_await` runs its
// activity to its end at once through the runner it names, so the same
// sequence runs to its end in one call.
#pragma once
#include "shell_media/activity.h"

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>

template <typename T> class ActivityTask;

class ActivitySequenceBase;

namespace activity_sequence_detail {

// The sequence whose coroutine runs now (null: none, or a plain run).
ActivitySequenceBase* current();
// Resumes a sequence run without the loop, as no sequence's own.
void resumePlain(std::coroutine_handle<> handle);

struct PromiseBase {
    std::coroutine_handle<> continuation;

    std::suspend_always initial_suspend() noexcept { return {}; }
    // The awaiting coroutine goes on where this one ends; the outermost one
    // returns to whoever resumed it.
    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <typename P> std::coroutine_handle<> await_suspend(std::coroutine_handle<P> done) noexcept
        {
            const std::coroutine_handle<> next = done.promise().continuation;
            return next ? next : std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    // The game builds without exceptions in its own code: one escaping a
    // sequence is a fault, as anywhere else.
    void unhandled_exception() noexcept { std::terminate(); }
};

} // namespace activity_sequence_detail

// A lazy coroutine giving a T: it starts when awaited (or handed to
// activity_RunTask / activity_PushTask) and owns its frame.
template <typename T> class [[nodiscard]] ActivityTask {
public:
    struct promise_type : activity_sequence_detail::PromiseBase {
        T value{};
        ActivityTask get_return_object() { return ActivityTask(std::coroutine_handle<promise_type>::from_promise(*this)); }
        void return_value(T v) { value = std::move(v); }
    };

    ActivityTask() = default;
    ActivityTask(ActivityTask&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    ActivityTask& operator=(ActivityTask&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }
    ActivityTask(const ActivityTask&) = delete;
    ActivityTask& operator=(const ActivityTask&) = delete;
    ~ActivityTask() { reset(); }

    bool Valid() const { return bool(m_handle); }
    bool Ended() const { return !m_handle || m_handle.done(); }
    std::coroutine_handle<> Handle() const { return m_handle; }
    // The value it returned (T{} until it ended).
    T Value() const { return m_handle && m_handle.done() ? m_handle.promise().value : T{}; }

    // Awaited by another sequence: this one runs, then the awaiting one goes
    // on with its value.
    bool await_ready() const noexcept { return !m_handle || m_handle.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept
    {
        m_handle.promise().continuation = awaiting;
        return m_handle;
    }
    T await_resume() const { return Value(); }

private:
    explicit ActivityTask(std::coroutine_handle<promise_type> handle) : m_handle(handle) {}
    void reset()
    {
        if (m_handle)
            m_handle.destroy();
        m_handle = nullptr;
    }

    std::coroutine_handle<promise_type> m_handle;
};

// The activity that carries a sequence on the loop's stack, under the
// activity it waits for. It draws nothing and shows no frame of its own, and
// stays out of the stack's trace: it is its caller's code, not a screen.
class ActivitySequenceBase : public Activity {
public:
    explicit ActivitySequenceBase(const char* name) : m_name(name) {}
    const char* Name() const override { return m_name; }
    bool InTrace() const override { return false; }
    bool Begin() override;
    ActivityFrame Step() override;
    void Resume(const Activity& child, int32_t result) override;

    // For the awaiter: puts the child on the stack; the coroutine at `waiting`
    // goes on when it is popped.
    void Wait(Activity& child, std::coroutine_handle<> waiting);
    int32_t ChildResult() const { return m_childResult; }

protected:
    virtual std::coroutine_handle<> Root() const = 0;
    virtual int32_t RootResult() const = 0;

private:
    void drive(std::coroutine_handle<> handle);

    const char* m_name;
    Activity* m_child = nullptr;
    std::coroutine_handle<> m_waiting;
    int32_t m_childResult = 0;
};

template <typename T> class ActivitySequence final : public ActivitySequenceBase {
public:
    ActivitySequence(const char* name, ActivityTask<T> task) : ActivitySequenceBase(name), m_task(std::move(task)) {}
    T Value() const { return m_task.Value(); }

protected:
    std::coroutine_handle<> Root() const override { return m_task.Handle(); }
    int32_t RootResult() const override { return int32_t(m_task.Value()); }

private:
    ActivityTask<T> m_task;
};

// `co_await activity_Await(child, run)`: inside a sequence the loop drives,
// the child is pushed and the sequence waits for its pop; anywhere else the
// child runs to its end at once through `run` (frame_RunActivity,
// activity_Run). Gives the child's result.
class ActivityAwaiter {
public:
    ActivityAwaiter(Activity& child, int32_t (*run)(Activity&)) : m_child(child), m_run(run) {}
    bool await_ready();
    void await_suspend(std::coroutine_handle<> waiting) { m_sequence->Wait(m_child, waiting); }
    int32_t await_resume() const { return m_sequence ? m_sequence->ChildResult() : m_result; }

private:
    Activity& m_child;
    int32_t (*m_run)(Activity&);
    ActivitySequenceBase* m_sequence = nullptr;
    int32_t m_result = 0;
};

inline ActivityAwaiter activity_Await(Activity& child, int32_t (*run)(Activity&) = activity_Run) { return {child, run}; }

// True when the loop can keep a sequence's activities on its stack.
bool activity_SequencesFlat();

// Runs the sequence to its end from plain code and gives its value. With a
// loop, the sequence's activity is run on it (ActivityHooks::run); without
// one, the sequence runs here, each of its activities run through its
// awaiter's runner.
template <typename T> T activity_RunTask(const char* name, ActivityTask<T> task)
{
    if (activity_SequencesFlat()) {
        ActivitySequence<T> sequence(name, std::move(task));
        activity_Run(sequence);
        return sequence.Value();
    }
    if (task.Valid() && !task.Ended())
        activity_sequence_detail::resumePlain(task.Handle());
    return task.Value();
}

// Starts the sequence from the step of `from`: on the loop it is pushed and
// true comes back (the step shows nothing, so the sequence's frames come
// first; `from` hears its end in Resume); without one it runs here to its
// end, `from` hears its end in Resume at once, and false comes back (the
// step goes on).
template <typename T> bool activity_StartTask(Activity& from, const char* name, ActivityTask<T> task)
{
    if (activity_SequencesFlat())
        return activity_Push(std::make_unique<ActivitySequence<T>>(name, std::move(task)));
    ActivitySequence<T> sequence(name, std::move(task));
    from.Resume(sequence, activity_RunPlain(sequence, nullptr));
    return false;
}

// Pushes the sequence on the loop's stack from an activity's step: the
// activity under it hears its end in Resume, with its value as the result.
// False when no loop runs (the sequence is dropped).
template <typename T> bool activity_PushTask(const char* name, ActivityTask<T> task)
{
    return activity_Push(std::make_unique<ActivitySequence<T>>(name, std::move(task)));
}
