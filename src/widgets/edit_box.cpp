/*
 * Edits the text of a bound variable one character at a time. The variable is the only store of
 * the whole text: the key handlers read it afresh, clamp the caret and the first shown character
 * to it, change their copy, write it back and let updateShown scroll. Draw puts the part that fits
 * into the text graphical's own DaString. Editing is not a stored flag but is read from the
 * pointer capture, so capturing or releasing the pointer is what starts or ends it.
 */
#include "widgets/edit_box.h"

#include "widgets/data_string.h"
#include "widgets/effects_colour.h"
#include "widgets/picture.h"
#include "widgets/record_io.h"
#include "widgets/system.h"
#include "widgets/text_graphical.h"

#include <algorithm>
#include <utility>

ME_DEFINE_CLASS(MeEditBox)

namespace {
constexpr float kBlinkPeriod = 0.8f;
constexpr float kCaretWidth = 2.0f;
constexpr uint8_t kTextIndent = 2;
const float kEditBoxWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
// The background's faint white in the plain states and the brighter one
// while highlighted, focused or pressed.
constexpr uint32_t kHighlightModes = FX_MODE_FOCUS | FX_MODE_FOCUS_IN | FX_MODE_PRESSED | FX_MODE_PRESSED_LOCKED;

// Both colours sit in one effect chain with complementary masks, so each paint mode bit belongs to
// exactly one of them.
GrObjectRef editBoxStandardBackground(MeSystem* system)
{
    const float faint[4] = {1.0f, 1.0f, 1.0f, 0.25f};
    const float bright[4] = {1.0f, 1.0f, 1.0f, 0.5f};
    GrObjectRef background(new GrRectangle(system));
    auto* plain = new FxColor(system, faint);
    *plain->GetPaintModeMask() = ~kHighlightModes;
    auto* lit = new FxColor(system, bright);
    *lit->GetPaintModeMask() = kHighlightModes;
    *plain->GetNextRef() = FxObjectRef(lit);
    *background->GetEffectRef() = FxObjectRef(plain);
    return background;
}
} // namespace

// The text graphical gets a DaString of its own in both constructors: it holds just the part in
// view, while m_variable keeps the whole text.
MeEditBox::MeEditBox(MeSystem* system)
    : LoFocusable(system, 30.0f, 30.0f),
      m_text(new GrText(system, DaObjectRef(new DaString(system)), "system"))
{
}

MeEditBox::MeEditBox(MeSystem* system, float width, float height, DaObjectRef variable, const char* fontName,
                     int32_t maxCharacters)
    : LoFocusable(system, width, height), m_max(maxCharacters), m_variable(std::move(variable)),
      m_text(new GrText(system, DaObjectRef(new DaString(system)), "system")), m_background(editBoxStandardBackground(system))
{
    SetFontByName(fontName);
}

MeEditBox::~MeEditBox() = default;

bool MeEditBox::IsEditing() { return IsCaptured(); }

void MeEditBox::SetTextVariable(DaObjectRef variable)
{
    if (variable)
        m_variable = std::move(variable);
}

void MeEditBox::SetFontByName(const char* name)
{
    if (m_text)
        m_text->SetFont(m_system ? m_system->Objects().FindFont(name) : "system");
}

std::string MeEditBox::currentText()
{
    const char* text = m_variable ? m_variable->GetText() : nullptr;
    // The length comes from TextLength and not from a terminator, so the text of a DaString with a
    // fixed capacity ends at that capacity.
    return text ? std::string(text, m_variable->TextLength()) : std::string();
}

// Needed before the two positions index a text just read, which may have become shorter. With
// m_caret 9 and a text of 4 characters, the caret becomes 4, just behind the last one.
void MeEditBox::limitTo(const std::string& text)
{
    const auto length = int32_t(text.size());
    m_caret = std::clamp(m_caret, 0, length);
    m_first = std::clamp(m_first, 0, length);
}

void MeEditBox::write(const std::string& text)
{
    if (m_variable)
        m_variable->SetFromText(text.c_str());
}

float MeEditBox::measure(const std::string& text, float* height)
{
    // Without a system nothing is measured and the width stays 0, so the fit functions take the
    // whole text in any box wider than the indent.
    float width = 0.0f, lineHeight = 0.0f;
    uint32_t lines = 1;
    const char* font = m_text ? m_text->GetFont() : nullptr;
    if (m_system)
        m_system->Device().DeviceMeasureText(text.c_str(), font ? font : "system", 1.0f, -1.0f, 0, &width, &lineHeight,
                                             &lines);
    if (height)
        *height = lineHeight;
    return width;
}

int32_t MeEditBox::fitForward(const std::string& text, int32_t first, float width)
{
    int32_t fit = 0;
    // Each prefix is measured as a whole, not summed from single characters. If 1, 2 and 3
    // characters measure 10, 20 and 30, a width of 25 gives 2. The negated comparison also stops
    // on a width that is not a number.
    for (int32_t count = 1; first + count <= int32_t(text.size()); ++count) {
        if (!(measure(text.substr(size_t(first), size_t(count))) <= width))
            break;
        fit = count;
    }
    return fit;
}

