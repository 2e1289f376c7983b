#include "frontend/screen_check.h"

#include "renderer/snapshot.h"
#include "widgets/dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

const ScreenBox SCREEN_CHECK_SCREEN{0.0f, 0.0f, float(MENU_LOGICAL_WIDTH), float(MENU_LOGICAL_HEIGHT)};

bool screencheck_Cross(const ScreenBox& a, const ScreenBox& b)
{
    const float slack = 0.5f;
    return std::min(a.right, b.right) - std::max(a.left, b.left) > slack &&
           std::min(a.bottom, b.bottom) - std::max(a.top, b.top) > slack;
}

bool screencheck_Inside(const ScreenBox& inner, const ScreenBox& outer, float slack)
{
    return inner.left >= outer.left - slack && inner.top >= outer.top - slack && inner.right <= outer.right + slack &&
           inner.bottom <= outer.bottom + slack;
}

std::string screencheck_BoxText(const ScreenBox& b)
{
    char text[80];
    std::snprintf(text, sizeof text, "(%g, %g)-(%g, %g)", double(b.left), double(b.top), double(b.right),
                  double(b.bottom));
    return text;
}

std::string screencheck_Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out + "\"";
}

ScreenText screencheck_FromDrawn(const MenuTextDrawn& drawn)
{
    const MeRectRecord& r = *drawn.rect;
    ScreenText t;
    t.text = drawn.text ? drawn.text : "";
    t.box = {drawn.left, drawn.top, drawn.right, drawn.bottom};
    t.control = {r.left, r.top, r.left + r.width, r.top + r.height};
    t.hasBox = drawn.right > drawn.left;
    t.unresolvedId = drawn.unresolvedId;
    std::copy(r.colour, r.colour + 4, t.colour);
    return t;
}

namespace {
// A text's cell with room round it.
ScreenBox clearance(const ScreenBox& b, float room)
{
    return ScreenBox{b.left - room, b.top - room, b.right + room, b.bottom + room};
}

// Two texts one over the other, their columns of ink meeting, with less than
// SCREEN_CHECK_TEXT_ROOM of dark rows between them: one line runs into the
// next (a list's rows, a binding under its action's name).
bool stacked(const ScreenBox& a, const ScreenBox& b)
{
    const float columns = std::min(a.right, b.right) - std::max(a.left, b.left);
    const float gap = std::max(a.top, b.top) - std::min(a.bottom, b.bottom);
    return columns > 0.5f && gap > -0.5f && gap < SCREEN_CHECK_TEXT_ROOM - 0.25f;
}

// Two texts beside each other, their rows of ink meeting but not on one
// line (one hangs lower, as a slider's range label beside its value), with
// less than SCREEN_CHECK_WORD_ROOM between them: they read as one phrase
// ("mph km/h") that none of them is. Texts set on one line as one phrase
// (a rank and its name) read as they are meant to.
bool sideBySide(const ScreenBox& a, const ScreenBox& b)
{
    const float rows = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    const float gap = std::max(a.left, b.left) - std::min(a.right, b.right);
    const bool oneLine = std::fabs(a.top - b.top) <= 2.0f || std::fabs(a.bottom - b.bottom) <= 2.0f;
    return rows > 0.5f && !oneLine && gap > -0.5f && gap < SCREEN_CHECK_WORD_ROOM;
}
} // namespace

