/*
 * Gives the in-race screen pages that come and go with a variable, and lists that draw a
 * variable's items as rows. A page asks Shown() afresh at each paint, pointer test and focus
 * search, and passes the call to MeFrame only when it holds, so no shown state is stored that
 * could go stale. A list's Paint takes its row count from Rows(), then selects each item on the
 * list variable and has RowText() turn it into text. The time list replaces only that last step.
 */
#include "frontend/ingame_page.h"

#include "widgets/paint.h"
#include "widgets/record_io.h"

#include <cmath>
#include <cstring>

ME_DEFINE_CLASS(MePageVrax)
ME_DEFINE_CLASS(GrListVrax)
ME_DEFINE_CLASS(GrTimeListVrax)

MePageVrax::MePageVrax(MeSystem* system) : MeFrame(system) {}

MePageVrax::MePageVrax(MeSystem* system, float width, float height, LoGroupRef group, DaObjectRef variable)
    : MeFrame(system, width, height, std::move(group)), m_variable(std::move(variable))
{
}

// Looks at the cover's own word and not at its Shown(), so pages that name each other cannot
// recurse without end. A cover that is itself hidden by a third page therefore still hides this
// one.
bool MePageVrax::Shown()
{
    // Null for a control that is not a MePageVrax too, which then covers nothing.
    auto* over = dynamic_cast<MePageVrax*>(m_coveredBy.Get());
    // A page covered by itself, or by a chain back to it, is just shown.
    const bool covered = over && over != this && over->ownWordSet();
    return ownWordSet() && !covered;
}

bool MePageVrax::ownWordSet() { return !m_variable || m_variable->GetFloat() != 0.0f; }

LoEntry* MePageVrax::HitTest(MePoint point, LoEntry* entry, const MeClass* filter)
{
    return Shown() ? MeFrame::HitTest(point, entry, filter) : nullptr;
}

int32_t MePageVrax::Paint(LoEntry* entry, MePoint position, const MeClipRect& clip, FxPainter* context)
{
    return Shown() ? MeFrame::Paint(entry, position, clip, context) : 0;
}

void MePageVrax::FocusCandidate(const LoEntry* current, MePoint from, float angle, MePoint offset,
                                LoEntry* candidate, float* bestDistance, LoEntry** best)
{
    if (Shown())
        MeFrame::FocusCandidate(current, from, angle, offset, candidate, bestDistance, best);
}

void MePageVrax::ReleaseReferences()
{
    MeFrame::ReleaseReferences();
    ObjectRef::ReleaseData(&m_variable);
    m_keysStart.Clear();
    m_coveredBy.Clear();
}

bool MePageVrax::Save(OutStream* stream)
{
    return MeFrame::Save(stream) && DaObject::SaveByName(stream, &m_variable);
}

bool MePageVrax::Load(InStream* stream)
{
    return MeFrame::Load(stream) && DaObject::LoadByName(stream, &m_variable, m_system);
}

GrListVrax::GrListVrax(MeSystem* owner) : GrText(owner) {}

GrListVrax::GrListVrax(MeSystem* owner, DaObjectRef list, DaObjectRef count, float rowHeight, const char* fontName)
    : GrText(owner, std::move(list), fontName), m_count(std::move(count)), m_rowHeight(rowHeight)
{
}

// With 20 items and a count of 8 this gives 8, with no count variable 20; 100 items stop at 64.
uint32_t GrListVrax::Rows()
{
    DaObject* list = GetVariableRef()->Get();
    if (!list)
        return 0;
    const int32_t items = list->GetItemCount();
    uint32_t rows = items > 0 ? uint32_t(items) : 0;
    if (m_count) {
        // NaN and negative counts show nothing.
        const float count = m_count->GetFloat();
        // The limit is compared as a float before the cast, since converting a float too large for
        // uint32_t is undefined. The cast cuts fractions: 2.7 gives 2 rows.
        const uint32_t limit = count > 0.0f ? (count < float(GRLIST_MAX_ROWS) ? uint32_t(count) : GRLIST_MAX_ROWS) : 0;
        rows = limit < rows ? limit : rows;
    }
    return rows < GRLIST_MAX_ROWS ? rows : uint32_t(GRLIST_MAX_ROWS);
}

bool GrListVrax::Paint(MeSystem* system, GrPaintRecord* record, GrPainter* painter)
{
    if (!GrObject::Paint(system, record, painter))
        return false;
    DaObject* list = GetVariableRef()->Get();
    // 0 for a null list, so the loop never reaches through it.
    const uint32_t rows = Rows();
    bool drawn = true;
    char buffer[GRTIME_TEXT_SIZE + 8];
    for (uint32_t i = 0; i < rows; ++i) {
        list->SelectItem(int32_t(i));
        const char* text = RowText(list, buffer, sizeof buffer);
        if (!text || !*text)
            continue;
        GrPaintRecord row = *record;
        // Placed by item index, so a skipped item leaves a gap: at a height of 16, row 3 starts 48
        // down.
        row.rect[1] = record->rect[1] + float(i) * m_rowHeight;
        row.rect[3] = m_rowHeight;
        row.scale = GetScale();
        row.align = GetAlign();
        // PaintText stands before drawn, so one failed row does not stop the later ones.
        drawn = PaintText(system, text, GetFont(), uint32_t(std::strlen(text)), &row, painter) && drawn;
    }
    if (list)
        list->SelectItem(0);
    return drawn;
}

const char* GrListVrax::RowText(DaObject* list, char*, size_t) { return list->GetText(); }

const char* GrTimeListVrax::RowText(DaObject* list, char* buffer, size_t size)
{
    const float hundredths = list->GetFloat();
    // FormatTime is given no size, so the room is checked here.
    if (hundredths == 0.0f || size < GRTIME_TEXT_SIZE)
        return nullptr;
    GrTime::FormatTime(hundredths, buffer);
    return buffer;
}

void GrListVrax::ReleaseReferences()
{
    GrText::ReleaseReferences();
    ObjectRef::ReleaseData(&m_count);
}

bool GrListVrax::Save(OutStream* stream)
{
    return GrText::Save(stream) && me_WriteF32(stream, m_rowHeight) && DaObject::SaveByName(stream, &m_count);
}

// Reads in Save's order. An unusable height does not fail the load: 0 or 600 becomes 16.
bool GrListVrax::Load(InStream* stream, MeSystem* system)
{
    float height = 0.0f;
    if (!GrText::Load(stream, system) || !me_ReadF32(stream, &height) ||
        !DaObject::LoadByName(stream, &m_count, system))
        return false;
    // A row height a file makes up stays a sensible one.
    m_rowHeight = std::isfinite(height) && height >= 1.0f && height <= 480.0f ? height : 16.0f;
    return true;
}
