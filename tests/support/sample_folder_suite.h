// A test suite whose tests share one sample game folder as mkdata writes it,
// copied once for the suite into a temporary folder ("game" inside dir()).
#pragma once
#include "support/run_program.h"
#include "support/sample_game.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

class SampleFolderSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TempDir;
        ASSERT_TRUE(copyMkdataFolder(game()));
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    static const TempDir& dir() { return *s_dir; }
    static std::string game() { return (*s_dir / "game").string(); }

private:
    static inline TempDir* s_dir = nullptr;
};
