/*
 * Turns comma-separated lap telemetry into sampled channels, derives gear ratios from them, and
 * writes such a record back as text. tm_Parse first rewrites the buffer so that lines and fields
 * can be walked in place through Text, then reads the lap time, the name line and one row per
 * tenth of a second. The lap time alone fixes how many rows are read. The finished record goes to
 * tm_CalcGearRatios or tm_Format, which leave it unchanged.
 */
#include "physics/telemetry.h"

#include "foundation/error_reporter.h"
#include "foundation/memory.h"
#include "foundation/strings.h"

#include <cstdio>
#include <cstring>

const char* const tm_ChannelNames[TM_CHANNELS] = {"Lap_Distance", "RPM",   "Throttle", "Lateral_Accel", "Speed",
                                                  "Frt_Brk",      "B_Brk", "Gear_Pos", "Steer",         "Inline_Accel"};

float tm_GearTable[TM_GEARS];

namespace {

// The text after the rewrite: lines end at NUL (or the buffer's end), fields
// are separated by blanks, and a CR ends a line's fields.
struct Text {
    char* begin;
    char* end;

    char* lineEnd(char* line) const
    {
        // A start at or past the end comes back unchanged, so walking on after the last line reads
        // no memory.
        while (line < end && *line)
            ++line;
        return line;
    }
    // May lie one past the end: a last line without its line end.
    char* nextLine(char* line) const { return lineEnd(line) + 1; }
    bool startsWith(char* line, const char* marker) const
    {
        const uint32_t n = str_Length(marker);
        // The length test comes first, so the comparison stays inside the line. Whatever follows
        // the marker, such as a CR, is ignored.
        return line < end && uint32_t(lineEnd(line) - line) >= n && str_EqualNoCaseN(line, marker, n);
    }
    // The fields of a line as (start, length) pairs.
    std::vector<std::pair<const char*, size_t>> fields(char* line) const
    {
        std::vector<std::pair<const char*, size_t>> out;
        // The line may start one past the end, where the distance to the end would be negative.
        // Such a line yields no fields.
        char* stop = line <= end ? lineEnd(line) : line;
        for (char* p = line; p < stop && *p != '\r';) {
            if (*p == ' ' || *p == '\t') {
                ++p;
                continue;
            }
            char* start = p;
            while (p < stop && *p != ' ' && *p != '\t' && *p != '\r')
                ++p;
            out.push_back({start, size_t(p - start)});
        }
        return out;
    }
};

double number(const char* text, size_t length)
{
    // A field is followed by a blank or more text, not by a NUL of its own, so it is copied and
    // closed here. Characters past the 63rd are dropped.
    char copy[64];
    const size_t n = length < sizeof copy - 1 ? length : sizeof copy - 1;
    std::memcpy(copy, text, n);
    copy[n] = 0;
    return str_ToDouble(copy);
}

float lapTimeOf(const Text& t, char* line)
{
    char copy[64] = {};
    if (line < t.end) {
        const size_t length = size_t(t.lineEnd(line) - line);
        std::memcpy(copy, line, length < sizeof copy - 1 ? length : sizeof copy - 1);
    }
    const double minutes = str_ToDouble(copy);
    // Must be read before the next str_ToDouble moves it. For "1:23.456" it stands on the colon,
    // giving 1 x 60 + 23.456 = 83.456 s. Without a separator the number counts as whole minutes.
    const char* separator = str_GetParseEnd();
    const double seconds = separator && *separator ? str_ToDouble(separator + 1) : 0.0;
    return float(minutes * 60.0 + seconds);
}

TM_DATA* fail(TM_DATA* data, const char* message)
{
    LOG_ERROR(message);
    // The channel arrays hang under the record and go with it. Failures before the allocation pass
    // null.
    mem_Free(data);
    return nullptr;
}

} // namespace

