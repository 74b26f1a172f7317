// The set-up of the planner: compiler chain, goals and landmarks, slot
// numbering, ground actions and heuristic, and the initial state. The
// search is in tsimple_search.cpp, the plan building in plan_builder.cpp.
#include "tsimple/tsimple_planner.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/error.h"
#include "model/action.h"
#include "model/action_times.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/environment_options.h"
#include "model/expressions/dnf.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/nnf.h"
#include "model/expressions/printer.h"
#include "model/expressions/simplifier.h"
#include "model/expressions/substitution.h"
#include "model/expressions/time_simplifier.h"
#include "model/fluent.h"
#include "model/model_factory.h"
#include "model/problem.h"
#include "model/simulated_effect.h"
#include "search/expression_evaluator.h"
#include "search/h_add.h"
#include "search/h_custom.h"
#include "search/h_ff.h"
#include "tsimple/flat_actions.h"
#include "tsimple/hlandmarks.h"
#include "tsimple/hmax.h"
#include "tsimple/own_timeline.h"
#include "tsimple/pipeline.h"
#include "tsimple/search_state.h"

namespace velko::tsimple {

namespace {

// The search applies assignments only; an increase or decrease would be read
// as a condition, and no normal form of conditions holds a statement. The
// statement of `e` when it is one of those, else null.
Node* increase_or_decrease(model::ExpressionFactory& ef, Node* e) {
    Node* change = ef.is_temporal_expression(e) ? e->child(1) : e;
    return ef.is_increase(change) || ef.is_decrease(change) ? change : nullptr;
}

// The refusal of `e`, whose statement is `change`, naming where it was
// written (the problem when `action` is empty); in an action, the assignment
// that says the same is suggested.
[[noreturn]] void refuse_increase(Node* e, model::ExpressionFactory& ef, Node* change, const std::string& action) {
    InternalError error("Search planner does not support increase and decrease effects: ");
    Node* target = change->child(0);
    if (action.empty()) {
        error.stream() << "in the problem, effect " << print_expression{e} << " (give "
                       << print_expression{target} << " its value by an assignment)";
    } else {
        error.stream() << "in action " << action << " effect " << print_expression{e} << " (write "
                       << print_expression{target} << " := " << print_expression{target}
                       << (ef.is_increase(change) ? " + " : " - ") << print_expression{change->child(1)} << ")";
    }
    throw error;
}

// A step's conditions are read in the state before it, which says nothing
// of how long a condition holds inside a containment: one that asks for a
// length is refused, naming the action and the condition as the caller
// wrote them (`written` gives the step of the action and the statement).
// A length of 0 is no length: the condition at one point.
void refuse_contained_length(
    model::ExpressionFactory& ef, Node* e,
    const std::function<std::pair<std::string, Node*>(Node*)>& written) {
    if (!ef.is_temporal_expression(e) || !ef.is_contains(e->child(0)) || e->child(0)->num_children < 2) return;
    Node* length = e->child(0)->child(1);
    if (length == nullptr || model::literal_time(ef, length) == std::optional<rational>(rational(0))) return;
    InternalError error("Search planner does not support containment conditions with a length: in action ");
    const auto [action, statement] = written(e);
    error.stream() << action << " condition " << print_expression{statement};
    throw error;
}

// Per simulated effect of `action`, in order, the action's own effects
// timed strictly before it (those at its time it does not see); nullopt
// where a step's length, unknown here, would order them, or a time is not
// read.
std::optional<std::vector<std::vector<std::shared_ptr<Effect>>>> effects_before_simulated(
    model::ExpressionFactory& ef, const model::ActionImpl& action, const std::optional<rational>& duration) {
    using Anchor = model::TimeReading::Anchor;
    // The time from the step's start, where it can be told.
    auto from_start = [&](Node* time) -> std::optional<rational> {
        const std::optional<model::TimeReading> reading = model::read_folded_time(ef, time, duration);
        if (!reading || reading->anchor == Anchor::none) return std::nullopt;
        if (reading->anchor == Anchor::start) return reading->offset;
        if (!duration) return std::nullopt;
        return *duration + reading->offset;
    };
    auto same_anchor_earlier = [&](Node* a, Node* b) -> std::optional<bool> {
        const auto ra = model::read_folded_time(ef, a, duration);
        const auto rb = model::read_folded_time(ef, b, duration);
        if (!ra || !rb || ra->anchor == Anchor::none || ra->anchor != rb->anchor) return std::nullopt;
        return ra->offset < rb->offset;
    };
    std::vector<std::vector<std::shared_ptr<Effect>>> result;
    for (const auto& simulated : action.simulated_effects()) {
        std::vector<std::shared_ptr<Effect>>& before = result.emplace_back();
        Node* at = simulated->timing->child(0);
        for (Node* e : action.expressions()) {
            std::shared_ptr<Effect> effect = get_effect(ef, e, nullptr);
            if (!effect) continue;
            std::optional<bool> earlier = same_anchor_earlier(effect->timing, at);
            if (!earlier) {
                const std::optional<rational> when = from_start(effect->timing);
                const std::optional<rational> then = from_start(at);
                if (!when || !then) return std::nullopt;
                earlier = *when < *then;
            }
            if (*earlier) before.push_back(std::move(effect));
        }
    }
    return result;
}

// Whether `action` gives its steps a length by `duration := ...`.
bool reads_length(model::ExpressionFactory& ef, const model::ActionImpl& action) {
    for (Node* e : action.expressions()) {
        if (!ef.is_temporal_expression(e) && ef.is_assign(e) && ef.is_duration_anchor(e->child(0))) return true;
    }
    return false;
}

// Whether `action` asks false, which no state gives: the uncertain
// replacement of steps whose writes of one fluent meet at a length of their
// range asks it at its start.
bool asks_false(model::ExpressionFactory& ef, const model::ActionImpl& action) {
    return std::any_of(action.expressions().begin(), action.expressions().end(), [&ef](Node* e) {
        Node* condition = ef.is_temporal_expression(e) ? e->child(1) : e;
        return ef.is_boolean_constant(condition) && !ef.get_boolean_constant(condition);
    });
}

}  // namespace

TSimplePlanner::TSimplePlanner(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem,
                               std::size_t width, CustomHeuristic custom, const TransformerList* outer)
    : Planner(env, std::move(problem)), width_(width), outer_(outer) {
    // A client's heuristic replaces the option, which is then not looked at.
    if (!custom) check_tsimple_heuristic(env_.get_configuration());
    check_weight(env_.get_configuration());
    problem_ = compile_for_search(problem_, transformers_, SearchPipeline{true, static_cast<bool>(custom)});
    model::refuse_times_moving_with_free_lengths("Search planner", *problem_,
                                                 [this](const auto& action) { return written_action(action); });
    read_goals_and_landmarks();
    number_slots();
    refuse_fluents_without_initial_value(fluent_index_map_);
    choose_heuristic(custom);
    // A step whose condition may ask nothing at its length is walked: the
    // condition's truth alone does not rule it out.
    std::vector<char> walked(actions_.size(), 0);
    for (std::size_t a = 0; a < actions_.size(); ++a) {
        auto times = step_times_.find(actions_[a].action().get());
        walked[a] = times != step_times_.end() && times->second.may_ask_nothing() ? 1 : 0;
    }
    flat_ = std::make_unique<FlatActions>(env_, fluent_index_map_, actions_, goals_, landmarks_, walked);
    find_changing_slots();
}

TSimplePlanner::~TSimplePlanner() = default;

namespace {

// Whether a condition of the problem over `interval` asks for its condition
// at the plan's end alone: `[end]`, a window whose bounds meet there
// (`[end, end]`), or a containment over such a window that asks for no
// stretch longer than an instant.
bool is_at_plan_end(model::ExpressionFactory& ef, Node* interval) {
    Node* point = nullptr;
    if (ef.is_point_interval(interval)) {
        point = interval->child(0);
    } else if (!ef.is_contains(interval) || interval->num_children < 2 || interval->child(1) == nullptr ||
               model::literal_time(ef, interval->child(1)) == rational(0)) {
        point = model::single_point_of_problem_window(ef, interval);
    }
    return point != nullptr && model::is_at_anchor(ef, point, model::TimeReading::Anchor::end);
}

}  // namespace

void TSimplePlanner::read_goals_and_landmarks() {
    auto& ef = env_.get_expression_factory();
    model::ToNNF nnf(env_);
    model::ExpressionSimplifier simplifier(env_);
    for (Node* e : problem_->expressions()) {
        if (is_effect(ef, e)) continue;
        if (Node* change = increase_or_decrease(ef, e)) refuse_increase(e, ef, change, "");
        // The search checks conditions of the problem only at its end (one
        // without a time holds at the start); any other would be left
        // unchecked and its plans invalid. A containment window asks for a
        // time in its window, which a plan without times cannot show.
        // A condition over no point asks nothing, wherever it lies.
        if (model::problem_statement_asks_nothing(ef, e)) continue;
        Node* interval = ef.is_temporal_expression(e) ? e->child(0) : nullptr;
        if (interval != nullptr && is_at_plan_end(ef, interval)) {
            goals_.push_back(simplifier(nnf(e->child(1))));
        } else if (interval != nullptr && ef.is_contains(interval)) {
            InternalError error("Search planner does not support containment windows: ");
            error.stream() << print_expression{e};
            throw error;
        } else {
            throw InternalError("Search planner does not support timed conditions!");
        }
    }
}

Node* TSimplePlanner::initial_reference(model::ExpressionSimplifier& walker, const Effect& effect) const {
    auto& ef = env_.get_expression_factory();
    // Nearly every initial value is at the start anchor: no simplifier is
    // built for those.
    if (!ef.is_start_anchor(effect.timing) && !model::at_plan_start(model::TimeSimplifier(env_), effect.timing)) {
        throw InternalError("Search planner does not support TILs!");
    }
    std::vector<Node*> arguments;
    arguments.reserve(effect.args.size());
    for (Node* argument : effect.args) {
        // An instance or a truth value is its own value for every walker.
        const bool value = ef.is_instance_reference(argument) || ef.is_boolean_constant(argument);
        arguments.push_back(value ? argument : walker(argument));
    }
    return ef.make_fluent_reference(effect.fluent, arguments);
}

void TSimplePlanner::number_slots() {
    auto& ef = env_.get_expression_factory();
    model::ExpressionSimplifier simplifier(env_);
    for (Node* e : problem_->expressions()) {
        std::shared_ptr<Effect> effect = get_effect(ef, e, nullptr);
        if (!effect) continue;
        // A reference initialised twice keeps its first slot: the numbering
        // stays dense (a second value that differs is refused with the
        // problem).
        fluent_index_map_.try_emplace(initial_reference(simplifier, *effect), fluent_index_map_.size());
    }
}

void TSimplePlanner::choose_heuristic(const CustomHeuristic& custom) {
    // A client's heuristic replaces the option, which is then not looked at.
    const std::string choice = custom ? "" : env_.get_configuration().get_string_value("tsimple-heuristic");
    UncertaintyCopies copies = uncertainty_copies(transformers_);
    if (outer_ != nullptr) copies.merge(uncertainty_copies(*outer_));
    model::ModelFactory& mf = *env_.get_model_factory();
    auto& ef = env_.get_expression_factory();
    for (const auto& [name, action] : problem_->actions()) {
        const std::shared_ptr<model::ActionImpl>& ground = action;
        for (Node* e : action->expressions()) {
            if (Node* change = increase_or_decrease(ef, e)) refuse_increase(e, ef, change, as_written(action));
            refuse_contained_length(ef, e, [&](Node* statement) {
                const model::BasicTransformer::StepTarget target = written_target(ground);
                return std::make_pair(print_target(target),
                                      model::written_containment(env_, *std::get<1>(target), std::get<2>(target),
                                                                 statement));
            });
        }
        const std::optional<rational> duration = known_duration(env_, ground, [&] { return as_written(ground); });
        // No step of it could be searched or would be valid: neither
        // searched nor rated. A length read in the state before a step is
        // judged where the step is taken, own timeline included.
        if (asks_false(ef, *action)) continue;
        if (writes_twice(env_, *action, duration)) {
            // Where its writes of one fluent lie apart a step may be valid:
            // a search that finds no plan without it says so by name.
            if (Node* apart = written_at_two_instants(env_, *action, duration, copies)) {
                unsearched_.emplace_back(action, apart);
            }
            continue;
        }
        const std::vector<rational> lengths = duration ? std::vector<rational>{*duration} : std::vector<rational>{};
        if ((duration || !reads_length(ef, *action)) && contradicts_itself(env_, *action, lengths)) continue;
        // What a step reads after its own effects, told before the step.
        const OwnReads own = own_reads(env_, *action, lengths);
        if (own.by_length) continue;
        std::shared_ptr<model::ActionImpl> searched = action;
        std::unordered_set<Node*> kept = kept_by_own_effects(env_, *action, duration, copies);
        // A condition over an interval that holds no point at the step's
        // length asks nothing.
        for (Node* e : action->expressions()) {
            if (duration && ef.is_temporal_expression(e) && !is_effect(ef, e) &&
                model::holds_no_point(env_, e->child(0), *duration)) {
                kept.insert(e);
            }
        }
        if (!kept.empty() || !own.conditions.empty() || !own.effects.empty() || !own.replaced.empty()) {
            std::vector<Node*> read;
            for (Node* e : action->expressions()) {
                if (kept.count(e) != 0 || own.replaced.count(e) != 0) continue;
                auto effect = own.effects.find(e);
                read.push_back(effect == own.effects.end() ? e : effect->second);
            }
            for (const auto& [statement, reading] : own.conditions) {
                if (kept.count(statement) == 0) read.push_back(reading);
            }
            searched = mf.make_action(action->name(), {}, action->is_process(), action->parameters(), read,
                                      action->simulated_effects());
            planned_.emplace(searched.get(), action);
        }
        if (!searched->simulated_effects().empty()) {
            auto before = effects_before_simulated(ef, *searched, duration);
            // Its function would read own effects a step's length orders:
            // no one state before the step tells what it reads.
            if (!before) continue;
            if (std::any_of(before->begin(), before->end(), [](const auto& b) { return !b.empty(); })) {
                simulated_after_own_.emplace(searched.get(), std::move(*before));
            }
        }
        try {
            actions_.emplace_back(problem_, searched);
        } catch (const InternalError&) {
            // The same refusal, naming the action as the caller wrote it.
            ClassicalAction named(problem_, searched, as_written(action));
            throw;
        }
        if (!duration) {
            std::optional<StepTimes> times =
                StepTimes::read(env_, *searched, action, [&] { return as_written(ground); });
            if (times) step_times_.emplace(searched.get(), std::move(*times));
        }
    }
    if (custom) {
        heuristic_ = std::make_shared<HCustom>(env_, fluent_index_map_, custom);
        return;
    }
    // The heuristics rate a step without its length: a condition that asks
    // nothing at some length is left out of the copies they read (made only
    // when there is one).
    std::vector<ClassicalAction> rated;
    const bool relaxed = std::any_of(step_times_.begin(), step_times_.end(),
                                     [](const auto& entry) { return entry.second.may_ask_nothing(); });
    for (const ClassicalAction& a : actions_) {
        if (!relaxed) break;
        auto times = step_times_.find(a.action().get());
        if (times == step_times_.end() || !times->second.may_ask_nothing()) {
            rated.push_back(a);
            continue;
        }
        std::vector<Node*> read;
        for (Node* e : a.action()->expressions()) {
            if (!times->second.may_ask_nothing(e)) read.push_back(e);
        }
        const std::shared_ptr<model::ActionImpl>& own = a.action();
        rated.emplace_back(problem_, mf.make_action(own->name(), {}, own->is_process(), own->parameters(), read,
                                                    own->simulated_effects()));
    }
    const std::vector<ClassicalAction>& rating = relaxed ? rated : actions_;

    const model::DnfFormula goal_dnf = model::ToDNF(env_)(ef.make_and(goals_));
    if (choice == "blind") return;
    if (choice == "hadd" || choice == "hff") {
        std::shared_ptr<HAdd> additive = choice == "hadd"
                                             ? std::make_shared<HAdd>(env_, fluent_index_map_, goal_dnf, rating)
                                             : std::make_shared<HFF>(env_, fluent_index_map_, goal_dnf, rating);
        heuristic_ = additive;
        prune_actions(*additive, relaxed ? &rated : nullptr);
    } else if (choice == "hlandmarks") {
        heuristic_ = std::make_shared<HLandmarks>(env_, fluent_index_map_, goal_dnf, rating, initial_state());
    } else if (choice == "hmax") {
        heuristic_ = std::make_shared<HMax>(env_, fluent_index_map_, goals_, landmarks_, rating);
    } else {
        throw InternalError("Heuristic not implemented!");
    }
}

void TSimplePlanner::refuse_unsearched() const {
    if (unsearched_.empty()) return;
    const auto& [action, reference] = unsearched_.front();
    InternalError error(
        "Search planner does not support an action that writes a fluent at two times other than its start and "
        "its end, and found no plan without its steps: in action ");
    error.stream() << as_written(action) << ": " << print_expression{reference};
    throw error;
}

std::string TSimplePlanner::as_written(const std::shared_ptr<model::ActionImpl>& action) const {
    return print_target(written_target(action));
}

model::BasicTransformer::StepTarget TSimplePlanner::written_target(
    const std::shared_ptr<model::ActionImpl>& action) const {
    model::BasicTransformer::StepTarget target = map_back_target({nullptr, action, {}}, transformers_);
    if (outer_ != nullptr) target = map_back_target(std::move(target), *outer_);
    return target;
}

const std::shared_ptr<model::ActionImpl>& TSimplePlanner::planned_action(
    const std::shared_ptr<model::ActionImpl>& action) const {
    auto it = planned_.find(action.get());
    return it == planned_.end() ? action : it->second;
}

void TSimplePlanner::prune_actions(HAdd& heuristic, const std::vector<ClassicalAction>* rated) {
    // The heuristic keeps its own copy of every action; only the search's
    // list shrinks.
    std::unique_ptr<SearchState> initial = initial_state();
    heuristic(*initial, true);
    const HAdd::ActionSet& reachable = heuristic.reachable();
    const HAdd::ActionSet useful = heuristic.useful_actions();
    // What a step's length reads is no condition: the relevance to the goal
    // does not see it, so with such lengths only the reach prunes.
    const bool lengths_read = !step_times_.empty();
    std::vector<ClassicalAction> kept;
    for (std::size_t a = 0; a < actions_.size(); ++a) {
        const std::shared_ptr<model::ActionImpl>& rated_as = rated ? rated->at(a).action() : actions_[a].action();
        if (reachable.count(rated_as) != 0 && (lengths_read || useful.count(rated_as) != 0)) {
            kept.push_back(std::move(actions_[a]));
        }
    }
    actions_ = std::move(kept);
}

std::size_t TSimplePlanner::true_goals(ExpressionEvaluator& evaluator) const {
    Node* true_node = env_.get_expression_factory().make_boolean_constant(true);
    std::size_t count = 0;
    for (Node* goal : goals_) {
        try {
            if (evaluator(goal) == true_node) ++count;
        } catch (const model::DivisionByZero&) {
            // Divides by zero in this state: not achieved here.
        }
    }
    return count;
}

std::unique_ptr<SearchState> TSimplePlanner::initial_state() {
    auto& ef = env_.get_expression_factory();
    // Once the set-up has read the initial values, the pool holds them.
    auto state = pool_ ? std::make_unique<SearchState>(pool_) : std::make_unique<SearchState>(fluent_index_map_.size());
    // Reading a slot before it is set raises, so the evaluator never
    // remembers a value that a later initial value changes.
    ExpressionEvaluator evaluator(env_, fluent_index_map_, *state);
    for (Node* e : problem_->expressions()) {
        if (pool_) break;
        std::shared_ptr<Effect> effect = get_effect(ef, e, nullptr);
        if (!effect) continue;
        Node* reference = initial_reference(evaluator, *effect);
        state->set_start_value(fluent_index_map_, reference,
                               model::value_of_type(ef, evaluator(effect->value), *effect->fluent->type()));
    }
    Node* true_node = ef.make_boolean_constant(true);
    for (std::size_t i = 0; i < landmarks_.size(); ++i) {
        if (evaluator(landmarks_[i]) == true_node) state->set_landmark_achieved(i);
    }
    state->set_achieved_goals(true_goals(evaluator));
    state->set_g(0.0);
    // The states the set-up makes (for the heuristics, and to find the
    // slots that change) are never searched.
    if (!split_) return state;
    set_key(*state);
    if (width_ > 0 && !env_.get_configuration().get_boolean_value("iw-disable-tuple-computation-in-initial-states")) {
        add_all_tuple_combinations(state.get(), width_, 0, nullptr);
    }
    return state;
}

void TSimplePlanner::find_changing_slots() {
    const std::size_t n = fluent_index_map_.size();
    std::vector<char> changing(n, 0);
    // A write whose slot cannot be told before the search (a reference
    // outside the map) may be to any slot.
    bool any = false;
    auto mark = [&](Node* reference) {
        auto it = fluent_index_map_.find(reference);
        if (it == fluent_index_map_.end() || it->second >= n) {
            any = true;
        } else {
            changing[it->second] = 1;
        }
    };
    // An action ruled out from the start never applies, so what it would
    // write stays as it is.
    const std::unique_ptr<SearchState> initial = initial_state();
    for (std::size_t a : flat_->live_actions(initial->assignments())) {
        for (const auto& entry : actions_[a].effects()) mark(entry.first);
        for (const auto& simulated : actions_[a].simulated_effects()) {
            for (Node* reference : simulated->fluents) mark(reference);
        }
    }
    changing_position_.assign(n, kNotChanging);
    changing_slots_.clear();
    for (std::size_t slot = 0; slot < n; ++slot) {
        if (!any && changing[slot] == 0) continue;
        changing_position_[slot] = changing_slots_.size();
        changing_slots_.push_back(slot);
    }
    pool_ = std::make_shared<SlotPool>(initial->assignments(), changing_slots_);
    split_ = true;
}

void TSimplePlanner::set_key(SearchState& state) {
    if (!split_) throw InternalError("A state key asked for during the set-up");
    const std::vector<Node*>& values = state.assignments();
    std::vector<Node*> key;
    key.reserve(changing_slots_.size());
    for (std::size_t s : changing_slots_) key.push_back(values.at(s));
    state.set_key(std::move(key));
}

void TSimplePlanner::check_changing(std::size_t slot) {
    if (slot < changing_position_.size() && changing_position_[slot] != kNotChanging) return;
    InternalError error("An action wrote slot ");
    error.stream() << slot << ", which no action of the planner writes";
    throw error;
}

void TSimplePlanner::set_width(std::size_t width) {
    tuples_->clear();
    width_ = width;
}

bool TSimplePlanner::add_all_tuple_combinations(SearchState* state, std::size_t k, std::size_t slot, Node* value) {
    if (!split_) throw InternalError("A novelty test asked for during the set-up");
    const std::vector<Node*>& values = state->assignments();
    changing_values_.clear();
    for (std::size_t s : changing_slots_) changing_values_.push_back(values.at(s));
    std::size_t position = 0;
    if (value != nullptr) {
        position = slot < changing_position_.size() ? changing_position_[slot] : kNotChanging;
        if (position == kNotChanging) check_changing(slot);
    }
    return tuples_->add(changing_values_, values.size() - changing_values_.size(), k, position, value);
}

}  // namespace velko::tsimple
