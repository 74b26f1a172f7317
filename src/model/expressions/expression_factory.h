// The only maker of model expressions. It defines the 45 kinds (see
// expression_payload.h), interns their payloads so that equal labels are one
// payload object, and interns the nodes in its NodeManager so that equal
// requests return the same node. It also offers one is_* test per kind and
// get_* readers for the data a node carries. No type checking happens here;
// the only operand check is the one of make_in_assign.
//
// Ownership and lifetime: one factory per environment, built and destroyed
// with it. It owns every payload and, through its store, every model node;
// all of them live until the factory is destroyed. Nothing is ever released
// earlier.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/numbers.h"
#include "model/env_object.h"
#include "model/expressions/expression_payload.h"
#include "model/expressions/node.h"
#include "model/expressions/node_manager.h"

namespace velko::model {

class ExpressionFactory : public EnvObject {
public:
    explicit ExpressionFactory(Environment& env);
    ExpressionFactory(const ExpressionFactory&) = delete;
    ExpressionFactory& operator=(const ExpressionFactory&) = delete;
    ~ExpressionFactory() override;

    // Whether n is a node of this factory, that is of this environment; n
    // must be a live node of some store.
    bool holds(const Node* n) const noexcept { return nm_.holds(n); }

    // ---- Makers with fixed children (children in argument order) ----
    Node* make_and(Node* a, Node* b);
    Node* make_or(Node* a, Node* b);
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
    Node* make_div(Node* a, Node* b);
    Node* make_minus(Node* a, Node* b);
    // b is the precision: the number of decimal digits of the result.
    Node* make_sqrt(Node* a, Node* b);
    Node* make_assign(Node* target, Node* value);
    Node* make_increase(Node* target, Node* value);
    Node* make_decrease(Node* target, Node* value);
    Node* make_in(Node* a, Node* b);
    Node* make_subset(Node* a, Node* b);
    Node* make_union(Node* a, Node* b);
    Node* make_intersection(Node* a, Node* b);
    Node* make_difference(Node* a, Node* b);
    Node* make_open_interval(Node* lower, Node* upper);
    Node* make_closed_interval(Node* lower, Node* upper);
    Node* make_left_open_interval(Node* lower, Node* upper);
    Node* make_right_open_interval(Node* lower, Node* upper);
    // The two-bound interval closed at each end where the flag says so.
    Node* make_interval(Node* lower, Node* upper, bool left_closed, bool right_closed);
    // A closed interval with the single child t.
    Node* make_point_interval(Node* t);
    Node* make_temporal_expression(Node* interval, Node* expression);
    Node* make_scoping(Node* scope, Node* member);
    Node* make_start_anchor();
    Node* make_end_anchor();
    Node* make_duration_anchor();
    Node* make_time_anchor();
    Node* make_boolean_constant(bool value);

    // ---- Makers with a list of children ----
    // Children are taken as given: no flattening, sorting or de-duplication;
    // an empty list gives a node without children, one element a node with
    // one child.
    Node* make_and(const std::vector<Node*>& args);
    Node* make_or(const std::vector<Node*>& args);
    Node* make_times(const std::vector<Node*>& args);
    Node* make_plus(const std::vector<Node*>& args);
    Node* make_set_constant(const std::vector<Node*>& args);
    Node* make_unresolved_symbol(const std::string& name, const std::vector<Node*>& args);
    Node* make_fluent_reference(std::shared_ptr<FluentImpl> fluent, const std::vector<Node*>& args);
    Node* make_constant_reference(std::shared_ptr<ConstantImpl> constant, const std::vector<Node*>& args);
    Node* make_forall(const std::vector<std::shared_ptr<ParameterImpl>>& params, const std::vector<Node*>& body);

