#include "frontend/file_notices.h"

#include "foundation/error_reporter.h"
#include "foundation/word_wrap.h"
#include "frontend/game_dialog.h"
#include "frontend/menu_functions.h"
#include "race/race_setup.h"
#include "race/replay.h"
#include "shell/config.h"
#include "shell/config_values.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <vector>

const char FE_KEPT_ASIDE_TITLE[] = "File kept aside";
const char FE_LEFT_ALONE_TITLE[] = "File left as it is";
const char FE_UNSAVED_TITLE[] = "Settings not saved";
const char FE_REPLAY_EARLIER_TITLE[] = "Replay from an earlier version";
const char FE_REPLAY_LATER_TITLE[] = "Replay from a later version";
const char FE_REPLAY_DAMAGED_TITLE[] = "Replay damaged";
const char FE_REFUSED_TITLE[] = "Setting not used";

namespace {

// A UTF-8 letter's later bytes take no place of their own.
size_t charsOf(const std::string& text)
{
    size_t chars = 0;
    for (const char c : text)
        chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return chars;
}

// "The file" and the file on one line when it holds both, else the file
// alone, over as many lines as it takes.
std::string namedFile(const std::string& path)
{
    const std::string named = "The file " + path;
    return charsOf(named) <= FE_NOTICE_LINE_CHARS ? named : fe_WrapPath(path);
}

} // namespace

std::string fe_WrapPath(const std::string& path, size_t lineChars)
{
    if (lineChars == 0)
        return path;
    std::string text, line;
    size_t lineLength = 0;
    auto endLine = [&] {
        if (!text.empty())
            text += '\n';
        text += line;
        line.clear();
        lineLength = 0;
    };
    size_t at = 0;
    while (at < path.size()) {
        // The next piece: up to and with its '/', or the rest.
        const size_t slash = path.find('/', at);
        const size_t end = slash == std::string::npos ? path.size() : slash + 1;
        const std::string piece = path.substr(at, end - at);
        at = end;
        const size_t pieceLength = charsOf(piece);
        if (lineLength + pieceLength <= lineChars) {
            line += piece;
            lineLength += pieceLength;
            continue;
        }
        if (lineLength > 0 && pieceLength <= lineChars) {
            endLine();
            line = piece;
            lineLength = pieceLength;
            continue;
        }
        // A name longer than what is left of the line: broken where the line
        // is full, never inside a letter.
        for (size_t i = 0; i < piece.size();) {
            size_t next = i + 1;
            while (next < piece.size() && (static_cast<unsigned char>(piece[next]) & 0xC0) == 0x80)
                ++next;
            if (lineLength == lineChars)
                endLine();
            line.append(piece, i, next - i);
            ++lineLength;
            i = next;
        }
    }
    if (!line.empty())
        endLine();
    return text;
}

namespace {

// A notice's parts, each of one or more lines, in the order they show. Where
// the whole holds more lines than the notice shows, the parts named in
// `merges` (in that order) are put on one line each where the line holds
// them: a path broken over lines keeps the rest in view.
std::string noticeText(std::vector<std::string> parts, std::initializer_list<size_t> merges)
{
    auto lines = [&] {
        size_t count = 0;
        for (const std::string& part : parts)
            count += 1 + size_t(std::count(part.begin(), part.end(), '\n'));
        return count;
    };
    for (const size_t merged : merges) {
        if (lines() <= FE_NOTICE_LINES)
            break;
        std::string one = parts[merged];
        std::replace(one.begin(), one.end(), '\n', ' ');
        if (charsOf(one) <= FE_NOTICE_LINE_CHARS)
            parts[merged] = one;
    }
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : "\n") + part;
    return text;
}

} // namespace

std::string fe_KeptAsideText(const KeptAsideNotice& notice)
{
    // A line each: the notice's lines are placed whole, never broken. The
    // reason's first clause ("Best-time file refused,") stands alone.
    std::string reason = notice.reason;
    const size_t clause = reason.find(", ");
    if (clause != std::string::npos)
        reason[clause + 1] = '\n';
    std::string what = "is left as it is,\nand no change is saved.";
    if (!notice.backup.empty()) {
        const std::string keptAs = "is kept as " + notice.backup;
        what = (charsOf(keptAs) <= FE_NOTICE_LINE_CHARS ? keptAs : "is kept as\n" + fe_WrapPath(notice.backup)) +
               "\nand not used again.";
    }
    return noticeText({reason + ".", namedFile(notice.name), what}, {2, 0});
}

std::string fe_UnsavedText(const ConfigUnsaved& unsaved)
{
    const char* what = unsaved.atStart ? "The settings folder takes no save:" : "A change was not saved:";
    return noticeText({std::string(what) + "\n" + unsaved.why + ".", namedFile(unsaved.file),
                       "is not written; changes stay for this run only."},
                      {0});
}

namespace {

// A replay told by fe_TellReplayRules or fe_TellReplayDamage, waiting for
// the menu's notice.
struct ReplayNotice {
    const char* title;
    std::string text;
    std::string file;
};
std::vector<ReplayNotice> g_replayUntold;

// The replay that plays, as fe_TellReplayRules last named it.
struct ReplayPlaying {
    std::string file;
    uint32_t rules = REPLAY_RULES_CURRENT;
};
ReplayPlaying g_replayPlaying;

// On stderr at once, as the game's other tells of a file, and in the log.
void tellNow(const std::string& text)
{
    LOG_WARNING(text.c_str());
    std::fprintf(stderr, "vrax2: %s\n", text.c_str());
    std::fflush(stderr);
}

} // namespace

