// BasicTransformer: the protocol of every model compiler. A transformer is
// built on one problem (the input), computes at most once a second problem
// from it (the result) and then maps plans between the two: back from plans
// of the result to plans of the input, forward from time-triggered plans of
// the input to plans of the result.
//
// Ownership: the transformer shares both problems; a caller that keeps the
// result keeps it alive after the transformer is gone. The tables a compiler
// fills in do_computation relate objects of the two problems and are only
// read by the mapping operations, which never change the transformer.
//
// Calling order: construct, get_result() (runs do_computation once), then any
// number of plan mappings. A compiler constructor only stores its settings;
// every check and every error comes from do_computation.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/numbers.h"
#include "model/expressions/substitution.h"

namespace velko {

struct Node;
class Plan;
class TimeTriggeredPlan;

namespace model {

struct PlanQualityMetric;
struct MinimizeActionCost;

class ActionImpl;
class FluentImpl;
class ExpressionFactory;
class InstanceImpl;
class ParameterImpl;
class ProblemInstanceImpl;

// True when no user type of the problem declares user types, fluents or
// actions in its own scope (constants alone keep a problem flat).
bool is_flat(const ProblemInstanceImpl& problem);

// True when the problem is not flat or some user type declares constants:
// an object's constant is read as a member too, so the planners, the
// validator and the writers flatten such a problem before anything else.
bool needs_flattening(const ProblemInstanceImpl& problem);

class BasicTransformer {
public:
    // (instance the action is called on or empty, action, argument nodes).
    using StepTarget =
        std::tuple<std::shared_ptr<InstanceImpl>, std::shared_ptr<ActionImpl>, std::vector<Node*>>;
    // A step target followed by an expression node, which the structural
    // compilers leave null.
    using ForwardStepTarget =
        std::tuple<std::shared_ptr<InstanceImpl>, std::shared_ptr<ActionImpl>, std::vector<Node*>, Node*>;

    // A copy of an action's parameters (same names and types, new objects)
    // and the substituter from the action's parameter references to theirs.
    struct FreshParameters {
        FreshParameters(Environment& env, const ActionImpl& action);
        std::vector<std::shared_ptr<ParameterImpl>> parameters;
        ExpressionSubstituter substitute;
    };

    explicit BasicTransformer(const std::shared_ptr<ProblemInstanceImpl>& problem);
    virtual ~BasicTransformer();
    BasicTransformer(const BasicTransformer&) = delete;
    BasicTransformer& operator=(const BasicTransformer&) = delete;

    // A new plan of the same kind over the input problem; `plan` is left
    // unchanged. Only valid once the result has been computed.
    virtual std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const = 0;
    virtual StepTarget map_back(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                                std::vector<Node*> arguments) const = 0;
    virtual std::vector<ForwardStepTarget> map_forward(std::shared_ptr<InstanceImpl> instance,
                                                       std::shared_ptr<ActionImpl> action,
                                                       std::vector<Node*> arguments) const = 0;
    virtual std::shared_ptr<TimeTriggeredPlan> map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const = 0;
    virtual void do_computation() = 0;

    // The result problem, computed on the first call only.
    std::shared_ptr<ProblemInstanceImpl> get_result();

protected:
    // What the shared plan walks hand to a compiler's per-step mapping.
    struct PlanStep {
        const std::shared_ptr<ActionImpl>& action;
        const std::vector<Node*>& arguments;
        Node* post_condition;
        const std::shared_ptr<InstanceImpl>& instance;
        // 0 for a step without duration.
        const rational& duration;
    };
    // What a per-step mapping gives back for the new step; the timing
    // (start or delay, duration) is always copied by the shared walks. A
    // null action leaves the step out of the new plan (map_back_plan says
    // what becomes of its precedences).
    struct MappedStep {
        std::shared_ptr<ActionImpl> action;
        std::vector<Node*> arguments;
        Node* post_condition = nullptr;
        std::shared_ptr<InstanceImpl> instance;
        // The new step is durative even where the old one was not (its
        // duration is then the old step's, zero).
        bool durative = false;
        // The new step has no duration even where the old one had one.
        bool instantaneous = false;
    };
    using StepMapping = std::function<MappedStep(const PlanStep&)>;
    using ForwardStepMapping =
        std::function<std::pair<std::shared_ptr<ActionImpl>, std::vector<Node*>>(const PlanStep&)>;

    // The common shape of map_back(plan): a partial-order plan gives a new
    // partial-order plan with the same precedences, a time-triggered plan a
    // new time-triggered plan with the same start times; delays and
    // durations are copied. A step left out passes its order on: each kept
    // step that came (through any chain of left-out steps) after a kept step
    // still comes after it. Any other plan (or none) raises InternalError
    // "Unknown plan kind to be converted by " followed by `kind_words`.
    std::shared_ptr<Plan> map_back_plan(const std::shared_ptr<Plan>& plan, const StepMapping& map_step,
                                        std::string_view kind_words) const;
    // The common shape of map_forward(plan): same start times and
    // durations, no post-conditions and no instances. A mapping that gives
    // a null action leaves the step out. With `durative`, every new step has
    // a duration, the old step's (0 when it had none).
    std::shared_ptr<TimeTriggeredPlan> map_forward_plan(const std::shared_ptr<TimeTriggeredPlan>& plan,
                                                        const ForwardStepMapping& map_step,
                                                        std::string_view kind_words, bool durative = false) const;

