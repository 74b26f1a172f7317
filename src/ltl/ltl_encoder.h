// The SMV encoder: writes a planning problem as an SMV model (one module
// whose variables are the time, the end of time, a running flag, a start
// time and a duration per action, and one variable per fluent) and one LTL
// property (its LTLSPEC line), the negation of the conjunction of the
// domain (how time, actions, conditions and effects behave), the timed
// initial literals and goals, and the frame condition (a fluent changes
// only when a timed literal or an effect changes it). A counterexample a
// model checker finds for the property is a run that satisfies all four: a
// plan.
//
// Lifetime: an encoder lives for one export. Its constructor compiles its
// own flat, ground copy of the problem and makes every variable and table;
// after that the tables never change, and only the LTL factory and the
// walkers' memos grow while formulas are built. Every node and variable
// dies with the encoder. Tables are walked in the order their entries were
// made (actions, fluents and instances by name), so the text is
// reproducible.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ltl/anml_to_ltl.h"
#include "ltl/insertion_ordered_map.h"
#include "ltl/ltl_expression_factory.h"

namespace velko {
class Environment;
}

namespace velko::model {
class ActionImpl;
class ExpressionFactory;
class Flattener;
class FluentImpl;
class InstanceImpl;
class ProblemInstanceImpl;
}  // namespace velko::model

namespace velko::ltl {

// A name not in `used`: base itself, else base "_" k for the first k = 0,
// 1, 2, ... that is free. The name returned is entered into `used`.
std::string get_fresh_variable_name(std::string base, std::unordered_set<std::string>& used);

class LtlEncoder {
public:
    using ActionPtr = std::shared_ptr<model::ActionImpl>;
    using FluentPtr = std::shared_ptr<model::FluentImpl>;
    using InstancePtr = std::shared_ptr<model::InstanceImpl>;

    // Compiles the problem (flattening, universal quantifiers, temporal
    // uncertainty, grounding, set types, each as needed) and makes the
    // variables. Raises InternalError for continuous change or processes,
    // LtlEncoderError "Fluent type not supported" for a fluent that is not
    // boolean, integer, rational or of a user type, and the compilers'
    // errors.
    LtlEncoder(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem);
    LtlEncoder(const LtlEncoder&) = delete;
    LtlEncoder& operator=(const LtlEncoder&) = delete;
    ~LtlEncoder();

    LtlExpressionFactory& ltl_factory() { return ltl_factory_; }

    // The formulas, built anew from the tables on each call (interning gives
    // the same nodes again). Untranslatable expressions, conditions timed by
    // a containment and untimed conditions of the problem itself raise
    // LtlEncoderError.
    Node* encode_domain();
    // Without the timed assignments as causes of change when ignore_tils.
    Node* encode_frame_condition(bool ignore_tils);
    Node* encode_tils();
    Node* encode_goals();
    // (tils & goals).
    Node* encode_problem();

    // The whole model, each line flushed. The declarations are written before
    // the LTLSPEC property is built, so an error leaves them in the stream.
    void print_smv_planning_model(std::ostream& out);

    // ---- The tables the translation walkers read; null when absent ----
    Node* start_variable(const ActionPtr& action) const;
    Node* duration_variable(const ActionPtr& action) const;
    Node* fluent_variable(const std::string& fluent_name) const;
    Node* instance_code(const InstancePtr& instance) const;
    Node* end_of_time() const { return end_of_time_; }

private:
    // An action's variables and walker.
    struct ActionVariables {
        Node* running;
        Node* start;
        Node* duration;
        AnmlToLtl* walker;
    };

    void compile();
    // LtlEncoderError naming the first action that writes one fluent twice
    // at one instant at every length it may take (effects_at_one_instant),
    // else two timed values of the problem on one fluent at one time
    // (problem_values_at_one_instant). Named as the caller wrote them, also
    // where the problem was flattened (`x.on`, not `_U_on(x)`).
    void refuse_effects_at_one_instant() const;
    void make_fluent_variable(const FluentPtr& fluent);
    // (v >= lower) and (v <= upper) for the bounds the numeric type has.
    template <typename Bounded, typename MakeConstant>
    void add_bounds(Node* v, const Bounded& type, MakeConstant constant);
    Node* make_variable(const std::string& base, std::shared_ptr<model::TypeBase> type);
    // The assigned fluent of an untimed assignment, or of an assignment at a
    // point; null for every other expression.
    FluentPtr assigned_fluent(Node* e) const;
    ActionVariables action_variables(const ActionPtr& action) const;
    // The conditions of one action's expressions and the duration
    // constraint (steps of the domain), appended to out.
    void encode_action_expressions(const ActionPtr& action, std::vector<Node*>& out);
    // `c`, asked over `interval` (its bounds encoded as `lower` and
    // `upper`) only when the interval holds a point; null when it holds
    // none whatever the run.
    Node* asked_over(Node* interval, Node* lower, Node* upper, Node* c);
    // (G ((X a) & (t < next(L)) & (X (t >= L))) -> c): c holds when the run
    // of a crosses L.
    Node* at_crossing(Node* a, Node* lower, Node* c, bool lower_closed);
    // (t < x) or, for an open lower end, (t <= x): not yet in the interval.
    Node* below_lower_end(Node* x, bool closed);
    // (t >= lower) or, for an open lower end, (t > lower).
    Node* lower_end_reached(Node* lower, bool closed);

    Environment& env_;
    std::shared_ptr<model::ProblemInstanceImpl> problem_;
    // What flattened the problem, null where it needed no flattening.
    std::shared_ptr<model::Flattener> flattener_;
    model::ExpressionFactory& ef_;
    LtlExpressionFactory ltl_factory_;
    std::unique_ptr<AnmlToLtl> problem_walker_;
    InsertionOrderedMap<ActionPtr, std::shared_ptr<AnmlToLtl>> action_walkers_;
    std::unordered_set<std::string> used_names_;
    InsertionOrderedMap<std::string, ActionPtr> action_names_;
    InsertionOrderedMap<std::string, Node*> running_variables_;
    InsertionOrderedMap<InstancePtr, Node*> instance_codes_;
    InsertionOrderedMap<ActionPtr, Node*> start_variables_;
    InsertionOrderedMap<ActionPtr, Node*> duration_variables_;
    InsertionOrderedMap<std::string, Node*> fluent_variables_;
    std::vector<Node*> bounds_;
    InsertionOrderedMap<FluentPtr, std::vector<Node*>> timed_assignments_;
    InsertionOrderedMap<FluentPtr, std::vector<std::pair<ActionPtr, Node*>>> effects_;
    Node* time_ = nullptr;
    Node* end_of_time_ = nullptr;
};

}  // namespace velko::ltl