int32_t MeEditBox::fitBackward(const std::string& text, int32_t caret, float width)
{
    int32_t fit = 0;
    for (int32_t count = 1; count <= caret; ++count) {
        if (!(measure(text.substr(size_t(caret - count), size_t(count))) <= width))
            break;
        fit = count;
    }
    return fit;
}

// Scrolls as little as needed. With characters 10 wide and 55 units of room, 5 fit: a caret at 6
// with m_first 0 moves m_first to 1, and a caret at 10 moves it to 5. When characters are erased
// at the end, the same step pulls earlier ones back into view to fill the box.
void MeEditBox::updateShown()
{
    const std::string text = currentText();
    limitTo(text);
    if (m_caret < m_first)
        m_first = m_caret;
    const float width = GetWidth() - kTextIndent;
    if (m_first + fitForward(text, m_first, width) <= m_caret)
        m_first = m_caret - fitBackward(text, m_caret, width);
}

bool MeEditBox::BeginEditing(LoEntry* entry)
{
    if (!m_system || !m_system->Input().HoverWithKeys(entry))
        return false;
    CapturePointer();
    m_caret = m_variable ? int32_t(currentText().size()) : 0;
    updateShown();
    m_blink = 0.0f;
    return true;
}

// A press during editing ends it first. One made by keys or outside the box is then passed on; a
// pointer press inside falls through and, if the box is still hovered, captures the pointer again.
bool MeEditBox::OnPress(LoEntry*, MePoint point, uint32_t data)
{
    if (data != 1)
        return true;
    // The point is relative to the box, and its borders count as outside: x equal to 0 or to the
    // width is no hit.
    const bool outside = point.x <= 0.0f || point.x >= GetWidth() || point.y <= 0.0f || point.y >= GetHeight();
    if (IsEditing()) {
        m_first = 0;
        ReleasePointer();
        const bool fromKeys = m_system && !m_system->Input().PointerMoved();
        if (m_system && (fromKeys || outside)) {
            SetFocus(nullptr);
            RefreshPointer();
            if (fromKeys) {
                // Enter: the text is done, and the keys go on to the first
                // control below (a dialog's OK).
                m_system->Input().FocusBelow();
            } else {
                // The click that ends editing is not lost: it goes on to
                // what lies under the pointer (a dialog's OK takes the
                // typed text).
                m_system->Input().PointerPress(data);
            }
            return true;
        }
        RefreshPointer();
    }
    if (IsHovered())
        CapturePointer();
    if (outside) {
        SetFocus(nullptr);
        ReleasePointer();
        RefreshPointer();
        return true;
    }
    // The place of the press does not choose the caret position: it goes to the end of the text.
    m_caret = m_variable ? int32_t(currentText().size()) : 0;
    updateShown();
    m_blink = 0.0f;
    return true;
}

bool MeEditBox::OnRelease(LoEntry*, MePoint) { return true; }

bool MeEditBox::OnPressOther(uint16_t code, LoEntry*, MePoint, uint32_t)
{
    if (!IsEditing() || !m_variable)
        return false;
    std::string text = currentText();
    limitTo(text);
    const auto length = int32_t(text.size());
    switch (code) {
    case 2:
        ReleasePointer();
        RefreshPointer();
        return true;
    case 4:
        if (m_caret > 0)
            --m_caret;
        break;
    case 6:
        if (m_caret < length)
            ++m_caret;
        break;
    case 8:
        m_caret = 0;
        break;
    case 9:
        m_caret = length;
        break;
    // Code 13 erases the character at the caret and code 14 the one before it. In "abcd" with the
    // caret at 2, the first gives "abd" with the caret still at 2, the second "acd" with the caret
    // at 1.
    case 13:
        if (m_caret < length) {
            text.erase(size_t(m_caret), 1);
            write(text);
        }
        break;
    case 14:
        if (m_caret > 0) {
            text.erase(size_t(m_caret - 1), 1);
            --m_caret;
            write(text);
        }
        break;
    case 5:
    case 7:
        // Behind the last character a new one is appended and the caret stays on it, so the next
        // press cycles it. The limit counts one place more than the text may use: with m_max 8 the
        // text stops growing at 7 characters. A negative m_max means no limit, and replacing a
        // character is not limited.
        if (m_caret == length) {
            if (m_max >= 0 && length >= m_max - 1)
                break;
            text.push_back(code == 5 ? 'z' : ' ');
        } else {
            // Read as unsigned so that bytes above 127 do not turn negative. The cycle runs from
            // space to 'z' and wraps: code 5 turns a space into 'z', code 7 turns 'z' into a
            // space.
            int c = static_cast<unsigned char>(text[size_t(m_caret)]);
            if (code == 5) {
                --c;
                if (c < ' ')
                    c = 'z';
            } else {
                ++c;
                if (c > 'z' || c < ' ')
                    c = ' ';
            }
            text[size_t(m_caret)] = char(c);
        }
        write(text);
        break;
    default:
        return true;
    }
    // Reads the variable again, so the caret stays inside even if the variable kept less than was
    // written.
    updateShown();
    return true;
}

