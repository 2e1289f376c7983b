/*
 * Keeps a tree of menu entries, shows its open branch as a cascade of boxes and runs the entry the
 * pointer settles on. The open flags in the entries record which submenus show; Layout turns them
 * into boxes, and drawing, hit testing and covered areas all work from its result, so they agree.
 * A press or move stores the hit in m_pressed, and the release runs it. The edit menu adds a label
 * for its control. The mover takes grab offsets at the press, applies later moves to the edited
 * control and closes at the release.
 */
#include "widgets/popup_menu.h"

#include "widgets/data_numeric.h"
#include "widgets/frame.h"
#include "widgets/system.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Callers of Layout keep an array of this many levels on the stack and pass the size as capacity,
// so a deeper chain of open submenus is cut off there.
enum : uint32_t {
    MENU_MAX_LEVELS = 64, // submenus open below each other at once
};

// A level's body, and the border round it, lighter still, wide enough that
// what lies round an entry's name is the menu's own: the submenus' dark
// grey names and the black ones read on either at 4.5:1 or more.
constexpr float kMenuBody = 0.65f, kMenuBorderGrey = 0.75f, kMenuBorder = 6.0f;
// The edit menu's label: the edited control's name over its class, a line
// each, inside a margin of its own; at least as wide as the screen's corner
// it once took.
constexpr float kLabelWidth = 150.0f, kLabelLine = 15.0f, kLabelMargin = 6.0f,
                kLabelHeight = 2.0f * kLabelLine + 2.0f * kLabelMargin;
// The mover's and the sizer's readout of their two values: at least as wide
// as the corner it once took, a little apart from the control.
constexpr float kReadoutWidth = 50.0f, kReadoutGap = 4.0f;

// ---------------------------------------------------------------- entries

MeMenuItem::MeMenuItem(const char* text) : m_text(me_CopyText(text)) {}

// Frees the text alone. Siblings and children are left to DestroyChain, so deleting a single entry
// that has children would lose them.
MeMenuItem::~MeMenuItem() { me_Free(m_text); }

// False tells the menu to stay open, which is what an entry that only leads to a submenu needs; a
// command overrides this with true.
bool MeMenuItem::Run() { return false; }

// Walks the links and not the entries, so an empty chain needs no special case. An entry that
// already has a next brings its whole tail along. With a null chain the entry comes back
// unattached and still belongs to the caller.
MeMenuItem* MeMenuItem::Append(MeMenuItem** chain, MeMenuItem* entry)
{
    if (!chain)
        return entry;
    MeMenuItem** link = chain;
    while (*link)
        link = &(*link)->next;
    *link = entry;
    return entry;
}

uint32_t MeMenuItem::Count(const MeMenuItem* chain)
{
    uint32_t count = 0;
    for (; chain; chain = chain->next)
        ++count;
    return count;
}

// The first match wins when several entries share a text, and entries without a text are passed
// over.
MeMenuItem* MeMenuItem::FindByText(MeMenuItem* chain, const char* text)
{
    if (!text)
        return nullptr;
    for (; chain; chain = chain->next)
        if (chain->GetText() && std::strcmp(chain->GetText(), text) == 0)
            return chain;
    return nullptr;
}

namespace {

// The parts of a backslash path; a trailing empty remainder names no level.
std::vector<std::string> pathParts(const char* path)
{
    // For example "A\\B\\" gives A and B, while a doubled backslash in the middle gives an empty
    // part between them. Each part is cut to ME_MENU_PART_SIZE, and AddPath and FindPath both come
    // through here, so a level made from an overlong name is found again by the same path.
    std::vector<std::string> parts;
    std::string part;
    for (const char* c = path; *c; ++c) {
        if (*c == '\\') {
            parts.push_back(part.substr(0, ME_MENU_PART_SIZE));
            part.clear();
        } else {
            part += *c;
        }
    }
    if (!part.empty())
        parts.push_back(part.substr(0, ME_MENU_PART_SIZE));
    return parts;
}

} // namespace

