// Grounder: compiles a flat problem into one in which no action has a
// parameter with a finite domain left. Each such action becomes one ground
// action per combination of values of its finite parameters that survives
// pruning; with `ground_fluents`, fluents and constants with finite
// parameters likewise become one ground symbol per combination and every
// application of them refers to the ground symbol. Parameters without a
// finite domain stay parameters of the ground objects. A problem that is
// not flat, or that reads a member constant of an object (`x.lo`,
// `u1.lo`), is refused with "The grounding phase can be only applied to
// flattened models!": the Flattener makes such a member a top-level
// constant this compiler reads.
//
// Ground symbols are named after their lifted symbol: the name, "_" and a
// counter restarted for every lifted symbol, skipping names the input
// problem already has.
//
// Lifetime: the tables relate objects of the input and the result problem
// (both shared, see BasicTransformer) and are read by the plan mappings.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/compilers/basic_transformer.h"
#include "model/compilers/ground_reference_walkers.h"

namespace velko::model {

class ActionImpl;
class ExpressionFactory;
class FluentImpl;

// Ground action to (lifted action, values of its finite parameters in
// parameter order), and back.
using GroundActionTable = std::unordered_map<std::shared_ptr<ActionImpl>, GroundKey<ActionImpl>>;
using LiftedActionTable =
    std::unordered_map<GroundKey<ActionImpl>, std::shared_ptr<ActionImpl>, GroundKeyHash<ActionImpl>>;

// The fluent references some effect may write during a plan: targets of the
// actions' assignments, increases and decreases (wherever they stand) and
// simulated effects, and of every timed assignment of the problem after the
// plan's start (one whose target reads an argument in the state at its time,
// `[2] f(loc) := true`, stands for its fluent over every object of that
// argument's type). All others keep their start value in every state.
NodeSet written_references(const ProblemInstanceImpl& problem);

// The fluents of a flat problem that nothing writes: no action assigns them
// or sets them by a simulated effect, no timed effect of the problem changes
// them. Each keeps the value the problem gives it at the start through every
// plan, and a reference the start leaves without value has none anywhere.
// Reads the problem when built; keeps references to nodes only.
class StaticFluents {
public:
    explicit StaticFluents(const ProblemInstanceImpl& problem);

    bool is_static(const FluentImpl* fluent) const { return static_.count(fluent) != 0; }
    // Static, with start values for some argument combinations but not all.
    bool is_partial(const FluentImpl* fluent) const { return partial_.count(fluent) != 0; }
    bool has_partial() const { return !partial_.empty(); }
    // Whether `reference`, all of whose arguments are values, is one of a
    // static fluent the problem gives no value.
    bool missing(Node* reference) const;
    // The reference of a static numeric fluent to the number it holds
    // throughout, for those whose start value is a number.
    const std::unordered_map<Node*, Node*>& values() const { return values_; }
    // The reference of a static fluent to the value the start gives it,
    // for those it gives one.
    const std::unordered_map<Node*, Node*>& start_values() const { return assigned_; }

private:
    ExpressionFactory& ef_;
    std::unordered_set<const FluentImpl*> static_;
    std::unordered_set<const FluentImpl*> partial_;
    std::unordered_map<Node*, Node*> assigned_;
    std::unordered_map<Node*, Node*> values_;
};

// Whether an action of the flat problem reads a static fluent that has no
// value for some arguments. Grounding drops the ground actions that read
// such a missing value: they can never be applied.
bool reads_missing_static_value(const ProblemInstanceImpl& problem);

class Grounder : public BasicTransformer {
public:
    Grounder(const std::shared_ptr<ProblemInstanceImpl>& problem, bool ground_fluents, bool prune_actions);
    ~Grounder() override;

    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
    StepTarget map_back(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                        std::vector<Node*> arguments) const override;
    std::vector<ForwardStepTarget> map_forward(std::shared_ptr<InstanceImpl> instance,
                                               std::shared_ptr<ActionImpl> action,
                                               std::vector<Node*> arguments) const override;
    std::shared_ptr<TimeTriggeredPlan> map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const override;
    void do_computation() override;

    // For a planner that searches the result itself, asked for before the
    // result: without ground fluents, also leave out the ground actions of
    // actions with finite parameters that can never be applied, because a
    // condition is false with every static fluent at its start value (and
    // every fluent they mention has one, so leaving them out hides no
    // error). The ground actions kept get the names they would have had
    // without it, and so keep their order in the result.
    void drop_never_applicable() { drop_never_applicable_ = true; }

private:
    // The state of one do_computation: the shared rewriters, the value
    // lists of finite types and the objects collected for the result.
    class Computation;

    // The lifted action and full argument list of a ground action called
    // with `arguments` (the values of its open parameters).
    std::pair<std::shared_ptr<ActionImpl>, std::vector<Node*>> lift(const GroundKey<ActionImpl>& entry,
                                                                    const std::vector<Node*>& arguments) const;

    bool ground_fluents_;
    bool prune_actions_;
    bool drop_never_applicable_ = false;
    std::uint64_t action_counter_ = 0;
    std::uint64_t fluent_counter_ = 0;
    std::uint64_t constant_counter_ = 0;
    GroundActionTable ground_to_lifted_action_;
    LiftedActionTable lifted_to_ground_action_;
    GroundFluentTable ground_fluent_table_;
    GroundConstantTable ground_constant_table_;
    std::unordered_map<Node*, Node*> ground_to_lifted_reference_;
};

}  // namespace velko::model
