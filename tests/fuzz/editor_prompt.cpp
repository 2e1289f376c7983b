// A line typed into the editor's text prompt: shown and taken back unchanged,
// taken by every data class, and refused as a file name when it could reach
// outside its folder.
#include "editor/text_dialog.h"
#include "frontend/registration.h"
#include "widgets/class_registry.h"
#include "widgets/data_object.h"
#include "widgets/system.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool registered = (fe_RegisterClasses(), true);
    (void)registered;
    // The prompt's line is a C text: it ends at the first zero.
    const auto* chars = reinterpret_cast<const char*>(data);
    const std::string text = size ? std::string(chars, strnlen(chars, size)) : std::string();
    if (ed_UnescapeLine(ed_EscapeLine(text.c_str()).c_str()) != text)
        __builtin_trap();

    MeSystem system(640.0f, 480.0f);
    for (MeClass* c = MeClass::FirstOfKind(ME_KIND_DATA); c; c = MeClass::NextOfKind(c, ME_KIND_DATA)) {
        ObjectRef made;
        c->Create(&made, &system);
        DaObjectRef variable(std::move(made));
        if (!variable)
            continue;
        variable->SetFromText(text.c_str());
        (void)variable->GetText();
        (void)variable->GetFloat();
        ObjectRef::ReleaseData(&variable);
    }

    if (ed_CheckFileName(text.c_str(), nullptr)) {
        const bool outside = text.empty() || text.size() > ED_NAME_MAX || text.find('/') != std::string::npos ||
                             text.find('\\') != std::string::npos || text.find(':') != std::string::npos ||
                             text.find("..") != std::string::npos;
        if (outside)
            __builtin_trap();
    }
    return 0;
}
