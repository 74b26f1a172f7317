// SmtPlanner: the bounded-horizon planner. Its constructor compiles the
// caller's problem with a short chain of compilers (flattening, universal
// quantifiers, temporal uncertainty, for set types grounding and the set
// compiler, and grounding when a static fluent or a constant lacks values
// that an action reads) and builds the tables the encoding reads: the assignment effects
// of every fluent and the numeric codes of the instances. solve() then tries
// the horizons 2, 3, ... below the option "smt-max-horizon", each encoded
// from scratch into a fresh solver; the first satisfiable one gives the
// plan, which is mapped back through the compilers to the caller's problem.
//
// Ownership and lifetime: a planner serves one planning request on one
// thread. It owns the SMT term factory, and with it every term, for its whole
// run; the variables, the expression translators (walkers) with their memos
// and the range constraints carry over from one horizon to the next, so a
// term built for a smaller horizon is found again, not rebuilt. Solvers live
// for one horizon and are released before the next one is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/hash.h"
#include "model/expressions/node.h"
#include "search/planner.h"
#include "smt/smt_factory.h"

namespace velko {

struct Effect;
class TimeTriggeredPlan;
class ToSmtWalker;

namespace model {
class ActionImpl;
class ExpressionSimplifier;
class TypeBase;
class FluentImpl;
class InstanceImpl;
class ParameterImpl;
}  // namespace model

namespace smt {
class SmtOptimizer;
class SmtSolver;
}  // namespace smt

// Hash of the planner's table keys: tuples and pairs of model objects and
// terms (by pointer), step indices, flags and vectors of argument nodes
// (element by element).
struct SmtKeyHash {
    template <typename... Parts>
    std::size_t operator()(const std::tuple<Parts...>& key) const noexcept {
        std::uint64_t h = 0;
        std::apply([&h](const Parts&... part) { (hash_combine(h, hash_part(part)), ...); }, key);
        return static_cast<std::size_t>(h);
    }
    template <typename A, typename B>
    std::size_t operator()(const std::pair<A, B>& key) const noexcept {
        std::uint64_t h = hash_part(key.first);
        hash_combine(h, hash_part(key.second));
        return static_cast<std::size_t>(h);
    }

private:
    template <typename T>
    static std::uint64_t hash_part(const std::shared_ptr<T>& p) noexcept {
        return std::hash<const T*>()(p.get());
    }
    static std::uint64_t hash_part(std::uint64_t v) noexcept { return v; }
    static std::uint64_t hash_part(bool v) noexcept { return v ? 1 : 0; }
    static std::uint64_t hash_part(const Node* n) noexcept { return std::hash<const Node*>()(n); }
    static std::uint64_t hash_part(const std::vector<Node*>& nodes) noexcept {
        std::uint64_t h = nodes.size();
        for (const Node* n : nodes) hash_combine(h, std::hash<const Node*>()(n));
        return h;
    }
};

class SmtPlanner : public Planner {
public:
    using Step = std::uint64_t;
    using ActionPtr = std::shared_ptr<model::ActionImpl>;
    using FluentPtr = std::shared_ptr<model::FluentImpl>;
    // (action or null, fluent step, start step, argument step, horizon,
    // abstract flag).
    using WalkerKey = std::tuple<ActionPtr, Step, Step, Step, Step, bool>;

    // Compiles `problem` and builds the effect table and the instance codes.
    // Raises InternalError "Simulated effects are not supported!" (an
    // action of the problem, or of a user type in it, has one),
    // "Continuous change is not supported!" or "Processes are not
    // supported!" for what the encoding cannot express; a compiler's error
    // passes unchanged.
    SmtPlanner(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem);
    ~SmtPlanner() override;

    static constexpr const char* kName = "SMT Planner";
    std::string name() const override { return kName; }
    // A time-triggered plan of the caller's problem, or null when no
    // horizon below "smt-max-horizon" (plus `uncertain_instants`) has one
    // (at once when that option is below 3).
    // A problem whose start leaves a fluent it reads or writes without a
    // value is refused first, naming the fluent.
    std::shared_ptr<Plan> solve() override;

    // Writes every variable of the tables with its value in the solver's
    // model to standard output, section by section. For debugging only.
    void print_debug_information(std::shared_ptr<smt::SmtSolver>& solver);

