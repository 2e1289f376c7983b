/*
 * Turns the results and messages that refuse or end a network game into sentences for the player.
 * A failed connect, a server's error and a broken link each choose their own text, then meet in
 * multi_TellEnd, which ends in multi_TellPlayer's box. g_endTells carries what came earlier into
 * the last telling: a drop reason noted from chat is preferred to the link's result, and a refusal
 * already told silences it. multi_TellsReset has to run between games, or the old reason or
 * refusal would be applied to the next one.
 */
#include "multiplayer/end_tells.h"

#include "foundation/error_reporter.h"
#include "foundation/word_wrap.h"
#include "multiplayer/game_messages.h"
#include "multiplayer/multi_loop.h"
#include "multiplayer/playback.h"
#include "network/client.h"
#include "network/link.h"
#include "physics/car.h"
#include "platform/files.h"
#include "race/hud.h"
#include "race/race_setup.h"
#include "shell_media/dialog_box.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum : uint32_t {
    TELL_MESSAGE_COLUMNS = 72,  // a message's longest line
    TELL_MESSAGE_WIDTH = 320,   // a message's narrowest width, pixels
    TELL_MESSAGE_CHARACTER = 7, // pixels a character of the dialogs' font
    TELL_MESSAGE_MARGINS = 32,  // pixels beside the text
    TELL_PORT_SHOWN = 16,       // characters of a wrong port quoted
};

const char kNetworkGame[] = "Network game";

struct EndTells {
    bool byLobby = false;                // "-lobby": the lobby shows the note
    char toldWhy[MULTI_CHAT_SHOWN] = {}; // why the server said it drops this game; "" none
    bool refusalTold = false;            // the server's error was told with its reason
};

EndTells g_endTells;

// The refusals a server gives at the connect, and what no server said.
const char* connectText(uint32_t result, uint32_t retryAfter, char* buffer, size_t size)
{
    // Only the hold-off and the unlisted results are written into buffer, the others return
    // literals, so the result must not outlive the caller's buffer.
    switch (result) {
    case APROT_WRONG_VERSION: return "Wrong APROT version!";
    case APROT_WRONG_PASSWORD: return "Invalid password!";
    case APROT_BANNED: return "You're banned!";
    case APROT_SERVER_FULL: return "Server full!";
    case APROT_ADDRESS_FULL: return "The server takes no more players from your address!";
    case APROT_HELD_OFF:
        std::snprintf(buffer, size, "Joined without playing too often: try again in %u s!", retryAfter ? retryAfter : 30u);
        return buffer;
    case APROT_NO_ANSWER:
    case APROT_HOST_FAILED: return "Server not found!";
    default: std::snprintf(buffer, size, "Connection failed (result %u)!", result); return buffer;
    }
}

} // namespace

void multi_TellsReset(bool byLobby)
{
    // The fresh EndTells wipes byLobby as well, so the flag is set after it.
    g_endTells = EndTells{};
    g_endTells.byLobby = byLobby;
}

void multi_TellsByLobby(bool byLobby) { g_endTells.byLobby = byLobby; }

void multi_TellPlayer(const char* title, const char* text)
{
    LOG_ERROR(title, " ", text);
    // Wide enough for its longest line, so that a server's reason is read
    // whole in a window of 640.
    size_t longest = 0;
    // The dialog item keeps a bare pointer into this string, so it has to live until dlgbox_Run
    // returns.
    const std::string lines = wrap_Words(text, TELL_MESSAGE_COLUMNS, &longest);
    platform::DialogItem items[2] = {};
    items[0].kind = platform::DIALOG_TEXT;
    items[0].label = lines.c_str();
    items[1].kind = platform::DIALOG_BUTTON;
    items[1].label = "OK";
    items[1].result = 1;
    platform::DialogSpec spec{};
    spec.title = title;
    // A longest line of 72 characters gives 72 * 7 + 32 = 536 pixels; up to 41 characters (319
    // pixels) the narrowest width of 320 holds.
    spec.width = std::max(int32_t(TELL_MESSAGE_WIDTH), int32_t(longest * TELL_MESSAGE_CHARACTER + TELL_MESSAGE_MARGINS));
    spec.items = items;
    spec.itemCount = 2;
    spec.defaultResult = 1;
    spec.cancelResult = 1;
    spec.rightMargin = -1;
    spec.topMargin = -1;
    uint32_t answer = 0;
    dlgbox_Run(&spec, &answer);
}

