// The sample dialog texts of a language package (DLG_MENU_FILE): every text
// the device and render set-up dialogs show, and the "no update" message.
#pragma once
#include <cstdint>
#include <vector>

std::vector<uint8_t> dlg_SampleMenuTexts();
// The sample manual (DLG_MANUAL_FILE): a one-page PDF on how to play.
std::vector<uint8_t> dlg_SampleManual();
