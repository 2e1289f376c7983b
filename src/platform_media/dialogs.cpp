/*
 * Runs a modal dialog inside the game's window from a DialogSpec and returns the number its
 * button, key or close stands for. dialog_RunModal first asks the answer hook, then answers at
 * once when nobody can see the dialog, and otherwise runs its own loop: take SDL events, look for
 * an ending, call the hooks, let drawDialog build an ImGui frame and present it through
 * ImGuiRenderer. Values and texts are edited in place in the caller's memory. The hooks, the
 * running flag and the end request live in g_dialogs, through which dialog_EndModal reaches the
 * loop from outside.
 */
#include "platform_media/dialogs.h"

#include "platform/close_signal.h"
#include "platform_media/input_detail.h"
#include "platform_media/window.h"
#include "platform_media/window_detail.h"

#include <SDL2/SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_sdl.h>

#include <atomic>
#include <string>
#include <vector>

namespace platform {

namespace {

// The atomic members may be touched from other threads while a dialog runs. The answer hook, the
// frame hook and the places have no such guard and belong to the dialog's thread.
struct DialogsState {
    std::atomic<uint32_t> running{0};
    std::atomic<uint32_t> endRequested{0};
    std::atomic<uint32_t> endResult{0};
    uint32_t forceInteractive = 0;
    DialogAnswerFn answerHook = nullptr;
    void* answerContext = nullptr;
    DialogFrameFn frameHook = nullptr;
    std::atomic<DialogKeepAliveFn> keepAliveHook{nullptr};
    std::vector<DialogPlace> places; // the items of the last frame drawn
};

DialogsState g_dialogs;

// While a dialog is shown, what the game presents becomes its backdrop.
struct HeldPresent {
    // Tied to a scope, so that every way out of the dialog's loop lets the game's frames through
    // again.
    HeldPresent() { window_detail::holdPresent(true); }
    ~HeldPresent() { window_detail::holdPresent(false); }
};

// Our own small renderer for ImGui's draw lists through SDL's renderer.
struct ImGuiRenderer {
    SDL_Renderer* renderer = nullptr;
    // Owned here and destroyed by shutdown; the renderer is only borrowed from the window.
    SDL_Texture* font = nullptr;

    // Needs a current ImGui context, since the font atlas hangs on it. On failure font stays null,
    // so shutdown may still follow.
    bool init(SDL_Renderer* r)
    {
        renderer = r;
        ImGuiIO& io = ImGui::GetIO();
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        font = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
        if (!font)
            return false;
        // The pitch is four bytes for each RGBA pixel: an atlas 512 pixels wide has rows of 2048
        // bytes.
        SDL_UpdateTexture(font, nullptr, pixels, w * 4);
        SDL_SetTextureBlendMode(font, SDL_BLENDMODE_BLEND);
        // ImGui copies this id into the draw commands, and draw casts it back to the SDL texture.
        io.Fonts->SetTexID(static_cast<ImTextureID>(font));
        return true;
    }

    // Harmless when init failed or did not run. It must come before the context is destroyed,
    // because it clears the id in that context's atlas.
    void shutdown()
    {
        if (font)
            SDL_DestroyTexture(font);
        font = nullptr;
        ImGui::GetIO().Fonts->SetTexID(nullptr);
    }