MeMenuItem* MeMenuItem::AddPath(MeMenuItem** chain, const char* path, MeMenuItem* entry)
{
    // Points at the link that heads the current level, not at an entry, so a level that is still
    // empty can be appended to. With the path "A\\B", level moves from the chain to A's firstChild
    // and then to B's, where the entry is added. A null or empty path adds to the chain itself.
    MeMenuItem** level = chain;
    if (path)
        for (const std::string& part : pathParts(path)) {
            // Existing levels are reused, so several entries added under one path gather in one
            // submenu.
            MeMenuItem* found = FindByText(*level, part.c_str());
            if (!found) {
                found = Append(level, new MeMenuItem(part.c_str()));
                // An entry that could not be made: the rest starts a fresh
                // level of its own, which nothing shows.
                if (!found)
                    return entry;
            }
            level = &found->firstChild;
        }
    return Append(level, entry);
}

MeMenuItem* MeMenuItem::FindPath(MeMenuItem* chain, const char* path)
{
    if (!path)
        return nullptr;
    // Stays null for an empty path, which names no entry.
    MeMenuItem* found = nullptr;
    MeMenuItem* level = chain;
    for (const std::string& part : pathParts(path)) {
        found = FindByText(level, part.c_str());
        if (!found)
            return nullptr;
        level = found->firstChild;
    }
    return found;
}

// Deletes the entry, the siblings after it and everything below them. A list of pending entries
// replaces recursion, so a long or deep menu does not use up the stack. Both links are read before
// the delete, since they go with the entry.
void MeMenuItem::DestroyChain(MeMenuItem* chain)
{
    std::vector<MeMenuItem*> pending;
    if (chain)
        pending.push_back(chain);
    while (!pending.empty()) {
        MeMenuItem* entry = pending.back();
        pending.pop_back();
        if (entry->next)
            pending.push_back(entry->next);
        if (entry->firstChild)
            pending.push_back(entry->firstChild);
        delete entry;
    }
}

MeMenuCommand::MeMenuCommand(const char* text, ObjectRef target, std::function<void()> handler)
    : MeMenuItem(text), m_target(std::move(target)), m_handler(std::move(handler))
{
}

bool MeMenuCommand::Run()
{
    // The target stays alive while its handler runs, whatever it closes.
    ObjectRef hold(m_target);
    if (m_handler)
        m_handler();
    return true;
}

// The entry belongs to the caller until it is added to a menu, whose DestroyChain then deletes it.
MeMenuItem* me_MenuCommand(const char* text, ObjectRef target, std::function<void()> handler)
{
    return new MeMenuCommand(text, std::move(target), std::move(handler));
}

MeMenuItem* me_MenuSubmenu(const char* text) { return new MeMenuItem(text); }

// Keeps the step at 1 or more, because the mover divides by it: 0, a negative step and NaN all
// become 1.
float me_GridStep(float step) { return step >= 1.0f ? step : 1.0f; }

// ---------------------------------------------------------------- finding entries

namespace {

// Looks through the group's own entries first and only then goes down into the frames among them.
// A frame can hold two groups, the present one and an incoming one, and both are searched.
LoEntry* findIn(LoGroup* group, const LoControl* control)
{
    // Checked at each step of the recursion; when it is not ok the branch counts as not holding
    // the control.
    MeFrameDepth depth;
    if (!group || !depth.ok())
        return nullptr;
    if (LoEntry* entry = group->FindEntry(control))
        return entry;
    for (uint32_t i = 0; i < group->GetCount(); ++i) {
        LoEntry* child = group->GetControl(i);
        auto* frame = child ? dynamic_cast<MeFrame*>(child->control.Get()) : nullptr;
        if (!frame)
            continue;
        if (LoEntry* found = findIn(frame->GetGroup(), control))
            return found;
        if (LoEntry* found = findIn(frame->GetIncoming(), control))
            return found;
    }
    return nullptr;
}

} // namespace

LoEntry* me_FindEntry(MeSystem* system, const LoControl* control)
{
    if (!system || !control)
        return nullptr;
    // Tries the entries at the top first, as they stand in no group that findIn could search.
    for (LoEntry* root : {system->GetFirstEntry(), system->GetActiveEntry()}) {
        if (root->control.Get() == control)
            return root;
        auto* frame = dynamic_cast<MeFrame*>(root->control.Get());
        if (LoEntry* found = frame ? findIn(frame->GetGroup(), control) : nullptr)
            return found;
    }
    return nullptr;
}

// ---------------------------------------------------------------- MePopupMenu

