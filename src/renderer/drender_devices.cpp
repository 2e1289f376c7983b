// The device layer's picture of the machine: drivers, their display modes and
// 3D devices, and the lists handed to the set-up dialogs.
#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "renderer/drender_detail.h"
#include "renderer/dx_errors.h"

#include <cstdlib>
#include <cstring>

// Everything starts null or 0 except defaultFlags, so a null list or a 0 in enumerated can be read
// as "not listed yet".
DRenderState drender_state = [] {
    DRenderState s{};
    s.defaultFlags = DRENDER_DEFAULT_FLAGS;
    return s;
}();

namespace {

// Records are zero-filled before use; the allocator clears only its header.
template <typename T>
T* newRecord()
{
    // The zero fill is what gives a new record null links, empty sub-lists and a null guidPointer;
    // the callbacks set only what they were given. Null comes back when memory runs out.
    void* p = mem_Alloc(nullptr, sizeof(T), alignof(T));
    if (p)
        std::memset(p, 0, sizeof(T));
    return static_cast<T*>(p);
}

// The record must not be null, since it is cleared before it is freed. Its links are gone
// afterwards, so a caller walking a list has to read next first.
template <typename T>
void drenderDevicesFreeRecord(T* record)
{
    std::memset(static_cast<void*>(record), 0, sizeof(T));
    mem_Free(record);
}

// Adds at the head in constant time without looking for the tail, which leaves a list newest first
// until reverseList is run on it.
template <typename T>
void pushFront(T** head, T* record)
{
    record->next = *head;
    record->prev = nullptr;
    if (*head)
        (*head)->prev = record;
    *head = record;
}

// The callbacks prepend; this puts a list back into enumeration order.
template <typename T>
void reverseList(T** head)
{
    // Swaps the two links of each node, so the saved next is needed to go on. The last node
    // visited becomes the head: 3, 2, 1 turns into 1, 2, 3. An empty list stays null.
    T* node = *head;
    T* last = nullptr;
    while (node) {
        T* next = node->next;
        node->next = node->prev;
        node->prev = next;
        last = node;
        node = next;
    }
    *head = last;
}

// Suits records that own no lists of their own; drivers and 3D devices are taken apart in
// drender_FreeDevices instead.
template <typename T>
void freeList(T** head)
{
    T* node = *head;
    while (node) {
        T* next = node->next;
        drenderDevicesFreeRecord(node);
        node = next;
    }
    *head = nullptr;
}

// Keeps at most 255 characters. strncpy writes no terminator when the source fills the space, so
// the last byte is set by hand.
void copyName(char (&to)[256], const std::string& from)
{
    std::strncpy(to, from.c_str(), sizeof to - 1);
    to[sizeof to - 1] = '\0';
}

// Needs the driver's mode list filled already. It looks for a mode near 640 x 480 and stores a
// pointer to that record, which stays good when the list is reversed later because only the links
// change.
void chooseDefaultMode(DRENDER_DDRAWDEVICE* driver)
{
    driver->defaultMode = nullptr;
    // Order of preference: the first depth that has a mode settles the matter, and the depths
    // after it are not looked at.
    for (uint32_t depth : {16u, 24u, 32u, 8u}) {
        bool any = false;
        for (DRENDER_DISPLAYMODE* m = driver->displayModes; m; m = m->next)
            any = any || m->screen.bitDepth == depth;
        if (!any)
            continue;
        int32_t bestWidth = 0, bestHeight = 0;
        for (DRENDER_DISPLAYMODE* m = driver->displayModes; m; m = m->next) {
            if (m->screen.bitDepth != depth)
                continue;
            int32_t w = int32_t(m->screen.width), h = int32_t(m->screen.height);
            // A mode becomes the choice when its width is at least as near 640 as the best so far
            // and its height at least as near 480. From 640x400, 640x480 and 800x600 in that
            // order, the first is taken, the second replaces it (0 against 80 lines off), and the
            // third fails on width. On equal distances the later list entry wins, which is the one
            // reported earlier, as the list is still newest first.
            if (std::abs(w - 640) <= std::abs(bestWidth - 640)) {
                bestWidth = w;
                if (std::abs(h - 480) <= std::abs(bestHeight - 480)) {
                    bestHeight = h;
                    driver->defaultMode = m;
                }
            }
        }
        return;
    }
}

// One step of the enumeration of a driver; the display is released by the caller.
int enumDriver(DRENDER_DDRAWDEVICE* driver, VideoDisplay* display)
{
    VideoResult r;
    // Only the driver without a guid, the primary one, gets its description from the opened
    // display. A failure here is merely logged, because the name from the enumeration still
    // serves.
    if (!driver->guidPointer) {
        std::string identifier;
        r = display->GetIdentifier(&identifier);
        if (r != VIDEO_OK)
            LOG_INFO("drender_Enum: GetDeviceIdentifier failed.", drender_DDrawErrorText(r));
        else if (!identifier.empty())
            copyName(driver->description, identifier);
    }
    r = display->GetCaps(&driver->hardwareCaps, &driver->emulationCaps);
    if (r != VIDEO_OK) {
        LOG_ERROR("drender_Enum: Get DDraw Caps failed.", drender_DDrawErrorText(r));
        return 0;
    }
    // The address of the driver's own list head travels as the context, so the callback adds
    // straight to this driver.
    r = display->EnumDisplayModes(DisplayModeEnumCallback, &driver->displayModes);
    if (r != VIDEO_OK) {
        LOG_ERROR("drender_Enum: Enum DisplayMode failed.", drender_DDrawErrorText(r));
        return 0;
    }
    // Has to follow the mode enumeration, whose list it searches.
    chooseDefaultMode(driver);
    r = display->Enum3DDevices(D3DDeviceEnumCallback, &driver->d3dDevices);
    if (r != VIDEO_OK) {
        LOG_ERROR("drender_Enum: Enum D3D Devices failed.", drender_D3DErrorText(r));
        return 0;
    }
    // Runs after the devices are listed, since each one is asked for its own z-buffer formats.
    // Texture formats are not gathered here.
    for (DRENDER_D3DDEVICE* d = driver->d3dDevices; d; d = d->next) {
        r = display->EnumZBufferFormats(d->guidPointer, ZBufferFormatEnumCallback, &d->zBufferFormats);
        if (r != VIDEO_OK) {
            LOG_ERROR("drender_Enum: Enumerate ZBufferFormats failed.", drender_D3DErrorText(r));
            return 0;
        }
    }
    return 1;
}

} // namespace