void multi_TellEnd(const char* title, const char* shown, const std::string& said)
{
    std::fprintf(stderr, "vrax2: %s\n", said.c_str());
    std::fflush(stderr);
    // multi_TellPlayer logs the shown text itself, so the full sentence is logged here only when
    // it differs; otherwise the log would hold it twice.
    if (shown != said)
        LOG_ERROR(said.c_str());
    const char* note = std::getenv(MULTI_LOBBY_NOTE_VARIABLE);
    // The note needs both the lobby's flag and a variable that is set and not empty. A failed
    // write only warns, and the box is still shown.
    if (g_endTells.byLobby && note && *note &&
        files::writeFileAtomic(note, said.data(), said.size()) != files::ERR_NONE)
        LOG_WARNING("The lobby's note '", note, "' cannot be written");
    multi_TellPlayer(title, shown);
}

std::string multi_AddressFault(const char* address)
{
    const std::string text = address ? address : "";
    if (text.empty())
        return "No game server address was given!";
    // The limit counts the whole text, port included, and keeps one character of LINK_HOST_SIZE
    // for the terminator.
    if (text.size() >= LINK_HOST_SIZE)
        return "The game server address is longer than " + std::to_string(LINK_HOST_SIZE - 1) + " characters!";
    const size_t colon = text.find(':');
    if (colon == 0)
        return "The game server address names no host before its colon!";
    if (colon == std::string::npos)
        return "";
    const std::string port = text.substr(colon + 1);
    const std::string quoted =
        port.size() > TELL_PORT_SHOWN ? port.substr(0, TELL_PORT_SHOWN) + ".." : port;
    if (port.empty())
        return "The game server address has no port after its colon!";
    // An empty port and one with other characters must be turned away before std::stoul, which
    // throws when it finds no number.
    if (port.find_first_not_of("0123456789") != std::string::npos)
        return "The game server address's port \"" + quoted + "\" is not a number!";
    // The length is tested first, so std::stoul sees at most 99999 and cannot overflow. "70000"
    // passes the length and fails the range, as "0" does.
    const bool inRange = port.size() <= 5 && std::stoul(port) >= 1 && std::stoul(port) <= 65535;
    if (!inRange)
        return "The game server address's port " + quoted + " is out of range (1 to 65535)!";
    return "";
}

void multi_TellConnectFailed(uint32_t result, const char* address, uint32_t retryAfter)
{
    char buffer[96];
    std::string text = connectText(result, retryAfter, buffer, sizeof buffer);
    const char* title = result == APROT_HOST_FAILED ? "DNS lookup failed!" : "Game server connection error!";
    // Only a bad argument is traced back to the address; when no fault is found in it, the text
    // with the result number stays.
    if (result == APROT_BAD_ARGUMENT)
        if (const std::string fault = multi_AddressFault(address); !fault.empty())
            text = fault;
    // A refusal is the server's answer; the rest is none at all.
    const bool refused = (result >= APROT_WRONG_VERSION && result <= APROT_SERVER_FULL) ||
                         result == APROT_ADDRESS_FULL || result == APROT_HELD_OFF;
    // The box gets the short text, the other places this longer one: a full server shows "Server
    // full!" and is written as "The game server refused the join: Server full!".
    const std::string said = refused ? "The game server refused the join: " + text
                                     : std::string("The game could not join the game server at ") +
                                           (address ? address : "") + ": " + text;
    multi_TellEnd(title, text.c_str(), said);
}

void multi_TellServerError(const uint8_t* message, uint32_t length)
{
    LOG_ERROR("Error packet received!, closing connection...");
    char reason[MSG_ERROR_TEXT_SIZE];
    msg_ReadError(reason, message, length);
    // Leaving here keeps refusalTold false, so the cut-off that follows is still told.
    if (!reason[0])
        return;
    const std::string text = std::string("The game server refused the join: ") + reason;
    multi_TellEnd(kNetworkGame, text.c_str(), text);
    g_endTells.refusalTold = true;
}

