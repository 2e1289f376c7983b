/*
 * Builds the text blocks of the track and car pages as SID_ codes computed from an index, and
 * paints them. The four small classes differ just in the kind they pass to GrInfoText, whose Paint
 * reads the current track or car from the race set-up on each call, so a new choice shows without
 * any notice to the graphical.
 */
#include "frontend/info_texts.h"

#include "race/race_setup.h"
#include "widgets/class_registry.h"

#include <cstdio>

ME_DEFINE_CLASS(GrTrackInfo)
ME_DEFINE_CLASS(GrCarInfo1)
ME_DEFINE_CLASS(GrCarInfo2)
ME_DEFINE_CLASS(GrTeamInfo)

bool fe_InfoText(FeInfoKind kind, uint32_t index, char text[FE_INFO_TEXT_SIZE])
{
    text[0] = 0;
    if (kind == FE_INFO_TRACK) {
        if (index >= FE_INFO_TRACKS)
            return true;
        // Ten consecutive ids per track: track 2 starts at 436 and ends at 445. Ten
        // seven-character codes and ten line breaks take 80 of the 128 bytes.
        const uint32_t a = 416 + 10 * index;
        std::snprintf(text, FE_INFO_TEXT_SIZE,
                      "SID_%u\nSID_%u\nSID_%u\n\nSID_%u\nSID_%u\nSID_%u\nSID_%u\nSID_%u\nSID_%u\nSID_%u", a, a + 1,
                      a + 2, a + 3, a + 4, a + 5, a + 6, a + 7, a + 8, a + 9);
        return true;
    }
    if (index >= FE_INFO_CARS)
        return false;
    const bool own = index < FE_INFO_TEAM_CARS;
    // A car with its own pages has eleven ids from 508 + c: three for the team text and four for
    // each page. Car 3 gives c = 33, so 541 to 543, 544 to 547 and 548 to 551.
    const uint32_t c = 11 * index;
    if (kind == FE_INFO_CAR_PAGE1 || kind == FE_INFO_CAR_PAGE2) {
        // Each page: four lines of the car's own ids, or the shared ones.
        const bool first = kind == FE_INFO_CAR_PAGE1;
        const uint32_t id = own ? (first ? 511 : 515) + c : (first ? 751 : 755);
        std::snprintf(text, FE_INFO_TEXT_SIZE, "SID_%u\nSID_%u\nSID_%u\nSID_%u", id, id + 1, id + 2, id + 3);
    } else if (own) {
        std::snprintf(text, FE_INFO_TEXT_SIZE, "SID_759\n  SID_%u\n\nSID_760\n  SID_%u\n\nSID_761\n  SID_%u", 508 + c,
                      509 + c, 510 + c);
    } else {
        std::snprintf(text, FE_INFO_TEXT_SIZE, "SID_759\n  SID_%u\n\nSID_760\n  SID_%u\n", 677 + 2 * index,
                      678 + 2 * index);
    }
    return true;
}

GrInfoText::GrInfoText(MeSystem* owner, FeInfoKind kind) : GrTextAbstract(owner, "small"), m_kind(kind) {}

bool GrInfoText::Paint(MeSystem* system, GrPaintRecord* record, GrPainter* painter)
{
    const uint32_t index = m_kind == FE_INFO_TRACK ? race_Setup().TrackId : race_Setup().GameCar;
    char text[FE_INFO_TEXT_SIZE];
    if (!fe_InfoText(m_kind, index, text)) {
        // Nothing to say about the car, but the child and the style still
        // go as for any text.
        if (!GrObject::Paint(system, record, painter))
            return false;
        record->scale = GetScale();
        record->align = GetAlign();
        return true;
    }
    // paintText takes a count without the terminator; an empty track text goes through with length
    // 0.
    uint32_t length = 0;
    while (text[length])
        ++length;
    return paintText(system, record, painter, text, length);
}

GrTrackInfo::GrTrackInfo(MeSystem* owner) : GrInfoText(owner, FE_INFO_TRACK) {}
GrCarInfo1::GrCarInfo1(MeSystem* owner) : GrInfoText(owner, FE_INFO_CAR_PAGE1) {}
GrCarInfo2::GrCarInfo2(MeSystem* owner) : GrInfoText(owner, FE_INFO_CAR_PAGE2) {}
GrTeamInfo::GrTeamInfo(MeSystem* owner) : GrInfoText(owner, FE_INFO_TEAM) {}