TM_DATA* tm_Parse(char* text, uint32_t length)
{
    if (!text)
        return fail(nullptr, "tm_Parse called without any telemetry data");
    // One pass with exclusive branches: a blank made from a comma must not become '_' in turn. For
    // the same reason a buffer can be parsed once only, as a second pass would turn "SECTION LAPS"
    // into "SECTION_LAPS".
    for (uint32_t i = 0; i < length; ++i) {
        if (text[i] == ' ')
            text[i] = '_';
        else if (text[i] == ',')
            text[i] = ' ';
        else if (text[i] == '\n')
            text[i] = 0;
    }
    const Text t{text, text + length};
    char* line = t.nextLine(text); // the first line is never looked at
    while (line < t.end && !t.startsWith(line, "SECTION LAPS"))
        line = t.nextLine(line);
    if (line >= t.end)
        return fail(nullptr, "Couldn't find 'SECTION,LAPS' in telemetry data");
    line = t.nextLine(line);
    const float lapTime = lapTimeOf(t, line);
    if (line < t.end)
        line = t.nextLine(line);
    while (line < t.end && !t.startsWith(line, "SECTION DATA"))
        line = t.nextLine(line);
    if (line >= t.end)
        return fail(nullptr, "Couldn't find 'SECTION,DATA' in telemetry data.");
    line = t.nextLine(line);
    const auto names = t.fields(line);
    // Bounds fieldChannel, which has TM_MAX_FIELDS entries.
    if (names.size() > TM_MAX_FIELDS)
        return fail(nullptr, "Too many channels in telemetry file.");
    // A lap is checked before anything is allocated for it.
    const float samples = lapTime * 10.0f;
    // Written as a negated range so that NaN fails too. 83.456 s gives 834.56, hence 834 samples.
    if (!(samples >= 1.0f && samples < float(TM_MAX_SAMPLES + 1)))
        return fail(nullptr, "Lap time out of range in telemetry data.");
    const uint32_t count = uint32_t(samples);

    auto* data = static_cast<TM_DATA*>(mem_Alloc(nullptr, sizeof(TM_DATA), 4));
    if (!data)
        return fail(nullptr, "Couldn't allocate memory for telemetry data");
    *data = {};
    int32_t fieldChannel[TM_MAX_FIELDS];
    for (size_t j = 0; j < names.size(); ++j) {
        // An unknown column keeps -1: its values are skipped, but the columns after it stay
        // aligned.
        fieldChannel[j] = -1;
        std::string name(names[j].first, names[j].second);
        for (uint32_t c = 0; c < TM_CHANNELS && fieldChannel[j] < 0; ++c)
            if (str_EqualNoCase(name.c_str(), tm_ChannelNames[c]))
                fieldChannel[j] = int32_t(c);
    }
    data->sampleCount = count;
    data->lapTime = lapTime;
    for (size_t j = 0; j < names.size(); ++j) {
        const int32_t c = fieldChannel[j];
        // A name given twice shares one array, and the later column's value then wins in each row.
        if (c < 0 || data->channels[c])
            continue;
        data->channelMask |= 1u << c;
        data->channels[c] = static_cast<float*>(mem_Alloc(data, (count + 1) * uint32_t(sizeof(float)), 4));
        if (!data->channels[c])
            return fail(data, "Couldn't allocate memory for telemetry data");
        // Rows with fewer fields than names leave zeros behind.
        std::memset(data->channels[c], 0, (count + 1) * sizeof(float));
    }
    // lapLength is read from this channel below, so a record cannot do without it.
    if (!(data->channelMask & (1u << TM_LAP_DISTANCE)))
        return fail(data, "'Lap distance' channel is missing.");

    line = t.nextLine(line);
    for (uint32_t i = 0; i < count; ++i) {
        if (line > t.end)
            return fail(data, "Not enough samples for time given in telemetry data.");
        const auto values = t.fields(line);
        for (size_t j = 0; j < names.size() && j < values.size(); ++j) {
            const int32_t c = fieldChannel[j];
            if (c < 0)
                continue;
            float v = float(number(values[j].first, values[j].second));
            if (c == int32_t(TM_GEAR_POS) && v == 0.0f)
                v = 1.0f;
            data->channels[c][i] = v;
        }
        line = t.nextLine(line);
        // A row counts only if its line end was found: without one, the next start lies past the
        // end.
        if (line > t.end)
            return fail(data, "Not enough samples for time given in telemetry data.");
    }
    for (uint32_t c = 0; c < TM_CHANNELS; ++c)
        if (data->channels[c])
            data->channels[c][count] = data->channels[c][0];
    data->lapLength = data->channels[TM_LAP_DISTANCE][count - 1];
    return data;
}

