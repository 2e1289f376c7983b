#include "frontend/screen_check.h"

#include <algorithm>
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
            if (u.hasBox && u.text != t.text && screencheck_Cross(u.box, t.box))
                findings.insert("texts " + screencheck_Quoted(u.text) + " " + screencheck_BoxText(u.box) + " and " +
                                screencheck_Quoted(t.text) + " " + screencheck_BoxText(t.box) + " cross");
        }
    }
}

namespace {

void writeBox(std::ostringstream& out, const ScreenBox& b)
{
    out << b.left << ' ' << b.top << ' ' << b.right << ' ' << b.bottom;
}

bool readBox(std::istringstream& in, ScreenBox& b) { return bool(in >> b.left >> b.top >> b.right >> b.bottom); }

} // namespace

std::string screencheck_Write(const std::vector<ScreenText>& texts)
{
    std::ostringstream out;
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

std::vector<ScreenText> screencheck_Read(const std::string& lines)
{
    std::vector<ScreenText> texts;
    std::istringstream all(lines);
    for (std::string line; std::getline(all, line);) {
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
