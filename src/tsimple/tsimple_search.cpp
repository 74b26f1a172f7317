// The search of the tsimple planner: successors, goal test and the best-first
// loop over the open list.
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>

#include "core/error.h"
#include "core/log.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/printer.h"
#include "model/expressions/simplifier.h"
#include "model/fluent.h"
#include "model/problem.h"
#include "model/simulated_effect.h"
#include "model/types.h"
#include "plans/pot_plan.h"
#include "search/expression_evaluator.h"
#include "search/heuristic.h"
#include "tsimple/flat_actions.h"
#include "tsimple/open_list.h"
#include "tsimple/pipeline.h"
#include "tsimple/search_state.h"
#include "tsimple/tsimple_planner.h"

namespace velko::tsimple {

namespace {

// Whether `condition` holds in the state `evaluator` reads; one whose value
// leaves a fluent's bounds does not.
bool holds(const model::ExpressionFactory& ef, ExpressionEvaluator& evaluator, Node* condition) {
    try {
        return ef.get_boolean_constant(evaluator(condition));
    } catch (const OutOfBoundsValue&) {
        return false;
    }
}

using StateSet = std::unordered_set<SearchState*, SSHasher, SSEquality>;

// The states of one search. Every state pushed or expanded is owned here
// and released with the search, on every way out of solve().
struct Search {
    OpenList open;
    StateSet open_set;
    StateSet closed;
    std::size_t& expanded;

    explicit Search(std::size_t& expanded) : expanded(expanded) { expanded = 0; }
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;
    ~Search() {
        drop_open();
        for (SearchState* state : closed) delete state;
    }

    void push(std::unique_ptr<SearchState> state) {
        open.push(state.get());
        open_set.insert(state.release());
    }
    void drop_open() {
        open_set.clear();
        for (SearchState* state : open.release()) delete state;
    }
    // The fields of the progress lines, for `state`.
    void describe(std::ostream& os, const SearchState& state, double w) const {
        os << state.g() << ", Open size: " << open.size() << ", Closed size: " << closed.size()
           << ", Ratio: " << static_cast<double>(open.size()) / static_cast<double>(closed.size())
           << ", H: " << (state.f(0) - state.g() * (1 - w)) / w;
    }
};

}  // namespace

bool TSimplePlanner::check(const SearchState& state) const {
    if (flat_) {
        if (std::optional<bool> hold = flat_->goals_hold(state.assignments())) return *hold;
    }
    auto& ef = env_.get_expression_factory();
    ExpressionEvaluator evaluator(env_, fluent_index_map_, state);
    for (Node* goal : goals_) {
        Node* value = nullptr;
        try {
            value = evaluator(goal);
        } catch (const model::DivisionByZero&) {
            // A goal that divides by zero in this state does not hold here.
            return false;
        }
        if (!ef.is_boolean_constant(value)) {
            InternalError error("Unreachable code, a condition evaluates to ");
            error.stream() << print_expression{value};
            throw error;
        }
        if (!ef.get_boolean_constant(value)) return false;
    }
    return true;
}

bool TSimplePlanner::is_applicable(ClassicalAction& action, ExpressionEvaluator& evaluator) const {
    auto& ef = env_.get_expression_factory();
    for (Node* condition : action.conditions()) {
        if (!holds(ef, evaluator, condition)) return false;
    }
    return true;
}

bool TSimplePlanner::asked_conditions_hold(const ClassicalAction& action, const std::vector<char>& asked,
                                           ExpressionEvaluator& evaluator) const {
    const std::vector<Node*>& conditions = action.conditions();
    if (asked.size() != conditions.size()) {
        InternalError error("The times of action ");
        error.stream() << as_written(planned_action(action.action())) << " list " << asked.size()
                       << " conditions, the action " << conditions.size();
        throw error;
    }
    auto& ef = env_.get_expression_factory();
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        if (asked[i] != 0 && !holds(ef, evaluator, conditions[i])) return false;
    }
    return true;
}

