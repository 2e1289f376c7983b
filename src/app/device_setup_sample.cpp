/*
 * Builds two sample files in memory and returns their bytes: a menu text of keys with quoted
 * words, and a one-page PDF manual. The PDF grows strictly from front to back, because its
 * cross-reference table lists the byte offset at which each object was appended. Anything put in
 * ahead of an object has to be there before its offset is noted.
 */
#include "app/device_setup_sample.h"

#include <cstdio>
#include <string>

std::vector<uint8_t> dlg_SampleMenuTexts()
{
    // The keys are ones the two setup dialogs look up. The optional lines from IDC_STATIC4 on have
    // no entry, so the device setup leaves them out.
    static const char texts[] = "IDD_DEVICE_SETUP \"VRAX 2 Device Setup\"\r\n"
                                "IDC_STATIC1 \"3D device\"\r\n"
                                "IDC_STATIC2 \"Sound device\"\r\n"
                                "IDC_STATIC3 \"Language\"\r\n"
                                "IDC_OK \"Start\"\r\n"
                                "IDC_QUIT \"Quit\"\r\n"
                                "IDC_RELEASE \"Release notes\"\r\n"
                                "IDC_MANUAL \"Manual\"\r\n"
                                "IDC_UPDATE \"Check for update\"\r\n"
                                "IDC_RENDER_SETTINGS \"Render settings\"\r\n"
                                "IDD_RENDER_SETUP \"Render Setup\"\r\n"
                                "IDC_RENDER_OK \"OK\"\r\n"
                                "IDC_RENDER_CANCEL \"Cancel\"\r\n"
                                "IDC_RENDER_DEFAULT \"Default\"\r\n"
                                "IDC_CHECK1 \"Full texture size\"\r\n"
                                "IDC_CHECK2 \"Object textures\"\r\n"
                                "IDC_CHECK3 \"Bilinear filtering\"\r\n"
                                "IDC_CHECK4 \"Trilinear filtering\"\r\n"
                                "IDC_CHECK5 \"Textures in AGP memory\"\r\n"
                                "IDC_CHECK6 \"Triple buffering\"\r\n"
                                "MESSAGE_BOX_21 \"No update is available.|This is the newest version.\" \"Update\"\r\n";
    // One less than the array, to drop the literal's closing zero byte.
    return std::vector<uint8_t>(texts, texts + sizeof texts - 1);
}

namespace {

const char* const kManualLines[] = {
    "VRAX 2 - How to play",
    "",
    "Start: choose Time Attack, Single Race or Championship in the main menu.",
    "Drive: Up accelerates, Down brakes, Left and Right steer.",
    "Gears: S shifts up and A shifts down with the manual gearbox.",
    "Escape holds the race and opens the race menu: go on, restart or retire.",
    "Rules: ramming a slower car shows you the black flag; drive through",
    "the pit lane within two laps or you are disqualified.",
    "Damage: knocks dent the car and can break its engine, gearbox or steering.",
    "Settings: the menu pages set the display, sound and controls.",
};

// A PDF string keeps its brackets and backslashes escaped.
std::string pdfText(const char* line)
{
    std::string out;
    for (const char* c = line; *c; ++c) {
        // A bare bracket or backslash could end or change the string: "(a)" becomes "\(a\)".
        if (*c == '(' || *c == ')' || *c == '\\')
            out += '\\';
        out += *c;
    }
    return out;
}

} // namespace

std::vector<uint8_t> dlg_SampleManual()
{
    std::string content = "BT /F1 12 Tf 15 TL 56 780 Td\n";
    // The ' operator moves down a line before it shows its text, so the empty entry still leaves a
    // gap. With 15 units a line from 780, the first text stands at 765.
    for (const char* line : kManualLines)
        content.append("(").append(pdfText(line)).append(") '\n");
    content += "ET\n";
    // Position decides the number: entry i becomes object i + 1, and references such as "4 0 R"
    // rely on this order.
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < std::size(objects); ++i) {
        // Noted before the append, so it points at the object's own number.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // Entry 0 heads the table as the free one, so five objects make a count of 6.
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char entry[24];
        // Each entry must be exactly 20 bytes long, which the space before the line feed
        // completes.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return std::vector<uint8_t>(pdf.begin(), pdf.end());
}