MePopupMenu::MePopupMenu(MeSystem* system) : LoControl(system, 1.0f, 1.0f) {}

// The menu owns its entries. After ReleaseReferences the chain is null and nothing is deleted
// twice.
MePopupMenu::~MePopupMenu() { MeMenuItem::DestroyChain(m_items); }

void MePopupMenu::ReleaseReferences()
{
    LoControl::ReleaseReferences();
    // The entries hold what they edit.
    MeMenuItem* items = m_items;
    // Both members are cleared before the entries go, because deleting a command drops its target
    // reference and whatever follows from that must not find a half-deleted chain here. m_pressed
    // points into the same chain.
    m_items = m_pressed = nullptr;
    MeMenuItem::DestroyChain(items);
}

MeMenuItem* MePopupMenu::AddItem(const char* path, MeMenuItem* entry)
{
    return MeMenuItem::AddPath(&m_items, path, entry);
}

// Gives 0 levels when the menu has no entry in the active group or its place on the screen cannot
// be had, so the callers then see an empty menu.
uint32_t MePopupMenu::shownLevels(Level* levels, uint32_t capacity)
{
    float x = 0.0f, y = 0.0f;
    return origin(&x, &y) ? Layout(x, y, levels, capacity) : 0;
}

std::vector<MeClipRect> MePopupMenu::CoveredBoxes()
{
    std::vector<MeClipRect> boxes;
    Level levels[MENU_MAX_LEVELS];
    const uint32_t count = shownLevels(levels, MENU_MAX_LEVELS);
    const float rowHeight = RowHeight();
    // The border belongs to the covered area. A level at 100, 50 that is 120 wide with three rows
    // of 15 gives the box 94, 44, 132 by 57.
    for (uint32_t i = 0; i < count; ++i)
        boxes.push_back(MeClipRect{levels[i].x - kMenuBorder, levels[i].y - kMenuBorder,
                                   levels[i].width + 2.0f * kMenuBorder,
                                   float(levels[i].rows) * rowHeight + 2.0f * kMenuBorder});
    return boxes;
}

std::vector<std::string> MePopupMenu::ShownTexts()
{
    std::vector<std::string> texts;
    Level levels[MENU_MAX_LEVELS];
    const uint32_t count = shownLevels(levels, MENU_MAX_LEVELS);
    for (uint32_t i = 0; i < count; ++i)
        for (MeMenuItem* e = levels[i].chain; e; e = e->next)
            texts.push_back(e->GetText() ? e->GetText() : "");
    return texts;
}

bool MePopupMenu::origin(float* x, float* y)
{
    LoGroup* group = m_system ? m_system->GetActiveGroup() : nullptr;
    LoEntry* entry = group ? group->FindEntry(this) : nullptr;
    return entry && m_system->Input().GetControlOrigin(entry, x, y);
}

float MePopupMenu::RowHeight() { return LineHeight(float(ME_MENU_ROW)); }

// Starts at the root chain and follows the first open entry with children on each level, filling
// levels from the outside in. It reads the open flags but changes none.
uint32_t MePopupMenu::Layout(float originX, float originY, Level* levels, uint32_t capacity)
{
    const float rowHeight = RowHeight();
    const float screenWidth = m_system ? m_system->GetScreenWidth() : 640.0f;
    const float screenHeight = m_system ? m_system->GetScreenHeight() : 480.0f;
    uint32_t count = 0;
    // Once a level has run over the right edge, those after it go left too, so the cascade does
    // not turn back over its parents.
    bool leftward = false;
    MeMenuItem* chain = m_items;
    const Level* parent = nullptr;
    uint32_t parentRow = 0;
    while (chain && count < capacity) {
        Level level;
        level.chain = chain;
        level.rows = MeMenuItem::Count(chain);
        // As wide as the longest text of the level, but never below the minimum.
        level.width = float(ME_MENU_MIN_WIDTH);
        for (MeMenuItem* e = chain; e; e = e->next)
            level.width = std::fmax(level.width, MeasureText(e->GetText()));
        const float height = float(level.rows) * rowHeight;
        // A submenu stands a border's width off its level: its border lies
        // over the level's border, not over the end of its longest name.
        if (!parent) {
            level.x = originX;
            level.y = originY;
        } else {
            // On a 640 wide screen a parent at 500 and 120 wide puts its submenu at 626. If that
            // is 120 wide as well it would end at 746, so it goes to 500 - 120 - 6 = 374 instead.
            level.x = parent->x + parent->width + kMenuBorder;
            level.y = parent->y + float(parentRow) * rowHeight;
        }
        if (!leftward && level.x + level.width > screenWidth)
            leftward = true;
        if (leftward)
            level.x = parent ? parent->x - level.width - kMenuBorder : originX - level.width;
        // Flips the level upward. A submenu gets one row back so that its bottom meets the bottom
        // of the row it came from: three rows of 20 opened at 450 on a 480 high screen move to 410
        // and end at 470. The first level ends at the origin itself.
        if (level.y + height > screenHeight) {
            level.y -= height;
            if (parent)
                level.y += rowHeight;
        }
        levels[count] = level;
        // Points into the caller's array and not at the local level, which is gone when the next
        // round reads its parent.
        parent = &levels[count++];
        // Down into the open submenu of this level, if any.
        chain = nullptr;
        uint32_t row = 0;
        for (MeMenuItem* e = parent->chain; e; e = e->next, ++row)
            if (e->open && e->firstChild) {
                chain = e->firstChild;
                parentRow = row;
                break;
            }
    }
    return count;
}