    void draw(const ImDrawData* data)
    {
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        for (int n = 0; n < data->CmdListsCount; ++n) {
            const ImDrawList* list = data->CmdLists[n];
            const ImDrawVert* vertices = list->VtxBuffer.Data;
            const ImDrawIdx* indices = list->IdxBuffer.Data;
            for (const ImDrawCmd& cmd : list->CmdBuffer) {
                if (cmd.UserCallback) {
                    // A callback command carries no triangles of its own, so the drawing below is
                    // skipped for it.
                    cmd.UserCallback(list, &cmd);
                    continue;
                }
                const ImVec2 o = data->DisplayPos;
                // ImGui gives the clip as two corners, SDL wants a corner and a size. With the
                // display at 0,0 the corners 10,20 and 110,70 become x 10, y 20, width 100, height
                // 50.
                SDL_Rect clip{static_cast<int>(cmd.ClipRect.x - o.x), static_cast<int>(cmd.ClipRect.y - o.y),
                              static_cast<int>(cmd.ClipRect.z - cmd.ClipRect.x),
                              static_cast<int>(cmd.ClipRect.w - cmd.ClipRect.y)};
                if (clip.w <= 0 || clip.h <= 0)
                    continue;
                SDL_RenderSetClipRect(renderer, &clip);
                const ImDrawVert* v = vertices + cmd.VtxOffset;
                // Position, colour and texture place lie interleaved in ImDrawVert, so all three
                // share its size as stride. Indices count from the command's own first vertex,
                // hence only the vertices after VtxOffset are offered: 1000 in the list and an
                // offset of 600 leave 400.
                SDL_RenderGeometryRaw(renderer, static_cast<SDL_Texture*>(cmd.GetTexID()), &v->pos.x,
                                      sizeof(ImDrawVert), reinterpret_cast<const SDL_Color*>(&v->col),
                                      sizeof(ImDrawVert), &v->uv.x, sizeof(ImDrawVert),
                                      list->VtxBuffer.Size - static_cast<int>(cmd.VtxOffset), indices + cmd.IdxOffset,
                                      static_cast<int>(cmd.ElemCount), sizeof(ImDrawIdx));
            }
        }
        // Without this the last command's clip would also cut whatever is drawn next.
        SDL_RenderSetClipRect(renderer, nullptr);
    }
};

// A list's height: ImGui's own (0), or as tall as its entries up to the
// rows it asks for.
float listBoxHeight(const DialogItem& item)
{
    if (item.maximum <= 0)
        return 0.0f;
    // With a maximum of 8, an empty list gets 1 row, 5 entries get 5 rows, and 20 entries get 8
    // and scroll.
    const int32_t rows = item.itemCount < 1 ? 1 : item.itemCount > item.maximum ? item.maximum : item.itemCount;
    return float(rows) * ImGui::GetTextLineHeightWithSpacing() + ImGui::GetStyle().FramePadding.y * 2.0f;
}

// One frame of the dialog; sets done and result when a button ends it.
// On its first frame (focus set) the first text field takes the keyboard, so
// typing goes there at once.
void drawDialog(const DialogSpec& spec, int windowWidth, int windowHeight, bool focus, bool& done, uint32_t& result)
{
    // A height of 0 asks ImGui to fit that axis to the items; the width is then still the one
    // given, or 320.
    const ImVec2 size(static_cast<float>(spec.width > 0 ? spec.width : 320),
                      static_cast<float>(spec.height > 0 ? spec.height : 0));
    if (spec.rightMargin >= 0 && spec.topMargin >= 0) {
        // In a window 800 wide, a right margin of 10 and a width of 320 put the left edge at 470.
        ImGui::SetNextWindowPos(
            ImVec2(static_cast<float>(windowWidth - spec.rightMargin) - size.x, static_cast<float>(spec.topMargin)));
    } else {
        const ImVec2 centre = ImGui::GetMainViewport()->GetCenter();
        // The pivot of one half puts the dialog's middle on the centre, which works even while a
        // fitted height is not known beforehand.
        ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    }
    ImGui::SetNextWindowSize(size);
    // A dialog taller than the window (the small loader's) scrolls rather
    // than leave its lower items, the buttons, out of reach.
    ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f),
                                        ImVec2(static_cast<float>(windowWidth), static_cast<float>(windowHeight)));
    g_dialogs.places.clear();
    bool open = true;
    ImGui::Begin(spec.title ? spec.title : "", &open,
                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | (spec.height > 0 ? 0 : ImGuiWindowFlags_AlwaysAutoResize));
    for (uint32_t i = 0; i < spec.itemCount; ++i) {
        const DialogItem& item = spec.items[i];
        if (item.kind & DIALOG_SAME_LINE)
            ImGui::SameLine();
        // The index keeps items with equal or empty labels apart; with one id between them ImGui
        // would mix up their clicks.
        ImGui::PushID(static_cast<int>(i));
        const char* label = item.label ? item.label : "";
        // The low byte is the kind and the placement bits lie above it: 0x105 is a button (5) on
        // the same line (0x100).
        switch (item.kind & 0xFF) {
        case DIALOG_TEXT: ImGui::TextUnformatted(label); break;
        case DIALOG_LIST_BOX:
            // EndListBox may be called only when BeginListBox returned true, so it stays inside
            // this branch.
            if (item.value && ImGui::BeginListBox(label, ImVec2(0.0f, listBoxHeight(item)))) {
                for (int32_t k = 0; k < item.itemCount; ++k) {
                    const bool selected = *item.value == k;
                    if (ImGui::Selectable(item.items[k] ? item.items[k] : "", selected))
                        *item.value = k;
                }
                ImGui::EndListBox();
            }
            break;
        case DIALOG_CHECK_BOX:
            if (item.value) {
                // Any value but 0 shows as ticked, and it is rewritten only on a click: a 3 stays
                // 3 until then and next becomes 0.
                bool on = *item.value != 0;
                if (ImGui::Checkbox(label, &on))
                    *item.value = on ? 1 : 0;
            }
            break;
        case DIALOG_SLIDER:
            if (item.value)
                ImGui::SliderInt(label, item.value, item.minimum, item.maximum);
            break;
        case DIALOG_BUTTON: {
            const bool disabled = dialog_ItemDisabled(item) != 0;
            ImGui::BeginDisabled(disabled);
            // The remaining items are still drawn after a press; the caller's loop sees done once
            // this frame has been presented.
            if (ImGui::Button(label) && !disabled) {
                done = true;
                result = item.result;
            }
            ImGui::EndDisabled();
            break;
        }
        case DIALOG_TEXT_FIELD:
            if (item.text && item.textSize) {
                if (label[0])
                    ImGui::TextUnformatted(label);
                // ImGui hides what follows the two signs but still uses it as the id, so the
                // caption stands above the field and not beside it.
                const std::string id = std::string("##") + label;
                if (focus) {
                    ImGui::SetKeyboardFocusHere();
                    // Cleared so that a later text field does not take the keyboard from the first
                    // one.
                    focus = false;
                }
                if (item.kind & DIALOG_MANY_LINES) {
                    const float lines = float(item.minimum > 0 ? item.minimum : 6);
                    ImGui::InputTextMultiline(id.c_str(), item.text, item.textSize,
                                              ImVec2(-1.0f, lines * ImGui::GetTextLineHeightWithSpacing()));
                } else {
                    ImGui::SetNextItemWidth(-1.0f);
                    ImGui::InputText(id.c_str(), item.text, item.textSize);
                }
            }
            break;
        default: break;
        }
        // The rectangle is that of the item submitted last, so for a text field it covers the
        // field without its caption.
        const ImVec2 from = ImGui::GetItemRectMin(), to = ImGui::GetItemRectMax();
        g_dialogs.places.push_back({i, item.kind & 0xFF, from.x, from.y, to.x - from.x, to.y - from.y});
        ImGui::PopID();
    }
    ImGui::End();
    // The title bar's close button clears open. It is looked at last and so wins over a button
    // pressed in the same frame.
    if (!open) {
        done = true;
        result = spec.cancelResult;
    }
}

