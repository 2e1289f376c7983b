/*
 * Reduces two referenced variables and an operator to 1 or 0, readable as a number or as text.
 * GetText goes through GetFloat, which bounds the recursion and leaves the comparison to evaluate;
 * evaluate then calls GetFloat on its operands, which may be expressions themselves. The depth
 * counter and the cut flag are plain globals shared by the expressions, so two evaluations must
 * not overlap on different threads.
 */
#include "widgets/data_expression.h"

#include "widgets/record_io.h"

#include <utility>

ME_DEFINE_CLASS(DaBooleanExpression)

const char* const daexpr_OperatorNames[DAEXPR_OPERATOR_COUNT] = {
    "Equal", "Greater", "Greater or equal", "Less", "Less or equal", "Not equal", "Or", "And",
};

DaBooleanExpression::DaBooleanExpression(MeSystem* owner) : DaObject(owner) {}

DaBooleanExpression::DaBooleanExpression(MeSystem* owner, DaObjectRef variable1, DaObjectRef variable2,
                                         const char* name)
    : DaObject(owner, name), m_variable1(std::move(variable1)), m_variable2(std::move(variable2))
{
}

const char* DaBooleanExpression::GetText()
{
    // The digit alone is rewritten; the terminator behind it stays from construction.
    m_text[0] = GetFloat() != 0.0f ? '1' : '0';
    return m_text;
}

namespace {

// How deep evaluation runs through expressions, and whether some branch hit
// the limit: then the outermost expression reads 0 whatever the branches
// gave, so a cycle reads 0 and not the parity of its length.
uint32_t g_evaluationDepth = 0;
bool g_evaluationCut = false;

} // namespace

float DaBooleanExpression::GetFloat()
{
    // Returns before the increment, so each increment below keeps its matching decrement.
    if (g_evaluationDepth >= ME_MAX_RECORD_DEPTH) {
        g_evaluationCut = true;
        return 0.0f;
    }
    ++g_evaluationDepth;
    const float result = evaluate();
    // The depth falls back to 0 in the outermost call alone. Clearing the flag there keeps one cut
    // evaluation from zeroing the next.
    if (--g_evaluationDepth == 0 && g_evaluationCut) {
        g_evaluationCut = false;
        return 0.0f;
    }
    return result;
}

float DaBooleanExpression::evaluate()
{
    // Load takes the operator from the stream unchecked, so its range is tested here on every
    // read.
    if (!m_variable1 || !m_variable2 || m_operator >= DAEXPR_OPERATOR_COUNT)
        return 0.0f;
    const float a = m_variable1->GetFloat();
    bool result = false;
    switch (m_operator) {
    case DAEXPR_OR:
        result = a != 0.0f || m_variable2->GetFloat() != 0.0f;
        break;
    case DAEXPR_AND:
        result = a != 0.0f && m_variable2->GetFloat() != 0.0f;
        break;
    default: {
        const float b = m_variable2->GetFloat();
        switch (m_operator) {
        case DAEXPR_EQUAL: result = a == b; break;
        case DAEXPR_GREATER: result = a > b; break;
        case DAEXPR_GREATER_OR_EQUAL: result = a >= b; break;
        case DAEXPR_LESS: result = a < b; break;
        case DAEXPR_LESS_OR_EQUAL: result = a <= b; break;
        // Only DAEXPR_NOT_EQUAL arrives here: the range test and the outer cases have taken the
        // rest.
        default: result = a != b; break;
        }
    }
    }
    return result ? 1.0f : 0.0f;
}

void DaBooleanExpression::ReleaseReferences()
{
    // Taken out of the fields first: a cycle that leads back here finds them
    // empty and ends.
    DaObjectRef first = std::move(m_variable1);
    DaObjectRef second = std::move(m_variable2);
    ObjectRef::ReleaseData(&first);
    ObjectRef::ReleaseData(&second);
}

bool DaBooleanExpression::Save(OutStream* stream)
{
    return DaObject::Save(stream) && me_WriteU32(stream, m_operator) && SaveByName(stream, &m_variable1) &&
           SaveByName(stream, &m_variable2);
}

bool DaBooleanExpression::Load(InStream* stream, MeSystem* system)
{
    // The order must match Save. A failure partway leaves the fields already read in place.
    return DaObject::Load(stream, system) && me_ReadU32(stream, &m_operator) &&
           LoadByName(stream, &m_variable1, system) && LoadByName(stream, &m_variable2, system);
}