// Finds the entry under a screen position and, on a hit, also rewrites the open flags. A miss
// leaves the flags as they are, so crossing the border does not fold the submenus away.
MeMenuItem* MePopupMenu::EntryAt(float x, float y)
{
    Level levels[MENU_MAX_LEVELS];
    const uint32_t count = shownLevels(levels, MENU_MAX_LEVELS);
    if (count == 0)
        return nullptr;
    const float rowHeight = RowHeight();
    // Deepest level first: levels can overlap when the cascade turns left, and the later one is
    // drawn on top.
    for (uint32_t i = count; i > 0; --i) {
        const Level& level = levels[i - 1];
        const float bottom = level.y + float(level.rows) * rowHeight;
        if (x < level.x || x >= level.x + level.width || y < level.y || y >= bottom)
            continue;
        // The division drops the fraction: 37 below the top with rows of 15 is row 2, the third
        // entry.
        const auto row = uint32_t((y - level.y) / rowHeight);
        MeMenuItem* hit = level.chain;
        for (uint32_t r = 0; hit && r < row; ++r)
            hit = hit->next;
        if (!hit)
            return nullptr;
        // Only the path down to the hit stays open; the rest closes.
        std::vector<MeMenuItem*> path;
        // Collected before the flags are cleared. Only the levels above the hit count, so the
        // hit's own submenu closes here; OnPointerMove opens it again.
        for (uint32_t j = 0; j + 1 < i; ++j)
            for (MeMenuItem* e = levels[j].chain; e; e = e->next)
                if (e->open && e->firstChild == levels[j + 1].chain)
                    path.push_back(e);
        // Visits the whole tree and not just the levels shown, so no flag left deep in a closed
        // branch can reopen it later.
        std::vector<MeMenuItem*> walk{m_items};
        while (!walk.empty()) {
            MeMenuItem* e = walk.back();
            walk.pop_back();
            for (; e; e = e->next) {
                e->open = 0;
                if (e->firstChild)
                    walk.push_back(e->firstChild);
            }
        }
        for (MeMenuItem* e : path)
            e->open = 1;
        return hit;
    }
    return nullptr;
}

// Lays out from the position it is given and draws from the first level to the last, so a submenu
// covers its parent. Within a level the order is border, body, highlighted rows, texts, each over
// the one before.
void MePopupMenu::Draw(LoEntry*, MePoint position, const MeClipRect& clip, FxPainter*)
{
    Level levels[MENU_MAX_LEVELS];
    const uint32_t count = Layout(position.x, position.y, levels, MENU_MAX_LEVELS);
    const float rowHeight = RowHeight();
    for (uint32_t i = 0; i < count; ++i) {
        const Level& level = levels[i];
        const float height = float(level.rows) * rowHeight;
        DrawRect(MeClipRect{level.x - kMenuBorder, level.y - kMenuBorder, level.width + 2.0f * kMenuBorder,
                            height + 2.0f * kMenuBorder},
                 clip, kMenuBorderGrey, 1.0f);
        DrawRect(MeClipRect{level.x, level.y, level.width, height}, clip, kMenuBody, 1.0f);
        uint32_t row = 0;
        // Marks the way to an open submenu as well as the entry under the pointer.
        for (MeMenuItem* e = level.chain; e; e = e->next, ++row)
            if ((e->open && e->firstChild) || e == m_pressed)
                DrawRect(MeClipRect{level.x, level.y + float(row) * rowHeight, level.width, rowHeight}, clip,
                         0.8f, 1.0f);
        row = 0;
        for (MeMenuItem* e = level.chain; e; e = e->next, ++row)
            DrawText(e->GetText(), MePoint{level.x, level.y + float(row) * rowHeight}, clip,
                     e->firstChild ? 0.2f : 0.0f);
    }
}