    // The encoding of one horizon, its objectives and the plan read from a
    // model (smt_encoding.cpp).
    // Adds the objectives of the problem's metrics to `optimizer`; true when
    // the horizon is to be encoded with an abstract last step.
    bool encode_optimization_objectives(std::size_t h, std::shared_ptr<smt::SmtOptimizer>& optimizer,
                                        model::ExpressionSimplifier& simplifier);
    // Asserts the encoding of a plan of H steps into `solver`.
    void encode(std::size_t H, std::shared_ptr<smt::SmtSolver>& solver, model::ExpressionSimplifier& simplifier,
                bool abstract);
    // That the times of `statement`, a statement of action `a` walked by
    // `w` for a step at j, lie within the step at its length (a condition
    // over an interval that holds no point asks nothing); null when it has
    // no time.
    Node* within_step(ToSmtWalker& w, Node* statement, const ActionPtr& a, Step j);
    // Whether a statement of the problem is timed from the plan's end other
    // than at the end itself or as the upper bound of a window that opens
    // at a time not read from it; then the end is placed one unit after the
    // plan's latest happening (`end_placed`, set when the planner is made).
    bool times_from_the_end();
    bool end_placed = false;
    // One unit after each happening that may be the plan's latest, with
    // the action variable that makes it happen (null: it always happens):
    // the plan's start, the end of a step at each concrete step, and each
    // timed value of the problem.
    std::vector<std::pair<Node*, Node*>> units_after_happenings(std::size_t H);
    // That `end` lies one unit after the latest of these happenings.
    Node* end_after_latest_happening(std::size_t H, Node* end);
    // The plan of the compiled problem that the solver's model describes.
    std::shared_ptr<TimeTriggeredPlan> build_plan(std::size_t H, std::shared_ptr<smt::SmtSolver>& solver);

    // The variables of the encoding, one per key, made on the first request
    // (smt_encoding.cpp). t(0) is the constant 0; a fixed duration is its
    // constant.
    Node* t(Step i);
    // Whether a time term is the constant 0, the plan's start.
    bool is_time_zero(Node* time);
    Node* action(const ActionPtr& a, Step i);
    Node* dur(const ActionPtr& a, Step i);
    Node* parameter(const std::shared_ptr<model::ParameterImpl>& p, Step i);
    Node* fluent(const FluentPtr& f, Step i);
    Node* fluent_function(const FluentPtr& f, const std::vector<Node*>& args, Step i);
    // The code of an instance; InternalError for one of another problem.
    Node* instance(const std::shared_ptr<model::InstanceImpl>& i);
    smt::SmtType* smt_type(const std::shared_ptr<model::TypeBase>& type);
    // The range of a variable of that type, or null when it has none.
    Node* smt_type_constraints(Node* term, const std::shared_ptr<model::TypeBase>& type);
    // The value of f applied to argument terms at step i: the variable of
    // the matching ground instance, or an if-then-else over all of them
    // when arguments are symbolic.
    Node* fluent_encoding(const FluentPtr& f, const std::vector<Node*>& args, Step i, bool abstract);
    // The cached translator of model expressions for these steps.
    ToSmtWalker* to_smt_walker(const ActionPtr& a, Step fluent_step, Step start_step, Step argument_step,
                               Step horizon, bool abstract);
    Node* to_smt(const ActionPtr& a, Node* expression, Step fluent_step, Step start_step, Step argument_step,
                 Step horizon, bool abstract);
    // A fluent instance keeps its value between two steps unless one of the
    // effects that can write it happens exactly at the later step.
    void encode_frame_axioms(std::size_t H, std::shared_ptr<smt::SmtSolver>& solver, bool abstract);
    // The abstract last step: whether a fluent may still change after the
    // last concrete step, whether the plan is complete within the concrete
    // steps, and that no concrete step is empty unless it is.
    Node* mod_fluent(const FluentPtr& f);
    Node* mod_fluent_function(const FluentPtr& f, const std::vector<Node*>& values);
    void encode_mod_formula(std::size_t H, std::shared_ptr<smt::SmtSolver>& solver, bool abstract);
    void encode_concrete_goal(std::size_t H, model::ExpressionSimplifier& simplifier);
    void encode_density_formula(std::size_t H, std::shared_ptr<smt::SmtSolver>& solver);