    // ---- Data leaves and special nodes ----
    Node* make_integer_constant(const integer& value);
    Node* make_rational_constant(const rational& value);
    // TIMES(x, -1): the same node as make_times(x, make_integer_constant(-1)).
    Node* make_unary_minus(Node* x);
    // a must be the duration anchor and b a closed interval (a point interval
    // qualifies); otherwise InternalError
    // "Found an :in assign having non-compatible operands: <b>".
    Node* make_in_assign(Node* a, Node* b);
    // duration may be null: then the window is the only child. A label other
    // than the empty one (no label) must be a name (model/names.h).
    Node* make_contains(Node* window, Node* duration, const std::string& label);
    Node* make_parameter_reference(std::shared_ptr<ParameterImpl> parameter);
    Node* make_instance_reference(std::shared_ptr<InstanceImpl> instance);
    Node* make_label_reference(const std::string& name);
    Node* make_action_status_is(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                                const std::string& status);
    Node* make_action_status_is(std::shared_ptr<ActionImpl> action, const std::string& status);

    // ---- Tests: one comparison of the payload's kind, never fail ----
    static ExpressionOperatorKind kind(const Node* n) { return expression_kind(n); }

    bool is_and(Node* n) const { return kind(n) == ExpressionOperatorKind::AND; }
    bool is_or(Node* n) const { return kind(n) == ExpressionOperatorKind::OR; }
    bool is_not(Node* n) const { return kind(n) == ExpressionOperatorKind::NOT; }
    bool is_imply(Node* n) const { return kind(n) == ExpressionOperatorKind::IMPLY; }
    bool is_iff(Node* n) const { return kind(n) == ExpressionOperatorKind::IFF; }
    bool is_equals(Node* n) const { return kind(n) == ExpressionOperatorKind::EQUALS; }
    bool is_lt(Node* n) const { return kind(n) == ExpressionOperatorKind::LT; }
    bool is_le(Node* n) const { return kind(n) == ExpressionOperatorKind::LE; }
    bool is_gt(Node* n) const { return kind(n) == ExpressionOperatorKind::GT; }
    bool is_ge(Node* n) const { return kind(n) == ExpressionOperatorKind::GE; }
    bool is_times(Node* n) const { return kind(n) == ExpressionOperatorKind::TIMES; }
    bool is_plus(Node* n) const { return kind(n) == ExpressionOperatorKind::PLUS; }
    bool is_div(Node* n) const { return kind(n) == ExpressionOperatorKind::DIV; }
    bool is_minus(Node* n) const { return kind(n) == ExpressionOperatorKind::MINUS; }
    bool is_sqrt(Node* n) const { return kind(n) == ExpressionOperatorKind::SQRT; }
    bool is_in(Node* n) const { return kind(n) == ExpressionOperatorKind::IN; }
    bool is_subset(Node* n) const { return kind(n) == ExpressionOperatorKind::SUBSET; }
    bool is_union(Node* n) const { return kind(n) == ExpressionOperatorKind::UNION; }
    bool is_intersection(Node* n) const { return kind(n) == ExpressionOperatorKind::INTERSECTION; }
    bool is_difference(Node* n) const { return kind(n) == ExpressionOperatorKind::DIFFERENCE; }
    bool is_assign(Node* n) const { return kind(n) == ExpressionOperatorKind::ASSIGN; }
    bool is_increase(Node* n) const { return kind(n) == ExpressionOperatorKind::INCREASE; }
    bool is_decrease(Node* n) const { return kind(n) == ExpressionOperatorKind::DECREASE; }
    bool is_in_assign(Node* n) const { return kind(n) == ExpressionOperatorKind::IN_ASSIGN; }
    bool is_temporal_expression(Node* n) const { return kind(n) == ExpressionOperatorKind::TEMPORAL_EXPRESSION; }
    bool is_start_anchor(Node* n) const { return kind(n) == ExpressionOperatorKind::START; }
    bool is_end_anchor(Node* n) const { return kind(n) == ExpressionOperatorKind::END; }
    bool is_duration_anchor(Node* n) const { return kind(n) == ExpressionOperatorKind::DURATION; }
    bool is_time_anchor(Node* n) const { return kind(n) == ExpressionOperatorKind::TIME; }
    bool is_rational_constant(Node* n) const { return kind(n) == ExpressionOperatorKind::RATIONAL_CONSTANT; }
    bool is_integer_constant(Node* n) const { return kind(n) == ExpressionOperatorKind::INTEGER_CONSTANT; }
    bool is_set_constant(Node* n) const { return kind(n) == ExpressionOperatorKind::SET_CONSTANT; }
    bool is_scoping(Node* n) const { return kind(n) == ExpressionOperatorKind::DOT; }
    bool is_forall(Node* n) const { return kind(n) == ExpressionOperatorKind::FORALL; }
    bool is_unresolved_symbol(Node* n) const { return kind(n) == ExpressionOperatorKind::UNRESOLVED_SYMBOL; }
    bool is_fluent_reference(Node* n) const { return kind(n) == ExpressionOperatorKind::FLUENT_REFERENCE; }
    bool is_constant_reference(Node* n) const { return kind(n) == ExpressionOperatorKind::CONSTANT_REFERENCE; }
    bool is_parameter_reference(Node* n) const { return kind(n) == ExpressionOperatorKind::PARAMETER_REFERENCE; }
    bool is_instance_reference(Node* n) const { return kind(n) == ExpressionOperatorKind::INSTANCE_REFERENCE; }
    bool is_label_reference(Node* n) const { return kind(n) == ExpressionOperatorKind::LABEL_REFERENCE; }
    bool is_contains(Node* n) const { return kind(n) == ExpressionOperatorKind::CONTAINS; }
    bool is_action_status_is(Node* n) const { return kind(n) == ExpressionOperatorKind::ACTION_STATUS_IS; }

