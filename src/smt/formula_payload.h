// Labels of SMT terms and the sorts of SMT variables. An SMT term is an
// ordinary Node whose payload is a FormulaPayload; the subclasses carry the
// data of constants, variables and function applications. The SmtFactory
// makes and owns every payload and every sort, one object per distinct
// label, and keeps them until it is destroyed.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "core/numbers.h"
#include "model/expressions/node.h"

namespace velko::smt {

// The 21 kinds of SMT term. The numbers are fixed: the factory's tests, the
// printer and the walkers dispatch on them.
enum class FormulaOperatorKind : std::int32_t {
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
    ITE = 14,
    SMT_TRUE = 15,
    SMT_FALSE = 16,
    RATIONAL_CONSTANT = 17,
    INTEGER_CONSTANT = 18,
    VARIABLE = 19,
    FUNCTION_APPLICATION = 20,
};

// Writes the kind's name ("AND", ..., "FUNCTION_APPLICATION"). A value
// outside 0..20 raises InternalError.
std::ostream& operator<<(std::ostream& os, const FormulaOperatorKind& kind);

// A sort. The three base sorts are single objects of the factory, so sorts
// compare by identity. A sort with argument sorts is a function sort whose
// kind is the kind of its result.
class SmtType {
public:
    static constexpr int BOOLEAN = 0;
    static constexpr int REAL = 1;
    static constexpr int INTEGER = 2;

    SmtType(int kind, std::vector<SmtType*> arguments) : kind_(kind), arguments_(std::move(arguments)) {}
    SmtType(const SmtType&) = delete;
    SmtType& operator=(const SmtType&) = delete;
    virtual ~SmtType() = default;

    int kind() const { return kind_; }
    // Not owned; empty for a plain sort.
    const std::vector<SmtType*>& arguments() const { return arguments_; }

private:
    int kind_;
    std::vector<SmtType*> arguments_;
};

class FormulaPayload : public Payload {
public:
    explicit FormulaPayload(FormulaOperatorKind kind) : kind_(static_cast<int>(kind)) {}
    FormulaOperatorKind kind() const { return static_cast<FormulaOperatorKind>(kind_); }

private:
    int kind_;
};

// The kind of an SMT term (the node must carry a FormulaPayload, as every
// node of an SmtFactory does).
inline FormulaOperatorKind formula_kind(const Node* n) {
    return static_cast<const FormulaPayload*>(n->payload)->kind();
}

class RationalPayload : public FormulaPayload {
public:
    explicit RationalPayload(const rational& value)
        : FormulaPayload(FormulaOperatorKind::RATIONAL_CONSTANT), value_(value) {}
    const rational& value() const { return value_; }

private:
    rational value_;
};

class IntegerPayload : public FormulaPayload {
public:
    explicit IntegerPayload(const integer& value)
        : FormulaPayload(FormulaOperatorKind::INTEGER_CONSTANT), value_(value) {}
    const integer& value() const { return value_; }

private:
    integer value_;
};

class SymbolPayload : public FormulaPayload {
public:
    SymbolPayload(std::string name, SmtType* type)
        : FormulaPayload(FormulaOperatorKind::VARIABLE), name_(std::move(name)), type_(type) {}
    const std::string& name() const { return name_; }
    SmtType* type() const { return type_; }

private:
    std::string name_;
    SmtType* type_;
};

// The applied function is given by its VARIABLE term; the arguments are the
// children of the application node.
class FunctionApplicationPayload : public FormulaPayload {
public:
    explicit FunctionApplicationPayload(Node* function)
        : FormulaPayload(FormulaOperatorKind::FUNCTION_APPLICATION), function_(function) {}
    Node* function() const { return function_; }

private:
    Node* function_;
};

}  // namespace velko::smt