    // The plan mappings of a compiler that rebuilds every action one for
    // one, keeping its parameters: `back` from each rebuilt action to its
    // input action, `forward` the other way. A time-triggered step comes
    // back durative and without its instance (a step of an action of
    // uncertain duration keeps having no duration: the plan does not choose
    // one); a partial-order step keeps the shared shape.
    using ActionMap = std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>>;
    std::shared_ptr<Plan> map_back_one_for_one(const std::shared_ptr<Plan>& plan, const ActionMap& back) const;
    std::shared_ptr<TimeTriggeredPlan> map_forward_one_for_one(const std::shared_ptr<TimeTriggeredPlan>& plan,
                                                               const ActionMap& forward) const;

    // The problem of the same objects, label orderings and metrics in which
    // each expression of each action and of the problem is replaced by the
    // expressions `rewrite` appends for it (`where` names the action, as "in
    // action a", or "in the problem"). Each action is made again under its
    // name and parameters; `back` and `forward` record the pairs.
    using ExpressionRewrite = std::function<void(Node* expression, const std::string& where, std::vector<Node*>& out)>;
    static std::shared_ptr<ProblemInstanceImpl> rebuild_one_for_one(const ProblemInstanceImpl& input,
                                                                    const ExpressionRewrite& rewrite, ActionMap& back,
                                                                    ActionMap& forward);

    // The post-condition without the conjuncts whose first operand `drop`
    // selects; the others, in their order, as a conjunction (of one or none
    // too). A conjunct without operands is kept; no post-condition stays none.
    static Node* drop_conjuncts(ExpressionFactory& ef, Node* post_condition, const std::function<bool(Node*)>& drop);

    // The metric with its objective expression rewritten by `rewrite`, for
    // the minimise and maximise kinds; any other metric is returned as it is.
    static std::shared_ptr<PlanQualityMetric> rewrite_objective(const std::shared_ptr<PlanQualityMetric>& metric,
                                                                const std::function<Node*(Node*)>& rewrite);

    // The objects of a problem's name table (fluents, constants, instances,
    // user types, actions), in name order.
    template <typename Table>
    static std::vector<typename Table::mapped_type> values_of(const Table& table) {
        std::vector<typename Table::mapped_type> out;
        out.reserve(table.size());
        for (const auto& entry : table) out.push_back(entry.second);
        return out;
    }

    // The problem's action-cost metric, or null. A problem with two raises
    // InternalError with `message`.
    static std::shared_ptr<MinimizeActionCost> action_cost_metric(
        const ProblemInstanceImpl& problem, const char* message = "Multiple MINIMIZE_ACTION_COST metrics");

    // The metrics of a compiler that rebuilds the input's actions: the
    // input's own but the action-cost one, that one (two raise as
    // action_cost_metric does), and an empty cost table for the new actions
    // when there is one.
    struct MetricsRebuild {
        std::vector<std::shared_ptr<PlanQualityMetric>> metrics;
        std::shared_ptr<MinimizeActionCost> input_costs;
        std::shared_ptr<MinimizeActionCost> costs;
    };
    static MetricsRebuild rebuild_metrics(const ProblemInstanceImpl& problem);

    // The cost `costs` gives `action`; none raises InternalError "The
    // following action does not have a cost: " followed by its name.
    static Node* action_cost(const MinimizeActionCost& costs, const std::shared_ptr<ActionImpl>& action);

    // InternalError with `message` when a user type of the problem still
    // declares an action, a user type or a fluent of its own.
    static void require_flat(const ProblemInstanceImpl& problem, const char* message);

    // A new problem with these actions and metrics and everything else of
    // the input as it stands: fluents, constants, instances and user types
    // (the same objects), expressions and label orderings.
    std::shared_ptr<ProblemInstanceImpl> input_with(
        const std::vector<std::shared_ptr<ActionImpl>>& actions,
        const std::vector<std::shared_ptr<PlanQualityMetric>>& metrics) const;
    // The same with `added_fluents` after the input's fluents and
    // `expressions` in place of the input's.
    std::shared_ptr<ProblemInstanceImpl> input_with(
        const std::vector<std::shared_ptr<ActionImpl>>& actions,
        const std::vector<std::shared_ptr<PlanQualityMetric>>& metrics,
        const std::vector<std::shared_ptr<FluentImpl>>& added_fluents, const std::vector<Node*>& expressions) const;

    // `base` followed by `counter` in decimal, the counter raised while that
    // name is already in `used`; the name found is entered in `used`. The
    // copies and snap actions of an action are named this way, with a
    // counter that belongs to the compiler and is never reset.
    static const std::string& fresh_name(const std::string& base, int& counter,
                                         std::unordered_set<std::string>& used);

    // InternalError "Found an action that is unknown to the <word>!".
    [[noreturn]] static void throw_unknown_action(std::string_view word);
    // InternalError "Unknown plan kind to be converted by <kind_words>".
    [[noreturn]] static void throw_unknown_plan_kind(std::string_view kind_words);

    std::shared_ptr<ProblemInstanceImpl> result_;
    std::shared_ptr<ProblemInstanceImpl> input_;
};

}  // namespace model
}  // namespace velko