std::string fe_ShownPath(const char* path)
{
    std::string shown = path ? path : "";
    std::replace(shown.begin(), shown.end(), '\\', '/');
    return shown;
}

std::string fe_ReplayRulesText(const std::string& file)
{
    return noticeText({"That version ran races a little differently:\nthis replay plays, but may depart from the\n"
                       "race as it was driven.",
                       namedFile(file)},
                      {});
}

bool fe_TellReplayRules(const char* file)
{
    // The name is copied before the temporary file is read: the caller's
    // text may be the temporary name's, which reading it makes again.
    g_replayPlaying = {fe_ShownPath(file), REPLAY_RULES_CURRENT};
    uint32_t rules = REPLAY_RULES_CURRENT;
    if (!file || !replay_TempRules(&rules) || rules == REPLAY_RULES_CURRENT)
        return false;
    g_replayPlaying.rules = rules;
    const std::string& name = g_replayPlaying.file;
    const bool earlier = rules < REPLAY_RULES_CURRENT;
    tellNow("Replay '" + name + "' is from " + (earlier ? "an earlier" : "a later") +
            " version of the game, which ran races a little differently: it plays, but may depart from the race as "
            "it was driven");
    g_replayUntold.push_back(
        {earlier ? FE_REPLAY_EARLIER_TITLE : FE_REPLAY_LATER_TITLE, fe_ReplayRulesText(name), name});
    return true;
}

void fe_ForgetReplayRules() { g_replayUntold.clear(); }

std::string fe_ReplayDamagedText(const std::string& file)
{
    return noticeText({"Its race does not end as the file holds:\nthe file is damaged, and the replay played\n"
                       "only as far as the file reads.",
                       namedFile(file)},
                      {});
}

bool fe_TellReplayDamage()
{
    if (!replay_TakeDamaged() || g_replayPlaying.file.empty() || g_replayPlaying.rules != REPLAY_RULES_CURRENT)
        return false;
    const std::string& name = g_replayPlaying.file;
    tellNow("Replay '" + name +
            "' is damaged: its race does not end as the file holds, and it played only as far as the file reads");
    g_replayUntold.push_back({FE_REPLAY_DAMAGED_TITLE, fe_ReplayDamagedText(name), name});
    return true;
}

std::string fe_RefusedText(const ConfigRefused& refused)
{
    return noticeText({wrap_Words(refused.what, FE_NOTICE_LINE_CHARS), namedFile(refused.file),
                       "keeps " + refused.kept + " as it was written."},
                      {});
}

uint32_t fe_ShowKeptAside(MeSystem* system)
{
    // The settings file's faults in one notice: a value refused goes after
    // what the notice naming its file says, so the player reads of the file
    // once.
    std::vector<ConfigRefused> refused = config_TakeRefused();
    const auto refusalsOf = [&refused](const std::string& file) {
        std::string lines;
        std::erase_if(refused, [&](const ConfigRefused& r) {
            if (r.file != file)
                return false;
            lines.append("\n").append(wrap_Words(r.what, FE_NOTICE_LINE_CHARS));
            return true;
        });
        return lines;
    };
    uint32_t opened = 0;
    const auto show = [&](const char* title, const std::string& text, const std::string& file, const char* what) {
        if (me_OpenDialog<GameMessageDialog>(system, title, text.c_str(), GAMEDIALOG_NOTICE))
            ++opened;
        else
            LOG_WARNING(what, file.c_str());
    };
    for (const KeptAsideNotice& notice : race_TakeKeptAside())
        show(notice.backup.empty() ? FE_LEFT_ALONE_TITLE : FE_KEPT_ASIDE_TITLE,
             fe_KeptAsideText(notice) + refusalsOf(notice.name), notice.name,
             "The notice of a file kept aside could not be shown:");
    for (const ConfigUnsaved& unsaved : config_TakeUnsaved())
        show(FE_UNSAVED_TITLE, fe_UnsavedText(unsaved) + refusalsOf(unsaved.file), unsaved.file,
             "The notice of settings not saved could not be shown:");
    for (const ConfigRefused& r : refused)
        show(FE_REFUSED_TITLE, fe_RefusedText(r), r.file, "The notice of a setting not used could not be shown:");
    fe_TellReplayDamage();
    std::vector<ReplayNotice> replays;
    replays.swap(g_replayUntold);
    for (const ReplayNotice& replay : replays)
        show(replay.title, replay.text, replay.file, "The notice of a replay could not be shown:");
    return opened;
}

uint32_t fe_SaveSettings(MeSystem* system)
{
    if (!config_IsOpen())
        return 0;
    race_SettingsToConfig();
    config_BeginChanges();
    main_ConfigSave();
    config_EndChanges();
    return fe_ShowKeptAside(system);
}

std::string fe_ReplayRefusalText(const std::string& why, const char* file)
{
    std::string text = FE_TEXT_REPLAY_UNPLAYABLE;
    if (!why.empty())
        text.append("\n").append(why);
    if (file && *file && why.find(file) == std::string::npos)
        text.append("\n").append(file);
    return text;
}