    // TRUE or FALSE.
    bool is_boolean_constant(Node* n) const {
        const auto k = kind(n);
        return k == ExpressionOperatorKind::TRUE || k == ExpressionOperatorKind::FALSE;
    }
    // Boolean, rational, integer or set constant.
    bool is_constant(Node* n) const {
        const auto k = kind(n);
        return k == ExpressionOperatorKind::TRUE || k == ExpressionOperatorKind::FALSE ||
               k == ExpressionOperatorKind::RATIONAL_CONSTANT || k == ExpressionOperatorKind::INTEGER_CONSTANT ||
               k == ExpressionOperatorKind::SET_CONSTANT;
    }
    // An integer or rational constant equal to 0.
    bool is_zero(Node* n) const;

    bool is_open_interval(Node* n) const { return is_interval_with(n, false, false); }
    // True for point intervals as well.
    bool is_closed_interval(Node* n) const { return is_interval_with(n, true, true); }
    bool is_left_open_interval(Node* n) const { return is_interval_with(n, false, true); }
    bool is_right_open_interval(Node* n) const { return is_interval_with(n, true, false); }
    bool is_point_interval(Node* n) const { return is_interval_with(n, true, true) && n->num_children == 1; }
    // Whether an interval holds its lower (left) or upper (right) end; false
    // for anything that is no interval.
    bool is_left_closed(Node* n) const { return is_interval_with(n, true, true) || is_interval_with(n, true, false); }
    bool is_right_closed(Node* n) const { return is_interval_with(n, true, true) || is_interval_with(n, false, true); }

    // ---- Readers: on a node of another kind, InvalidParameterError ----
    const integer& get_integer_constant(Node* n) const;
    const rational& get_rational_constant(Node* n) const;
    bool get_boolean_constant(Node* n) const;
    std::shared_ptr<FluentImpl> get_fluent_from_reference(Node* n) const;
    std::shared_ptr<ConstantImpl> get_constant_from_reference(Node* n) const;
    std::shared_ptr<ParameterImpl> get_parameter_from_reference(Node* n) const;
    std::shared_ptr<InstanceImpl> get_instance_from_reference(Node* n) const;
    std::string get_name_from_unresolved_symbol(Node* n) const;
    const std::string& get_name_from_label_reference(Node* n) const;
    // Possibly empty.
    const std::string& get_label_from_contains(Node* n) const;
    const std::vector<std::shared_ptr<ParameterImpl>>& get_parameters_from_forall(Node* n) const;
    // Empty when the node was made without an instance.
    std::shared_ptr<InstanceImpl> get_instance_from_action_status_is(Node* n) const;
    std::shared_ptr<ActionImpl> get_action_from_action_status_is(Node* n) const;
    const std::string& get_status_from_action_status_is(Node* n) const;

private:
    bool is_interval_with(Node* n, bool left_closed, bool right_closed) const {
        if (kind(n) != ExpressionOperatorKind::INTERVAL) return false;
        const auto* p = static_cast<const IntervalPayload*>(n->payload);
        return p->is_left_closed() == left_closed && p->is_right_closed() == right_closed;
    }