// false when only disabled buttons give the result.
bool resultAllowed(const DialogSpec& spec, uint32_t result)
{
    bool given = false;
    for (uint32_t i = 0; i < spec.itemCount; ++i) {
        const DialogItem& item = spec.items[i];
        if ((item.kind & 0xFF) == DIALOG_BUTTON && item.result == result) {
            if (!dialog_ItemDisabled(item))
                return true;
            given = true;
        }
    }
    // A result that no button gives is allowed. With an enabled button giving 1 and a disabled one
    // giving 2, the answers are true for 1, false for 2 and true for 7.
    return !given;
}

// Marks a dialog as running for a scope, whether a hook or a person answers it, and drops an end
// request left over when the scope closes.
struct RunningFlag {
    RunningFlag() { g_dialogs.running = 1; }
    ~RunningFlag()
    {
        g_dialogs.running = 0;
        g_dialogs.endRequested = 0;
    }
};

} // namespace

// The rule is called anew each time: once a frame for each button drawn, and again when
// resultAllowed checks a key's or a hook's answer. It must therefore bear being asked at any
// moment of the dialog.
bool dialog_ItemDisabled(const DialogItem& item)
{
    return (item.kind & 0xFF) == DIALOG_BUTTON && item.rule && !item.rule(item.ruleContext);
}

