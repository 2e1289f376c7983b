/*
 * Saves car set-ups under a name as files in one folder and loads them again, with the dialogs
 * that ask for the name. The two actions only open a dialog; its OnAnswer checks the input and
 * calls fe_CarSetupSave or fe_CarSetupLoad, which do the file work. Saving over an existing name
 * passes through a second dialog that asks first. The load dialog picks from a list that is filled
 * by scanning the folder.
 */
#include "frontend/car_setup_actions.h"

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/strings.h"
#include "platform/files.h"
#include "race/car_setup_file.h"
#include "race/championship.h"
#include "widgets/data_string.h"

ME_DEFINE_CLASS(AcSaveCarSetup)
ME_DEFINE_CLASS(AcLoadCarSetup)

const char CARSETUP_FOLDER[] = "SavedGames";

namespace {

const char kExtension[] = ".car";
// Without the terminating null: 4 for ".car".
const size_t kExtensionLength = sizeof kExtension - 1;
const GameListBox::Look kListLook = {0.25f, 0.4f, 0.7f, 0.7f};

// When the dialog can't be opened, the message still reaches the log.
void tell(MeSystem* system, const char* title, const char* message)
{
    if (!me_OpenDialog<GameMessageDialog>(system, title, message))
        LOG_WARNING("Car set-up: the message could not be shown: ", message);
}

} // namespace

// Does no checking of its own: "a" gives "SavedGames\a.car", and a null name counts as empty.
// Validate the name before using the path.
std::string fe_CarSetupPath(const char* name)
{
    return std::string(CARSETUP_FOLDER) + "\\" + (name ? name : "") + kExtension;
}

bool fe_CarSetupSave(const char* name)
{
    // A name with a separator or ".." would put the file elsewhere.
    if (!champ_SaveNameValid(name)) {
        LOG_ERROR("Car set-up: Not a set-up name: ", name ? name : "");
        return false;
    }
    // The set-up is written to memory first, so a failure there leaves the disk untouched.
    ByteWriter out;
    if (!carsetup_Write(out))
        return false;
    // The result isn't tested here; a folder that can't be made shows up as a failed write below.
    if (!files::isDirectory(CARSETUP_FOLDER))
        files::createDirectory(CARSETUP_FOLDER);
    const std::string path = fe_CarSetupPath(name);
    if (files::writeFileAtomic(path.c_str(), out.data(), out.size()) != files::ERR_NONE) {
        LOG_ERROR("Car set-up: Can't write ", path.c_str());
        return false;
    }
    return true;
}

// Reads the whole file into memory before parsing it; false covers a bad name, an unreadable file
// and contents that carsetup_Read turns down.
bool fe_CarSetupLoad(const char* name)
{
    if (!champ_SaveNameValid(name))
        return false;
    const std::string path = fe_CarSetupPath(name);
    std::vector<uint8_t> bytes;
    if (files::readFile(path.c_str(), &bytes) != files::ERR_NONE) {
        LOG_ERROR("Car set-up: Can't read ", path.c_str());
        return false;
    }
    ByteReader in(bytes.data(), bytes.size());
    return carsetup_Read(in, path.c_str());
}

// ------------------------------------------------------------------ actions

bool AcSaveCarSetup::Run(MeSystem* system, LoEntry*)
{
    // A dialog that fails to open is only logged; the action returns true either way.
    if (!me_OpenDialog<SaveCarSetupDialog>(system))
        LOG_WARNING("AcSaveCarSetup::Run: the dialog could not be shown");
    return true;
}

bool AcLoadCarSetup::Run(MeSystem* system, LoEntry*)
{
    if (!me_OpenDialog<LoadCarSetupDialog>(system))
        LOG_WARNING("AcLoadCarSetup::Run: the dialog could not be shown");
    return true;
}

// ------------------------------------------------------------------ list

CarSetupList::CarSetupList(MeSystem* system, float width, float height)
    : GameListBox(system, width, height, kListLook)
{
    Refill();
}

// Rebuilds the names from the folder. A failed scan leaves the list empty.
void CarSetupList::Refill()
{
    m_names.clear();
    m_cursor = 0;
    std::vector<files::ScanEntry> entries;
    if (files::scanFolder(CARSETUP_FOLDER, "*.car", &entries) == files::ERR_NONE)
        for (const files::ScanEntry& e : entries) {
            // A file called just ".car" has no name left once the extension is cut, so 4
            // characters or fewer are passed over.
            if (e.directory || e.name.size() <= kExtensionLength)
                continue;
            // A name that could not be saved under again is not offered.
            std::string name = e.name.substr(0, e.name.size() - kExtensionLength);
            if (champ_SaveNameValid(name.c_str()))
                m_names.push_back(std::move(name));
        }
    // The selection is carried over as a row number, not a name, so after a refill it can stand on
    // another set-up.
    SetSelection(GetSelection(), false);
}

