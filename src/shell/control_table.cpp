/*
 * Answers questions about input controls by handle and passes handles through two ring queues, all
 * over one shared table that hdl_SetTable installs. A handle is split into a device class, a
 * device index and a control number; the device is found first, then the control through that
 * device's map. The queries read the state the table holds and do not change it. Without a table,
 * lookups give null or zero, pushes fail and pops report an empty queue.
 */
#include "shell/control_table.h"

namespace {

// The table is only pointed to and is not freed here, so it must outlive its use or be replaced
// through hdl_SetTable first.
struct ControlTableState {
    ControlTable* table = nullptr;
    char16_t nameBuffer[INPUT_FULL_NAME_CHARS];
};

ControlTableState g_controlTable;

// One slot stays unused, so that equal indices can only mean empty; the ring holds at most
// INPUT_QUEUE_SIZE - 1 handles.
bool push(uint32_t* ring, uint32_t& read, uint32_t& write, uint32_t handle)
{
    const uint32_t next = (write + 1) % INPUT_QUEUE_SIZE;
    if (next == read)
        return false; // full: the newest handle is dropped
    ring[write] = handle;
    write = next;
    return true;
}

// Only the read index moves. The write index comes by value because pushing alone advances it.
uint32_t pop(const uint32_t* ring, uint32_t& read, uint32_t write)
{
    if (read == write)
        return HDL_QUEUE_EMPTY;
    const uint32_t handle = ring[read];
    read = (read + 1) % INPUT_QUEUE_SIZE;
    return handle;
}

} // namespace

// Bits 28 to 31 hold the class and bits 12 to 26 the index within that class. The devices lie in
// one array, keyboards first, then mice, then joysticks: with one keyboard and one mouse, joystick
// index 1 is devices[3].
InputDevice* hdl_GetDevice(uint32_t handle)
{
    ControlTable* t = g_controlTable.table;
    if (!t || !t->devices)
        return nullptr;
    const uint32_t index = (handle >> 12) & 0x7FFF;
    switch (handle >> 28) {
    case INPUT_CLASS_KEYBOARD: return index < t->keyboardCount ? &t->devices[index] : nullptr;
    case INPUT_CLASS_MOUSE: return index < t->mouseCount ? &t->devices[t->keyboardCount + index] : nullptr;
    case INPUT_CLASS_JOYSTICK:
        return index < t->joystickCount ? &t->devices[t->keyboardCount + t->mouseCount + index] : nullptr;
    default: return nullptr;
    }
}

// The low bits of the handle index the device's map, which gives the place in its controls array.
// Masking with INPUT_MAP_SIZE - 1 works only while that size is a power of two.
InputControl* hdl_GetControl(uint32_t handle)
{
    InputDevice* d = hdl_GetDevice(handle);
    if (!d || !d->controls)
        return nullptr;
    const uint16_t i = d->map[handle & (INPUT_MAP_SIZE - 1)];
    // Axes, buttons and hats share the controls array, so their summed counts are its bound.
    if (i == INPUT_NO_CONTROL || i >= d->axisCount + d->buttonCount + d->hatCount)
        return nullptr;
    return &d->controls[i];
}

// Null detaches the table. The queues live inside the table, so switching tables switches the
// pending handles too.
uint32_t hdl_SetTable(ControlTable* table)
{
    g_controlTable.table = table;
    return 1;
}

ControlTable* hdl_GetTable() { return g_controlTable.table; }

// Gives the flag bit in place, so test the result for nonzero.
uint32_t hdl_GetFlag0(uint32_t handle)
{
    const InputControl* c = hdl_GetControl(handle);
    return c ? (c->flags & CONTROL_DOWN) : 0;
}

uint32_t hdl_GetFlag2(uint32_t handle)
{
    const InputControl* c = hdl_GetControl(handle);
    // The shift by two is tied to the bit position of CONTROL_WENT_DOWN and must change with it.
    return c ? (c->flags & CONTROL_WENT_DOWN) >> 2 : 0;
}

uint32_t hdl_GetRaw(uint32_t handle)
{
    const InputControl* c = hdl_GetControl(handle);
    return c ? c->raw : 0;
}

