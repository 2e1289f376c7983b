// A test suite whose tests share one sample game folder, made by mkdata
// once for the suite in a temporary folder ("game" inside dir()).
#pragma once
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

class SampleFolderSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new TempDir;
        ASSERT_EQ(runProgram({VRAX_BIN_DIR "/mkdata", game()}), 0);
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
