// The LTL formula layer: the SMV encoder writes a planning problem as one
// linear temporal logic formula over SMV variables, in a small term language
// of its own: the Boolean and arithmetic operators of model expressions,
// constants, references to SMV variables, SMV's next-state operator `next`
// and the temporal operators X, G, F and U.
//
// LtlExpressionFactory is the only maker of LTL formulas. Formulas are
// interned Nodes of the factory's own NodeManager: a formula built twice from
// the same parts is the same node. No maker simplifies, flattens or reorders:
// the children are exactly the operands given, in order (an n-ary maker given
// one operand or none makes a node with one child or none).
//
// Ownership and lifetime: the encoder owns one factory for one export. The
// factory owns every payload, every variable and, through its store, every
// node; nothing is released before the factory is destroyed, so node and
// variable pointers stay valid until then.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/numbers.h"
#include "ltl/ltl_payload.h"
#include "ltl/variable.h"
#include "model/expressions/node.h"
#include "model/expressions/node_manager.h"

namespace velko::ltl {

class LtlExpressionFactory {
public:
    LtlExpressionFactory();
    LtlExpressionFactory(const LtlExpressionFactory&) = delete;
    LtlExpressionFactory& operator=(const LtlExpressionFactory&) = delete;
    virtual ~LtlExpressionFactory();

    // ---- Operators ----
    Node* make_and(Node* a, Node* b);
    Node* make_and(const std::vector<Node*>& args);
    Node* make_or(Node* a, Node* b);
    Node* make_or(const std::vector<Node*>& args);
    Node* make_times(Node* a, Node* b);
    Node* make_times(const std::vector<Node*>& args);
    Node* make_plus(Node* a, Node* b);
    Node* make_plus(const std::vector<Node*>& args);
    Node* make_not(Node* a);
    Node* make_imply(Node* a, Node* b);
    Node* make_iff(Node* a, Node* b);
    Node* make_equals(Node* a, Node* b);
    Node* make_lt(Node* a, Node* b);
    Node* make_le(Node* a, Node* b);
    Node* make_gt(Node* a, Node* b);
    Node* make_ge(Node* a, Node* b);
    Node* make_div(Node* a, Node* b);
    Node* make_minus(Node* a, Node* b);
    // TIMES(x, INTEGER_CONSTANT -1).
    Node* make_unary_minus(Node* x);
    // The value of the term a in the next state.
    Node* make_next(Node* a);
    Node* make_x(Node* a);
    Node* make_g(Node* a);
    Node* make_f(Node* a);
    // a holds until b holds.
    Node* make_u(Node* a, Node* b);

    // ---- Leaves: one payload per value (name, variable), hence one node ----
    Node* make_boolean_constant(bool value);
    // The rational 0 and the integer 0 are different nodes of different kinds.
    Node* make_rational_constant(const rational& value);
    Node* make_integer_constant(const integer& value);
    Node* make_instance_constant(const std::string& name);
    // A new variable on every call, also for a name given before.
    Variable* make_variable(const std::string& name, std::shared_ptr<model::TypeBase> type);
    Node* make_variable_reference(Variable* variable);

    // ---- Tests: one comparison of the payload's kind, never fail ----
    static bool is(const Node* n, LtlOperatorKind kind) { return has_ltl_kind(n, kind); }

