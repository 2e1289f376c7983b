// The fixture of whole-program tests: a game folder with vrax2 beside the
// sample data, and a private settings folder holding the sample settings with
// the log switched on.
#pragma once
#include "shell/config.h"
#include "support/game_run.h"
#include "support/input_recording.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

class GameFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(makeGameFolder(m_game.path())) << "vrax2 is not built";
        ASSERT_TRUE(writeSampleSettings(m_game.path()));
    }

    std::filesystem::path log() const { return m_game / "VRAX2000.LOG"; }

    // A setting of the private settings file, before the game starts.
    static void setSetting(const char* name, uint32_t value)
    {
        ASSERT_TRUE(config_Open());
        config_SetDword(name, value);
        config_Close();
    }
    // Short races: one lap against one computer driver, so a session
    // driven to its flag ends soon.
    static void setShortRaces()
    {
        ASSERT_TRUE(config_Open());
        config_SetDword("GameNLaps", 1);
        config_SetDword("GameNOpponents", 1);
        config_Close();
    }
    // Plays `script`, written as `file` in the game folder, from a start
    // without the intro to the game's own end; the exit status (-1: no start).
    int playScript(const char* file, const InputScript& script)
    {
        m_game.write(file, script.bytes());
        GameProcess game;
        if (!game.start(m_game.path(), {"-nointro", "-script", file}))
            return -1;
        return game.wait(kGameGuardMs);
    }

    TempDir m_config;
    ScopedEnv m_configHome{"XDG_CONFIG_HOME", m_config.str().c_str()};
    TempDir m_game;
};
