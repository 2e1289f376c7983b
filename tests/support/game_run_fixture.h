// The fixture of whole-program tests: a game folder with vrax2 beside the
// sample data, and a private settings folder holding the sample settings with
// the log switched on.
#pragma once
#include "support/game_run.h"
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

    TempDir m_config;
    ScopedEnv m_configHome{"XDG_CONFIG_HOME", m_config.str().c_str()};
    TempDir m_game;
};
