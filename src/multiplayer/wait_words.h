// The words of the wait for the next network race: the server by its name,
// who is there and whom the race still waits for, read from the server's
// status answers ("\key\value..." text, one packet or several); and the
// wait's frame that shows them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class UGP007_FileHandler;

enum : uint32_t {
    MULTI_WAIT_LINES = 4,
    MULTI_WAIT_NAMES_SHOWN = 48, // characters of a line's list of names before "and N more"
    MULTI_WAIT_FEWEST_PLAYERS = 2, // a game server starts no race for fewer
};

struct MultiWaitStatus {
    std::string name;                 // the server's, empty until it says
    std::vector<std::string> players; // in the server's order
    std::vector<uint8_t> ready;       // per player: 1 waiting for the start
    bool readyKnown = false;          // the server tells readiness (ready_N)
    bool racing = false;              // a race is under way there
    uint32_t slots = 0;
};

// The value of a key of a status answer, "" when absent.
std::string multi_StatusValue(const std::string& answer, const std::string& key);
// What one answer packet tells: a packet with the players' part
// (player_0 ...) lists them all and replaces the last list.
void multi_WaitStatusRead(MultiWaitStatus* status, const std::string& answer);
// The lines shown: the wait and the server's name (its address until its
// name comes), who is there, whom the race waits for (how many more players
// it needs while there are too few, else those not ready, none of them the
// player, by name `self`), and how to leave.
void multi_WaitLines(const MultiWaitStatus& status, const char* address, const char* self,
                     std::string lines[MULTI_WAIT_LINES]);

// The font the wait's words are written in, in the game's package.
extern const char MULTI_WAIT_FONT[];
// The renderer's text font for the wait, unless one is loaded already:
// false (told in the log) when the font does not load, and the wait then
// shows its activity bar alone.
bool multi_WaitFontLoad(UGP007_FileHandler* package);
// One frame of the wait, shown: the screen cleared, the activity bar, and
// the lines centred one under the other in the renderer's text font. False
// when the frame could not be drawn or shown.
bool multi_WaitFrame(const std::string lines[MULTI_WAIT_LINES]);
