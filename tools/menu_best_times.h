// The track table and the best-time file as start-up reads them, so that a
// headless main menu shows the chosen track's best times. Nothing is saved
// back; the table is let go with this object.
#pragma once
#include "foundation/memory.h"
#include "race/race_setup.h"
#include "race/records.h"
#include "shell/config_values.h"
#include "shell/file_load.h"
#include "shell/track_table.h"

class ToolBestTimes {
public:
    ToolBestTimes() = default;
    ToolBestTimes(const ToolBestTimes&) = delete;
    ToolBestTimes& operator=(const ToolBestTimes&) = delete;
    // Before the race set-up is taken from the settings: the table goes
    // into the settings' track list.
    void Load()
    {
        uint32_t size = 0;
        if (void* data = file_Load("Data\\Location\\Tracks.Bin", &size)) {
            m_tracks = track_ReadTable(data, size, &m_count);
            file_Free(data);
        }
        main_Settings.tracks = m_tracks;
        main_Settings.trackCount = m_tracks ? m_count : 0;
        const char* file = main_Settings.fileHighscores[0] ? main_Settings.fileHighscores : CONFIG_DEFAULT_HIGHSCORES;
        records_LoadFile(file);
    }
    ~ToolBestTimes()
    {
        if (!m_tracks)
            return;
        if (main_Settings.tracks == m_tracks) {
            main_Settings.tracks = nullptr;
            main_Settings.trackCount = 0;
        }
        if (race_Setup().Tracks == m_tracks) {
            race_SetTracks(nullptr, 0);
        }
        mem_Free(m_tracks);
    }

private:
    TrackEntry* m_tracks = nullptr;
    uint32_t m_count = 0;
};