void MePopupMenu::OnPointerIn(LoEntry*) { CapturePointer(); }

void MePopupMenu::OnPointerOut(LoEntry*) { Close(); }

// Uses the pointer's screen position and not the point passed in, since the levels reach far
// beyond the menu's own 1 by 1 box. A press that hits no entry closes the menu.
bool MePopupMenu::OnPress(LoEntry*, MePoint, uint32_t data)
{
    if (data != 1 || !m_system)
        return true;
    m_pressed = EntryAt(m_system->Input().GetPointerX(), m_system->Input().GetPointerY());
    if (!m_pressed)
        Close();
    else
        CapturePointer();
    return true;
}

// m_pressed must be set; OnRelease tests it and RunPath sets it first.
void MePopupMenu::runPressed()
{
    // Holds the menu through the call, as the handler or Close may drop the last other reference
    // to it.
    LoControlRef self(this);
    MeMenuItem* pressed = m_pressed;
    // The hover is given up before the handler runs, so a control the handler puts up can take it.
    if (IsHovered())
        SetHover(nullptr, false);
    if (pressed->Run()) {
        Close();
        return;
    }
    // The entry did not ask to close, so the menu takes hover and pointer back. Its place is
    // looked up afresh because running the entry may have changed the active group.
    LoGroup* group = m_system->GetActiveGroup();
    if (LoEntry* own = group ? group->FindEntry(this) : nullptr) {
        SetHover(own, false);
        CapturePointer();
    }
}

bool MePopupMenu::OnRelease(LoEntry*, MePoint)
{
    if (!m_system)
        return true;
    if (m_pressed)
        runPressed();
    else
        ReleasePointer();
    return true;
}

void MePopupMenu::OnMenuPress(LoEntry* entry, MePoint point, uint32_t)
{
    // The keys that stand for the secondary button carry no data word.
    if (!m_system)
        return;
    if (EntryAt(m_system->Input().GetPointerX(), m_system->Input().GetPointerY())) {
        // The data word is passed as 1, which OnPress requires; it then repeats the hit test and
        // finds the same entry.
        OnPress(entry, point, 1);
        return;
    }
    // Outside: the menu goes and the control under the pointer takes the
    // press, whose release opens that control's menu.
    Close();
    RefreshPointer();
}

// Empty, so this release runs no entry; OnRelease does that.
void MePopupMenu::OnMenuRelease(LoEntry*, MePoint) {}

void MePopupMenu::OnPointerMove(LoEntry*, MePoint)
{
    if (!m_system)
        return;
    // m_pressed follows the pointer, so a release runs the entry it ends on and not the one where
    // the press began. Off the entries it becomes null and the release runs nothing.
    m_pressed = EntryAt(m_system->Input().GetPointerX(), m_system->Input().GetPointerY());
    if (m_pressed && m_pressed->firstChild)
        m_pressed->open = 1;
}

// Runs an entry by its path as though the pointer had chosen it. True means the entry was found,
// whatever running it did; an unknown path changes nothing.
bool MePopupMenu::RunPath(const char* path)
{
    MeMenuItem* found = MeMenuItem::FindPath(m_items, path);
    if (!found)
        return false;
    // The levels above it open, as the pointer would have left them.
    MeMenuItem* level = m_items;
    for (const std::string& part : pathParts(path)) {
        MeMenuItem* e = MeMenuItem::FindByText(level, part.c_str());
        if (!e || e == found)
            break;
        e->open = 1;
        level = e->firstChild;
    }
    m_pressed = found;
    if (found->firstChild)
        found->open = 1;
    // Copied first, because this menu may be gone when runPressed returns.
    MeSystem* system = m_system;
    runPressed();
    // As after a release: the control under the pointer takes the hover.
    if (system)
        system->Input().RefreshHover();
    return true;
}

