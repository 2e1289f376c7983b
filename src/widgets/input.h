// The input side of a screen of widgets: the pointer, the hovered and the
// focused control with their fades, the capture, and the walk of the keys
// from control to control. It turns the game's input calls into widget
// events, sent to controls at their place on the system's screen (the
// active frame first, then the first control while the system is active).
#pragma once
#include "widgets/control.h"

#include <cstdint>
#include <vector>

class MeSystem;

// A control the keys reach, with its top left on the screen.
struct MeKeyTarget {
    LoEntry* entry;
    float x, y;
};

// The keys of PressKey and ReleaseKey, by their code in the events: the four
// directions move the hover when the hovered control does not consume them,
// Escape steps back; the others go to the hovered control (the editor opens
// its edit menus on the release of ME_KEY_MENU, a text entry deletes on
// ME_KEY_BACKSPACE).
enum MeKey : uint16_t {
    ME_KEY_BACK = 2, // Escape
    ME_KEY_MENU = 3,
    ME_KEY_LEFT = 4,
    ME_KEY_UP = 5,
    ME_KEY_RIGHT = 6,
    ME_KEY_DOWN = 7,
    ME_KEY_8 = 8,
    ME_KEY_9 = 9,
    ME_KEY_13 = 13,
    ME_KEY_BACKSPACE = 14,
};

class MeInput {
public:
    // The pointer starts at the centre of the screen.
    MeInput(MeSystem& system, float width, float height);
    MeInput(const MeInput&) = delete;
    MeInput& operator=(const MeInput&) = delete;

    // The pointer.
    void MovePointer(float x, float y);
    // Where the pointer rests when a screen starts or is taken up again: no
    // move of the player's (PointerMoved stays as it was), so the keys still
    // begin at the first control, and the screen opens with a control
    // hovered as Step chooses it.
    void PlacePointer(float x, float y);
    float GetPointerX() const { return m_pointerX; }
    float GetPointerY() const { return m_pointerY; }
    bool PointerMoved() const { return m_pointerMoved != 0; }
    // In pixels per second, applied at each update.
    void SetPointerVelocity(float x, float y)
    {
        m_velocityX = x;
        m_velocityY = y;
    }
    // The pointer's picture is drawn while it is visible and shown (a move
    // shows it).
    void SetPointerVisible(bool visible) { m_pointerVisible = visible ? 1 : 0; }
    bool IsPointerVisible() const { return m_pointerVisible != 0; }
    void ShowPointer() { m_pointerShown = 1; }
    void HidePointer() { m_pointerShown = 0; }
    bool IsPointerDrawn() const { return m_pointerVisible && m_pointerShown; }

    // Buttons, keys and characters. PointerPress presses the hovered
    // control (where the keys left the hover, when they lead);
    // PointerButtonPress is the pointer's own button, which gives the lead
    // back to the pointer first, so that it presses what lies under it.
    void PointerPress(uint32_t button);
    void PointerButtonPress(uint32_t button);
    void PointerRelease();
    // The select key (Enter): a press of the pointer's button on the hovered
    // control, the pointer first put on it when the hover is not under it
    // (a screen that opened with it hovered, the keys that took it).
    // A control that takes the select key as its own (LoControl::OnSelectKey)
    // gets it instead while the keys lead or the pointer lies elsewhere, and
    // no press follows.
    void SelectPress(uint32_t count);
    // A key of MeKey: the directions move the hover when the hovered
    // control does not consume them. With nothing to move from (no control
    // hovered, or one that is gone or cannot take the focus) a direction
    // hovers the first control (FocusFirst). Escape is one step back (Back),
    // except that it ends the typing of a text being edited.
    void PressKey(uint16_t code);
    void ReleaseKey(uint16_t code);
    void CharPress(uint16_t character);
    void CharRelease(uint16_t character);
    // A key the game takes for itself (the pause key, which opens and closes
    // a menu over the race and steps back in it) was pressed: the keys lead
    // from it as from one of PressKey's, so a pointer resting since takes
    // nothing. Opened (what the keys reach now is a menu shown anew), they
    // start at its first choice, not where the player left them in it the
    // time before.
    void GameKeyPressed(bool opened);