// Each round clears the lowest set bit, so the loop runs once per set bit: 0xF800 gives 5, and 0
// gives 0.
uint32_t drender_CountBits(uint32_t mask)
{
    uint32_t n = 0;
    for (; mask; mask &= mask - 1)
        ++n;
    return n;
}

uint32_t drender_LowestBit(uint32_t mask)
{
    // Without this test an empty mask would keep the loop below going for ever, as no bit would
    // ever reach position 0.
    if (!mask)
        return 0;
    uint32_t i = 0;
    while (!(mask & 1u)) {
        mask >>= 1;
        ++i;
    }
    return i;
}

// Turns masks into widths and shifts: with red 0xF800, green 0x07E0 and blue 0x001F the widths are
// 5, 6, 5 and the shifts 11, 5, 0. A channel with an empty mask gets 0 for both.
DRENDER_PIXELFORMAT drender_PixelFormatOf(const VideoPixelFormat& f)
{
    DRENDER_PIXELFORMAT p;
    p.bitDepth = f.bitCount;
    p.redBits = drender_CountBits(f.redMask);
    p.greenBits = drender_CountBits(f.greenMask);
    p.blueBits = drender_CountBits(f.blueMask);
    p.alphaBits = drender_CountBits(f.alphaMask);
    p.redShift = drender_LowestBit(f.redMask);
    p.greenShift = drender_LowestBit(f.greenMask);
    p.blueShift = drender_LowestBit(f.blueMask);
    p.alphaShift = drender_LowestBit(f.alphaMask);
    return p;
}

// Returns 1 when a record was added and 0 for a null argument or lack of memory. The context must
// be the address of a DRENDER_DDRAWDEVICE list head, as the cast cannot check it.
int DDrawDeviceEnumCallback(const VideoDriverDesc* desc, void* context)
{
    if (!desc || !context)
        return 0;
    auto* driver = newRecord<DRENDER_DDRAWDEVICE>();
    if (!driver) {
        LOG_ERROR("DDrawDeviceEnumCallback: Couldn't allocate enough memory.");
        return 0;
    }
    copyName(driver->name, desc->name);
    copyName(driver->description, desc->description);
    if (desc->guid) {
        // The guid is copied and guidPointer aimed at the copy inside the same record, so it does
        // not rely on the description's storage. A record must therefore not be copied bytewise to
        // another place.
        driver->guid = *desc->guid;
        driver->guidPointer = &driver->guid;
    }
    pushFront(static_cast<DRENDER_DDRAWDEVICE**>(context), driver);
    return 1;
}