rational TSimplePlanner::step_length(const StepTimes& times, const ClassicalAction& action,
                                     ExpressionEvaluator& evaluator) const {
    auto& ef = env_.get_expression_factory();
    // Walked inside its assignment, so that the length is folded as a time
    // (1/3 lasts a third), as the plan builder reads it.
    Node* value = evaluator(times.length_statement())->child(1);
    if (ef.is_rational_constant(value)) return ef.get_rational_constant(value);
    if (ef.is_integer_constant(value)) return rational(ef.get_integer_constant(value));
    InternalError error("Action duration is not a number: in action ");
    error.stream() << as_written(planned_action(action.action())) << " duration " << print_expression{value};
    throw error;
}

std::optional<std::size_t> TSimplePlanner::flat_index(const ClassicalAction& action) const {
    // Actions of another list (a copy) are walked.
    const std::less<const ClassicalAction*> before;
    if (!flat_ || actions_.empty() || before(&action, actions_.data()) ||
        !before(&action, actions_.data() + actions_.size())) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(&action - actions_.data());
}

std::unique_ptr<SearchState> TSimplePlanner::apply(ClassicalAction& action, SearchState* parent,
                                                   ExpressionEvaluator& evaluator) {
    const std::optional<std::size_t> index = flat_index(action);
    // A step whose length is read here takes it here: a negative one, or
    // one that puts a time of the action outside the step, is no step.
    bool asks_less = false;
    if (!step_times_.empty()) {
        auto times = step_times_.find(action.action().get());
        if (times != step_times_.end()) {
            try {
                if (!times->second.fits(step_length(times->second, action, evaluator), asked_)) return nullptr;
            } catch (const OutOfBoundsValue&) {
                return nullptr;
            }
            asks_less = std::find(asked_.begin(), asked_.end(), 0) != asked_.end();
        }
    }
    std::optional<bool> applicable;
    if (asks_less) {
        if (!asked_conditions_hold(action, asked_, evaluator)) return nullptr;
    } else {
        if (index) applicable = flat_->applicable(*index, parent->assignments());
        if (applicable ? !*applicable : !is_applicable(action, evaluator)) return nullptr;
    }
    auto& ef = env_.get_expression_factory();
    // A pooled successor copies only the slots that can change; every write
    // is checked before it is made, so a lent vector never holds another
    // value in a slot that cannot.
    auto successor = pool_ && parent->pooled() ? std::make_unique<SearchState>(*parent, pool_)
                                               : std::make_unique<SearchState>(*parent);

    // Values and arguments are all read in the parent: the effects of one
    // action happen at once.
    changed_.clear();
    if (applicable) {
        for (const auto& [slot, value] : flat_->writes(*index)) {
            check_changing(slot);
            changed_.push_back(slot);
            successor->override_slot(slot, value);
        }
    }
    std::vector<Node*> arguments;
    for (const auto& [reference, effect] : action.effects()) {
        if (applicable) break;
        if (!ef.is_fluent_reference(reference)) throw InternalError("Found an effect over an unknown fluent");
        std::shared_ptr<model::FluentImpl> fluent = ef.get_fluent_from_reference(reference);
        Node* value = model::value_of_type(ef, evaluator(effect->value), *fluent->type());
        // A value outside the fluent's bounds, integer or real, leaves no
        // valid state.
        if (!check_domain(ef, value, fluent->type())) return nullptr;
        Node* target = reference;
        if (reference->num_children > 0) {
            arguments.clear();
            try {
                for (Node* argument : reference->children()) arguments.push_back(evaluator(argument));
            } catch (const OutOfBoundsValue&) {
                return nullptr;
            }
            target = ef.make_fluent_reference(fluent, arguments);
        }
        changed_.push_back(fluent_index_map_.at(target));
        check_changing(changed_.back());
        successor->override_value(fluent_index_map_, target, value);
    }
    const auto& simulated_effects = action.simulated_effects();
    // Looked up only for a step that simulates: not on every successor.
    const auto own = simulated_effects.empty() ? simulated_after_own_.end()
                                               : simulated_after_own_.find(action.action().get());
    for (std::size_t k = 0; k < simulated_effects.size(); ++k) {
        const auto& simulated = simulated_effects[k];
        // The function reads the state at its time: before the step, with
        // the step's own effects before that time written.
        const velko::SearchState* reads = parent;
        std::optional<velko::SearchState> at_its_time;
        if (own != simulated_after_own_.end() && !own->second[k].empty()) {
            at_its_time.emplace(static_cast<const velko::SearchState&>(*parent));
            for (const std::shared_ptr<Effect>& effect : own->second[k]) {
                std::vector<Node*> args;
                try {
                    for (Node* argument : effect->args) args.push_back(evaluator(argument));
                } catch (const OutOfBoundsValue&) {
                    return nullptr;
                }
                at_its_time->override_value(fluent_index_map_, ef.make_fluent_reference(effect->fluent, args),
                                            model::value_of_type(ef, evaluator(effect->value), *effect->fluent->type()));
            }
            reads = &*at_its_time;
        }
        const std::vector<Node*> values = simulated->function(reads, fluent_index_map_, {});
        // A function that gives fewer values than the effect has fluents
        // must not make the search read past its result.
        if (values.size() < simulated->fluents.size()) {
            InternalError error("A simulated effect gave ");
            error.stream() << values.size() << " values for " << simulated->fluents.size() << " fluents";
            throw error;
        }
        for (std::size_t i = 0; i < simulated->fluents.size(); ++i) {
            problem_->require_value_of(simulated->fluents[i], values[i]);
            const std::shared_ptr<model::TypeBase> type = ef.get_fluent_from_reference(simulated->fluents[i])->type();
            if (!check_domain(ef, values[i], type)) return nullptr;
            // A reference outside the map is the state's own error.
            auto slot = fluent_index_map_.find(simulated->fluents[i]);
            if (slot != fluent_index_map_.end()) check_changing(slot->second);
            successor->override_value(fluent_index_map_, simulated->fluents[i],
                                      model::value_of_type(ef, values[i], *type));
            // What a simulated effect writes is new or not as any write is:
            // a step that changes nothing else would otherwise never be.
            changed_.push_back(slot->second);
        }
    }
    successor->set_last_action(action.action());
    successor->set_parent(parent);
    successor->set_g(parent->g() + 1.0);

    if (width_ > 0) {
        // Every changed slot enters its tuples, even after one proved new.
        bool fresh = false;
        for (unsigned long slot : changed_) {
            fresh = add_all_tuple_combinations(successor.get(), width_, slot, successor->value(slot)) || fresh;
        }
        // Novelty reads only the values: a successor it drops needs no
        // landmark or goal count.
        if (!fresh) return nullptr;
    }

    ExpressionEvaluator after(env_, fluent_index_map_, *successor);
    const std::vector<Node*>& values = successor->assignments();
    for (std::size_t i = 0; i < landmarks_.size(); ++i) {
        std::optional<bool> holds = flat_ ? flat_->landmark_holds(i, values) : std::nullopt;
        if (holds ? *holds : ef.get_boolean_constant(after(landmarks_[i]))) successor->set_landmark_achieved(i);
    }
    std::optional<std::size_t> goals = flat_ ? flat_->true_goals(values) : std::nullopt;
    successor->set_achieved_goals(goals ? *goals : true_goals(after));
    set_key(*successor);
    return successor;
}

