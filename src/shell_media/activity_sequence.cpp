#include "shell_media/activity_sequence.h"

namespace {

ActivitySequenceBase* g_sequenceNow = nullptr;

// Sets the sequence whose coroutine runs, and puts the one before back.
class SequenceNow {
public:
    explicit SequenceNow(ActivitySequenceBase* sequence) : m_before(g_sequenceNow) { g_sequenceNow = sequence; }
    ~SequenceNow() { g_sequenceNow = m_before; }
    SequenceNow(const SequenceNow&) = delete;
    SequenceNow& operator=(const SequenceNow&) = delete;

private:
    ActivitySequenceBase* m_before;
};

} // namespace

namespace activity_sequence_detail {

ActivitySequenceBase* current() { return g_sequenceNow; }

void resumePlain(std::coroutine_handle<> handle)
{
    SequenceNow none(nullptr);
    handle.resume();
}

} // namespace activity_sequence_detail

bool activity_SequencesFlat() { return activity_Hooks().pushKept && activity_Hooks().run; }

bool ActivitySequenceBase::Begin()
{
    const std::coroutine_handle<> root = Root();
    if (!root)
        return false;
    drive(root);
    return true;
}

// It waits under its activity, and a sequence that ended is popped before a
// step: one stepped waits for nothing the loop will ever pop, so it ends
// rather than holding the loop without a frame.
ActivityFrame ActivitySequenceBase::Step()
{
    Finish(RootResult());
    return {false, FRAME_PRESENT_PACED};
}

void ActivitySequenceBase::Resume(const Activity& child, int32_t result)
{
    if (&child != m_child || !m_waiting)
        return;
    m_child = nullptr;
    m_childResult = result;
    drive(std::exchange(m_waiting, nullptr));
}

void ActivitySequenceBase::Wait(Activity& child, std::coroutine_handle<> waiting)
{
    m_child = &child;
    m_waiting = waiting;
    activity_Hooks().pushKept(child);
}

void ActivitySequenceBase::drive(std::coroutine_handle<> handle)
{
    {
        // Without a loop that keeps the sequence's activities, each runs at
        // its await (a plain run).
        SequenceNow now(activity_SequencesFlat() ? this : nullptr);
        handle.resume();
    }
    if (Root().done())
        Finish(RootResult());
}

bool ActivityAwaiter::await_ready()
{
    m_sequence = activity_sequence_detail::current();
    if (m_sequence)
        return false;
    m_result = m_run ? m_run(m_child) : 0;
    return true;
}
