#include "frontend/file_notices.h"

#include "foundation/error_reporter.h"
#include "frontend/game_dialog.h"
#include "frontend/menu_functions.h"

const char FE_KEPT_ASIDE_TITLE[] = "File kept aside";
const char FE_LEFT_ALONE_TITLE[] = "File left as it is";

std::string fe_KeptAsideText(const KeptAsideNotice& notice)
{
    // A line each: the notice's lines are placed whole, never broken. The
    // reason's first clause ("Best-time file refused,") stands alone.
    std::string reason = notice.reason;
    const size_t clause = reason.find(", ");
    if (clause != std::string::npos)
        reason[clause + 1] = '\n';
    const std::string named = "The file " + notice.name;
    std::string text = reason + ".\n" + (named.size() <= FE_NOTICE_LINE_CHARS ? named : notice.name);
    if (notice.backup.empty())
        return text + "\nis left as it is,\nand no change is saved.";
    return text + "\nis kept as " + notice.backup + "\nand not used again.";
}

uint32_t fe_ShowKeptAside(MeSystem* system)
{
    uint32_t opened = 0;
    for (const KeptAsideNotice& notice : race_TakeKeptAside()) {
        const std::string text = fe_KeptAsideText(notice);
        const char* title = notice.backup.empty() ? FE_LEFT_ALONE_TITLE : FE_KEPT_ASIDE_TITLE;
        if (me_OpenDialog<GameMessageDialog>(system, title, text.c_str(), GAMEDIALOG_NOTICE))
            ++opened;
        else
            LOG_WARNING("The notice of a file kept aside could not be shown:", notice.name.c_str());
    }
    return opened;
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