// A size and depth already listed counts as success and adds nothing: 640x480 at 16 bits reported
// for two refresh rates leaves one record, the one that came first.
int DisplayModeEnumCallback(const VideoSurfaceDesc* desc, void* context)
{
    if (!desc || !context)
        return 0;
    auto** head = static_cast<DRENDER_DISPLAYMODE**>(context);
    // Refresh rates and the like do not make a mode of their own.
    for (DRENDER_DISPLAYMODE* m = *head; m; m = m->next)
        if (m->screen.width == desc->width && m->screen.height == desc->height &&
            m->screen.bitDepth == desc->format.bitCount)
            return 1;
    auto* mode = newRecord<DRENDER_DISPLAYMODE>();
    if (!mode) {
        LOG_ERROR("DisplayModeEnumCallback: Couldn't allocate enough memory.");
        return 0;
    }
    DRENDER_PIXELFORMAT p = drender_PixelFormatOf(desc->format);
    mode->screen.width = desc->width;
    mode->screen.height = desc->height;
    mode->screen.pitch = desc->pitch;
    mode->screen.bitDepth = p.bitDepth;
    mode->screen.redBits = p.redBits;
    mode->screen.greenBits = p.greenBits;
    mode->screen.blueBits = p.blueBits;
    mode->screen.alphaBits = p.alphaBits;
    mode->screen.redShift = p.redShift;
    mode->screen.greenShift = p.greenShift;
    mode->screen.blueShift = p.blueShift;
    mode->screen.alphaShift = p.alphaShift;
    // The full description is kept beside the decoded values, with the pixel format's masks as
    // reported.
    mode->surfaceDesc = *desc;
    pushFront(head, mode);
    return 1;
}

int D3DDeviceEnumCallback(const Video3DDeviceDesc* desc, void* context)
{
    if (!desc || !context)
        return 0;
    auto* device = newRecord<DRENDER_D3DDEVICE>();
    if (!device) {
        LOG_ERROR("D3DDeviceEnumCallback: Couldn't allocate enough memory.");
        return 0;
    }
    copyName(device->name, desc->name);
    copyName(device->description, desc->description);
    if (desc->guid) {
        device->guid = *desc->guid;
        device->guidPointer = &device->guid;
    }
    // Any capability flag in the hardware description marks the device as hardware. Only such
    // devices are counted when drender_SetDevicePointers looks for an index.
    device->hardware = desc->hardware.flags != 0 ? 1 : 0;
    device->deviceDesc = device->hardware ? desc->hardware : desc->emulation;
    pushFront(static_cast<DRENDER_D3DDEVICE**>(context), device);
    return 1;
}

int ZBufferFormatEnumCallback(const VideoPixelFormat* format, void* context)
{
    if (!format || !context)
        return 0;
    auto* z = newRecord<DRENDER_ZBUFFERFORMAT>();
    if (!z) {
        LOG_ERROR("ZBufferFormatEnumCallback: Couldn't allocate enough memory.");
        return 0;
    }
    z->format = *format;
    pushFront(static_cast<DRENDER_ZBUFFERFORMAT**>(context), z);
    return 1;
}

int TextureFormatEnumCallback(const VideoPixelFormat* format, void* context)
{
    if (!format || !context)
        return 0;
    auto* t = newRecord<DRENDER_TEXTUREFORMAT>();
    if (!t) {
        LOG_ERROR("TextureFormatEnumCallback: Couldn't allocate enough memory.");
        return 0;
    }
    // Kept in both forms: decoded into widths and shifts, and as the video system gave it.
    t->pixelFormat = drender_PixelFormatOf(*format);
    t->format = *format;
    pushFront(static_cast<DRENDER_TEXTUREFORMAT**>(context), t);
    return 1;
}