// The pointer goes into m_names and holds only until the next Refill; null means no valid row is
// selected.
const char* CarSetupList::GetSelectedName()
{
    const int32_t row = GetSelection();
    return row >= 0 && row < GetItemCount() ? m_names[size_t(row)].c_str() : nullptr;
}

// Moves the reading cursor, which is separate from the selection. A row out of range puts it back
// to 0 and returns false: with 3 names, NextItem from row 2 asks for row 3 and ends the walk.
bool CarSetupList::SeekItem(int32_t row)
{
    if (row >= 0 && row < GetItemCount()) {
        m_cursor = row;
        return true;
    }
    m_cursor = 0;
    return false;
}

bool CarSetupList::NextItem() { return SeekItem(m_cursor + 1); }

const char* CarSetupList::GetItemText()
{
    return m_cursor >= 0 && m_cursor < GetItemCount() ? m_names[size_t(m_cursor)].c_str() : nullptr;
}

// ------------------------------------------------------------------ dialogs

SaveCarSetupDialog::SaveCarSetupDialog(MeSystem* system)
    : GameDialog(system, GAMEDIALOG_SAVE_CAR_SETUP)
{
    if (!GetPlacement())
        return;
    // The limit is one below the buffer size, leaving room for the terminating null. OnAnswer
    // takes the name from m_name.
    AddEditField(DaObjectRef(new DaString(system, m_name, int32_t(sizeof m_name) - 1, nullptr)),
                 int32_t(sizeof m_name) - 1);
    AddAnswerButtons(static_cast<Answer>(&SaveCarSetupDialog::OnAnswer), 1, 0);
}

// Answer 0 closes without saving. A bad name or a failed write shows a message and leaves this
// dialog open for another try.
void SaveCarSetupDialog::OnAnswer(uint32_t flag)
{
    if (!flag) {
        Close();
        return;
    }
    if (!champ_SaveNameValid(m_name)) {
        tell(m_system, "SID_775", "Not a set-up name");
        return;
    }
    if (files::exists(fe_CarSetupPath(m_name).c_str())) {
        // Nothing is written until the question is answered.
        if (!me_OpenDialog<OverwriteCarSetupDialog>(m_system, m_name))
            LOG_WARNING("SaveCarSetupDialog: the question could not be shown");
        Close();
        return;
    }
    if (!fe_CarSetupSave(m_name)) {
        tell(m_system, "SID_775", "The set-up could not be saved");
        return;
    }
    Close();
}

OverwriteCarSetupDialog::OverwriteCarSetupDialog(MeSystem* system, const char* name)
    : GameDialog(system, GAMEDIALOG_OVERWRITE_CAR_SETUP)
{
    // Copied because the name comes from the save dialog's own buffer, and that dialog closes
    // right after opening this one.
    str_CopyCut(m_name, sizeof m_name, name ? name : "");
    if (!GetPlacement())
        return;
    AddTextLine(DaObjectRef(new DaString(system, "SID_776", nullptr)), Layout().content);
    AddAnswerButtons(static_cast<Answer>(&OverwriteCarSetupDialog::OnAnswer), 1, 0);
    // A stray Enter keeps the set-up on file.
    DefaultToLastAnswer();
}

// Closes whatever the outcome, unlike the save dialog; answer 0 writes nothing.
void OverwriteCarSetupDialog::OnAnswer(uint32_t flag)
{
    // The old file is replaced whole, never cut first: it stays as it was
    // when the write fails.
    if (flag && !fe_CarSetupSave(m_name))
        tell(m_system, "SID_775", "The set-up could not be saved");
    Close();
}

LoadCarSetupDialog::LoadCarSetupDialog(MeSystem* system)
    : GameDialog(system, GAMEDIALOG_LOAD_CAR_SETUP)
{
    if (!GetPlacement())
        return;
    const GameDialogRect& box = Layout().content;
    m_list = LoControlRef(new CarSetupList(system, box.width, box.height));
    AddControl(m_list, box.x, box.y);
    AddAnswerButtons(static_cast<Answer>(&LoadCarSetupDialog::OnAnswer), 1, 0);
}

// Null when the constructor returned early without a placement, as no list was made then.
CarSetupList* LoadCarSetupDialog::GetList() const { return dynamic_cast<CarSetupList*>(m_list.Get()); }

void LoadCarSetupDialog::OnAnswer(uint32_t flag)
{
    if (!flag) {
        Close();
        return;
    }
    CarSetupList* list = GetList();
    const char* name = list ? list->GetSelectedName() : nullptr;
    // With no row selected the answer is ignored and the dialog stays open.
    if (!name)
        return;
    // A failed load also keeps the dialog open, so another set-up can be picked.
    if (!fe_CarSetupLoad(name)) {
        tell(m_system, "SID_777", "The set-up could not be read");
        return;
    }
    Close();
}