    Node* make_list(Payload* p, const std::vector<Node*>& args);

    // Object references are keyed by the owner of the weak reference (the
    // shared control record), which the key keeps alive: a dead object's
    // payload is never handed to a new object at the same address.
    template <typename T, typename P>
    using OwnerMap = std::map<std::weak_ptr<T>, std::unique_ptr<P>, std::owner_less<std::weak_ptr<T>>>;

    // Declared first so that it is destroyed last, after every payload:
    // nodes point to payloads, never the reverse, and dying nodes read nothing.
    NodeManager nm_;
    std::unordered_map<std::string, std::unique_ptr<IdentifierPayload>> names_;
    std::unordered_map<rational, std::unique_ptr<RationalPayload>> rationals_;
    std::unordered_map<integer, std::unique_ptr<IntegerPayload>> integers_;
    OwnerMap<FluentImpl, FluentPayload> fluents_;
    OwnerMap<ConstantImpl, ConstantPayload> constants_;
    OwnerMap<ParameterImpl, ParameterPayload> parameters_;
    OwnerMap<InstanceImpl, InstancePayload> instances_;
    std::map<std::vector<std::shared_ptr<ParameterImpl>>, std::unique_ptr<ForallPayload>> foralls_;
    std::unordered_map<std::string, std::unique_ptr<IdentifierPayload>> contains_labels_;
    std::unordered_map<std::string, std::unique_ptr<IdentifierPayload>> labels_;
    std::map<ActionStatusIsKey, std::unique_ptr<ActionStatusIsPayload>, ActionStatusIsLess> action_statuses_;

    // Shared payloads of the kinds without data.
    using K = ExpressionOperatorKind;
    TemporalAnchorPayload start_{K::START};
    TemporalAnchorPayload end_{K::END};
    TemporalAnchorPayload duration_{K::DURATION};
    TemporalAnchorPayload time_{K::TIME};
    ExpressionPayload and_{K::AND};
    ExpressionPayload or_{K::OR};
    ExpressionPayload not_{K::NOT};
    ExpressionPayload imply_{K::IMPLY};
    ExpressionPayload iff_{K::IFF};
    ExpressionPayload equals_{K::EQUALS};
    ExpressionPayload lt_{K::LT};
    ExpressionPayload le_{K::LE};
    ExpressionPayload gt_{K::GT};
    ExpressionPayload ge_{K::GE};
    ExpressionPayload times_{K::TIMES};
    ExpressionPayload plus_{K::PLUS};
    ExpressionPayload div_{K::DIV};
    ExpressionPayload minus_{K::MINUS};
    ExpressionPayload sqrt_{K::SQRT};
    ExpressionPayload in_{K::IN};
    ExpressionPayload subset_{K::SUBSET};
    ExpressionPayload union_{K::UNION};
    ExpressionPayload intersection_{K::INTERSECTION};
    ExpressionPayload difference_{K::DIFFERENCE};
    ExpressionPayload assign_{K::ASSIGN};
    ExpressionPayload increase_{K::INCREASE};
    ExpressionPayload decrease_{K::DECREASE};
    ExpressionPayload in_assign_{K::IN_ASSIGN};
    IntervalPayload open_interval_{false, false};
    IntervalPayload closed_interval_{true, true};
    IntervalPayload left_open_interval_{false, true};
    IntervalPayload right_open_interval_{true, false};
    ExpressionPayload temporal_expression_{K::TEMPORAL_EXPRESSION};
    ExpressionPayload dot_{K::DOT};
    ExpressionPayload true_{K::TRUE};
    ExpressionPayload false_{K::FALSE};
    ExpressionPayload set_constant_{K::SET_CONSTANT};
};

}  // namespace velko::model
