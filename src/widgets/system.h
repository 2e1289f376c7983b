// The owner and driver of one screen of widgets. This part holds the screen
// size, the named variables through which widgets show and change the game's
// data, the named functions that actions call, and the failure message; the
// virtual operations are the ones each menu screen fills with the game's
// files and drawing (the base draws nothing and opens no file).
#pragma once
#include "widgets/data_object.h"
#include "widgets/ref_list.h"

#include <cstddef>
#include <cstdint>

class InStream;
class OutStream;

// A rectangle for DrawRect: position and size in screen pixels, a colour
// and the drawing flags of the screen's renderer glue.
struct MeRectRecord {
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t flags = 0;
};

class MeSystem {
public:
    MeSystem(float width, float height);
    MeSystem(const MeSystem&) = delete;
    MeSystem& operator=(const MeSystem&) = delete;

    static void* operator new(size_t size) noexcept { return me_Alloc(size); }
    static void operator delete(void* block) { me_Free(block); }

    // Breaks the variables' and functions' cycles, then releases both lists.
    virtual ~MeSystem();
    // Streams for the widget files ("name.kind"); null when the file cannot
    // be opened. The caller deletes the stream.
    virtual OutStream* OpenWrite(const char* name);
    virtual InStream* OpenRead(const char* name);
    virtual bool DrawRect(const MeRectRecord* rect);
    virtual bool DrawText(const char* text, const char* font, const MeRectRecord* rect, uint32_t flags);
    virtual bool LoadPicture(const char* name, uint32_t* handle);
    virtual bool UploadPicture(uint32_t handle, const void* pixels, uint32_t width, uint32_t height, uint32_t pitch);
    virtual bool FreePicture(uint32_t handle);
    // May correct the position it is given.
    virtual bool SetPointerPosition(float x, float y, float* outX, float* outY);
    // The text's size in the font: width and height out, and the number of
    // lines when it wraps at maxWidth.
    virtual float MeasureText(const char* text, const char* font, float scale, float maxWidth, uint32_t flags,
                              float* width, float* height, uint32_t* lines);

    // Variables over the caller's storage, which must outlive the system.
    DaObjectRef AddVariableUB(const char* name, uint8_t* storage);
    DaObjectRef AddVariableSW(const char* name, int16_t* storage);
    DaObjectRef AddVariableFloat(const char* name, float* storage);
    DaObjectRef AddVariableINT(const char* name, int32_t* storage);
    DaObjectRef AddVariableUL(const char* name, uint32_t* storage);
    // A text over the caller's buffer (room for size + 1 bytes), or over a
    // copy of its text of the variable's own when size is -1.
    DaObjectRef AddVariableString(const char* name, char* buffer, int32_t size);
    DaObjectRef AddVariable(DaObjectRef variable);
    // The first variable of that name; null for a null name or none.
    DaObjectRef FindVariable(const char* name);
    uint32_t GetVariableCount() const { return m_variables.Count(); }
    DaObjectRef GetVariable(uint32_t index) const;

    ObjectRef AddFunction(ObjectRef function);
    // The first function of that name (a MeFunction held by reference).
    ObjectRef FindFunction(const char* name);
    uint32_t GetFunctionCount() const { return m_functions.Count(); }

    // The framework's message dialog, for every load and save failure.
    void ShowMessage(const char* text, const char* argument);

    float GetScreenWidth() const { return m_screenWidth; }
    float GetScreenHeight() const { return m_screenHeight; }
    float GetCentreX(float width) const { return (m_screenWidth - width) * 0.5f; }
    float GetCentreY(float height) const { return (m_screenHeight - height) * 0.5f; }

private:
    DaObjectRef append(DaObject* variable);

    MeRefList<DaObjectRef> m_variables;
    MeRefList<ObjectRef> m_functions;
    float m_screenWidth;
    float m_screenHeight;
};