// Builds the whole tree of drivers, modes, 3D devices and z-buffer formats. The callbacks list the
// drivers first; then each driver is opened for a moment to fill its own lists. The records stay
// the property of this layer, and the caller gets only a pointer to the first. When a step fails,
// 0 is returned and the records made so far remain until drender_FreeDevices, which the next call
// runs by itself.
int drender_Enum(DRENDER_DDRAWDEVICE** outList)
{
    DRenderState& s = drender_state;
    // The callbacks add to whatever list is there, so without this a second enumeration would pile
    // new drivers on top of the old ones.
    if (s.devices)
        drender_FreeDevices();

    VideoSystem* system = video_System();
    VideoResult r = system->EnumerateDrivers(DDrawDeviceEnumCallback, &s.devices);
    if (r != VIDEO_OK) {
        LOG_ERROR("drender_Enum: DirectDrawEnumerate failed.", drender_DDrawErrorText(r));
        return 0;
    }
    if (!s.devices && !s.enumerated) {
        LOG_ERROR("drender_Enum: DirectDrawEnumerate failed");
        return 0;
    }

    for (DRENDER_DDRAWDEVICE* driver = s.devices; driver; driver = driver->next) {
        VideoDisplay* display = nullptr;
        r = system->CreateDisplay(driver->guidPointer, &display);
        if (r != VIDEO_OK) {
            LOG_ERROR("drender_Enum: DirectDrawCreate failed.", drender_DDrawErrorText(r));
            return 0;
        }
        int ok = enumDriver(driver, display);
        // Released before the result is looked at, so a failed driver does not leave its display
        // open.
        display->Release();
        if (!ok)
            return 0;
        s.enumerated = 1;
    }

    // Device indices are counted along these lists, so the order must be the one the system
    // reported before anything is handed out. Reversing moves no record, which keeps defaultMode
    // and the guid pointers right.
    reverseList(&s.devices);
    for (DRENDER_DDRAWDEVICE* driver = s.devices; driver; driver = driver->next) {
        reverseList(&driver->displayModes);
        reverseList(&driver->d3dDevices);
        for (DRENDER_D3DDEVICE* d = driver->d3dDevices; d; d = d->next) {
            reverseList(&d->zBufferFormats);
            reverseList(&d->textureFormats);
        }
    }
    if (outList)
        *outList = s.devices;
    // Remembered so that drender_FreeDevices can null the caller's pointer; the variable behind
    // outList must therefore live until then.
    s.callerList = outList;
    return 1;
}

// Returns 0 when there is nothing to free. The name list and the mode list handed to callers are
// buffers of their own and are not touched here.
int drender_FreeDevices()
{
    DRenderState& s = drender_state;
    if (!s.enumerated && !s.devices)
        return 0;
    DRENDER_DDRAWDEVICE* driver = s.devices;
    while (driver) {
        DRENDER_DDRAWDEVICE* nextDriver = driver->next;
        freeList(&driver->displayModes);
        // Devices are freed one by one because each owns two format lists, which must go before
        // the record that holds their heads is cleared.
        DRENDER_D3DDEVICE* d = driver->d3dDevices;
        while (d) {
            DRENDER_D3DDEVICE* nextDevice = d->next;
            freeList(&d->zBufferFormats);
            freeList(&d->textureFormats);
            drenderDevicesFreeRecord(d);
            d = nextDevice;
        }
        drenderDevicesFreeRecord(driver);
        driver = nextDriver;
    }
    s.devices = nullptr;
    // These point into the freed records.
    s.currentDriver = nullptr;
    s.currentDevice = nullptr;
    s.currentMode = nullptr;
    // Keeps the variable given to drender_Enum from pointing at freed drivers.
    if (s.callerList)
        *s.callerList = nullptr;
    s.callerList = nullptr;
    s.enumerated = 0;
    return 1;
}

// Counts hardware devices across all drivers in list order. If the first driver has a software and
// a hardware device and the second one hardware device, index 0 is the first driver's hardware
// device and 1 the second driver's. When the index is past the last, 0 is returned and no device
// is selected by the search.
int drender_SetDevicePointers(uint32_t deviceIndex)
{
    DRenderState& s = drender_state;
    if (!s.enumerated)
        drender_Enum(nullptr);
    uint32_t index = 0;
    for (DRENDER_DDRAWDEVICE* driver = s.devices; driver; driver = driver->next) {
        for (DRENDER_D3DDEVICE* d = driver->d3dDevices; d; d = d->next) {
            if (!d->hardware)
                continue;
            if (index == deviceIndex) {
                s.currentDriver = driver;
                s.currentDevice = d;
                return 1;
            }
            ++index;
        }
    }
    LOG_ERROR("drender_SetDevicePointers: failed");
    return 0;
}