void multi_NoteServerWord(const uint8_t* message, uint32_t length)
{
    if (!message || length < 2)
        return;
    char line[MULTI_CHAT_SHOWN];
    msg_CopyName(line, sizeof line, message + 1, length - 1);
    constexpr size_t kLead = sizeof MSG_DROPPED_LINE - 1;
    // Only a line that begins with MSG_DROPPED_LINE is kept, without that lead. Other chat leaves
    // an earlier reason as it was, and a later drop line replaces it.
    if (std::strncmp(line, MSG_DROPPED_LINE, kLead) == 0)
        std::snprintf(g_endTells.toldWhy, sizeof g_endTells.toldWhy, "%s", line + kLead);
}

void multi_TellCutOff(uint32_t result)
{
    // A refusal the server gave was told already, with its reason.
    if (g_endTells.refusalTold)
        return;
    char text[MULTI_CHAT_SHOWN + 96];
    // The sources are tried from the most telling down: the server's own words, then its goodbye,
    // then what this end saw.
    if (g_endTells.toldWhy[0]) {
        std::snprintf(text, sizeof text, "The game server dropped you: %s.", g_endTells.toldWhy);
    } else if (multi_Client()->goodbye == APROT_TIMED_OUT) {
        // Its telling was lost (a game held up finds what came meanwhile
        // before it, and the rest gone), its goodbye said again was not.
        std::snprintf(text, sizeof text,
                      "The game server dropped you: it heard nothing from your game for longer than it waits.");
    } else {
        // APROT_TIMED_OUT changes sides here: as the goodbye above it meant the server heard
        // nothing from this game, as the result it means this game heard nothing from the server.
        switch (result) {
        case APROT_TIMED_OUT:
            std::snprintf(text, sizeof text, "The connection to the game server is lost: nothing came from it for %.0f s.",
                          multi_Client()->timeOut);
            break;
        case APROT_OVERFLOW:
            std::snprintf(text, sizeof text,
                          "The connection to the game server broke: it sent more than this game could take in.");
            break;
        case APROT_FATAL:
            std::snprintf(text, sizeof text, "The connection to the game server broke: it sent an error.");
            break;
        default: std::snprintf(text, sizeof text, "The game server closed the connection."); break;
        }
    }
    multi_TellEnd(kNetworkGame, text, text);
}

bool multi_TellLinkBroken(uint32_t result)
{
    const char* text = nullptr;
    switch (result) {
    case APROT_CLOSED: text = "Gameserver disconnected!"; break;
    case APROT_TIMED_OUT: text = "Gameserver connection lost!"; break;
    case APROT_OVERFLOW: text = "Gameserver connection overflowed!"; break;
    case APROT_FATAL: text = "Gameserver connection caused a critical error!"; break;
    default: return false;
    }
    hud_ChatAddLine(text);
    LOG_WARNING(text);
    // This may stay silent after a told refusal, but the link has ended all the same, so the chat
    // line, the warning and the true result do not depend on it.
    multi_TellCutOff(result);
    return true;
}

uint32_t multi_CarsOut()
{
    uint32_t out = 0;
    // The mask has 32 bits, and a shift by 32 or more would be undefined.
    for (uint32_t i = 0; i < race_PlayerCount() && i < 32; ++i)
        if (race_Cars()[i].carFlags & PLAYBACK_CAR_OUT)
            out |= 1u << i;
    return out;
}

void multi_TellCarsGone(uint32_t before)
{
    // Only cars newly out remain: with before 0010 and now 0110 the result is 0100, so car 2 alone
    // is told. A car that came back in gives nothing.
    const uint32_t gone = multi_CarsOut() & ~before;
    for (uint32_t i = 0; i < race_PlayerCount() && i < 32; ++i) {
        const PHY_CAR& car = race_Cars()[i];
        if (!(gone & (1u << i)) || car.playerType != PHY_PLAYER_NETWORK)
            continue;
        // The extra zero byte ends a name that fills all PHY_NAME_SIZE characters.
        char name[PHY_NAME_SIZE + 1] = {};
        std::memcpy(name, car.name, PHY_NAME_SIZE);
        char line[MULTI_CHAT_SHOWN];
        std::snprintf(line, sizeof line, "%s left the race.", name[0] ? name : "A player");
        hud_ChatAddLine(line);
        LOG_INFO("Network game: ", line);
    }
}
