#include "foundation/word_wrap.h"

#include <algorithm>
#include <vector>

namespace {

// The units the game's texts put after a number: time, distance, speed,
// shares, sizes, rates, power and weight. Letter case counts ("m" is a
// metre, "M" no unit; "MB" and "kB" both are).
constexpr std::string_view kUnits[] = {
    "s",   "ms", "min", "h", "m",  "km", "cm", "mm", "km/h", "m/s",  "mph", "%",  "°",  "°C", "px",  "pixel", "pixels",
    "fps", "Hz", "kHz", "B", "kB", "KB", "MB", "GB", "bit",  "bits", "kg",  "lb", "kW", "hp", "bhp", "Nm",    "rpm",
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "10", "-3", "1.5", "10,000", "(12": a word that starts, past an opening
// bracket or a sign, and ends with a digit. "10," ends a clause: what comes
// after it is no unit of it.
bool isNumber(std::string_view word)
{
    while (!word.empty() && (word.front() == '(' || word.front() == '-' || word.front() == '+'))
        word.remove_prefix(1);
    return !word.empty() && isDigit(word.front()) && isDigit(word.back());
}

// The words of a line of the text, blanks between them.
std::vector<std::string_view> wordsOf(std::string_view line)
{
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at < line.size()) {
        const size_t start = line.find_first_not_of(' ', at);
        if (start == std::string_view::npos)
            break;
        const size_t end = std::min(line.find(' ', start), line.size());
        words.push_back(line.substr(start, end - start));
        at = end;
    }
    return words;
}

} // namespace

size_t wrap_Letters(std::string_view text)
{
    return size_t(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool wrap_IsUnit(std::string_view word)
{
    const size_t end = word.find_last_not_of(".,;:!?)");
    if (end == std::string_view::npos)
        return false;
    word = word.substr(0, end + 1);
    return std::find(std::begin(kUnits), std::end(kUnits), word) != std::end(kUnits);
}

std::string wrap_Words(std::string_view text, size_t columns, size_t* longest)
{
    std::string out;
    size_t most = 0;
    bool firstLine = true;
    std::string line;
    size_t lineLetters = 0;
    const auto endLine = [&] {
        most = std::max(most, lineLetters);
        out += (firstLine ? "" : "\n") + line;
        firstLine = false;
        line.clear();
        lineLetters = 0;
    };
    size_t at = 0;
    do {
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::vector<std::string_view> words = wordsOf(text.substr(at, end - at));
        for (size_t i = 0; i < words.size(); ++i) {
            // A piece is a word, or a number with its unit.
            std::string piece(words[i]);
            if (i + 1 < words.size() && isNumber(words[i]) && wrap_IsUnit(words[i + 1]))
                piece.append(" ").append(words[++i]);
            const size_t letters = wrap_Letters(piece);
            if (lineLetters > 0 && lineLetters + 1 + letters > columns)
                endLine();
            if (lineLetters > 0) {
                line += ' ';
                ++lineLetters;
            }
            line += piece;
            lineLetters += letters;
        }
        endLine();
        at = end + 1;
    } while (at <= text.size());
    if (longest)
        *longest = most;
    return out;
}