// Gives a run of terminated strings, "driver device", closed by an empty one. The position of a
// string is the index drender_SetDevicePointers takes, since both skip devices without hardware.
// The buffer belongs to this layer and is freed by the next call that gets as far as building a
// list, so callers must not free it or hold on to it.
int drender_GetDevices(char** outNames)
{
    DRenderState& s = drender_state;
    if (!outNames) {
        LOG_NULL_ARG();
        return 0;
    }
    if (!s.enumerated && !drender_Enum(nullptr)) {
        LOG_TRACE();
        return 0;
    }
    if (!s.devices) {
        LOG_ERROR("drender_GetDevices: No DirectDrawDevices available");
        return 0;
    }
    // The 1 is for the closing terminator. A driver "Card" with a device "HAL" adds 4 + 1 + 3 + 1
    // = 9 bytes, making 10 in all. The tests here must match those of the writing loop below, or
    // that loop would run past the buffer.
    size_t size = 1;
    uint32_t count = 0;
    for (DRENDER_DDRAWDEVICE* driver = s.devices; driver; driver = driver->next)
        for (DRENDER_D3DDEVICE* d = driver->d3dDevices; d; d = d->next)
            if (d->hardware) {
                size += std::strlen(driver->description) + 1 + std::strlen(d->name) + 1;
                ++count;
            }
    if (!count) {
        LOG_ERROR("drender_GetDevices: No Hardware D3D Device(s) available");
        return 0;
    }
    if (s.deviceNames) {
        mem_Free(s.deviceNames);
        s.deviceNames = nullptr;
    }
    auto* names = static_cast<char*>(mem_Alloc(nullptr, uint32_t(size), 1));
    if (!names) {
        LOG_ERROR("drender_GetDevices: Couldn't allocate memory.");
        return 0;
    }
    char* p = names;
    for (DRENDER_DDRAWDEVICE* driver = s.devices; driver; driver = driver->next)
        for (DRENDER_D3DDEVICE* d = driver->d3dDevices; d; d = d->next)
            if (d->hardware) {
                size_t a = std::strlen(driver->description), b = std::strlen(d->name);
                std::memcpy(p, driver->description, a);
                p[a] = ' ';
                // Copies b + 1 bytes so that the name's own terminator ends the entry.
                std::memcpy(p + a + 1, d->name, b + 1);
                p += a + 1 + b + 1;
            }
    *p = '\0';
    s.deviceNames = names;
    *outNames = names;
    return 1;
}

int drender_GetDisplayModes(uint16_t** outModes, uint32_t deviceIndex, uint32_t flags)
{
    DRenderState& s = drender_state;
    if (!outModes) {
        LOG_NULL_ARG();
        return 0;
    }
    if (!s.enumerated && !drender_Enum(nullptr)) {
        LOG_TRACE();
        return 0;
    }
    // Listing a device's modes also makes it the current device, and that choice stays after the
    // call.
    if (!drender_SetDevicePointers(deviceIndex) || !s.currentDriver) {
        LOG_TRACE();
        return 0;
    }
    bool deep = flags & DRENDER_LIST_DEEP_MODES;
    // The deep list takes 24 and 32 bits alike, the other exactly 16; 8-bit modes appear in
    // neither.
    auto wanted = [deep](const DRENDER_DISPLAYMODE* m) {
        return deep ? m->screen.bitDepth >= 24 : m->screen.bitDepth == 16;
    };
    uint32_t count = 0;
    for (DRENDER_DISPLAYMODE* m = s.currentDriver->displayModes; m; m = m->next)
        count += wanted(m) ? 1 : 0;
    // The list of the previous call is freed here, so a pointer obtained from it is no longer
    // valid.
    if (s.modeList) {
        mem_Free(s.modeList);
        s.modeList = nullptr;
    }
    // Two words per mode and one closing 0 where the next width would stand: three modes need 7
    // words. With no fitting mode the list is just that 0, and the call still succeeds.
    auto* list = static_cast<uint16_t*>(mem_Alloc(nullptr, (count * 2 + 1) * sizeof(uint16_t), alignof(uint16_t)));
    if (!list) {
        LOG_ERROR("drender_GetDisplayModes: Couldn't allocate memory");
        return 0;
    }
    uint16_t* p = list;
    for (DRENDER_DISPLAYMODE* m = s.currentDriver->displayModes; m; m = m->next)
        if (wanted(m)) {
            *p++ = uint16_t(m->screen.width);
            *p++ = uint16_t(m->screen.height);
        }
    *p = 0;
    s.modeList = list;
    *outModes = list;
    return 1;
}

// Points into the enumerated list, so it holds only until drender_FreeDevices or a fresh
// drender_Enum.
DRENDER_DDRAWDEVICE* drender_GetCurrentDriver() { return drender_state.currentDriver; }

DRENDER_D3DDEVICE* drender_GetCurrentD3DDevice() { return drender_state.currentDevice; }