    // Whether the first control takes input (the active frame always does);
    // switched off, nothing is hovered or focused.
    void SetActive(bool active);
    bool IsActive() const { return m_active != 0; }

    // Geometry: the entry's origin on the screen; the entry under a point.
    bool GetControlOrigin(const LoEntry* entry, float* x, float* y);
    LoEntry* GetControlAt(float x, float y);
    // Sends an event to the entry's control at the pointer, made local;
    // dropped when the entry's origin cannot be found.
    bool Send(LoEntry* entry, MeEvent event, uint32_t extra);

    // Hover and focus. The control under the pointer takes the hover, but
    // not while the keys lead: a pointer that has not moved since the last
    // key takes nothing.
    void RefreshHover();
    // Remember: the old hovered control fades out. While the keys lead, the
    // control is told they took it (LoControl::OnKeysArrive).
    void SetHover(LoEntry* entry, bool remember);
    void SetFocus(LoEntry* entry) { m_focused = entry; }
    LoEntry* GetHovered() const { return m_hovered; }
    LoEntry* GetFocused() const { return m_focused; }
    float GetHoverFade() const { return m_hoverFade; }
    // The fading-out value of an entry; false when it is not fading.
    bool GetFadingValue(const LoEntry* entry, float* value) const;
    uint32_t GetFadingCount() const { return uint32_t(m_fading.size()); }
    void SetFocusTimes(float in, float out)
    {
        m_focusIn = in;
        m_focusOut = out;
    }
    bool IsCaptured() const { return m_capture != 0; }
    void SetCapture(bool on) { m_capture = on ? 1 : 0; }
    // Takes the entry out of hover, focus, capture and fading (it goes).
    void ForgetEntry(const LoEntry* entry);

    // Navigation. The nearest control within 45 degrees of the direction,
    // else the nearest anywhere on that side, as seen from the hovered
    // control (from the pointer when none is hovered). False when there is
    // none.
    bool Navigate(float angle);
    // The controls the keys reach as the screen stands: an open dialog's
    // when it has any, else those of the front-most shown layer that holds
    // the keys, else the screen's; shown, enabled and able to take the focus.
    std::vector<MeKeyTarget> KeyTargets();
    // Where the keys start among them: the control that the front-most
    // dialog or the layer names (LoControl::KeysStartAt), else the one the
    // screen names (MeSystem::KeysStartAt), else the first in reading order
    // (top to bottom, then left to right). Null when the keys reach nothing.
    LoEntry* KeyStart();
    // Hovers KeyStart with the pointer on its centre. False when there is
    // none.
    bool FocusFirst();
    // Hovers the first control in reading order that lies wholly below the
    // hovered one (a dialog's OK below its text field). False when none.
    bool FocusBelow();
    // Hovers the entry as the keys do: the pointer on its centre, the old
    // hovered control told pointer out and the entry pointer in. False when
    // the entry is not shown.
    bool HoverWithKeys(LoEntry* entry);
    // Whether the hovered control is one the keys can go on from: shown,
    // enabled and able to take the focus.
    bool HoverIsKeyTarget();
    // Puts the pointer onto the hovered control when the keys hold it and it
    // lies elsewhere (a screen that opened with it hovered), so that a press
    // lands where the keys show.
    void PointerOntoKeysHover();
    // One step back, as Escape asks: an open dialog gets its Cancel, an open
    // popup menu closes, else the deepest shown frame with a page behind it
    // goes back to that page, else the system's BackAtTop. False when
    // nothing happened.
    bool Back();

