// The SMT term layer: the formulas the SMT planner hands to a solver are
// written in a small term language of their own (Booleans, linear integer
// and real arithmetic, named variables of a sort, numeric constants,
// if-then-else and applications of uninterpreted functions), kept apart from
// the model expressions.
//
// SmtFactory is the only maker of SMT terms. Terms are interned Nodes of the
// factory's own NodeManager: a term built twice from the same parts is the
// same node, so terms compare and hash by pointer. No builder checks sorts,
// simplifies, flattens or reorders: the children are exactly the operands
// given.
//
// Ownership and lifetime: the SMT planner owns one factory for its whole
// run. The factory owns every payload, every function sort and, through its
// store, every term; nothing is released before the factory is destroyed.
// Every solver made by make_smt_solver refers back to the factory and must be
// destroyed before it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/numbers.h"
#include "model/env_object.h"
#include "model/expressions/node.h"
#include "model/expressions/node_manager.h"
#include "smt/formula_payload.h"

namespace velko::smt {

class MSatSolver;

class SmtFactory : public EnvObject {
public:
    explicit SmtFactory(Environment& env);
    SmtFactory(const SmtFactory&) = delete;
    SmtFactory& operator=(const SmtFactory&) = delete;
    ~SmtFactory() override;

    // ---- Sorts: the same object on every call ----
    SmtType* boolean_type() { return &boolean_; }
    SmtType* integer_type() { return &integer_; }
    SmtType* real_type() { return &real_; }
    // A new function sort on every call, never an earlier one: a function
    // variable can be made again only with the very sort it was made with.
    SmtType* function_type(const std::vector<SmtType*>& args, SmtType* result);

    // ---- Operators ----
    Node* make_and(Node* a, Node* b);
    Node* make_and(Node* a, Node* b, Node* c);
    Node* make_and(Node* a, Node* b, Node* c, Node* d);
    // Any length: no operand gives a node without children.
    Node* make_and(const std::vector<Node*>& args);
    Node* make_or(Node* a, Node* b);
    Node* make_or(Node* a, Node* b, Node* c);
    Node* make_or(Node* a, Node* b, Node* c, Node* d);
    Node* make_or(const std::vector<Node*>& args);
    Node* make_not(Node* a);
    Node* make_imply(Node* a, Node* b);
    Node* make_iff(Node* a, Node* b);
    Node* make_equals(Node* a, Node* b);
    Node* make_lt(Node* a, Node* b);
    Node* make_le(Node* a, Node* b);
    Node* make_gt(Node* a, Node* b);
    Node* make_ge(Node* a, Node* b);
    Node* make_times(Node* a, Node* b);
    Node* make_plus(Node* a, Node* b);
    Node* make_plus(const std::vector<Node*>& args);
    Node* make_div(Node* a, Node* b);
    Node* make_minus(Node* a, Node* b);
    Node* make_ite(Node* condition, Node* then_term, Node* else_term);
    // TIMES(x, INTEGER_CONSTANT -1).
    Node* make_unary_minus(Node* x);

    // ---- Leaves ----
    Node* make_boolean_constant(bool value);
    // One node per value; the rational 2 and the integer 2 are different
    // terms of different kinds.
    Node* make_integer_constant(const integer& value);
    Node* make_rational_constant(const rational& value);
    // The variable of that name, made on the first request. A name already
    // taken by a variable of another sort object raises RedefinitionError
    // "Variable '<name>' already defined as <kind word>".
    Node* make_variable(const std::string& name, SmtType* type);
    // A variable with a name no variable has yet: `prefix` (or "__fv_" when
    // null) followed by the next value of a counter shared by all prefixes.
    Node* make_fresh_variable(SmtType* type, const char* prefix = nullptr);
    // `function` is the function's VARIABLE term; the arguments become the
    // node's children.
    Node* make_function_application(Node* function, const std::vector<Node*>& args);

    // A new solver over this factory, optimising when `optimize` holds.
    std::shared_ptr<MSatSolver> make_smt_solver(bool optimize);

    // ---- Tests: one comparison of the payload's kind, never fail ----
    static FormulaOperatorKind kind(const Node* n) { return formula_kind(n); }

