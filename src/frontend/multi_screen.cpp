/*
 * Runs the multiplayer screen as a sequence of timed pages, from set-up to clean-up.
 * multimenu_ShowTask builds the menu, loads its frame and awaits an activity that on each frame
 * counts down, reads input, updates the widgets, refreshes the texts and draws. The pages still to
 * come are bits in one word; Show takes one out at a time and marks the screen done when none is
 * left. The widgets read flags, countdown and standings through registered variables, and the
 * standings live in the HUD state shared with the in-race screen.
 */
#include "frontend/multi_screen.h"

#include "foundation/error_reporter.h"
#include "foundation/timers.h"
#include "frontend/main_menu.h"
#include "frontend/menu_functions.h"
#include "frontend/setup_variables.h"
#include "platform/files.h"
#include "race/hud.h"
#include "race/race_setup.h"
#include "renderer/font.h"
#include "renderer/geodraw.h"
#include "renderer/frame_present.h"
#include "renderer/gfx.h"
#include "scene/cameras.h"
#include "shell/control_table.h"
#include "shell_media/dialog_box.h"
#include "shell_media/game_input.h"
#include "shell_media/input_poll.h"
#include "shell/input_rings.h"
#include "shell/system_screen.h"
#include "widgets/data_list.h"
#include "renderer/frame_present.h"

#include <cstdio>
#include <string>

namespace {

const char kRoot[] = "MultiFrame";

enum : uint32_t {
    KEY_ESCAPE = 1,
    KEY_ALT = 56,
    KEY_F4 = 62,
};

// The page order of one showing: its bit, its flag and its name.
struct Page {
    uint32_t bit;
    uint32_t MultiMenu::*flag;
    const char* name;
};
// The table's order decides the order of showing, whatever the bit values: a word with the car and
// score bits shows score first.
const Page kPages[] = {
    {MULTIMENU_PAGE_SCORE, &MultiMenu::ActivateScore, "score"},
    {MULTIMENU_PAGE_TRACK, &MultiMenu::ActivateTrack, "track"},
    {MULTIMENU_PAGE_CAR, &MultiMenu::ActivateCar, "car"},
    {MULTIMENU_PAGE_SETUP, &MultiMenu::ActivateSetup, "setup"},
};

// The function "Show" of one screen.
class MultiMenuFunction : public MeFunction {
public:
    explicit MultiMenuFunction(MultiMenu* screen) : MeFunction("Show"), m_screen(screen) {}
    uint32_t GetSize() const override { return sizeof(*this); }
    // Gives the widget file a way to turn to the next page before the countdown has run out.
    bool Call() override { return m_screen->Show(); }

private:
    MultiMenu* m_screen;
};

void quit() { race_SetStateBits(STATE_QUIT); }

// The frame drawn; false (and nothing to show) when the draw failed.
bool drawFrame(MultiMenu* menu)
{
    if (!gd_BeginDraw())
        return false;
    gd_ClearBack(0, 0, 0, 1);
    menu->Draw();
    gd_Draw2D();
    return gd_EndDraw() == 1;
}

// The screen's pages until it has shown them all, the player closes the
// window (Alt+F4 too) or its input fails.
class MultiMenuActivity : public Activity {
public:
    MultiMenuActivity(MultiMenu* menu, void (*eachFrame)()) : m_menu(menu), m_eachFrame(eachFrame) {}
    const char* Name() const override { return "Multi"; }

    bool Begin() override
    {
        if (!timer_Reset(&m_timer)) {
            LOG_TRACE();
            SetResult(0);
            return false;
        }
        SetResult(1);
        // Key presses made before the screen opened must not act on its first page.
        hdl_QueueClear();
        input_KeyEventsClear();
        // A page word with none of the known bits is already done after Build, so the activity
        // ends without a frame and still with result 1.
        return !m_menu->IsDone();
    }

    // Escape asks first; a No leaves the screen as it was, and the click or
    // key that answered it presses nothing on the screen.
    bool askedToLeave()
    {
        if (!hdl_GetRawIfWentDown(KEY_ESCAPE))
            return false;
        if (dlgbox_AskLeaveNetworkGame())
            return true;
        m_menu->PointerRestsAnew();
        return false;
    }

    ActivityFrame Step() override
    {
        timer_Update(&m_timer);
        const float seconds = float(m_timer.delta);
        // Ticking before Update lets a page that has just run out change its flags before the
        // widgets are updated in this frame.
        m_menu->Tick(seconds);
        // The poll comes first because the key tests and InputStep work on what it gathered. The
        // chain stops at the first reason to end, so Update does not run on a frame that input has
        // already ended.
        if (framehooks_Poll(1) == INPUT_UPDATE_WINDOW_GONE || (hdl_GetFlag0(KEY_ALT) && hdl_GetFlag0(KEY_F4)) ||
            askedToLeave() || !m_menu->InputStep(seconds) || !m_menu->Update(seconds)) {
            quit();
            // Only noted here: the frame is still refreshed, drawn and presented, and Presented
            // then finishes the activity.
            m_ended = true;
        }
        m_menu->Refresh();
        if (m_eachFrame)
            m_eachFrame();
        m_drawn = drawFrame(m_menu);
        return {m_drawn, FRAME_PRESENT_PACED};
    }

