/*
 * Replays scripted mouse events at numbered input polls. eventscript_Install parses the whole file
 * into one shared list, and each eventscript_Poll call advances a counter and posts the events
 * that have come due. Due events are taken from the front of the list, so the file must not name
 * an earlier poll after a later one, which loading enforces. Installing has to precede the first
 * poll, as it sets the counter back to zero.
 */
#include "app/event_script.h"

#include "foundation/error_reporter.h"
#include "platform/files.h"
#include "platform_media/input.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

const char kVariable[] = "VRAX2_INPUT_EVENTS";

struct EventScript {
    std::vector<ScriptedEvent> events; // in the file's order, polls rising
    size_t next = 0;
    uint32_t polls = 0;
};

EventScript g_eventScript;

// A file that does not read is told, and none of it is played.
bool refuse(const char* path, const char* why)
{
    // Events from the lines before a faulty one are already stored; clearing them keeps half a
    // script from playing.
    g_eventScript = EventScript{};
    LOG_ERROR("Input events (VRAX2_INPUT_EVENTS)", path, why);
    std::fprintf(stderr, "vrax2: input events '%s': %s\n", path, why);
    return false;
}

} // namespace

bool eventscript_ParseLine(const std::string& line, ScriptedEvent* event, bool* skip)
{
    *skip = false;
    // Without a '#', find gives npos and substr keeps the whole line.
    std::istringstream fields(line.substr(0, line.find('#')));
    std::string word;
    long long poll = 0;
    if (!(fields >> poll)) {
        // Nothing but spaces (or a comment) is no event and no fault.
        std::istringstream again(line.substr(0, line.find('#')));
        *skip = !(again >> word);
        return false;
    }
    if (poll < 1 || poll > 0x7FFFFFFF || !(fields >> word))
        return false;
    // Built aside so that *event stays untouched when the line is refused.
    ScriptedEvent e;
    e.poll = uint32_t(poll);
    long long a = 0, b = 0;
    if (word == "move") {
        // The limits keep both numbers within int32_t for the casts below.
        if (!(fields >> a >> b) || std::llabs(a) > 100000 || std::llabs(b) > 100000)
            return false;
        e.kind = ScriptedEvent::MOVE;
    } else if (word == "down" || word == "up") {
        if (!(fields >> a) || a < 0 || a >= platform::SYSINPUT_MOUSE_BUTTONS)
            return false;
        e.kind = word == "down" ? ScriptedEvent::DOWN : ScriptedEvent::UP;
    } else {
        return false;
    }
    if (fields >> word)
        return false; // more than the event
    e.a = int32_t(a);
    e.b = int32_t(b);
    *event = e;
    return true;
}

bool eventscript_Install()
{
    g_eventScript = EventScript{};
    const char* path = std::getenv(kVariable);
    if (!path || !path[0])
        return true;
    std::vector<uint8_t> bytes;
    if (files::readFile(path, &bytes) != files::ERR_NONE)
        return refuse(path, "cannot be read");
    std::istringstream lines(std::string(bytes.begin(), bytes.end()));
    uint32_t number = 0;
    for (std::string line; std::getline(lines, line);) {
        // Skipped lines count too, so a reported number matches the file.
        ++number;
        ScriptedEvent e;
        bool skip = false;
        if (eventscript_ParseLine(line, &e, &skip)) {
            // Equal polls are allowed; a falling one would wait behind the later event before it
            // and be posted late.
            if (!g_eventScript.events.empty() && e.poll < g_eventScript.events.back().poll)
                return refuse(path, ("line " + std::to_string(number) + ": its poll comes before the line above's")
                                        .c_str());
            g_eventScript.events.push_back(e);
        } else if (!skip) {
            return refuse(path, ("line " + std::to_string(number) +
                                 " is no event (POLL move DX DY, POLL down BUTTON, POLL up BUTTON)")
                                    .c_str());
        }
    }
    const std::string count = std::to_string(g_eventScript.events.size()) + " events";
    LOG_INFO("Input events", count.c_str(), path);
    return true;
}

void eventscript_Poll()
{
    ++g_eventScript.polls;
    // With events at polls 3, 3 and 5, the third call posts two and the fifth posts one; next only
    // moves forward, so none is posted twice.
    for (; g_eventScript.next < g_eventScript.events.size() && g_eventScript.events[g_eventScript.next].poll <= g_eventScript.polls; ++g_eventScript.next) {
        const ScriptedEvent& e = g_eventScript.events[g_eventScript.next];
        if (e.kind == ScriptedEvent::MOVE)
            platform::sysinput_PostMouseMotion(e.a, e.b);
        else
            platform::sysinput_PostMouseButton(uint32_t(e.a), e.kind == ScriptedEvent::DOWN ? 1 : 0);
    }
}

void eventscript_Remove() { g_eventScript = EventScript{}; }