bool MeEditBox::OnCharPress(uint16_t code, LoEntry*, MePoint, uint32_t)
{
    if (!IsEditing() || !m_variable)
        return false;
    std::string text = currentText();
    limitTo(text);
    const char character = char(code & 0xFF);
    // A zero would end the text where it stands.
    if ((m_max >= 0 && int32_t(text.size()) + 1 >= m_max) || character == 0)
        return true;
    text.insert(size_t(m_caret), 1, character);
    write(text);
    ++m_caret;
    updateShown();
    return true;
}

bool MeEditBox::HandleEvent(LoEntry* entry, MePoint point, MeEvent event, uint32_t data)
{
    // Keeps the box alive to the end of the call: a handler or an action may drop the last other
    // reference, and members are still read after them.
    LoControlRef hold(this);
    const bool answer = event.category == ME_EVENT_PRESS && event.code == 2 && IsEnabled()
                            ? OnPressOther(2, entry, point, data)
                            : LoFocusable::HandleEvent(entry, point, event, data);
    AcObjectRef actions(m_actions);
    if (actions && IsEnabled() && !AcObject::DispatchEvent(actions.Get(), m_system, entry, event) && m_system)
        m_system->Quit(0.0f);
    return answer;
}

bool MeEditBox::Update(float dt, LoEntry* entry)
{
    if (!LoFocusable::Update(dt, entry))
        return false;
    m_blink += dt;
    return true;
}

void MeEditBox::Draw(LoEntry*, MePoint position, const MeClipRect& clip, FxPainter* painter)
{
    const float width = GetWidth(), height = GetHeight();
    DrawGraphical(m_background, MeClipRect{position.x, position.y, width, height}, kEditBoxWhite, clip, painter);
    const std::string text = currentText();
    const auto length = int32_t(text.size());
    // Clamped into locals, so drawing leaves the stored positions alone. The caret's lower bound
    // is first, which keeps the count caret - first below from going negative.
    const int32_t first = std::clamp(m_first, 0, length);
    const int32_t caret = std::clamp(m_caret, first, length);
    const std::string shown = text.substr(size_t(first), size_t(fitForward(text, first, width - kTextIndent)));
    if (IsEditing()) {
        // The caret shows in the second half of each period: hidden at 0.3, drawn at 0.5, and
        // counted from 0 again at 0.8.
        if (m_blink >= kBlinkPeriod)
            m_blink = 0.0f;
        if (m_blink > kBlinkPeriod * 0.5f && m_system) {
            float lineHeight = 0.0f;
            // An empty text is measured as a space to get a line height; if that is still 0, the
            // caret takes the height of the box.
            measure(shown.empty() ? std::string(" ") : shown, &lineHeight);
            const float offset = measure(text.substr(size_t(first), size_t(caret - first)));
            DrawGraphical(*m_system->GetMarkerGraphicRef(),
                          MeClipRect{position.x + kTextIndent + offset, position.y, kCaretWidth,
                                     lineHeight > 0.0f ? lineHeight : height},
                          kEditBoxWhite, clip, painter);
        }
    }
    if (!m_text)
        return;
    if (DaObject* own = m_text->GetVariableRef()->Get())
        own->SetFromText(shown.c_str());
    DrawGraphical(m_text, MeClipRect{position.x + kTextIndent, position.y, width - kTextIndent, height}, kEditBoxWhite, clip,
                  painter);
}

bool MeEditBox::Save(OutStream* stream)
{
    if (!LoFocusable::Save(stream) || !m_text)
        return false;
    // Load reads in this same order. No limit, -1, is stored as 0xFFFFFFFF and becomes -1 again
    // through the cast there.
    return me_WriteU32(stream, uint32_t(m_max)) && SaveVariable(stream, &m_variable) &&
           SaveEffects(stream, m_text->GetEffectRef()) && SaveGraphical(stream, &m_background) &&
           SaveActions(stream, &m_actions) && WriteText(stream, m_text->GetFont());
}

bool MeEditBox::Load(InStream* stream)
{
    uint32_t max = 0;
    char font[EDITBOX_FONT_NAME_SIZE];
    if (!LoFocusable::Load(stream) || !m_text || !me_ReadU32(stream, &max) || !LoadVariable(stream, &m_variable) ||
        !LoadEffects(stream, m_text->GetEffectRef()) || !LoadGraphical(stream, &m_background) ||
        !LoadActions(stream, &m_actions) || !ReadText(stream, font, sizeof(font)))
        return false;
    // Set once every read has succeeded: a failed load keeps the old limit and font, though
    // references read before the failure may already be new.
    m_max = int32_t(max);
    SetFontByName(font);
    return true;
}