void screencheck_Texts(const std::vector<ScreenText>& texts, std::set<std::string>& findings)
{
    for (size_t i = 0; i < texts.size(); ++i) {
        const ScreenText& t = texts[i];
        if (t.unresolvedId >= 0) {
            char id[16];
            std::snprintf(id, sizeof id, "SID_%03d", int(t.unresolvedId));
            findings.insert("text " + screencheck_Quoted(t.text) + " asks for " + id + ", which has no text");
        }
        if (!t.hasBox)
            continue;
        // A glyph may reach a unit past its cell; the rows above and below
        // the line are the font's.
        const ScreenBox allowed{t.control.left - 1.0f, t.control.top - 4.0f, t.control.right + 1.0f,
                                t.control.bottom + 3.0f};
        // A box of no width or height is a point the text is aligned to.
        const bool point = t.control.right - t.control.left < 1.0f || t.control.bottom - t.control.top < 1.0f;
        if (!point && !screencheck_Inside(t.box, allowed, 0.0f))
            findings.insert("text " + screencheck_Quoted(t.text) + " " + screencheck_BoxText(t.box) +
                            " leaves its box " + screencheck_BoxText(t.control));
        if (!screencheck_Inside(t.box, SCREEN_CHECK_SCREEN, 0.5f))
            findings.insert("text " + screencheck_Quoted(t.text) + " " + screencheck_BoxText(t.box) +
                            " leaves the screen");
        for (size_t j = 0; j < i; ++j) {
            const ScreenText& u = texts[j];
            // The same text drawn again over itself (a shadow, a highlight) is one text.
            if (!u.hasBox || u.text == t.text)
                continue;
            const std::string both = "texts " + screencheck_Quoted(u.text) + " " + screencheck_BoxText(u.box) +
                                     " and " + screencheck_Quoted(t.text) + " " + screencheck_BoxText(t.box);
            if (screencheck_Cross(u.box, t.box))
                findings.insert(both + " cross");
            else if (stacked(u.box, t.box) || sideBySide(u.box, t.box))
                findings.insert(both + " run into each other");
        }
    }
}

namespace {

// A text being read: drawn in a box, not fading.
bool opaqueText(const ScreenText& t) { return t.hasBox && t.colour[3] >= 0.99f; }

// Where a text's glyphs put ink: its box without the font's empty rows
// above and below the letters.
ScreenBox inked(const ScreenText& t) { return ScreenBox{t.box.left, t.box.top + 2.0f, t.box.right, t.box.bottom - 2.0f}; }

} // namespace

namespace {
// The room a text's cell keeps from a control the player presses: labels
// closer than that read as the control's own. A label hung from one
// control (a slider's range under its bar) keeps a unit more from any other:
// two units of dark between its digits and the next row's bar read as the
// labels of that bar as much as of their own.
constexpr float kScreenCheckRoom = 2.0f, kScreenCheckHungRoom = 3.0f;

// A label a control hangs above or below itself (a slider's value, its
// range) is drawn for a box that ends just over the control or begins just
// under it, from a point across it. How far from the control it stands so
// (a negative number when it does not hang from it).
float hangGap(const ScreenText& t, const ScreenBox& c)
{
    const float from = t.control.left;
    if (from < c.left - 0.5f || from > c.right + 0.5f)
        return -1.0f;
    const float overBy = c.top - t.control.bottom, underBy = t.control.top - c.bottom;
    const bool above = overBy >= -0.5f && overBy <= 2.5f, below = underBy >= -0.5f && underBy <= 2.5f;
    if (above && below)
        return std::min(overBy, underBy) + 0.5f;
    return above ? overBy + 0.5f : below ? underBy + 0.5f : -1.0f;
}

// How near the pressable control a label hangs from it stands (a negative
// number when it hangs from none): where it could be two controls' (a
// range label hung under its bar, its box ending just over the next
// row's), it is the nearer one's.
float nearestHang(const ScreenText& t, const std::vector<ScreenControl>& controls)
{
    float best = -1.0f;
    for (const ScreenControl& c : controls) {
        const float gap = c.pressable ? hangGap(t, c.box) : -1.0f;
        if (gap >= 0.0f && (best < 0.0f || gap < best))
            best = gap;
    }
    return best;
}
} // namespace

void screencheck_TextsOnControls(const std::vector<ScreenText>& texts, const std::vector<ScreenControl>& controls,
                                 const ScreenBox& readable, std::set<std::string>& findings)
{
    for (const ScreenText& t : texts) {
        if (!opaqueText(t) || !screencheck_Inside(t.box, readable, 1.0f))
            continue;
        const ScreenBox from{t.control.left, t.control.top, t.control.left, t.control.top};
        // Hung from a pressable control a label is that one's, however near
        // another's edge its box ends (as near both, either's).
        const float nearest = nearestHang(t, controls);
        const float room = nearest >= 0.0f ? kScreenCheckHungRoom : kScreenCheckRoom;
        for (const ScreenControl& c : controls) {
            const float gap = hangGap(t, c.box);
            const bool own = gap >= 0.0f && (!c.pressable || gap <= nearest + 0.25f);
            if (screencheck_Cross(c.pressable ? clearance(t.box, room) : inked(t), c.box) &&
                !screencheck_Inside(from, c.box, 0.5f) && !own &&
                (c.pressable || !screencheck_Cross(t.control, c.box)))
                findings.insert("text " + screencheck_Quoted(t.text) + " " + screencheck_BoxText(t.box) +
                                " runs into control " + c.name + " " + screencheck_BoxText(c.box));
        }
    }
}

