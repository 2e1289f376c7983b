// A screen for the widget tests: a system, its own drawing device, whose
// drawing, file and text operations record their calls (and open files in a test folder; the loose
// screen has a folder of the game's own copies too), and
// functions that count their calls.
#pragma once
#include "foundation/streams.h"
#include "widgets/registration.h"
#include "widgets/system.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

class TestScreen : public MeSystem, public MeDrawDevice {
public:
    explicit TestScreen(std::filesystem::path folder = {}) : MeSystem(640.0f, 480.0f), m_folder(std::move(folder))
    {
        SetDrawDevice(this);
        me_RegisterClasses();
        SetEditing(true);
    }
    ~TestScreen() override { SetDrawDevice(nullptr); }

    // Every call of a virtual operation, with its first text argument.
    std::vector<std::string> calls;
    // The pictures the device cannot load.
    std::vector<std::string> missingPictures;

    OutStream* OpenWrite(const char* name) override
    {
        calls.push_back(std::string("OpenWrite ") + name);
        if (m_folder.empty())
            return nullptr;
        auto* stream = new MeAtomicFile((m_folder / name).c_str());
        if (!stream->IsOpen()) {
            delete stream;
            return nullptr;
        }
        return stream;
    }
    InStream* OpenRead(const char* name) override
    {
        calls.push_back(std::string("OpenRead ") + name);
        if (m_folder.empty() || !std::filesystem::exists(m_folder / name))
            return nullptr;
        return new FileStream((m_folder / name).c_str(), false);
    }
    bool DeviceDrawRect(const MeRectRecord*) override
    {
        calls.push_back("DrawRect");
        return true;
    }
    bool DeviceDrawText(const char* text, const char*, const MeRectRecord*, uint32_t) override
    {
        calls.push_back(std::string("DrawText ") + (text ? text : ""));
        return true;
    }
    bool DevicePictureMissing(const char* picture) override
    {
        return picture && std::find(missingPictures.begin(), missingPictures.end(), picture) != missingPictures.end();
    }
    bool DeviceSetPointerPosition(float x, float y, float* outX, float* outY) override
    {
        calls.push_back("SetPointerPosition");
        *outX = x;
        *outY = y;
        return true;
    }

private:
    std::filesystem::path m_folder;
};

// Loose files in one folder before the game's own copies in another.
class LooseScreen : public TestScreen {
public:
    LooseScreen(std::filesystem::path loose, std::filesystem::path original)
        : TestScreen(std::move(loose)), m_original(std::move(original))
    {
    }
    InStream* OpenReadOriginal(const char* name) override
    {
        if (m_original.empty() || !std::filesystem::exists(m_original / name))
            return nullptr;
        return new FileStream((m_original / name).c_str(), false);
    }

private:
    std::filesystem::path m_original;
};

// Counts its calls; answers what it was told to.
class CountingFunction : public MeFunction {
public:
    CountingFunction(const char* name, bool answer = true) : MeFunction(name), m_answer(answer) {}
    bool Call() override
    {
        ++calls;
        return m_answer;
    }
    void ReleaseReferences() override
    {
        ++releases;
        held.Clear();
    }

    int calls = 0;
    int releases = 0;
    ObjectRef held; // what the function keeps alive, until ReleaseReferences

private:
    bool m_answer;
};
