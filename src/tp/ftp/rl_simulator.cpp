// Construction of the reinforcement-learning simulator: the action
// numbering, instance codes, goal equalities, temporal-network slots,
// action conditions, fluent bounds, the max heuristic of the
// will-be-applicable part, and the constant goal and constant parts of the
// state vector; the name lookups and the sizes of the parts.
#include "tp/ftp/rl_simulator.h"

#include <algorithm>
#include <optional>

#include "core/error.h"
#include "model/compilers/temporally_aware_relaxer.h"
#include "model/constant.h"
#include "model/domain.h"
#include "model/expressions/time_simplifier.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/types.h"
#include "search/classical_action.h"
#include "tp/ftp/ftp_internal.h"
#include "tp/ftp/rl_simulator_internal.h"
#include "tp/heuristics.h"

namespace velko::tp::ftp {

namespace {

using detail::printed;

// The value recorded under a name; InternalError "<what><name>" for a name
// that is not ("<what>(an empty name)" for the empty one).
std::size_t recorded(const std::unordered_map<std::string, std::size_t>& table, const std::string& name,
                     const char* what) {
    // The table is only read here, so looking up a name that was not recorded leaves it as it was.
    // The fixed text in what opens the error message and the name is streamed after it.
    auto found = table.find(name);
    if (found == table.end()) {
        InternalError error(what);
        // An empty name would leave the text ending in nothing.
        if (name.empty()) {
            error.stream() << "(an empty name)";
        } else {
            error.stream() << name;
        }
        throw error;
    }
    return found->second;
}

// (lower, upper) of the numeric type of the fluent or constant `name`
// (`kind` says which); the lower bound is asked first, so a type without
// bounds reports the missing lower one, naming the part that has it.
template <typename NumericType>
std::pair<float, float> numeric_bounds(const model::TypeBase& type, const char* kind, const std::string& name) {
    // The cast is unchecked: the caller has to pick NumericType by the type's own is_integer or
    // is_rational answer first, as type_bounds does.
    const auto& numeric = static_cast<const NumericType&>(type);
    // True when the lower bound is the missing one. The message below reads this flag, so a type
    // missing only its upper bound reports "upper" and one missing both reports "lower".
    const bool lower = !numeric.has_lower_bound();
    if (lower || !numeric.has_upper_bound()) {
        InvalidParameterError e("The simulator's state vector needs both bounds of every numeric fluent and "
                                "constant, but the ");
        e.stream() << kind << " " << name << " of type " << type.reference_name() << " has no "
                   << (lower ? "lower" : "upper") << " bound";
        throw e;
    }
    const float low = static_cast<float>(numeric.lower_bound());
    const float high = static_cast<float>(numeric.upper_bound());
    return {low, high};
}

// The range a value of the type of the fluent or constant `name` is
// normalised over, the same for fluents and constants; nothing for a type
// without one.
std::optional<std::pair<float, float>> type_bounds(const model::TypeBase& type, std::size_t instances,
                                                   const char* kind, const std::string& name) {
    // Numeric types are the only ones that can raise here. The other branches take their range
    // from the problem's instances or from fixed numbers.
    if (type.is_integer()) {
        return numeric_bounds<model::IntegerTypeBase>(type, kind, name);
    }
    if (type.is_rational()) {
        return numeric_bounds<model::RationalTypeBase>(type, kind, name);
    }
    if (type.is_user_defined()) {
        // The range matches the codes that build_action_list hands out from 0. With 4 instances it
        // is 0 to 4 while the highest code is 3. The count covers the instances of every user
        // type, so all of them share one scale.
        return std::pair<float, float>{0.0f, static_cast<float>(instances)};
    }
    if (type.is_boolean()) {
        return std::pair<float, float>{0.0f, 1.0f};
    }
    // Callers turn this into the pair 0, 0: fluents through bounds_of, which finds no entry for
    // the slot, and constants through value_or.
    return std::nullopt;
}

}  // namespace

RLSimulator::RLSimulator(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                         std::size_t max_plan_size, bool use_fluents, bool use_actions, bool use_is_applicable,
                         bool use_was_applied, bool use_will_be_applicable, bool use_constants, bool use_goals,
                         bool use_tn, bool use_heuristic, bool use_makespan, std::size_t cache_capacity)
    // Every action of the problem keeps its index, one that can never
    // start too: an agent's vectors follow the problem as written.
    : FtpPlanner(env, problem, CustomHeuristic(), true),
      input_problem(problem),
      plan_size_limit(max_plan_size),
      use_fluents(use_fluents),
      use_actions(use_actions),
      use_is_applicable(use_is_applicable),
      use_was_applied(use_was_applied),
      use_will_be_applicable(use_will_be_applicable),
      use_constants(use_constants),
      use_goals(use_goals),
      use_tn(use_tn),
      use_heuristic(use_heuristic),
      use_makespan(use_makespan),
      successor_cache(cache_capacity) {
    // The order matters. The slots and conditions of build_tn_slots walk action_list, and
    // build_goal_values needs the goal equalities, the fluent bounds and the instance codes made
    // before it. build_constant_values needs the instance codes too.
    build_action_list();
    build_goal_equalities();
    build_tn_slots();
    build_fluent_bounds();
    // The relaxed problem and its heuristic are built only for a simulator that uses the
    // will-be-applicable part.
    if (use_will_be_applicable) {
        build_hmax();
    }
    if (use_goals) {
        build_goal_values();
    }
    if (use_constants) {
        build_constant_values();
    }
}

// Cached states go first: they refer to events the planner part owns.
RLSimulator::~RLSimulator() = default;

void RLSimulator::build_action_list() {
    // The position in action_list is the action's index, so it follows the iteration order of the
    // problem's actions. build_tn_slots lays out its slots in the same order.
    for (const auto& [name, action] : problem_->actions()) {
        action_list.push_back(action);
    }
    model::ExpressionFactory& f = env_.get_expression_factory();
    // Codes are consecutive from 0 in the order of the problem's instances: three instances get 0,
    // 1 and 2. They are stored as rational constant nodes, which vector_value turns back into
    // numbers.
    rational code(0);
    for (const auto& [name, object] : problem_->instances()) {
        instance_codes[f.make_instance_reference(object)] = f.make_rational_constant(code);
        code += rational(1);
    }
}

void RLSimulator::build_goal_equalities() {
    model::ExpressionFactory& f = env_.get_expression_factory();
    for (Node* e : problem_->expressions()) {
        if (!f.is_temporal_expression(e)) {
            continue;
        }
        Node* interval = e->child(0);
        // Only equalities required at the single point at the end are kept. A goal over a longer
        // interval, at another time or of another form is passed over without an error, and so
        // leaves no mark in goal_values.
        if (f.is_point_interval(interval) && f.is_end_anchor(interval->child(0)) && f.is_equals(e->child(1))) {
            goal_equalities.push_back(e->child(1));
        }
    }
}

void RLSimulator::build_tn_slots() {
    // An action's slots are the positions its start, condition and effect
    // events take in its event list (the end shares the start's position,
    // simulated effects come after all of them), so that the slot at the
    // action's offset plus an event's position always exists.
    std::size_t offset = 0;
    for (const ActionPtr& action : action_list) {
        // The offset is stored before the action's own count is added, so it points at the
        // action's first slot. If the first action needs 3 slots and the second 2, their offsets
        // are 0 and 3 and tn_size ends at 5.
        tn_offsets[action] = offset;
        // Starting from 1 keeps a slot for the start event even when the action has no conditions
        // or effects, or no entry in action_events at all.
        std::size_t count = 1;
        auto events = action_events.find(action);
        if (events != action_events.end()) {
            for (const Event* e : events->second) {
                if (e->kind() == EventKind::CONDITION || e->kind() == EventKind::EFFECT) {
                    // Positions count from 0, so the highest one plus 1 is the number of slots. An
                    // action whose last condition or effect sits at position 2 takes 3. Taking the
                    // maximum makes the order of the events in the list irrelevant.
                    count = std::max(count, e->pos() + 1);
                }
            }
        }
        offset += count;
    }
    tn_size = offset;

    model::ExpressionFactory& f = env_.get_expression_factory();
    for (const ActionPtr& action : action_list) {
        std::vector<Node*> conditions;
        for (Node* e : action->expressions()) {
            // What remains after dropping assignments and duration constraints is treated as a
            // condition. Only the expression itself is kept and its interval is dropped, so the
            // conjunction stored below does not say when each condition has to hold.
            if (f.is_temporal_expression(e) && !f.is_assign(e->child(1)) &&
                !model::is_duration_constraint(f, e->child(1))) {
                conditions.push_back(e->child(1));
            }
        }
        action_conditions[action] = f.make_and(conditions);
    }
}

void RLSimulator::build_fluent_bounds() {
    model::ExpressionFactory& f = env_.get_expression_factory();
    const std::size_t instances = problem_->instances().size();
    // This runs whichever parts are switched on, so a numeric fluent that lacks a bound stops
    // construction in every configuration. A slot whose type has no range gets no entry.
    for (const auto& [reference, slot] : fluent_index_map) {
        const std::shared_ptr<model::FluentImpl> fluent = f.get_fluent_from_reference(reference);
        if (auto bounds = type_bounds(*fluent->type(), instances, "fluent", fluent->name())) {
            fluent_bounds[slot] = *bounds;
        }
    }
}

void RLSimulator::build_hmax() {
    model::ExpressionFactory& f = env_.get_expression_factory();
    model::TemporallyAwareRelaxer relaxer(problem_);
    std::shared_ptr<model::ProblemInstanceImpl> relaxed = relaxer.get_result();
    const ChainingFluents& chaining = relaxer.get_new_fluent();
    std::vector<Node*> goals;
    for (Node* e : relaxed->expressions()) {
        // The relaxed problem's own temporal expressions mix timed effects with goals; the effects
        // are left out here. Of each goal only the expression is taken, without its interval.
        if (f.is_temporal_expression(e) && !is_effect(f, e)) {
            goals.push_back(e->child(1));
        }
    }
    // Every action back at its idle position (1).
    const ChainingTable chains(f, chaining);
    for (const ChainingTable::Chain& chain : chains.chains()) {
        for (std::size_t i = 0; i < chain.references.size(); ++i) {
            // A chain of three references adds the first reference and the negations of the second
            // and third. Together they ask for position 1 to hold and for every later position not
            // to.
            goals.push_back(i == 0 ? chain.references[i] : chain.negations[i]);
        }
    }
    std::vector<ClassicalAction> relaxed_actions;
    relaxed_actions.reserve(relaxed->actions().size());
    for (const auto& [name, action] : relaxed->actions()) {
        relaxed_actions.emplace_back(relaxed, action);
    }
    hmax = std::make_shared<tp::HMax>(env_, chaining, fluent_index_map, goals, relaxed_actions);
}

void RLSimulator::build_goal_values() {
    // A slot that no goal equality names keeps -1. The vector has one entry for each fluent slot,
    // which is the size goals_number reports when goals are in use.
    goal_values.assign(fluent_index_map.size(), -1.0f);
    for (const auto& [reference, slot] : fluent_index_map) {
        // Names are recorded only when goals are in use. Without them the table stays empty and
        // get_goal_index raises for any name.
        goal_indices[printed(reference)] = slot;
    }
    for (Node* goal : goal_equalities) {
        // The fluent has to be the left side and a constant value the right side. Anything without
        // a slot on the left raises below, and a right side that is not a constant raises in
        // vector_value. If two equalities name the same fluent, the later one overwrites the
        // earlier.
        Node* lhs = goal->child(0);
        auto found = fluent_index_map.find(lhs);
        if (found == fluent_index_map.end() || found->second >= goal_values.size()) {
            InternalError error("Found a goal on an expression that has no fluent slot: ");
            error.stream() << print_expression{lhs};
            throw error;
        }
        const float v = vector_value(goal->child(1));
        goal_values[found->second] = detail::normalised(v, bounds_of(found->second));
    }
}

void RLSimulator::build_constant_values() {
    model::ExpressionFactory& f = env_.get_expression_factory();
    const auto& instances = problem_->instances();
    for (const auto& [name, constant] : problem_->constants()) {
        // This is worked out once per constant and shared by all its groundings. A numeric type
        // without both bounds raises here, before any value is read.
        const std::pair<float, float> bounds =
            type_bounds(*constant->type(), instances.size(), "constant", name)
                .value_or(std::pair<float, float>{0.0f, 0.0f});

        std::vector<std::shared_ptr<model::TypeBase>> parameter_types;
        std::vector<std::uint64_t> sizes;
        // The product of no sizes is 1, so a constant without parameters still gets one pass of
        // the loop below, with an empty argument list.
        std::uint64_t groundings = 1;
        for (const auto& p : constant->parameters()) {
            std::shared_ptr<model::TypeBase> t = p->type();
            // The check comes before domain_size, because the groundings can be enumerated only
            // when every parameter has finitely many values.
            if (!t->is_finite_domain()) {
                InvalidParameterError e("The simulator's state vector needs a finite type for every parameter of "
                                        "constant ");
                e.stream() << name << ", whose parameter " << p->name() << " has type " << t->reference_name();
                throw e;
            }
            sizes.push_back(model::domain_size(instances, t));
            groundings *= sizes.back();
            parameter_types.push_back(std::move(t));
        }

        std::shared_ptr<model::FunctionValueImpl> values = constant->value();
        for (std::uint64_t g = 0; g < groundings; ++g) {
            std::vector<Node*> args;
            args.reserve(sizes.size());
            // The number g is split into one digit per parameter, the first changing fastest. With
            // sizes 2 and 3, g = 5 gives item 1 of the first (5 % 2) and item 2 of the second (5 /
            // 2 = 2, 2 % 3). A size of 0 makes groundings 0, so the division is never reached with
            // it.
            std::uint64_t rest = g;
            for (std::size_t j = 0; j < sizes.size(); ++j) {
                args.push_back(model::domain_item(env_, instances, parameter_types[j], rest % sizes[j]));
                rest /= sizes[j];
            }
            Node* reference = f.make_constant_reference(constant, args);
            constant_indices[printed(reference)] = g;
            // A constant with no value table at all and a table with no entry for these arguments
            // both end as a null value, and so in the same error.
            Node* value = values ? values->assignment(args) : nullptr;
            if (value == nullptr) {
                InternalError error("Found a constant without a value: ");
                error.stream() << print_expression{reference};
                throw error;
            }
            constant_values.push_back(detail::normalised(vector_value(value), bounds));
        }
    }
}

std::pair<float, float> RLSimulator::bounds_of(std::size_t slot) const {
    auto found = fluent_bounds.find(slot);
    // The pair 0, 0 stands for a slot whose type has no range.
    return found == fluent_bounds.end() ? std::pair<float, float>{0.0f, 0.0f} : found->second;
}

// Turns a constant node into the number the state vector holds, before normalising. True gives 1
// and false 0, a number goes through double, and an instance gives its code. Null and any other
// expression raise InternalError, so nothing is silently written as 0.
float RLSimulator::vector_value(Node* value) const {
    model::ExpressionFactory& f = env_.get_expression_factory();
    if (value != nullptr) {
        if (f.is_boolean_constant(value)) {
            return f.get_boolean_constant(value) ? 1.0f : 0.0f;
        }
        if (f.is_integer_constant(value)) {
            return detail::vector_float(static_cast<double>(f.get_integer_constant(value)));
        }
        if (f.is_rational_constant(value)) {
            return detail::vector_float(static_cast<double>(f.get_rational_constant(value)));
        }
        if (f.is_instance_reference(value)) {
            // An instance takes two steps: instance() returns the constant node holding its code,
            // and the number is then read from that node. The third instance of the problem thus
            // gives 2.
            return detail::vector_float(static_cast<double>(f.get_rational_constant(instance(value))));
        }
    }
    InternalError e("The simulator's state vector holds booleans, numbers and instances, not ");
    if (value == nullptr) {
        e.stream() << "a missing value";
    } else {
        e.stream() << print_expression{value};
    }
    throw e;
}

// Returns the code as an expression node, not as a number. A reference that build_action_list did
// not number raises instead of getting a new code.
Node* RLSimulator::instance(Node* reference) const {
    auto found = instance_codes.find(reference);
    if (found == instance_codes.end()) {
        InternalError error("Found an instance '");
        error.stream() << print_expression{reference} << "' that has not been translated";
        throw error;
    }
    return found->second;
}

std::size_t RLSimulator::get_goal_index(const std::string& name) const {
    return recorded(goal_indices, name, "Found an unknown fluent: ");
}

std::size_t RLSimulator::get_constant_index(const std::string& name) const {
    return recorded(constant_indices, name, "Found an unknown constant: ");
}

std::size_t RLSimulator::fluents_number() const { return use_fluents ? fluent_index_map.size() : 0; }
// One entry longer than the parts sized by action_list alone: with 3 actions this part takes 4
// entries and the is-applicable part 3.
std::size_t RLSimulator::actions_number() const { return use_actions ? action_list.size() + 1 : 0; }
std::size_t RLSimulator::is_applicable_number() const { return use_is_applicable ? action_list.size() : 0; }
std::size_t RLSimulator::was_applied_number() const { return use_was_applied ? action_list.size() : 0; }
std::size_t RLSimulator::will_be_applicable_number() const {
    return use_will_be_applicable ? action_list.size() : 0;
}
std::size_t RLSimulator::constants_number() const { return use_constants ? constant_values.size() : 0; }
// Sized by the fluent slots and not by the number of goals, since goal_values keeps an entry for
// fluents without a goal too.
std::size_t RLSimulator::goals_number() const { return use_goals ? fluent_index_map.size() : 0; }
std::size_t RLSimulator::tn_vec_size() const { return use_tn ? tn_size : 0; }

// A part that is switched off counts 0. With 2 fluents and 3 actions, and only fluents, actions,
// is-applicable, goals and makespan in use, the size is 2 + 4 + 3 + 2 + 1 = 12. RLHeuristic stores
// this number when it is made, so a change to any part's size changes what its model has to
// accept.
std::size_t RLSimulator::get_state_size() const {
    return fluents_number() + actions_number() + is_applicable_number() + was_applied_number() +
           will_be_applicable_number() + constants_number() + goals_number() + tn_vec_size() +
           (use_makespan ? 1 : 0) + (use_heuristic ? 1 : 0);
}

}  // namespace velko::tp::ftp