uint32_t tm_CalcGearRatios(const TM_DATA* data, float* ratios)
{
    for (uint32_t g = 0; g < TM_GEARS; ++g)
        ratios[g] = 0.0f;
    if (!data || !data->channels[TM_RPM] || !data->channels[TM_SPEED] || !data->channels[TM_GEAR_POS]) {
        LOG_ERROR("Missing channel RPM, SPEED or GEAR in telemetry");
        return 0;
    }
    uint32_t counts[TM_GEARS] = {};
    float sums[TM_GEARS] = {};
    for (uint32_t i = 0; i < data->sampleCount; ++i) {
        const float gear = data->channels[TM_GEAR_POS][i];
        const float speed = data->channels[TM_SPEED][i];
        // A standing car says nothing about its gearing.
        if (!(gear >= 1.0f && gear < float(TM_GEARS + 1)) || speed == 0.0f)
            continue;
        // Gear 1 goes to index 0; a fraction is cut off, so 3.7 counts as gear 3.
        const uint32_t g = uint32_t(gear) - 1;
        ++counts[g];
        // 6000 rpm at 100 km/h gives 6000 / (100 x 40.19064), about 1.49.
        sums[g] += data->channels[TM_RPM][i] / (speed * TM_SPEED_TO_RPM);
    }
    for (uint32_t g = 0; g < TM_GEARS; ++g)
        if (counts[g])
            ratios[g] = sums[g] / float(counts[g]);
    // The top gear anchors the filling of gaps below, so it must have been driven.
    if (!counts[TM_GEARS - 1]) {
        LOG_ERROR("No gear ratio found for gear 6 in telemetry!");
        return 0;
    }
    // Runs downwards so that neighbouring gaps build on each other: with gear 6 at 0.9, missing
    // gears 5 and 4 become 0.99 and 1.089. The index is signed to let the loop end below 0.
    for (int32_t g = TM_GEARS - 2; g >= 0; --g)
        if (!counts[g])
            ratios[g] = 1.1f * ratios[g + 1];
    return 1;
}

std::string tm_Format(const TM_DATA* data)
{
    std::string out = "Telemetry,VRAX 2\n";
    out += "SECTION,LAPS\n";
    char text[64];
    const uint32_t minutes = uint32_t(data->lapTime / 60.0f);
    // Seconds are padded to two digits before the point: 63.5 s becomes "1:03.500".
    std::snprintf(text, sizeof text, "%u:%06.3f\n", minutes, double(data->lapTime - 60.0f * float(minutes)));
    out += text;
    out += "SECTION,DATA\n";
    std::vector<uint32_t> present;
    for (uint32_t c = 0; c < TM_CHANNELS; ++c)
        if (data->channels[c])
            present.push_back(c);
    for (size_t k = 0; k < present.size(); ++k) {
        std::string name = tm_ChannelNames[present[k]];
        for (char& ch : name)
            if (ch == '_')
                ch = ' ';
        out += (k ? "," : "") + name;
    }
    out += "\n";
    for (uint32_t i = 0; i < data->sampleCount; ++i) {
        for (size_t k = 0; k < present.size(); ++k) {
            // Nine significant digits are enough to restore a float exactly.
            std::snprintf(text, sizeof text, "%s%.9g", k ? "," : "", double(data->channels[present[k]][i]));
            out += text;
        }
        out += "\n";
    }
    return out;
}