void dialog_SetForceInteractive(uint32_t on) { g_dialogs.forceInteractive = on; }

bool dialog_Shown() { return !window_IsHeadless() || g_dialogs.forceInteractive; }

// Only the former hook is returned, not its context; a caller that wants to put it back must know
// the context itself.
DialogAnswerFn dialog_SetAnswerHook(DialogAnswerFn hook, void* context)
{
    DialogAnswerFn previous = g_dialogs.answerHook;
    g_dialogs.answerHook = hook;
    g_dialogs.answerContext = context;
    return previous;
}

DialogFrameFn dialog_SetFrameHook(DialogFrameFn hook)
{
    DialogFrameFn previous = g_dialogs.frameHook;
    g_dialogs.frameHook = hook;
    return previous;
}

DialogKeepAliveFn dialog_SetKeepAliveHook(DialogKeepAliveFn hook) { return g_dialogs.keepAliveHook.exchange(hook); }

void dialog_KeepAlive()
{
    // Loaded once into a local, so a hook removed by another thread between the test and the call
    // cannot leave a null to call. It can still run once more just after its removal.
    if (const DialogKeepAliveFn hook = g_dialogs.keepAliveHook.load())
        hook();
}

uint32_t dialog_IsRunning() { return g_dialogs.running.load(); }

// A copy, which stays as it was after the dialog ends. Asked from the frame hook it still
// describes the frame before, since drawDialog refills the list later.
std::vector<DialogPlace> dialog_LastPlaces() { return g_dialogs.places; }

bool dialog_EndModal(uint32_t result)
{
    if (!g_dialogs.running)
        return false;
    // The result goes in before the flag: the loop reads it as soon as it sees the flag, and in
    // the other order could return an older one.
    g_dialogs.endResult = result;
    g_dialogs.endRequested = 1;
    return true;
}