// ---------------------------------------------------------------- windows

MePopupWindow::MePopupWindow(MeSystem* system, float x, float y) : MePopupMenu(system)
{
    // A menu that got no entry in the active frame must not take the hover.
    if (LoEntry* entry = AddToActiveFrame(this, x, y, true))
        SetHover(entry, true);
}

MeEditMenuWindow::MeEditMenuWindow(MeSystem* system, float x, float y, LoControl* edited)
    : MePopupWindow(system, x, y), m_edited(edited)
{
}

void MeEditMenuWindow::ReleaseReferences()
{
    MePopupWindow::ReleaseReferences();
    m_edited.Clear();
}

// Places the label above the menu, or below it where there is no room. With the height of 42 and
// the border of 6, a menu at y 100 has its label at 52; one at y 30 would get -18, so the label
// goes under the last row. False when the edited control is gone or unnamed, or no level shows.
bool MeEditMenuWindow::LabelBox(MeClipRect* box)
{
    LoControl* edited = m_edited.Get();
    Level levels[MENU_MAX_LEVELS];
    if (!edited || !edited->GetNameText() || shownLevels(levels, MENU_MAX_LEVELS) == 0)
        return false;
    // Beside the menu it belongs to, not over a corner of the screen where
    // the screen's own title stands; the menu's border is kept clear.
    const Level& top = levels[0];
    const MeClass* descriptor = edited->GetClass();
    const float width =
        std::fmax(kLabelWidth, std::fmax(MeasureText(edited->GetNameText()),
                                         MeasureText(descriptor ? descriptor->GetName() : "")) +
                                   2.0f * kLabelMargin);
    // m_system can be used unchecked: a shown level means origin found the menu through it.
    const float screenWidth = m_system->GetScreenWidth();
    // Lines up with the menu's border, moved left to fit the screen. The outer limit of 0 wins
    // when the label is wider than the screen.
    const float left = std::fmax(0.0f, std::fmin(top.x - kMenuBorder, screenWidth - width));
    const float above = top.y - kMenuBorder - kLabelHeight;
    const float below = top.y + float(top.rows) * RowHeight() + kMenuBorder;
    *box = MeClipRect{left, above >= 0.0f ? above : below, width, kLabelHeight};
    return true;
}

std::vector<std::string> MeEditMenuWindow::ShownTexts()
{
    std::vector<std::string> texts = MePopupWindow::ShownTexts();
    MeClipRect label{};
    // A true result also promises that the edited control and its name exist, so both are used
    // below without a test.
    if (LabelBox(&label)) {
        const MeClass* descriptor = m_edited->GetClass();
        texts.push_back(m_edited->GetNameText());
        texts.push_back(descriptor && descriptor->GetName() ? descriptor->GetName() : "");
    }
    return texts;
}

std::vector<MeClipRect> MeEditMenuWindow::CoveredBoxes()
{
    std::vector<MeClipRect> boxes = MePopupWindow::CoveredBoxes();
    MeClipRect label{};
    if (LabelBox(&label))
        boxes.push_back(label);
    return boxes;
}

// Draws the marker over the edited control, then the label, and the menu last so that it lies on
// top. An edited control that has gone or has no place leaves just the menu.
void MeEditMenuWindow::Draw(LoEntry* entry, MePoint position, const MeClipRect& clip, FxPainter* painter)
{
    LoControl* edited = m_edited.Get();
    LoEntry* placed = me_FindEntry(m_system, edited);
    float x = 0.0f, y = 0.0f;
    if (placed && m_system->Input().GetControlOrigin(placed, &x, &y)) {
        const float green[4] = {0.0f, 1.0f, 0.0f, 0.2f};
        DrawGraphical(*m_system->GetMarkerGraphicRef(), MeClipRect{x, y, edited->GetWidth(), edited->GetHeight()},
                      green, clip, painter);
        MeClipRect label{};
        if (LabelBox(&label)) {
            // Opaque, as the menu is: a text of the screen under it is hidden,
            // never read through it.
            DrawRect(label, label, 0.0f, 1.0f);
            const MePoint at{label.x + kLabelMargin, label.y + kLabelMargin};
            DrawText(edited->GetNameText(), at, label, 1.0f);
            const MeClass* descriptor = edited->GetClass();
            DrawText(descriptor ? descriptor->GetName() : "", MePoint{at.x, at.y + kLabelLine}, label, 1.0f);
        }
    }
    MePopupWindow::Draw(entry, position, clip, painter);
}

