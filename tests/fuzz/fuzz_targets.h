#pragma once
// The fuzz targets linked into the one fuzzing program (tests/fuzz): the
// table is made by the folder's CMakeLists.txt.
#include <cstddef>
#include <cstdint>

struct FuzzTarget {
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
    size_t (*maxLen)(); // null: libFuzzer's default
    // libFuzzer options the target runs best with, before the command
    // line's (which decide); null: none.
    const char* const* (*options)();
};

extern const FuzzTarget kFuzzTargets[];
extern const size_t kFuzzTargetCount;
