/*
 * Has the ffmpeg program encode a generated picture source into a short movie file.
 */
#include "support/test_movie.h"

#include "support/run_program.h"

#include <string>

bool writeMovie(const std::string& path, const std::string& source, double seconds)
{
    // -nostdin keeps ffmpeg off the test's own input, and -y replaces an existing file without
    // asking.
    return runProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-t",
                       std::to_string(seconds), "-c:v", "mpeg4", "-q:v", "2", "-f", "avi", path}) == 0;
}

bool writeQuarterMovie(const std::string& path, double seconds)
{
    return writeMovie(path, "color=c=blue:s=64x48:r=10,drawbox=x=0:y=0:w=32:h=24:color=red:t=fill", seconds);
}
