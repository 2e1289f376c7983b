// The sample game folder made by our own builder in a fresh folder, with its
// settings file in place and the main package open, as the program entry
// leaves things before the global initialisation runs.
#pragma once
#include "app/global_init.h"
#include "foundation/package_handler.h"
#include "mkdata/sample_folder.h"
#include "support/sample_game.h"
#include "platform_media/window.h"
#include "race/race_setup_detail.h"
#include "race/records.h"
#include "renderer/drender.h"
#include "shell/config.h"
#include "shell/config_values.h"
#include "shell/languages.h"
#include "shell_media/loader_window.h"
#include "shell/main_package.h"
#include "shell_media/main_window.h"
#include "shell/prefs.h"
#include "widgets/class_registry.h"
#include "support/game_folder.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

class SampleGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A program starts with the race set-up cleared; a test before this
        // one in the same process may have left bits in it (a Quit in the
        // device set-up leaves STATE_QUIT, and a race would end at once).
        RaceSetup = RaceSetupBlock{};
        ASSERT_TRUE(copySampleGameFolder("."));
        std::filesystem::create_directories(folder.settingsFile().parent_path());
        std::filesystem::copy_file(SAMPLE_SETTINGS, folder.settingsFile());
        ASSERT_TRUE(windows_Create(LOADER_WIDTH, LOADER_HEIGHT));
        records_Reset();
        openPackage();
    }
    void TearDown() override
    {
        closeRun();
        windows_Destroy();
        platform::window_Quit();
        records_Reset();
    }
    void openPackage()
    {
        auto* package = new UGP007_PakFileHandler();
        ASSERT_EQ(package->Init("Data\\Main.dta", 0, 1, 4096), 0u);
        main_PakHandler = package;
    }
    // What the program entry does after the game: the renderer, the language
    // table and the configuration go.
    void closeRun()
    {
        drender_Exit();
        drender_FreeDevices();
        language_Free();
        if (config_IsOpen())
            config_Close();
        delete main_PakHandler;
        main_PakHandler = nullptr;
        // The start-up's class registry lives in the memory manager's blocks.
        MeClass::DestroyRegistry();
        main_Settings = ConfigSettings{};
        RaceSetup = RaceSetupBlock{};
    }
    std::string settingsText() const
    {
        std::ifstream in(folder.settingsFile());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    GameFolder folder;
    LogCapture log;
};