    bool is_and(Node* n) const { return is(n, LtlOperatorKind::AND); }
    bool is_or(Node* n) const { return is(n, LtlOperatorKind::OR); }
    bool is_not(Node* n) const { return is(n, LtlOperatorKind::NOT); }
    bool is_imply(Node* n) const { return is(n, LtlOperatorKind::IMPLY); }
    bool is_iff(Node* n) const { return is(n, LtlOperatorKind::IFF); }
    bool is_equals(Node* n) const { return is(n, LtlOperatorKind::EQUALS); }
    bool is_lt(Node* n) const { return is(n, LtlOperatorKind::LT); }
    bool is_le(Node* n) const { return is(n, LtlOperatorKind::LE); }
    bool is_gt(Node* n) const { return is(n, LtlOperatorKind::GT); }
    bool is_ge(Node* n) const { return is(n, LtlOperatorKind::GE); }
    bool is_times(Node* n) const { return is(n, LtlOperatorKind::TIMES); }
    bool is_plus(Node* n) const { return is(n, LtlOperatorKind::PLUS); }
    bool is_div(Node* n) const { return is(n, LtlOperatorKind::DIV); }
    bool is_minus(Node* n) const { return is(n, LtlOperatorKind::MINUS); }
    bool is_rational_constant(Node* n) const { return is(n, LtlOperatorKind::RATIONAL_CONSTANT); }
    bool is_integer_constant(Node* n) const { return is(n, LtlOperatorKind::INTEGER_CONSTANT); }
    bool is_instance_constant(Node* n) const { return is(n, LtlOperatorKind::INSTANCE_CONSTANT); }
    bool is_variable_reference(Node* n) const { return is(n, LtlOperatorKind::VARIABLE_REFERENCE); }
    bool is_next(Node* n) const { return is(n, LtlOperatorKind::NEXT); }
    bool is_x(Node* n) const { return is(n, LtlOperatorKind::X); }
    bool is_g(Node* n) const { return is(n, LtlOperatorKind::G); }
    bool is_f(Node* n) const { return is(n, LtlOperatorKind::F); }
    bool is_u(Node* n) const { return is(n, LtlOperatorKind::U); }
    bool is_boolean_constant(Node* n) const { return is(n, LtlOperatorKind::TRUE) || is(n, LtlOperatorKind::FALSE); }
    // TRUE, FALSE, rational, integer and instance constants (not variables).
    bool is_constant(Node* n) const;
    // A rational or integer constant equal to 0 (FALSE is no zero).
    bool is_zero(Node* n) const;

    // ---- Readers: a node of another kind raises InvalidParameterError ----
    const rational& get_rational_constant(Node* n) const;
    const integer& get_integer_constant(Node* n) const;
    const std::string& get_instance_constant(Node* n) const;
    Variable* get_variable_from_reference(Node* n) const;
    bool get_boolean_constant(Node* n) const;

private:
    Node* make_list(Payload* p, const std::vector<Node*>& args);

    // Declared first so that it is destroyed last, after every payload:
    // nodes point to payloads, never the reverse.
    NodeManager nm_;
    std::unordered_map<rational, std::unique_ptr<RationalPayload>> rationals_;
    std::unordered_map<integer, std::unique_ptr<IntegerPayload>> integers_;
    std::unordered_map<std::string, std::unique_ptr<InstancePayload>> instances_;
    std::unordered_map<Variable*, std::unique_ptr<VariablePayload>> references_;
    std::vector<std::unique_ptr<Variable>> variables_;

    // One payload per operator and truth value.
    using K = LtlOperatorKind;
    LtlExpressionPayload and_{K::AND};
    LtlExpressionPayload or_{K::OR};
    LtlExpressionPayload not_{K::NOT};
    LtlExpressionPayload imply_{K::IMPLY};
    LtlExpressionPayload equals_{K::EQUALS};
    LtlExpressionPayload iff_{K::IFF};
    LtlExpressionPayload lt_{K::LT};
    LtlExpressionPayload le_{K::LE};
    LtlExpressionPayload gt_{K::GT};
    LtlExpressionPayload ge_{K::GE};
    LtlExpressionPayload times_{K::TIMES};
    LtlExpressionPayload plus_{K::PLUS};
    LtlExpressionPayload div_{K::DIV};
    LtlExpressionPayload minus_{K::MINUS};
    LtlExpressionPayload true_{K::TRUE};
    LtlExpressionPayload false_{K::FALSE};
    LtlExpressionPayload next_{K::NEXT};
    LtlExpressionPayload x_{K::X};
    LtlExpressionPayload g_{K::G};
    LtlExpressionPayload f_{K::F};
    LtlExpressionPayload u_{K::U};
};

}  // namespace velko::ltl