    // The system's update, before the controls': the pointer moved by its
    // velocity; then, with nothing the keys reach hovered, while the keys
    // lead or once what they reach has changed (the screen opened or was
    // taken up again, a page, a dialog or a layer that holds the keys came
    // or went), the control under the player's pointer when the keys reach
    // it (not while the keys lead), else, while the keys lead, the control
    // the player left on a page that came back, else KeyStart, takes the
    // hover where it is: a
    // screen never waits with nothing for Up, Down and Enter to start from,
    // and the pointer is not moved under a player's hand.
    void Step(float dt);
    // After the first control's update: the fades move on.
    void StepFades(float dt);

private:
    // The system's end: nothing hovered, focused or fading any more.
    friend class MeSystem;
    void clear();

    void raisePressed();
    // The hover given to the entry as a screen opens: events as a pointer
    // move gives them, the pointer left where it is.
    void hoverInPlace(LoEntry* entry);
    // KeyStart among the targets KeyTargets gave.
    LoEntry* startAmong(const std::vector<MeKeyTarget>& targets);
    // Step's choice of the hover: the keys' targets looked at again, what
    // the player left remembered, and the hover taken where nothing the keys
    // reach holds it.
    void settleHover();
    // Step's choice of the hover once the keys' targets are known.
    void takeHover(const std::vector<MeKeyTarget>& targets, LoEntry* start, bool changed);
    // What the keys reach changed: the control the player left, when it is
    // no longer among the targets, joins the remembered ones.
    void rememberLeft(const std::vector<MeKeyTarget>& targets);
    // The latest remembered control among the targets, taken out of the
    // memory with every one remembered after it; null when none is there.
    LoEntry* recall(const std::vector<MeKeyTarget>& targets);
    // Where the keys look for controls below the active frame: the first
    // control, or the front-most shown layer under it that holds the keys
    // (LoControl::HoldsKeys). Its origin on the screen, and the offset of
    // the group it lies in (what FocusCandidate takes).
    LoEntry* keyRoot(MePoint* origin, MePoint* offset);

    struct Fading {
        LoEntry* entry;
        float value;
    };

    MeSystem& m_system;
    // The system's roots: the active frame's entry and the first control's.
    LoEntry& m_activeEntry;
    LoEntry& m_firstEntry;
    uint8_t m_active = 1;
    LoEntry* m_focused = nullptr;
    LoEntry* m_hovered = nullptr;
    float m_hoverFade = 0.0f;
    uint8_t m_capture = 0;
    std::vector<Fading> m_fading;
    float m_focusIn = 0.05f;
    float m_focusOut = 0.5f;
    float m_pointerX;
    float m_pointerY;
    uint8_t m_pointerVisible = 1;
    uint8_t m_pointerShown = 1;
    uint8_t m_pointerMoved = 0;
    // Set by a key, cleared by a pointer move: while the keys lead, a hover
    // that is lost (its page went, a dialog opened or closed) goes to the
    // first control again at the next update.
    uint8_t m_keysLead = 0;
    // Where the keys started at the last update, to see what they reach
    // change (compared, never followed), and whether the screen was taken
    // up again since.
    const LoEntry* m_lastStart = nullptr;
    uint8_t m_reopened = 1;
    // The hover was given as a screen opened, where the pointer is not: a
    // look at what lies under the pointer (RefreshHover) leaves it until the
    // pointer moves.
    uint8_t m_hoverInPlace = 0;
    float m_velocityX = 0.0f;
    float m_velocityY = 0.0f;
    // The control the player was last on that the keys could take, and the
    // ones left for a page opened over them or a dialog, oldest first: a
    // page that comes back (Back, Escape, a dialog closed) takes the hover
    // where the player left it, and going back forgets what lay above, so
    // a page opened afresh starts where its layout says. Entries, compared
    // and never followed: each is forgotten as it goes (ForgetEntry).
    const LoEntry* m_lastOn = nullptr;
    std::vector<const LoEntry*> m_left;
};