    bool is_and(Node* n) const { return kind(n) == FormulaOperatorKind::AND; }
    bool is_or(Node* n) const { return kind(n) == FormulaOperatorKind::OR; }
    bool is_not(Node* n) const { return kind(n) == FormulaOperatorKind::NOT; }
    bool is_imply(Node* n) const { return kind(n) == FormulaOperatorKind::IMPLY; }
    bool is_equals(Node* n) const { return kind(n) == FormulaOperatorKind::EQUALS; }
    bool is_iff(Node* n) const { return kind(n) == FormulaOperatorKind::IFF; }
    bool is_lt(Node* n) const { return kind(n) == FormulaOperatorKind::LT; }
    bool is_le(Node* n) const { return kind(n) == FormulaOperatorKind::LE; }
    bool is_gt(Node* n) const { return kind(n) == FormulaOperatorKind::GT; }
    bool is_ge(Node* n) const { return kind(n) == FormulaOperatorKind::GE; }
    bool is_times(Node* n) const { return kind(n) == FormulaOperatorKind::TIMES; }
    bool is_plus(Node* n) const { return kind(n) == FormulaOperatorKind::PLUS; }
    bool is_div(Node* n) const { return kind(n) == FormulaOperatorKind::DIV; }
    bool is_minus(Node* n) const { return kind(n) == FormulaOperatorKind::MINUS; }
    bool is_ite(Node* n) const { return kind(n) == FormulaOperatorKind::ITE; }
    bool is_true(Node* n) const { return kind(n) == FormulaOperatorKind::SMT_TRUE; }
    bool is_false(Node* n) const { return kind(n) == FormulaOperatorKind::SMT_FALSE; }
    bool is_boolean_constant(Node* n) const { return is_true(n) || is_false(n); }
    bool is_rational_constant(Node* n) const { return kind(n) == FormulaOperatorKind::RATIONAL_CONSTANT; }
    bool is_integer_constant(Node* n) const { return kind(n) == FormulaOperatorKind::INTEGER_CONSTANT; }
    // true, false, or a numeric constant.
    bool is_constant(Node* n) const {
        return is_boolean_constant(n) || is_rational_constant(n) || is_integer_constant(n);
    }
    bool is_variable(Node* n) const { return kind(n) == FormulaOperatorKind::VARIABLE; }
    bool is_function_application(Node* n) const { return kind(n) == FormulaOperatorKind::FUNCTION_APPLICATION; }

    // ---- Readers: a term of another kind raises InvalidParameterError ----
    const std::string& get_variable_name(Node* n) const;
    SmtType* get_variable_type(Node* n) const;
    const rational& get_rational_constant(Node* n) const;
    const integer& get_integer_constant(Node* n) const;
    Node* get_applied_function(Node* n) const;

private:
    Node* make_list(Payload* p, const std::vector<Node*>& args);

    // Declared first so that it is destroyed last, after every payload:
    // nodes point to payloads, never the reverse.
    NodeManager nm_;
    std::uint64_t fresh_counter_ = 0;
    std::unordered_map<std::string, std::unique_ptr<SymbolPayload>> variables_;
    std::unordered_map<rational, std::unique_ptr<RationalPayload>> rationals_;
    std::unordered_map<integer, std::unique_ptr<IntegerPayload>> integers_;
    NodeMap<std::unique_ptr<FunctionApplicationPayload>> applications_;

    // One payload per operator and truth value.
    using K = FormulaOperatorKind;
    FormulaPayload and_{K::AND};
    FormulaPayload or_{K::OR};
    FormulaPayload not_{K::NOT};
    FormulaPayload imply_{K::IMPLY};
    FormulaPayload iff_{K::IFF};
    FormulaPayload equals_{K::EQUALS};
    FormulaPayload lt_{K::LT};
    FormulaPayload le_{K::LE};
    FormulaPayload gt_{K::GT};
    FormulaPayload ge_{K::GE};
    FormulaPayload times_{K::TIMES};
    FormulaPayload plus_{K::PLUS};
    FormulaPayload div_{K::DIV};
    FormulaPayload minus_{K::MINUS};
    FormulaPayload ite_{K::ITE};
    FormulaPayload true_{K::SMT_TRUE};
    FormulaPayload false_{K::SMT_FALSE};

    SmtType boolean_{SmtType::BOOLEAN, {}};
    SmtType integer_{SmtType::INTEGER, {}};
    SmtType real_{SmtType::REAL, {}};
    std::vector<std::unique_ptr<SmtType>> function_types_;
};

}  // namespace velko::smt