// ---------------------------------------------------------------- mover and sizer

MeMover::MeMover(MeSystem* system, LoControl* edited, bool sizer) : LoControl(system), m_edited(edited), m_sizer(sizer)
{
    // A sizer needs an area to be grabbed by, so a side that is zero, negative or NaN becomes 8 on
    // the edited control itself. The mover then takes the same size and covers it.
    if (edited) {
        if (sizer && !(edited->GetWidth() > 0.0f))
            edited->SetSize(8.0f, edited->GetHeight());
        if (sizer && !(edited->GetHeight() > 0.0f))
            edited->SetSize(edited->GetWidth(), 8.0f);
        SetSize(edited->GetWidth(), edited->GetHeight());
    }
    // Values of their own, refreshed from the edited control: a view of
    // its fields would outlive a control that goes.
    m_first = DaObjectRef(new DaFloat(system));
    m_second = DaObjectRef(new DaFloat(system));
    refreshValues(me_FindEntry(system, edited));
}

// Shows width and height for a sizer, x and y for a mover. Without an edited entry the last values
// stay.
void MeMover::refreshValues(const LoEntry* edited)
{
    if (!edited || !edited->control || !m_first || !m_second)
        return;
    m_first->SetFloat(m_sizer ? edited->control->GetWidth() : edited->x);
    m_second->SetFloat(m_sizer ? edited->control->GetHeight() : edited->y);
}

void MeMover::ReleaseReferences()
{
    LoControl::ReleaseReferences();
    m_edited.Clear();
    ObjectRef::ReleaseData(&m_first);
    ObjectRef::ReleaseData(&m_second);
}

MeClipRect MeMover::readoutAt(float x, float y)
{
    // Beside the control being moved or sized, not over the screen's corner
    // where the screen's own title stands: right of it where there is room,
    // else left of it, kept on the screen; as wide as its longer value.
    const char* first = m_first ? m_first->GetText() : nullptr;
    const char* second = m_second ? m_second->GetText() : nullptr;
    const float width = std::fmax(kReadoutWidth, std::fmax(MeasureText(first), MeasureText(second)) + 2.0f * kLabelMargin);
    const float screenWidth = m_system ? m_system->GetScreenWidth() : 640.0f;
    const float screenHeight = m_system ? m_system->GetScreenHeight() : 480.0f;
    // On a 640 wide screen a control at 560 that is 60 wide would put a readout of 50 at 624,
    // ending at 674, so it goes left of the control to 560 - 4 - 50 = 506.
    float left = x + GetWidth() + kReadoutGap;
    if (left + width > screenWidth)
        left = x - kReadoutGap - width;
    left = std::fmax(0.0f, std::fmin(left, screenWidth - width));
    const float top = std::fmax(0.0f, std::fmin(y, screenHeight - kLabelHeight));
    return MeClipRect{left, top, width, kLabelHeight};
}

// Gives the same box as Draw, but from the mover's own entry. False, with the box untouched, when
// the mover is not in the active group or its place is unknown.
bool MeMover::ReadoutBox(MeClipRect* box)
{
    LoGroup* group = m_system ? m_system->GetActiveGroup() : nullptr;
    LoEntry* own = group ? group->FindEntry(this) : nullptr;
    float x = 0.0f, y = 0.0f;
    if (!own || !m_system->Input().GetControlOrigin(own, &x, &y))
        return false;
    *box = readoutAt(x, y);
    return true;
}