void screencheck_Panel(const std::vector<ScreenText>& texts, const std::string& name, const ScreenBox& box,
                       const std::vector<ScreenPanelPiece>& pieces, const std::vector<ScreenControl>& pressable,
                       std::set<std::string>& findings)
{
    // A text stands inside the panel or outside it, never across its edge,
    // drawn there as a line or not (a dialog's frame draws two of its four);
    // only the panel's own label may hang beyond it.
    for (const ScreenText& t : texts) {
        const bool label = std::any_of(pieces.begin(), pieces.end(), [&t](const ScreenPanelPiece& piece) {
            return piece.label && screencheck_Inside(t.control, piece.box, 0.5f);
        });
        if (opaqueText(t) && !label && screencheck_Cross(t.box, box) && !screencheck_Inside(t.box, box, 0.5f))
            findings.insert("text " + screencheck_Quoted(t.text) + " " + screencheck_BoxText(t.box) +
                            " crosses the edge of panel " + name + " " + screencheck_BoxText(box));
    }
    for (const ScreenPanelPiece& piece : pieces) {
        const std::string what = std::string(piece.label ? "the label box " : "a line ") +
                                 screencheck_BoxText(piece.box) + " of panel " + name;
        for (const ScreenText& t : texts) {
            const bool own = piece.label && screencheck_Inside(t.control, piece.box, 0.5f);
            if (opaqueText(t) && !own && screencheck_Cross(inked(t), piece.box))
                findings.insert("text " + screencheck_Quoted(t.text) + " " + screencheck_BoxText(t.box) + " lies on " +
                                what);
        }
        for (const ScreenControl& c : pressable)
            if (screencheck_Cross(c.box, piece.box) && !screencheck_Inside(box, c.box, 0.0f))
                findings.insert("control " + c.name + " " + screencheck_BoxText(c.box) + " lies on " + what);
    }
}

