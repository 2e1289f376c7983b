/*
 * Turns the server's status answers into the lines a waiting player reads, and draws them.
 * multi_WaitStatusRead gathers answers into a MultiWaitStatus that fills up over several packets,
 * looking up each key through multi_StatusValue; multi_WaitLines makes the words from it and
 * multi_WaitFrame shows them. The status and the lines belong to the caller. The text needs a font
 * in the renderer, so multi_WaitFontLoad comes before the first frame.
 */
#include "multiplayer/wait_words.h"

#include "foundation/error_reporter.h"
#include "renderer/drender.h"
#include "renderer/gfx_draw.h"

#include <cstdlib>
#include <cstring>

namespace {

// More than any server holds: a list is read no further.
constexpr uint32_t kWaitWordsMostPlayers = 64;

// Names joined by commas; past the budget of characters, "and N more".
std::string waitWordsNames(const std::vector<std::string>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string next = (text.empty() ? "" : ", ") + names[i];
        // The first name is shown however long it is. The rest counts from the name that did not
        // fit: when the third of five is too much, the line ends in "and 3 more".
        if (!text.empty() && text.size() + next.size() > MULTI_WAIT_NAMES_SHOWN) {
            text += " and " + std::to_string(names.size() - i) + " more";
            break;
        }
        text += next;
    }
    return text;
}

} // namespace

std::string multi_StatusValue(const std::string& answer, const std::string& key)
{
    // The closing backslash keeps "player_1" from matching "player_10".
    const std::string wanted = "\\" + key + "\\";
    size_t at = answer.find(wanted);
    // A key is found only where one begins: not inside another's value
    // ("\player_1\x\" holds no key "1").
    while (at != std::string::npos) {
        size_t fields = 0;
        for (size_t i = 0; i < at; ++i)
            fields += answer[i] == '\\' ? 1 : 0;
        // Keys and values alternate, so a key has an even number of backslashes before it: in
        // "\hostname\x\maxplayers\8" there are two before maxplayers.
        if (fields % 2 == 0)
            break;
        at = answer.find(wanted, at + 1);
    }
    if (at == std::string::npos)
        return {};
    const size_t from = at + wanted.size();
    // The last value has no backslash after it; the search then gives npos, and the length is
    // large enough to take all that remains.
    return answer.substr(from, answer.find('\\', from) - from);
}

void multi_WaitStatusRead(MultiWaitStatus* status, const std::string& answer)
{
    if (!status)
        return;
    // A packet may carry only some of the keys, so an absent or empty one leaves what an earlier
    // packet told.
    if (const std::string name = multi_StatusValue(answer, "hostname"); !name.empty())
        status->name = name;
    if (const std::string slots = multi_StatusValue(answer, "maxplayers"); !slots.empty())
        status->slots = uint32_t(std::strtoul(slots.c_str(), nullptr, 10));
    if (const std::string racing = multi_StatusValue(answer, "racing"); !racing.empty())
        status->racing = racing == "1";
    if (multi_StatusValue(answer, "player_0").empty())
        return;
    status->players.clear();
    status->ready.clear();
    status->readyKnown = false;
    // The numbering is taken to have no gaps: the first missing player ends the list.
    for (uint32_t i = 0; i < kWaitWordsMostPlayers; ++i) {
        const std::string index = std::to_string(i);
        const std::string player = multi_StatusValue(answer, "player_" + index);
        if (player.empty())
            break;
        const std::string ready = multi_StatusValue(answer, "ready_" + index);
        // The two lists grow together, because multi_WaitLines looks up a player's readiness by
        // the same index.
        status->players.push_back(player);
        status->ready.push_back(ready == "1" ? 1 : 0);
        status->readyKnown = status->readyKnown || !ready.empty();
    }
}

void multi_WaitLines(const MultiWaitStatus& status, const char* address, const char* self,
                     std::string lines[MULTI_WAIT_LINES])
{
    const std::string server = status.name.empty() ? std::string(address ? address : "the server") : status.name;
    lines[0] = "Waiting for " + server + " to start the next race";
    if (status.players.empty()) {
        lines[1] = "Asking the server who is there";
        lines[2].clear();
    } else {
        lines[1] = "Players there: " + waitWordsNames(status.players) + " (" + std::to_string(status.players.size()) +
                   " of " + std::to_string(status.slots) + ")";
        // The player's own name is left out, so the line never tells them to wait for themselves.
        std::vector<std::string> missing;
        for (size_t i = 0; i < status.players.size(); ++i)
            if (!status.ready[i] && !(self && status.players[i] == self))
                missing.push_back(status.players[i]);
        // Tested before the subtraction, which would wrap on unsigned sizes. One player there
        // gives 1, shown as "Waiting for 1 more player".
        const size_t lacking =
            status.players.size() < MULTI_WAIT_FEWEST_PLAYERS ? MULTI_WAIT_FEWEST_PLAYERS - status.players.size() : 0;
        // The order of the tests matters: a race under way outweighs the rest, and an empty list
        // of missing names means everyone is ready only when readiness is known.
        if (status.racing)
            lines[2] = "A race is under way: you join the next one";
        // Ready or not, a lone player's race waits for another to come.
        else if (lacking)
            lines[2] = "Waiting for " + std::to_string(lacking) + " more player" + (lacking == 1 ? "" : "s");
        else if (!status.readyKnown)
            lines[2] = "The race starts when every player there is ready";
        else if (!missing.empty())
            lines[2] = "Still waiting for: " + waitWordsNames(missing);
        else
            lines[2] = "Everyone is ready: the race is being set up";
    }
    lines[3] = "Escape leaves the network game";
}

const char MULTI_WAIT_FONT[] = "data\\fonts\\FontMono16x12.TGA";

bool multi_WaitFontLoad(UGP007_FileHandler* package)
{
    // A font that is already loaded is kept, and the wait's words are then drawn in it.
    if (drender_TextGetState() || drender_TextLoadFont(package, MULTI_WAIT_FONT))
        return true;
    LOG_WARNING("The wait for the next race shows no words: its font ", MULTI_WAIT_FONT, " does not load");
    return false;
}

bool multi_WaitFrame(const std::string lines[MULTI_WAIT_LINES])
{
    drender_ClearBackBuffer(nullptr, 0);
    const char* shown[MULTI_WAIT_LINES];
    // The pointers reach into the caller's strings, which must stay unchanged until the drawing
    // call returns.
    for (uint32_t i = 0; i < MULTI_WAIT_LINES; ++i)
        shown[i] = lines[i].c_str();
    return gfx_DrawAliveIndicatorTextPlatform(shown, MULTI_WAIT_LINES) == 1;
}