    void Presented(bool shown) override
    {
        // A failed draw or present is traced but does not end the screen; the pages go on by time.
        if (!m_drawn || !shown)
            LOG_TRACE();
        // The result stays 1 even after a quit. The caller tells a quit by STATE_QUIT.
        if (m_ended || m_menu->IsDone())
            Finish(Result());
    }

private:
    MultiMenu* m_menu;
    void (*m_eachFrame)();
    Timer m_timer{};
    bool m_ended = false;
    bool m_drawn = false;
};

} // namespace

MultiMenu::MultiMenu()
{
    for (uint32_t& word : m_inputState)
        word = 0;
    ge_ViewportSet(0, 0, int32_t(sys_ScreenWidth), int32_t(sys_ScreenHeight), 1.0f, 0, 0);
}

MultiMenu::~MultiMenu() = default;

OutStream* MultiMenu::OpenWrite(const char* name)
{
    return CreateScreenFile("Multi", name);
}

InStream* MultiMenu::OpenRead(const char* name)
{
    return OpenScreenFile("Multi", name);
}

InStream* MultiMenu::OpenReadOriginal(const char* name)
{
    return OpenScreenOriginal("Multi", name);
}

void MultiMenu::setTexts()
{
    // The remainder keeps the number to three digits, so the code stays at seven characters: a sum
    // of 1003 gives "SID_003".
    std::snprintf(Circuit, sizeof Circuit, "SID_%03u", (race_Setup().TrackId + MULTIMENU_TRACK_NAME_BASE) % 1000u);
    std::snprintf(TimeScore, sizeof TimeScore, "SID_%03u", uint32_t(MULTIMENU_SCORE_TITLE));
}

void MultiMenu::addVariables()
{
    // Variables are registered by address, so what Show, Tick and Refresh write later reaches the
    // widgets without registering again. The HUD state and this screen's members must therefore
    // stay in place while the widgets live.
    HudState& h = hud_State();
    Objects().AddVariableUL("ActivateScore", &ActivateScore);
    Objects().AddVariableUL("ActivateTrack", &ActivateTrack);
    Objects().AddVariableUL("ActivateCar", &ActivateCar);
    Objects().AddVariableUL("ActivateSetup", &ActivateSetup);
    Objects().AddVariableUL("MultiCountdown", &MultiCountdown);
    fe_AddRaceVariables(this);
    Objects().AddVariableUL("NDrivers", &h.NDrivers);
    Objects().AddVariableUL("PlayerNumber", &h.PlayerNumber);
    // The lists are the HUD block's: the standings the in-race screen shows
    // under the same names. They hold const texts the lists never write.
    Objects().AddVariable(
        DaObjectRef(new DaStringArray(this, const_cast<char**>(h.DriverList), MULTIMENU_ROWS, "DriverList")));
    Objects().AddVariable(DaObjectRef(new DaULArray(this, h.PositionsList, MULTIMENU_ROWS, "PositionsList")));
    Objects().AddVariable(
        DaObjectRef(new DaStringArray(this, const_cast<char**>(h.MiscTimesList), MULTIMENU_ROWS, "MiscTimesList")));
    Objects().AddVariableString("Circuit", Circuit, MULTIMENU_TEXT_ID_SIZE - 1);
    Objects().AddVariableString("TimeScore", TimeScore, MULTIMENU_TEXT_ID_SIZE - 1);
    fe_AddCarSetupVariables(this);
    Objects().AddFunction(ObjectRef(new MultiMenuFunction(this)));
}

void MultiMenu::Build(uint32_t pageWord, MultiListValueFn listValue)
{
    m_pageWord = pageWord;
    m_listValue = listValue;
    setTexts();
    HudState& h = hud_State();
    h.NDrivers = race_PlayerCount();
    h.PlayerNumber = 0;
    // Every row gets a valid text before the lists are registered, because Refresh later fills
    // only the rows of players present. Until then each row shows the local player's name and an
    // empty value.
    for (uint32_t i = 0; i < MULTIMENU_ROWS; ++i) {
        h.DriverList[i] = race_Setup().PlayerName;
        h.PositionsList[i] = i + 1;
        h.timeText[i][0] = 0;
        h.MiscTimesList[i] = h.timeText[i];
    }
    addVariables();
    // Cleared before Show, which sets it again at once when the page word holds no known bit.
    m_done = 0;
    Show();
}