void screencheck_PagePanels(const std::vector<ScreenPagePanel>& panels, std::set<std::string>& findings)
{
    for (size_t i = 0; i < panels.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (panels[i].page != panels[j].page && screencheck_Cross(panels[i].box, panels[j].box))
                findings.insert("panel " + panels[i].name + " " + screencheck_BoxText(panels[i].box) + " of page " +
                                panels[i].page + " lies over panel " + panels[j].name + " " +
                                screencheck_BoxText(panels[j].box) + " of page " + panels[j].page);
}

void screencheck_DialogTexts(const std::vector<ScreenText>& texts, const ScreenBox& dialog, const ScreenBox* title,
                             std::set<std::string>& findings)
{
    for (const ScreenText& t : texts) {
        if (!opaqueText(t) || !screencheck_Inside(t.control, dialog, 0.5f))
            continue;
        const std::string quoted = "text " + screencheck_Quoted(t.text) + " " + screencheck_BoxText(t.box);
        if (!screencheck_Inside(t.box, dialog, 0.5f))
            findings.insert(quoted + " leaves its dialog " + screencheck_BoxText(dialog));
        // The title's row: drawn for a place beside the label box.
        if (!title || t.control.top >= title->bottom || t.control.bottom <= title->top)
            continue;
        // A glyph may reach a unit past its measure; the font's empty rows
        // over the letters may lie on the line, the letters may not.
        if (t.box.left < title->left - 1.0f || t.box.right > title->right + 1.0f)
            findings.insert(quoted + " runs out from under the line over the title " + screencheck_BoxText(*title));
        if (inked(t).top < title->top - 0.5f)
            findings.insert(quoted + " crosses the line over the title " + screencheck_BoxText(*title));
    }
}

namespace {

// The relative luminance of an sRGB colour (0..255 channels).
double luminance(const uint8_t rgb[3])
{
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(rgb[0] / 255.0) + 0.7152 * linear(rgb[1] / 255.0) + 0.0722 * linear(rgb[2] / 255.0);
}

double screenCheckRatio(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

} // namespace

// The glyphs are the brightest or darkest pixels of the text's box,
// whichever stand further from the background; the background is a ring
// of pixels just outside the box (clear of the glyphs' soft edges and
// shadow), its median shade deciding (a line or a neighbour's glyph in the
// ring does not).
double screencheck_Contrast(const ScreenText& t, const ScreenPicture& picture)
{
    if (!picture.pixel || !picture.width || !picture.height)
        return 0.0;
    const double sx = double(picture.width) / double(MENU_LOGICAL_WIDTH),
                 sy = double(picture.height) / double(MENU_LOGICAL_HEIGHT);
    const auto x0 = int32_t(std::floor(t.box.left * sx)), y0 = int32_t(std::floor(t.box.top * sy));
    const auto x1 = int32_t(std::ceil(t.box.right * sx)), y1 = int32_t(std::ceil(t.box.bottom * sy));
    std::vector<double> inside, ring;
    const int32_t gap = 3, width = 2;
    uint8_t rgb[3];
    for (int32_t y = y0 - gap - width; y < y1 + gap + width; ++y)
        for (int32_t x = x0 - gap - width; x < x1 + gap + width; ++x) {
            if (x < 0 || y < 0 || x >= int32_t(picture.width) || y >= int32_t(picture.height))
                continue;
            const bool inBox = x >= x0 && x < x1 && y >= y0 && y < y1;
            const bool inRing = x < x0 - gap || x >= x1 + gap || y < y0 - gap || y >= y1 + gap;
            if (!inBox && !inRing)
                continue;
            picture.pixel(uint32_t(x), uint32_t(y), rgb);
            (inBox ? inside : ring).push_back(luminance(rgb));
        }
    if (inside.empty() || ring.empty())
        return 0.0;
    std::sort(inside.begin(), inside.end());
    std::sort(ring.begin(), ring.end());
    const double background = ring[ring.size() / 2];
    const double darkest = inside[inside.size() / 50], brightest = inside[inside.size() - 1 - inside.size() / 50];
    const double text = brightest - background >= background - darkest ? brightest : darkest;
    return screenCheckRatio(text, background);
}

namespace {

// A text fading in or out is not read yet.
bool beingRead(const ScreenText& t, const ScreenBox& readable)
{
    return t.hasBox && t.colour[3] >= 0.99f && screencheck_Inside(t.box, readable, 1.0f);
}

} // namespace

void screencheck_Contrasts(const std::vector<ScreenText>& texts, const ScreenBox& readable,
                           const ScreenPicture& picture, std::set<std::string>& findings)
{
    for (const ScreenText& t : texts) {
        if (!beingRead(t, readable))
            continue;
        const double measured = screencheck_Contrast(t, picture);
        if (measured > 0.0 && measured < 4.5) {
            char line[48];
            std::snprintf(line, sizeof line, " has a contrast of %.1f:1", measured);
            findings.insert("text " + screencheck_Quoted(t.text) + " " + screencheck_BoxText(t.box) + line);
        }
    }
}

std::vector<ScreenBox> screencheck_ImprintBoxes(uint32_t width, uint32_t height)
{
    std::vector<ScreenBox> boxes;
    if (!width || !height)
        return boxes;
    const float sx = float(MENU_LOGICAL_WIDTH) / float(width), sy = float(MENU_LOGICAL_HEIGHT) / float(height);
    for (const SnapshotBox& b : snapshot_ImprintBoxes(width, height))
        boxes.push_back({float(b.left) * sx, float(b.top) * sy, float(b.right) * sx, float(b.bottom) * sy});
    return boxes;
}

void screencheck_Imprint(const std::vector<ScreenText>& texts, const ScreenBox& readable,
                         const std::vector<ScreenBox>& imprint, std::set<std::string>& findings)
{
    for (const ScreenText& t : texts)
        for (const ScreenBox& covered : imprint)
            if (screencheck_Cross(t.box, covered) && beingRead(t, readable))
                findings.insert("text " + screencheck_Quoted(t.text) + " " + screencheck_BoxText(t.box) +
                                " lies under the picture's imprint " + screencheck_BoxText(covered));
}

ScreenBox screencheck_ReadableBox(MeSystem* screen)
{
    LoGroup* active = screen ? screen->GetActiveGroup() : nullptr;
    for (uint32_t i = 0; active && i < active->GetCount(); ++i)
        if (LoEntry* entry = active->GetControl(i))
            if (auto* dialog = dynamic_cast<MeDialog*>(entry->control.Get()))
                if (const LoEntry* placed = dialog->GetPlacement())
                    return ScreenBox{placed->x, placed->y, placed->x + dialog->GetWidth(),
                                     placed->y + dialog->GetHeight()};
    return SCREEN_CHECK_SCREEN;
}

namespace {

void writeBox(std::ostringstream& out, const ScreenBox& b)
{
    out << b.left << ' ' << b.top << ' ' << b.right << ' ' << b.bottom;
}

bool readBox(std::istringstream& in, ScreenBox& b) { return bool(in >> b.left >> b.top >> b.right >> b.bottom); }

} // namespace

std::string screencheck_Write(const std::vector<ScreenText>& texts, const ScreenBox& readable,
                              const std::vector<ScreenBox>& imprint)
{
    std::ostringstream out;
    const ScreenBox& screen = SCREEN_CHECK_SCREEN;
    if (readable.left != screen.left || readable.top != screen.top || readable.right != screen.right ||
        readable.bottom != screen.bottom) {
        out << "readable ";
        writeBox(out, readable);
        out << '\n';
    }
    for (const ScreenBox& b : imprint) {
        out << "imprint ";
        writeBox(out, b);
        out << '\n';
    }
    for (const ScreenText& t : texts) {
        writeBox(out, t.box);
        out << '|';
        writeBox(out, t.control);
        out << '|' << (t.hasBox ? 1 : 0) << ' ' << t.unresolvedId << ' ' << t.colour[3] << '|';
        for (char c : t.text)
            out << (c == '\n' ? "\\n" : c == '\\' ? "\\\\" : std::string(1, c));
        out << '\n';
    }
    return out.str();
}

std::vector<ScreenText> screencheck_Read(const std::string& lines, ScreenBox* readable,
                                         std::vector<ScreenBox>* imprint)
{
    std::vector<ScreenText> texts;
    std::istringstream all(lines);
    if (readable)
        *readable = SCREEN_CHECK_SCREEN;
    if (imprint)
        imprint->clear();
    for (std::string line; std::getline(all, line);) {
        if (line.rfind("readable ", 0) == 0) {
            std::istringstream box(line.substr(9));
            ScreenBox read{};
            if (readable && readBox(box, read))
                *readable = read;
            continue;
        }
        if (line.rfind("imprint ", 0) == 0) {
            std::istringstream box(line.substr(8));
            ScreenBox read{};
            if (imprint && readBox(box, read))
                imprint->push_back(read);
            continue;
        }
        // Three bars before the text; the text may hold bars of its own.
        size_t bars[3];
        size_t at = 0;
        bool whole = true;
        for (size_t& bar : bars) {
            bar = line.find('|', at);
            whole = whole && bar != std::string::npos;
            at = whole ? bar + 1 : at;
        }
        if (!whole)
            continue;
        ScreenText t;
        std::istringstream box(line.substr(0, bars[0])), control(line.substr(bars[0] + 1, bars[1] - bars[0] - 1)),
            words(line.substr(bars[1] + 1, bars[2] - bars[1] - 1));
        int hasBox = 0;
        if (!readBox(box, t.box) || !readBox(control, t.control) || !(words >> hasBox >> t.unresolvedId >> t.colour[3]))
            continue;
        t.hasBox = hasBox != 0;
        const std::string text = line.substr(bars[2] + 1);
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 1 < text.size()) {
                t.text += text[i + 1] == 'n' ? '\n' : text[i + 1];
                ++i;
            } else {
                t.text += text[i];
            }
        }
        texts.push_back(std::move(t));
    }
    return texts;
}
