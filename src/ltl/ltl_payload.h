// Labels of LTL formulas. An LTL formula is an ordinary Node whose payload
// is an LtlExpressionPayload; the subclasses carry the data of constants and
// variable references. The LtlExpressionFactory makes and owns every payload,
// one object per distinct label, and keeps them until it is destroyed, so
// LTL nodes never share a label (or a store) with model expressions.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "core/numbers.h"
#include "model/expressions/node.h"

namespace velko::ltl {

class Variable;

// The 25 kinds of LTL formula. Kinds 0 to 13 carry the numbers of the model
// expression kinds they translate; the printer and the tests dispatch on
// these numbers.
enum class LtlOperatorKind : std::int32_t {
    AND = 0,
    OR = 1,
    NOT = 2,
    IMPLY = 3,
    EQUALS = 4,
    IFF = 5,
    LT = 6,
    LE = 7,
    GT = 8,
    GE = 9,
    TIMES = 10,
    PLUS = 11,
    DIV = 12,
    MINUS = 13,
    TRUE = 14,
    FALSE = 15,
    RATIONAL_CONSTANT = 16,
    INTEGER_CONSTANT = 17,
    INSTANCE_CONSTANT = 18,
    VARIABLE_REFERENCE = 19,
    // SMV's next-state operator on a term.
    NEXT = 20,
    // The temporal operators of LTL properties.
    X = 21,
    G = 22,
    F = 23,
    U = 24,
};

class LtlExpressionPayload : public Payload {
public:
    explicit LtlExpressionPayload(LtlOperatorKind kind) : kind_(static_cast<std::int32_t>(kind)) {}
    ~LtlExpressionPayload() override = default;
    // The raw number: a node of a foreign family may hold anything here.
    std::int32_t kind() const { return kind_; }

private:
    std::int32_t kind_;
};

// The kind number of an LTL node (its payload must be an LtlExpressionPayload,
// as every node of an LtlExpressionFactory's store has).
inline std::int32_t ltl_kind(const Node* n) { return static_cast<const LtlExpressionPayload*>(n->payload)->kind(); }

inline bool has_ltl_kind(const Node* n, LtlOperatorKind kind) { return ltl_kind(n) == static_cast<std::int32_t>(kind); }

class RationalPayload : public LtlExpressionPayload {
public:
    explicit RationalPayload(const rational& value)
        : LtlExpressionPayload(LtlOperatorKind::RATIONAL_CONSTANT), value_(value) {}
    ~RationalPayload() override = default;
    const rational& value() const { return value_; }

private:
    rational value_;
};

class IntegerPayload : public LtlExpressionPayload {
public:
    explicit IntegerPayload(const integer& value)
        : LtlExpressionPayload(LtlOperatorKind::INTEGER_CONSTANT), value_(value) {}
    ~IntegerPayload() override = default;
    const integer& value() const { return value_; }

private:
    integer value_;
};

class InstancePayload : public LtlExpressionPayload {
public:
    explicit InstancePayload(std::string name)
        : LtlExpressionPayload(LtlOperatorKind::INSTANCE_CONSTANT), name_(std::move(name)) {}
    ~InstancePayload() override = default;
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

// Refers to a variable the factory owns; the payload does not own it.
class VariablePayload : public LtlExpressionPayload {
public:
    explicit VariablePayload(Variable* variable)
        : LtlExpressionPayload(LtlOperatorKind::VARIABLE_REFERENCE), variable_(variable) {}
    ~VariablePayload() override = default;
    Variable* variable() const { return variable_; }

private:
    Variable* variable_;
};

}  // namespace velko::ltl
