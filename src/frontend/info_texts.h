// Texts of the track and car pages: blocks of lines made of text-id codes
// for the track or car chosen in the race set-up, which the menu screen's
// text drawer turns into the current language.
#pragma once
#include "widgets/text_graphical.h"

#include <cstdint>

enum : uint32_t {
    FE_INFO_TEXT_SIZE = 128, // the text and its terminator
    FE_INFO_TRACKS = 9,      // tracks with texts
    FE_INFO_TEAM_CARS = 20,  // cars with their own pages
    FE_INFO_CARS = 37,       // cars with texts
};

enum FeInfoKind : uint32_t {
    FE_INFO_TRACK = 0,
    FE_INFO_CAR_PAGE1 = 1,
    FE_INFO_CAR_PAGE2 = 2,
    FE_INFO_TEAM = 3,
};

// The text of a kind for a track or car index; false when nothing is to be
// drawn (a car beyond the table). A track beyond the table has an empty text.
bool fe_InfoText(FeInfoKind kind, uint32_t index, char text[FE_INFO_TEXT_SIZE]);

// The four graphicals: the text of their kind for RaceSetup's track or car,
// in their font ("small" when made).
class GrInfoText : public GrTextAbstract {
public:
    GrInfoText(MeSystem* owner, FeInfoKind kind);
    bool Paint(MeSystem* system, GrPaintRecord* record, GrPainter* painter) override;

private:
    FeInfoKind m_kind;
};

class GrTrackInfo : public GrInfoText {
public:
    explicit GrTrackInfo(MeSystem* owner = nullptr);
    ME_DECLARE_CLASS();
};

class GrCarInfo1 : public GrInfoText {
public:
    explicit GrCarInfo1(MeSystem* owner = nullptr);
    ME_DECLARE_CLASS();
};

class GrCarInfo2 : public GrInfoText {
public:
    explicit GrCarInfo2(MeSystem* owner = nullptr);
    ME_DECLARE_CLASS();
};

class GrTeamInfo : public GrInfoText {
public:
    explicit GrTeamInfo(MeSystem* owner = nullptr);
    ME_DECLARE_CLASS();
};