void MeMover::Draw(LoEntry*, MePoint position, const MeClipRect& clip, FxPainter* painter)
{
    const float red[4] = {1.0f, 0.0f, 0.0f, 0.2f};
    DrawGraphical(*m_system->GetMarkerGraphicRef(), MeClipRect{position.x, position.y, GetWidth(), GetHeight()}, red,
                  clip, painter);
    // Done before readoutAt, whose width depends on the value texts.
    refreshValues(me_FindEntry(m_system, m_edited.Get()));
    // Opaque, as the edit menu's label is: a text of the screen under it is
    // hidden, never read through it.
    const MeClipRect box = readoutAt(position.x, position.y);
    DrawRect(box, box, 0.0f, 1.0f);
    const MePoint at{box.x + kLabelMargin, box.y + kLabelMargin};
    if (m_first)
        DrawText(m_first->GetText(), at, box, 1.0f);
    if (m_second)
        DrawText(m_second->GetText(), MePoint{at.x, at.y + kLabelLine}, box, 1.0f);
}

// Puts the pointer in the middle of the mover. The device may settle on another position than the
// one asked for, so the input is told what came back; outX and outY start at the centre in case
// the device leaves them alone.
void MeMover::OnPointerIn(LoEntry* entry)
{
    float x = 0.0f, y = 0.0f;
    if (!m_system || !m_system->Input().GetControlOrigin(entry, &x, &y))
        return;
    float cx = x + GetWidth() * 0.5f, cy = y + GetHeight() * 0.5f;
    float outX = cx, outY = cy;
    m_system->Device().DeviceSetPointerPosition(cx, cy, &outX, &outY);
    m_system->Input().MovePointer(outX, outY);
}

void MeMover::OnPointerOut(LoEntry*) { Close(); }

void MeMover::OnMenuRelease(LoEntry*, MePoint) {}

bool MeMover::OnPress(LoEntry*, MePoint point, uint32_t data)
{
    if (data != 1)
        return true;
    // A mover keeps the distance from its left and top edges, a sizer that to its right and bottom
    // edges, so nothing jumps when the drag starts.
    m_grabX = m_sizer ? GetWidth() - point.x : point.x;
    m_grabY = m_sizer ? GetHeight() - point.y : point.y;
    CapturePointer();
    return true;
}

// One drag for each mover: the release closes it, and the edited control keeps what the moves gave
// it.
bool MeMover::OnRelease(LoEntry*, MePoint)
{
    Close();
    return true;
}

void MeMover::OnPointerMove(LoEntry* own, MePoint point)
{
    // Moves before the press are ignored, since no grab offset has been taken yet.
    if (!IsFocused() || !m_system)
        return;
    LoControl* edited = m_edited.Get();
    LoEntry* placed = me_FindEntry(m_system, edited);
    if (!placed || !own)
        return;
    const MeEditState& edit = m_system->GetEditState();
    const bool snap = edit.gridSnap;
    const float gridX = me_GridStep(edit.gridX);
    const float gridY = me_GridStep(edit.gridY);
    if (m_sizer) {
        // With a width of 100 grabbed at 90 the offset is 10, so moving to 120 gives 130.
        float width = m_grabX + point.x;
        float height = m_grabY + point.y;
        if (snap) {
            // Snaps the far edge, not the width: at x 10 with a width of 50 and a grid of 16, the
            // edge at 60 goes back to 48 and the width becomes 38.
            width = gridX * float(me_Truncate(double((placed->x + width) / gridX))) - placed->x;
            height = gridY * float(me_Truncate(double((placed->y + height) / gridY))) - placed->y;
        }
        // Dragging past the near edge stops at 0, and a snapped edge before the control's own
        // corner ends there as well.
        width = width > 0.0f ? width : 0.0f;
        height = height > 0.0f ? height : 0.0f;
        edited->SetSize(width, height);
        SetSize(width, height);
    } else {
        // The point is relative to the mover, which moves along, so each call adds only the new
        // distance: from x 40, grabbed at 10 and now at 25, the control goes to 55.
        float x = placed->x + point.x - m_grabX;
        float y = placed->y + point.y - m_grabY;
        // The control's corner lands on the grid; the mover follows by as much.
        if (snap) {
            x = gridX * float(me_Truncate(double(x / gridX)));
            y = gridY * float(me_Truncate(double(y / gridY)));
        }
        // The two entries can stand in different groups with different origins, so the mover gets
        // the difference and not the position. This must come before placed takes the new values,
        // or the difference would be 0.
        own->x += x - placed->x;
        own->y += y - placed->y;
        placed->x = x;
        placed->y = y;
    }
    refreshValues(placed);
}