bool MultiMenu::LoadFrame()
{
    // This look-up is what loads the frame, so it must come before KeysStartAt, which finds loaded
    // controls only.
    if (!Objects().FindControl(kRoot)) {
        LOG_ERROR("The multiplayer screen's ", kRoot, " did not load");
        return false;
    }
    if (race_Setup().RaceOptions & MULTIMENU_CAR_SCROLL_OPTION) {
        // A count of zero leaves the scroll range as the widget file set it.
        const uint32_t count = fe_WinnerScrollCount();
        if (count)
            SetCarScrollRange(count);
    }
    return true;
}

void MultiMenu::SetCarScrollRange(uint32_t count) { fe_SetCarScrollRange(this, count); }

// Asked on every update: a look-up that never loads (LoadFrame loaded it).
LoControl* MultiMenu::KeysStartAt() { return Objects().GetLoadedControl("Show").Get(); }

// Turns to the next page. With the track and setup bits set, the first call shows track, the
// second setup, and the third finds no bit and marks the screen done.
bool MultiMenu::Show()
{
    for (const Page& page : kPages)
        this->*page.flag = 0;
    m_countdown = MULTIMENU_PAGE_SECONDS;
    for (const Page& page : kPages) {
        if (m_pageWord & page.bit) {
            // Taking the bit out is what makes each page show once and the sequence end.
            m_pageWord &= ~page.bit;
            this->*page.flag = 1;
            if (m_observer)
                m_observer(page.name, m_observerContext);
            return true;
        }
    }
    m_done = 1;
    m_countdown = 0.0f;
    if (m_observer)
        m_observer(nullptr, m_observerContext);
    return true;
}

void MultiMenu::Tick(float seconds)
{
    m_countdown -= seconds;
    // Show starts the countdown afresh and drops the overshoot, so one very long frame turns a
    // single page and doesn't skip several.
    if (m_countdown < 0.0f)
        Show();
    // Cut to whole seconds: 2.9 left shows 2, and the last second shows 0.
    MultiCountdown = m_countdown > 0.0f ? uint32_t(m_countdown) : 0u;
}

void MultiMenu::Refresh()
{
    setTexts();
    HudState& h = hud_State();
    const uint32_t count = race_PlayerCount();
    h.NDrivers = count;
    uint32_t local = 0;
    // Rows beyond MULTIMENU_ROWS are not filled, though NDrivers still carries the full player
    // count.
    for (uint32_t i = 0; i < count && i < MULTIMENU_ROWS; ++i) {
        const PHY_CAR& car = race_Setup().Cars[i];
        h.PositionsList[i] = i + 1;
        // The list keeps the pointer, not a copy of the text, so the cars in the race setup must
        // outlive its use.
        h.DriverList[i] = car.name;
        // Without a value function every row shows "0".
        std::snprintf(h.timeText[i], HUD_TIME_TEXT, "%u", m_listValue ? m_listValue(i) : 0u);
        h.MiscTimesList[i] = h.timeText[i];
        // PlayerNumber is the row of the human player's car. It stays 0 when no row holds one, and
        // the last one wins if there are several.
        if (car.playerType == PHY_PLAYER_HUMAN)
            local = i;
    }
    h.PlayerNumber = local;
}

ActivityTask<uint32_t> multimenu_ShowTask(uint32_t pageWord, MultiListValueFn listValue, void (*eachFrame)())
{
    // The spare input stays active for the whole showing, so each way out of this function sets it
    // back to null.
    ginput_SetActive(ginput_Spare());
    if (!gfx_PrimitivesReset() || !menu_TextsPrerender(fe_TextPrerenderTable())) {
        LOG_TRACE();
        ginput_SetActive(nullptr);
        co_return 0;
    }
    auto* menu = new MultiMenu();
    // The menu trace (VRAX2_MENU_TRACE) follows the pages.
    menu->SetPageObserver(
        [](const char* page, void*) {
            if (page)
                fe_MenuTrace("multi page %s", page);
            else
                fe_MenuTrace("multi done");
        },
        nullptr);
    // The observer is already in place, because Build calls Show and so reports the first page
    // itself.
    menu->Build(pageWord, listValue);
    menu->LoadFrame();
    LOG_INFO("System loaded");
    // The activity borrows the menu, which may be deleted only after the await has returned.
    MultiMenuActivity screen(menu, eachFrame);
    const uint32_t result = uint32_t(co_await frame_Await(screen));
    delete menu;
    // The primitives are reset only when the texts were released; a failure of either makes the
    // whole task return 0.
    const bool released = menu_TextsRelease(fe_TextPrerenderTable()) && gfx_PrimitivesReset();
    if (!released)
        LOG_TRACE();
    fe_PictureCacheFree();
    ginput_SetActive(nullptr);
    // A quit leaves result at 1, so the state bit must be tested too for the caller to get 0.
    co_return result && released && !(race_Setup().State & STATE_QUIT) ? 1 : 0;
}
