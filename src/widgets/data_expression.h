// A condition over two variables: 1 or 0 from their numbers and an
// operator, so that a designer can enable, cull or switch widgets without
// code.
#pragma once
#include "widgets/data_object.h"

#include <cstdint>

enum : uint32_t {
    DAEXPR_EQUAL = 0,
    DAEXPR_GREATER = 1,
    DAEXPR_GREATER_OR_EQUAL = 2,
    DAEXPR_LESS = 3,
    DAEXPR_LESS_OR_EQUAL = 4,
    DAEXPR_NOT_EQUAL = 5,
    DAEXPR_OR = 6,  // the second variable is read only when the first is 0
    DAEXPR_AND = 7, // the second variable is read only when the first is not 0
    DAEXPR_OPERATOR_COUNT = 8,
};

// The operators' menu texts, in operator order.
extern const char* const daexpr_OperatorNames[DAEXPR_OPERATOR_COUNT];

class DaBooleanExpression : public DaObject {
public:
    explicit DaBooleanExpression(MeSystem* owner);
    DaBooleanExpression(MeSystem* owner, DaObjectRef variable1, DaObjectRef variable2, const char* name);

    ME_DECLARE_CLASS();

    // "1" or "0".
    const char* GetText() override;
    // 0 with a null variable, an operator above 7, or a chain of expressions
    // that reaches itself.
    float GetFloat() override;
    // Releases both variables.
    void ReleaseReferences() override;
    // Name, operator (u32), the two variables' records.
    bool Save(OutStream* stream) override;
    bool Load(InStream* stream, MeSystem* system) override;
    // "Variable 1" and "Variable 2" binding menus and the "Operator" choice.
    void BuildValueMenu(MeSystem* system, MeMenuItem* menu) override;

    uint32_t GetOperator() const { return m_operator; }
    void SetOperator(uint32_t op) { m_operator = op; }
    DaObjectRef& Variable1() { return m_variable1; }
    DaObjectRef& Variable2() { return m_variable2; }

private:
    float evaluate();

    char m_text[2] = {'0', 0};
    DaObjectRef m_variable1;
    DaObjectRef m_variable2;
    uint32_t m_operator = DAEXPR_EQUAL;
};