std::shared_ptr<Plan> TSimplePlanner::solve() {
    VELKO_LOG(DEBUG) << "Start Tsimple";
    VELKO_LOG(DEBUG) << "Goals " << goals_.size();
    VELKO_LOG(DEBUG) << "Landmarks " << landmarks_.size();

    Configuration& config = env_.get_configuration();
    const bool serialize_goals = config.get_boolean_value("tsimple-goals-serialization");
    Search search(expanded_);
    std::unique_ptr<SearchState> initial = initial_state();
    double h0 = 0.0;
    double w = 0.0;
    if (heuristic_) {
        h0 = (*heuristic_)(*initial);
        w = heuristic_->weight();
    }
    initial->set_f(h0 * w, 0);
    // Actions ruled out by the slots no action writes are never tried;
    // every state of this search shares those slots with the initial one.
    std::vector<std::size_t> live;
    if (flat_) {
        live = flat_->live_actions(initial->assignments());
    } else {
        for (std::size_t a = 0; a < actions_.size(); ++a) live.push_back(a);
    }
    VELKO_LOG(INFO) << "Initial H=" << h0;
    // Every state of this search wakes from the planner's pool.
    initial->sleep();
    search.push(std::move(initial));

    SearchState* goal = nullptr;
    while (!search.open.empty()) {
        SearchState* state = search.open.pop();
        search.open_set.erase(state);
        if (search.closed.count(state) != 0) {
            delete state;
            continue;
        }
        state->wake();
        search.closed.insert(state);
        ++search.expanded;
        if (search.expanded % 1000 == 0) {
            if (Log::enabled(LogLevel::INFO)) {
                Log line(LogLevel::INFO);
                Log::stream() << "Current depth: ";
                search.describe(Log::stream(), *state, w);
            }
            VELKO_LOG(TRACE) << "Current state:\n"
                             << print_expression{state->as_expression(fluent_index_map_,
                                                                       env_.get_expression_factory(), 0)};
        }
        if (check(*state)) {
            goal = state;
            break;
        }
        if (serialize_goals && state->parent() != nullptr &&
            state->achieved_goals() > state->parent()->achieved_goals()) {
            // The search goes on from this state alone, with a fresh table.
            tuples_->clear();
            search.drop_open();
            if (width_ > 0 && !config.get_boolean_value("iw-disable-tuple-computation-in-initial-states")) {
                add_all_tuple_combinations(state, width_, 0, nullptr);
            }
        }
        ExpressionEvaluator evaluator(env_, fluent_index_map_, *state);
        for (std::size_t a : live) {
            std::unique_ptr<SearchState> successor;
            try {
                successor = apply(actions_[a], state, evaluator);
            } catch (const model::DivisionByZero&) {
                // A value this state divides by zero: not applicable here.
                continue;
            }
            if (!successor) continue;
            if (search.closed.count(successor.get()) != 0 || search.open_set.count(successor.get()) != 0) continue;
            const double h = heuristic_ ? (*heuristic_)(*successor) : 0.0;
            // -1 marks a dead end; NaN or any other negative value is
            // dropped as well.
            if (!(h >= 0.0)) continue;
            successor->set_f(h * w + successor->g() * (1 - w), 0);
            successor->sleep();
            search.push(std::move(successor));
        }
        state->sleep();
    }

    if (goal == nullptr) {
        VELKO_LOG(DEBUG) << "No Plan Exists!";
        VELKO_LOG(DEBUG) << "Explored " << search.expanded << " states";
        // The IW planner refuses once its last width has found none.
        if (width_ == 0) refuse_unsearched();
        return nullptr;
    }
    if (Log::enabled(LogLevel::INFO)) {
        Log line(LogLevel::INFO);
        Log::stream() << "Final depth: ";
        search.describe(Log::stream(), *goal, w);
    }
    VELKO_LOG(DEBUG) << "Plan Found!";
    VELKO_LOG(DEBUG) << "Explored " << search.expanded << " states";
    std::shared_ptr<Plan> plan = build_plan(*goal);
    return map_back_plan(std::move(plan), transformers_);
}

}  // namespace velko::tsimple
