// A screen with the editor's dialogs installed, driven through the system as
// a designer's pointer and keys would drive it.
#pragma once
#include "editor/editor.h"
#include "editor/editor_dialog.h"
#include "widgets/dialog.h"
#include "widgets/edit_box.h"
#include "widgets/editor_dialogs.h"

#include "widgets/draw_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ed_InstallDialogs();
        trace().clear();
        me_SetDialogTrace([](const char* line) { trace().push_back(line); });
    }
    void TearDown() override
    {
        me_SetDialogTrace(nullptr);
        me_SetEditorDialogs(nullptr);
    }

    static std::vector<std::string>& trace()
    {
        static std::vector<std::string> lines;
        return lines;
    }

    LoGroup* active() { return screen.GetActiveGroup(); }
    uint32_t dialogCount() { return active() ? active()->GetCount() : 0; }
    // The dialog in front (null when the front is no editor dialog).
    EdDialog* front()
    {
        LoEntry* entry = active() ? active()->GetControl(0) : nullptr;
        return entry ? dynamic_cast<EdDialog*>(entry->control.Get()) : nullptr;
    }
    template <class T>
    T* frontAs()
    {
        return dynamic_cast<T*>(front());
    }

    // A client point of the front dialog on the screen.
    MePoint at(EdDialog* dialog, float x, float y)
    {
        LoEntry* placed = dialog->GetPlacement();
        return MePoint{placed->x + 1.0f + x, placed->y + 15.0f + y};
    }
    void click(MePoint point)
    {
        screen.Input().MovePointer(point.x, point.y);
        // A dialog may have opened under a pointer that did not move.
        screen.Input().RefreshHover();
        screen.Input().PointerPress(1);
        screen.Input().PointerRelease();
    }
    void clickClient(EdDialog* dialog, float x, float y) { click(at(dialog, x, y)); }
    // The button of that label in the dialog, its centre on the screen.
    bool findButton(EdDialog* dialog, const char* label, MePoint* centre)
    {
        LoGroup* group = dialog->GetGroup();
        for (uint32_t i = 0; group && i < group->GetCount(); ++i) {
            LoEntry* entry = group->GetControl(i);
            auto* button = entry ? dynamic_cast<EdButtonBase*>(entry->control.Get()) : nullptr;
            if (button && std::string(button->GetLabel()) == label) {
                LoEntry* placed = dialog->GetPlacement();
                *centre = MePoint{placed->x + entry->x + button->GetWidth() * 0.5f,
                                  placed->y + entry->y + button->GetHeight() * 0.5f};
                return true;
            }
        }
        return false;
    }
    void press(EdDialog* dialog, const char* label)
    {
        MePoint centre;
        ASSERT_TRUE(findButton(dialog, label, &centre)) << label;
        click(centre);
    }
    // The first child of that class in the dialog's group.
    template <class T>
    T* child(EdDialog* dialog, LoEntry** found = nullptr)
    {
        LoGroup* group = dialog->GetGroup();
        for (uint32_t i = 0; group && i < group->GetCount(); ++i)
            if (LoEntry* entry = group->GetControl(i))
                if (auto* control = dynamic_cast<T*>(entry->control.Get())) {
                    if (found)
                        *found = entry;
                    return control;
                }
        return nullptr;
    }
    // Clicks the dialog's edit box, rubs its text out and types the line.
    void type(EdDialog* dialog, const std::string& line)
    {
        LoEntry* entry = nullptr;
        auto* box = child<MeEditBox>(dialog, &entry);
        ASSERT_TRUE(box);
        LoEntry* placed = dialog->GetPlacement();
        click(MePoint{placed->x + entry->x + 2.0f, placed->y + entry->y + 5.0f});
        const char* old = (*box->GetTextVariableRef())->GetText();
        for (size_t n = old ? std::string(old).size() : 0; n > 0; --n) {
            screen.Input().PressKey(14);
            screen.Input().ReleaseKey(14);
        }
        for (char c : line) {
            screen.Input().CharPress(uint16_t(uint8_t(c)));
            screen.Input().CharRelease(uint16_t(uint8_t(c)));
        }
        screen.Input().PressKey(2);
        screen.Input().ReleaseKey(2);
    }
    std::string boxText(EdDialog* dialog)
    {
        auto* box = child<MeEditBox>(dialog);
        const char* text = box && *box->GetTextVariableRef() ? (*box->GetTextVariableRef())->GetText() : nullptr;
        return text ? text : "";
    }

    // Selects the row showing that text, as a click on it does.
    bool pick(EdDialog* dialog, const char* text)
    {
        LoEntry* entry = nullptr;
        auto* list = child<LoListBox>(dialog, &entry);
        if (!list || !list->SeekItem(0))
            return false;
        for (int32_t row = 0;; ++row) {
            const char* shown = list->GetItemText();
            if (shown && std::string(shown) == text) {
                // Scrolled into view, then chosen by a click as a designer would.
                list->SetSelection(row, true);
                list->SetSelection(-1, false);
                const float y = float(row - list->GetFirstVisible()) * list->GetItemHeight() + 5.0f;
                LoEntry* placed = dialog->GetPlacement();
                click(MePoint{placed->x + entry->x + 5.0f, placed->y + entry->y + y});
                return list->GetSelection() == row;
            }
            if (!list->NextItem())
                return false;
        }
    }
    std::vector<std::string> rows(LoListBox* list)
    {
        std::vector<std::string> out;
        for (bool more = list->SeekItem(0); more; more = list->NextItem())
            out.push_back(list->GetItemText() ? list->GetItemText() : "");
        return out;
    }

    DrawScreen screen;
};
