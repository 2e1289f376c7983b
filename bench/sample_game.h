// The game folder a bench runs on: the one named on its command line, or
// the sample folder written to a temporary folder, removed again when the
// bench ends.
#pragma once
#include "mkdata/sample_folder.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

class BenchGameFolder {
public:
    // name: the bench's, for the temporary folder and the message.
    BenchGameFolder(int argc, char** argv, const char* name)
    {
        namespace fs = std::filesystem;
        if (argc > 1) {
            m_folder = fs::absolute(argv[1]).string();
            return;
        }
        m_made = fs::temp_directory_path() / (std::string("vrax_bench_") + name + "_" + std::to_string(getpid()));
        fs::create_directories(m_made);
        if (!sample_WriteGameFolder(m_made.string().c_str())) {
            std::fprintf(stderr, "bench_%s: the sample folder could not be written\n", name);
            return;
        }
        m_folder = m_made.string();
    }
    ~BenchGameFolder()
    {
        std::error_code error;
        if (!m_made.empty())
            std::filesystem::remove_all(m_made, error);
    }
    BenchGameFolder(const BenchGameFolder&) = delete;
    BenchGameFolder& operator=(const BenchGameFolder&) = delete;

    // Empty when the sample folder could not be written.
    const std::string& path() const { return m_folder; }

private:
    std::string m_folder;
    std::filesystem::path m_made;
};