uint32_t dialog_RunModal(const DialogSpec* spec, uint32_t* result)
{
    // A null item list is accepted only together with a count of 0.
    if (!spec || !result || (spec->itemCount && !spec->items))
        return 0;
    if (g_dialogs.answerHook) {
        RunningFlag running;
        if (!g_dialogs.answerHook(g_dialogs.answerContext, spec, result))
            return 0;
        if (!resultAllowed(*spec, *result))
            *result = spec->cancelResult;
        return DIALOG_ANSWERED;
    }
    if (!dialog_Shown()) {
        *result = spec->defaultResult;
        return DIALOG_ANSWERED_HEADLESS;
    }
    SDL_Window* window = window_SdlWindow();
    SDL_Renderer* renderer = window_SdlRenderer();
    if (!window || !renderer)
        return 0;

    // dialog_EndModal may have seen the former dialog running and set its request just after that
    // one cleared it; left standing, it would end this dialog at once. Clearing before the running
    // flag goes up keeps requests meant for this dialog.
    g_dialogs.endRequested = 0;
    RunningFlag running;
    IMGUI_CHECKVERSION();
    // The context lives as long as the dialog, so focus and scrolling do not carry over to the
    // next one.
    ImGuiContext* context = ImGui::CreateContext();
    // Without a file name ImGui writes no settings file.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGuiRenderer drawer;
    if (!ImGui_ImplSDL2_InitForSDLRenderer(window) || !drawer.init(renderer)) {
        drawer.shutdown();
        ImGui::DestroyContext(context);
        return 0;
    }
    HeldPresent held;
    bool done = false;
    bool firstFrame = true;
    bool quitSeen = false;
    uint32_t answer = spec->cancelResult;
    // A frame takes the events that came since the last one, and on a busy
    // machine that may be a person's typing and the click after it. ImGui
    // hands a frame's typed characters only to the field that is active when
    // it is drawn, so a click that moves the focus in the same frame would
    // lose them: a click after keys waits for the next frame. Keys after a
    // click wait two frames, until the focus it set decides whether Return
    // belongs to a field (WantTextInput) or answers the dialog.
    int keysWait = 0;
    while (!done) {
        SDL_Event e;
        bool keysTaken = false;
        SDL_PumpEvents();
        // Events are peeked first and taken only when this frame may have them, so one that must
        // wait keeps its place in the queue. Take a typed letter, a click and Return queued
        // together: the first pass takes the letter and stops at the click; the second takes the
        // click and sets keysWait to 2; the second and third both stop at Return while the count
        // falls to 0; the fourth takes it.
        while (SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
            const bool click = e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP;
            const bool keys = e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT;
            if ((click && keysTaken) || (keys && keysWait > 0))
                break;
            SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
            keysTaken = keysTaken || keys;
            if (click)
                keysWait = 2;
            ImGui_ImplSDL2_ProcessEvent(&e);
            sysinput_detail::handleEvent(e); // keys let go meanwhile are not left held
            if (e.type == SDL_QUIT) {
                // The game sees the close after the dialog.
                quitSeen = true;
                done = true;
                answer = spec->cancelResult;
            } else if (e.type == SDL_KEYDOWN && !ImGui::GetIO().WantTextInput) {
                // When only a disabled button gives the default result, Return does nothing and
                // the dialog stays. Escape has no such check.
                if ((e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) &&
                    resultAllowed(*spec, spec->defaultResult)) {
                    done = true;
                    answer = spec->defaultResult;
                } else if (e.key.keysym.sym == SDLK_ESCAPE) {
                    done = true;
                    answer = spec->cancelResult;
                }
            }
        }
        if (keysWait > 0)
            --keysWait;
        // Looked at after the events, so a request from dialog_EndModal overrides a key or a close
        // taken in the same pass.
        if (g_dialogs.endRequested) {
            done = true;
            answer = g_dialogs.endResult;
        }
        // A close asked by signal (SIGTERM, SIGINT) ends the dialog as the
        // window's close does: a program stopped while a dialog waits for
        // its player ends (the game sees the close at its next poll).
        if (!done && closeSignal_Received()) {
            done = true;
            answer = spec->cancelResult;
        }
        // Leaves before the hooks and the drawing, so no further frame is shown once the answer is
        // known.
        if (done)
            break;
        dialog_KeepAlive();
        if (g_dialogs.frameHook)
            g_dialogs.frameHook();
        int w = 0, h = 0;
        // Read every frame, so that placement and the size limit follow a window that changes its
        // size.
        SDL_GetWindowSize(window, &w, &h);
        // The SDL part goes first because it hands ImGui the window size, the time and the mouse
        // that NewFrame works with.
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        drawDialog(*spec, w, h, firstFrame, done, answer);
        firstFrame = false;
        ImGui::Render();
        // ImGui::Render must have run before, since the callback fetches the finished draw data.
        // The drawer travels as the context pointer, as a lambda that captures could not serve as
        // a plain function pointer.
        window_detail::presentDialogFrame(
            renderer, [](void* context) { static_cast<ImGuiRenderer*>(context)->draw(ImGui::GetDrawData()); },
            &drawer, &g_dialogs.endRequested);
    }
    // Both shutdowns reach into the ImGui context, so it is destroyed last.
    drawer.shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(context);
    if (quitSeen) {
        // Put back only now: inside the event loop the same close would be taken again at once,
        // without end.
        SDL_Event q{};
        q.type = SDL_QUIT;
        SDL_PushEvent(&q);
    }
    *result = answer;
    return DIALOG_ANSWERED;
}

} // namespace platform