// The flag is read but not cleared, so repeated calls give the same value until the table is
// updated.
uint32_t hdl_GetRawIfWentDown(uint32_t handle)
{
    const InputControl* c = hdl_GetControl(handle);
    return c && (c->flags & CONTROL_WENT_DOWN) ? c->raw : 0;
}

float hdl_GetValue(uint32_t handle)
{
    const InputControl* c = hdl_GetControl(handle);
    return c ? c->value : 0.0f;
}

uint16_t hdl_GetChar(uint32_t handle)
{
    const InputControl* c = hdl_GetControl(handle);
    return c ? c->character : 0;
}

uint16_t hdl_GetChar8(uint32_t handle)
{
    const uint16_t c = hdl_GetChar(handle);
    // Larger characters become 0 instead of being cut to their low byte, which would turn 0x20AC
    // into 0xAC, a different character.
    return c < 256 ? c : 0;
}

uint32_t hdl_GetKind(uint32_t handle)
{
    const InputControl* c = hdl_GetControl(handle);
    return c ? c->kind : 0;
}

uint32_t hdl_IsAxis(uint32_t handle)
{
    const uint32_t kind = hdl_GetKind(handle);
    return kind == CONTROL_ABSOLUTE_AXIS || kind == CONTROL_RELATIVE_AXIS ? 1 : 0;
}

uint32_t hdl_HasForceFeedback(uint32_t handle)
{
    const InputControl* c = hdl_GetControl(handle);
    return c && (c->flags & CONTROL_FORCE_FEEDBACK) ? 1 : 0;
}

// Builds the device name, a blank and the control name in one shared buffer. The next successful
// call overwrites it, so copy the text if it has to last.
const char16_t* hdl_GetName(uint32_t handle)
{
    const InputDevice* d = hdl_GetDevice(handle);
    const InputControl* c = hdl_GetControl(handle);
    if (!d || !c)
        return nullptr;
    uint32_t n = 0;
    // The INPUT_NAME_CHARS limit lets a name fill its array without a terminator, and the limit on
    // n keeps the last slot free for the closing zero.
    for (uint32_t i = 0; i < INPUT_NAME_CHARS && d->name[i] && n < INPUT_FULL_NAME_CHARS - 1; ++i)
        g_controlTable.nameBuffer[n++] = d->name[i];
    if (n < INPUT_FULL_NAME_CHARS - 1)
        g_controlTable.nameBuffer[n++] = u' ';
    for (uint32_t i = 0; i < INPUT_NAME_CHARS && c->name[i] && n < INPUT_FULL_NAME_CHARS - 1; ++i)
        g_controlTable.nameBuffer[n++] = c->name[i];
    g_controlTable.nameBuffer[n] = 0;
    return g_controlTable.nameBuffer;
}

// False means either no table or a full queue; in both cases the handle is not stored.
bool hdl_QueuePush(uint32_t handle)
{
    if (!g_controlTable.table)
        return false;
    return push(g_controlTable.table->queue, g_controlTable.table->queueRead, g_controlTable.table->queueWrite, handle);
}

// Has its own ring and indices, so filling or clearing one queue leaves the other as it is.
bool hdl_HeldQueuePush(uint32_t handle)
{
    if (!g_controlTable.table)
        return false;
    return push(g_controlTable.table->held, g_controlTable.table->heldRead, g_controlTable.table->heldWrite, handle);
}

uint32_t hdl_QueuePop()
{
    if (!g_controlTable.table)
        return HDL_QUEUE_EMPTY;
    return pop(g_controlTable.table->queue, g_controlTable.table->queueRead, g_controlTable.table->queueWrite);
}

uint32_t hdl_HeldQueuePop()
{
    if (!g_controlTable.table)
        return HDL_QUEUE_EMPTY;
    return pop(g_controlTable.table->held, g_controlTable.table->heldRead, g_controlTable.table->heldWrite);
}

bool hdl_QueueClear()
{
    if (!g_controlTable.table)
        return false;
    // Equal indices mark the ring empty; the old handles stay in memory but can no longer be
    // popped.
    g_controlTable.table->queueRead = g_controlTable.table->queueWrite = 0;
    return true;
}

bool hdl_HeldQueueClear()
{
    if (!g_controlTable.table)
        return false;
    g_controlTable.table->heldRead = g_controlTable.table->heldWrite = 0;
    return true;
}
