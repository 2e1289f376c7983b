// Small movies written at test time by the ffmpeg program.
#pragma once
#include <string>

// A 64 x 48 movie at 10 frames a second: blue, with the top-left quarter red.
// Writes it with FFmpeg's own MPEG-4 encoder; true when ffmpeg succeeded.
bool writeQuarterMovie(const std::string& path, double seconds);
// Any lavfi source ("testsrc=size=32x24:rate=5"), MPEG-4 in AVI whatever
// the file name's extension.
bool writeMovie(const std::string& path, const std::string& source, double seconds);