    // The integer quotient of two integer-valued terms, truncated toward
    // zero: a number when both are numbers, else a variable whose range
    // (joining `type_constraints`) makes it the quotient. A divisor that is
    // not a number stays an exact division, which the solver refuses as
    // non-linear.
    Node* integer_quotient(Node* a, Node* b);

    // The ground instances of a fluent with parameters: the values of each
    // combination, the first parameter varying fastest. InternalError for a
    // parameter type that is not a finite domain.
    std::vector<std::vector<Node*>> ground_arguments(const FluentPtr& f);

    // Every variable, constant and formula of the planner lives here.
    smt::SmtFactory smt_factory;
    // The expression translators, made on demand and kept for the planner's
    // life. Shared pointers keep the deleter made where the translator's
    // type is complete.
    std::unordered_map<WalkerKey, std::shared_ptr<ToSmtWalker>, SmtKeyHash> walkers;
    std::unordered_map<Step, Node*> t_formulae;
    std::unordered_map<std::pair<ActionPtr, Step>, Node*, SmtKeyHash> dur_formulae;
    std::unordered_map<std::pair<FluentPtr, Step>, Node*, SmtKeyHash> fluent_formulae;
    std::unordered_map<std::tuple<FluentPtr, std::vector<Node*>, Step>, Node*, SmtKeyHash> fluent_function_formulae;
    std::unordered_map<std::tuple<ActionPtr, std::shared_ptr<model::ParameterImpl>, Step>, Node*, SmtKeyHash>
        param_formulae;
    std::unordered_map<std::pair<ActionPtr, Step>, Node*, SmtKeyHash> action_formulae;
    // Instance -> its code: the rational constant of its position in name
    // order.
    std::unordered_map<std::shared_ptr<model::InstanceImpl>, Node*> instance_codes;
    // Fluent -> the assignment effects on it: the problem's own first, then
    // the actions' (actions in name order), each scope's in the order of
    // `statements`.
    std::unordered_map<FluentPtr, std::vector<std::shared_ptr<Effect>>> fluent_effects;
    // The range constraint of every fluent, fluent-function, parameter and
    // quotient variable made so far, for any horizon.
    std::vector<Node*> type_constraints;
    // (dividend, divisor) -> the variable of their integer quotient.
    std::unordered_map<std::pair<Node*, Node*>, Node*, SmtKeyHash> quotients;
    // Null until an encoding with the abstract step sets it.
    Node* concrete_goal = nullptr;
    std::unordered_map<FluentPtr, Node*> mod_fluents;
    std::unordered_map<std::pair<FluentPtr, std::vector<Node*>>, Node*, SmtKeyHash> mod_fluent_functions;
    // Per step, every formula that places an effect at that step.
    std::vector<std::vector<Node*>> step_events;
    // Each fluent that an action of uncertain length writes at its end,
    // with the copy that takes the value at the earliest end, in name order
    // (empty when no length is uncertain).
    std::vector<std::pair<FluentPtr, FluentPtr>> end_copies;
    // The most instants that one step of uncertain length holds beyond one
    // step of its action at its shortest or longest length (see compile);
    // the horizon loop goes that much further than "smt-max-horizon".
    std::size_t uncertain_instants = 0;

private:
    // `name`, or `name` with a suffix when a variable of another key took it
    // already, so that distinct keys never share a variable.
    Node* new_variable(std::string name, smt::SmtType* sort);
    // A variable of a model type, its range joining `type_constraints`.
    Node* ranged_variable(std::string name, const std::shared_ptr<model::TypeBase>& type);
    std::unordered_set<std::string> variable_names_;

    // The compiler chain: each compiler runs on the current problem, its
    // result becomes the current problem and it joins the transformer list.
    void compile();
    // Raises InvalidParameterError naming a fluent that the compiled
    // problem reads or writes and that its start gives no value.
    void refuse_fluents_without_start_value() const;
    void build_effect_table();

    // The statements of an action (of the problem for null) in the order of
    // their printed form. The solver's model depends on the order in which
    // the encoding is made, and the order of a scope's nodes depends on when
    // each was made: the twin of a problem with its statements written in
    // another order, or with one time written as a decimal, gets one plan.
    // The problem's start values come folded, each read in the values given
    // before it (InternalError for a second value of one reference, or for
    // one that reads a fluent given no value before it).
    const std::vector<Node*>& statements(const ActionPtr& a);
    std::unordered_map<ActionPtr, std::vector<Node*>> statements_;
};

}  // namespace velko
