/*
 * Sets up the forward temporal planner and makes the state its search starts from. The constructor
 * builds the events first and then derives tables from them: the openable sets, the actions whose
 * steps are told apart, the events that cost nothing and the compiled actions that stand for one
 * ground action. Apart from that, interchangeable actions are grouped into numbered kinds, and for
 * a given state one action of each kind is chosen for opening. The initial state is made in
 * doubles or in rationals by the same template, which sets the start values, checks the conditions
 * at time 0 and ties the timed events into the network.
 */
#include "tp/ftp/ftp_planner.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "core/configuration.h"
#include "core/error.h"
#include "model/compilers/temporal_uncertainty_compiler.h"
#include "model/compilers/duration_bounds.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/environment_options.h"
#include "model/expressions/time_simplifier.h"
#include "model/fluent.h"
#include "model/problem.h"
#include "search/expression_evaluator.h"
#include "tp/ftp/ftp_internal.h"

namespace velko::tp::ftp {

FtpPlanner::FtpPlanner(Environment& env, const std::shared_ptr<model::ProblemInstanceImpl>& problem,
                       CustomHeuristic custom_heuristic, bool keep_every_action)
    : TpPlanner(env, problem, std::move(custom_heuristic), keep_every_action),
      epsilon(plan_epsilon(env.get_configuration())),
      condition_tests_(env, fluent_index_map),
      effect_writes_(env, fluent_index_map) {
    // The order matters: the openable sets compare the events of actions, and
    // find_steps_told_apart reads both those events and the opening plans, so the events must be
    // built before either.
    build_global_events();
    refuse_fluents_without_initial_value(fluent_index_map);
    build_action_events();
    build_openable_sets();
    find_steps_told_apart();
    find_one_actions();
}

// Groups the actions by what written_step traces them back to: instance, source action and
// arguments. The first action met in a group stands for it. If a1, a2 and a3 share a key, a2 maps
// to a1, a1 is then entered as mapping to itself, and a3 maps to a1 too.
void FtpPlanner::find_one_actions() {
    using Written = std::tuple<const model::InstanceImpl*, const model::ActionImpl*, std::vector<Node*>>;
    std::map<Written, const model::ActionImpl*> first;
    for (const auto& [name, action] : problem_->actions()) {
        const auto [instance, source, arguments] = written_step(action);
        auto [it, fresh] = first.try_emplace(Written{instance.get(), source.get(), arguments}, action.get());
        if (!fresh) {
            one_action_[action.get()] = it->second;
            one_action_.try_emplace(it->second, it->second);
        }
    }
}

void FtpPlanner::find_steps_told_apart() {
    const model::TemporalUncertaintyCompiler* uncertainty = nullptr;
    for (const auto& transformer : transformers_) {
        if (const auto* found = dynamic_cast<const model::TemporalUncertaintyCompiler*>(transformer.get())) {
            uncertainty = found;
        }
    }
    // Without that compiler both steps_told_apart_ and free_events_ stay empty.
    if (uncertainty == nullptr) return;
    for (const auto& [name, action] : problem_->actions()) {
        const auto [instance, source, arguments] = written_step(action, uncertainty);
        auto found = uncertainty->source_action_of().find(source);
        if (found != uncertainty->source_action_of().end() && found->second.second) {
            steps_told_apart_.insert(action.get());
        }
    }
    // This comes before the return below because events can be free even when no step has to be
    // told apart.
    if (const AddedHappenings added = added_happenings()) {
        for (const auto& [name, action] : problem_->actions()) find_free_events(action, added);
    }
    if (steps_told_apart_.empty()) return;
    // Opened beside an uncertain step, such a step changes no value at its
    // opening either, and its events inside decide what the uncertain one
    // may still meet.
    for (const auto& [name, action] : problem_->actions()) {
        // An opening that goes straight into the active conditions leaves nothing pending, so it
        // is not counted. Two events left to perform are enough to bring the action in; one is
        // not.
        const OpeningPlan& plan = opening_plan(action);
        const auto pending = std::count_if(plan.steps.begin(), plan.steps.end(),
                                           [](const OpeningStep& step) { return !step.activates; });
        if (pending > 1) {
            steps_told_apart_.insert(action.get());
        }
    }
}

void FtpPlanner::find_free_events(const ActionPtr& action, const AddedHappenings& added) {
    auto events = action_events.find(action);
    if (events == action_events.end()) return;
    for (Event* e : events->second) {
        // Events without an expression have no body to look up among the added happenings.
        if (e->expression() == nullptr) continue;
        Node* body = e->expression()->child(1);
        const bool free = (e->kind() == EventKind::EFFECT && added.effect(body)) ||
                          (e->kind() == EventKind::CONDITION && added.condition(body));
        if (free) free_events_.insert(e);
    }
}

void FtpPlanner::find_alike_actions() {
    // Starts from empty tables, so a repeated call leaves nothing behind from the one before. The
    // shape reads steps_told_apart_, which must be complete by then.
    kind_of_.clear();
    repeat_nothing_.clear();
    alike_event_.clear();
    kinds_ = 0;
    model::ExpressionFactory& f = env_.get_expression_factory();
    // What the search reads of an action besides its events, which it makes
    // from the statements: the statements (interned, so equal statements
    // are one node), the simulated effects by identity, and the tables that
    // name the action.
    using Shape = std::tuple<std::vector<Node*>, std::vector<const model::SimulatedEffectImpl*>, bool, bool, bool, bool>;
    auto shape_of = [this](const ActionPtr& action) {
        std::vector<const model::SimulatedEffectImpl*> simulated;
        for (const auto& e : action->simulated_effects()) simulated.push_back(e.get());
        // Vectors compare element by element, so the same statements in another order make another
        // shape. name_events_alike relies on this when it pairs events by position.
        return Shape{std::vector<Node*>(action->expressions().begin(), action->expressions().end()),
                     std::move(simulated),
                     action->is_process(),
                     steps_told_apart_.count(action.get()) != 0,
                     window_actions.count(action.get()) != 0,
                     window_actions_from_end.count(action.get()) != 0};
    };
    std::map<Shape, std::vector<ActionPtr>> by_shape;
    // The map sorts shapes by node addresses, so the kinds are numbered from this list instead, in
    // the order `actions` first shows them. Pointers to the values hold because a std::map does
    // not move its entries as it grows.
    std::vector<const std::vector<ActionPtr>*> in_order;
    for (const ActionPtr& action : actions) {
        auto [it, fresh] = by_shape.try_emplace(shape_of(action));
        if (fresh) in_order.push_back(&it->second);
        it->second.push_back(action);
    }
    // Looks through the conjunctions in the body of each effect. Assigning 3 to x and an object to
    // y passes; assigning x + 1 to x fails, since a second such step would change the value again,
    // and so does a leaf that is no assignment. Conditions are passed over, and an action without
    // events passes.
    auto assigns_constants = [&](const ActionPtr& action) {
        if (!action->simulated_effects().empty()) return false;
        auto events = action_events.find(action);
        if (events == action_events.end()) return true;
        for (const Event* e : events->second) {
            if (e->kind() == EventKind::SIMULATED_EFFECT) return false;
            if (e->kind() != EventKind::EFFECT || e->expression() == nullptr) continue;
            std::vector<Node*> todo{e->expression()->child(1)};
            while (!todo.empty()) {
                Node* n = todo.back();
                todo.pop_back();
                if (f.is_and(n)) {
                    todo.insert(todo.end(), n->children().begin(), n->children().end());
                } else if (!f.is_assign(n) || !(f.is_constant(n->child(1)) || f.is_instance_reference(n->child(1)))) {
                    return false;
                }
            }
        }
        return true;
    };
    for (const std::vector<ActionPtr>* alike : in_order) {
        if (alike->size() < 2) continue;
        // One action answers for the whole kind, as they all share their statements and simulated
        // effects.
        const bool repeats_nothing = assigns_constants(alike->front());
        for (const ActionPtr& action : *alike) {
            kind_of_[action.get()] = kinds_;
            if (repeats_nothing) repeat_nothing_.insert(action.get());
            name_events_alike(action, alike->front());
        }
        ++kinds_;
    }
}

void FtpPlanner::choose_alike(const SearchState<double>& state, std::vector<const model::ActionImpl*>& chosen) {
    // Null stands for a kind with no action free to open, and stays so where the loop over the
    // actions finds none.
    chosen.assign(kinds_, nullptr);
    if (kinds_ == 0) return;
    const auto& network = *state.temporal_network;
    auto earliest = [&](const EventInstance& x) {
        const double* t = network.earliest_time(interpreter.get_id(x));
        return t == nullptr ? 0.0 : *t;
    };
    // The earliest end of the newest step of each ground action of a kind.
    std::unordered_map<const model::ActionImpl*, double> ends;
    // The path runs from the newest instance back to the oldest, so try_emplace keeps the newest
    // step of a ground action and ignores its earlier ones.
    for (const StatePath* p = state.path.get(); p != nullptr; p = p->parent_node()) {
        const EventInstance& x = p->event_instance();
        if (x.first->kind() != EventKind::START_ACTION || kind_of_.count(x.first->action().get()) == 0) continue;
        // The end event of a step carries the instance number after that of its start.
        const EventInstance end{start_end_events.at(x.first->action()).second, x.second + 1};
        ends.try_emplace(one_action(x.first->action().get()), earliest(end));
    }
    const double now = state.path ? earliest(state.path->event_instance()) : 0.0;
    std::vector<char> settled(kinds_, 0);
    std::vector<double> first_end(kinds_, 0.0);
    for (const ActionPtr& action : actions) {
        const auto kind = kind_of_.find(action.get());
        if (kind == kind_of_.end() || settled[kind->second] || is_parallel_action(state, action)) continue;
        const auto end = ends.find(one_action(action.get()));
        const std::size_t k = kind->second;
        // Suppose now is 5 and the newest steps of three idle actions of a kind end at 8, at 6
        // and, for the third, not at all as it never ran. The first is taken, the second replaces
        // it because 6 < 8, and the third settles the kind. On equal ends the earlier action in
        // `actions` stays.
        if (end == ends.end() || end->second <= now) {
            chosen[k] = action.get();
            settled[k] = 1;
        } else if (chosen[k] == nullptr || end->second < first_end[k]) {
            chosen[k] = action.get();
            first_end[k] = end->second;
        }
    }
}

void FtpPlanner::name_events_alike(const ActionPtr& action, const ActionPtr& first) {
    // The first action needs no entry: alike_event gives back an event it does not find.
    if (action == first) return;
    // Made from equal statements in one order, the events pair up one by
    // one; an action whose events do not is left under its own names.
    const auto own = action_events.find(action);
    const auto theirs = action_events.find(first);
    // Two actions without events still match, and then only their start and end are renamed. One
    // with events and one without do not.
    const bool none = own == action_events.end();
    if (none != (theirs == action_events.end())) return;
    if (!none) {
        if (own->second.size() != theirs->second.size()) return;
        for (std::size_t i = 0; i < own->second.size(); ++i) {
            const Event* a = own->second[i];
            const Event* b = theirs->second[i];
            if (a->kind() != b->kind() || a->expression() != b->expression() ||
                a->is_closing_condition() != b->is_closing_condition()) {
                return;
            }
        }
        // Names are written only after every pair has matched, so a mismatch never leaves an
        // action half renamed.
        for (std::size_t i = 0; i < own->second.size(); ++i) alike_event_[own->second[i]] = theirs->second[i];
    }
    const auto& [start, end] = start_end_events.at(action);
    alike_event_[start] = start_end_events.at(first).first;
    alike_event_[end] = start_end_events.at(first).second;
}

FtpPlanner::~FtpPlanner() = default;

std::unique_ptr<tp::SearchState> FtpPlanner::_initial_state() { return initial_state<double>(); }

template <typename N>
std::unique_ptr<SearchState<N>> FtpPlanner::initial_state() {
    // Null tells the caller that no state can start the search; a condition that fails at time 0
    // below gives the same answer.
    if (timed_values_contradict) return nullptr;
    model::ExpressionFactory& f = env_.get_expression_factory();
    // The state gets room for at least one f value, even without heuristics.
    const std::size_t m = heuristics.empty() ? 1 : heuristics.size();
    auto state = std::make_unique<SearchState<N>>(fluent_index_map.size(), m, epsilon);

    {
        ExpressionEvaluator evaluator(env_, fluent_index_map, *state);
        model::TimeSimplifier times(env_);
        // The start values go in before anything else, because the conditions at time 0 are
        // checked further down against this same state.
        for (Node* e : problem_->expressions()) {
            std::shared_ptr<Effect> effect = get_effect(f, e, nullptr);
            if (!effect || !model::at_plan_start(times, effect->timing)) {
                continue;
            }
            Node* target = f.make_fluent_reference(effect->fluent, effect->args);
            state->set_start_value(fluent_index_map, target,
                                   model::value_of_type(f, evaluator(effect->value), *effect->fluent->type()));
        }
    }

    auto& network = *state->temporal_network;
    const EventInstance start{start_plan_event, 0};
    const EventInstance end{end_plan_event, 0};
    // add_le(a, b, c) asks a - b <= c, so this puts the end at least one unit after the start even
    // if nothing happens in between.
    if (end_follows_last) network.add_le(interpreter, start, end, N(-1));
    TodoList start_list;
    for (Event* e : global_start_events) {
        const rational r = timing(f, e->time_point(f)).second;
        // A condition opening at time 0 is settled here and gets no instance in the network or the
        // lists. One over an interval joins the active conditions, which keeps it in force for the
        // states that follow.
        if (r == rational(0) && e->kind() == EventKind::CONDITION && !e->is_closing_condition()) {
            if (!check(env_, *state, e->expression()->child(1), fluent_index_map)) {
                return nullptr;
            }
            if (e->is_start_durative()) {
                state->active_conditions.insert(e);
            }
            continue;
        }
        const EventInstance x{e, state->next_instance++};
        start_list.push_back(x);
        // The two inequalities fix x at exactly r after the start: with r = 5, start - x <= -5 and
        // x - start <= 5.
        network.add_le(interpreter, start, x, detail::to_number<N>(-r));
        network.add_le(interpreter, x, start, detail::to_number<N>(r));
        // The goals are read after every timed value: one still to come
        // after the end could undo them. Where the end follows the latest
        // happening, it lies a unit after each, as after every step's end.
        // A helper value opening or closing a containment window changes
        // nothing the caller's problem reads at its end.
        if (e->kind() == EventKind::EFFECT && !end_follows_last) {
            network.add_le(interpreter, x, end, detail::to_number<N>(-epsilon));
        } else if (e->kind() == EventKind::EFFECT && window_events.count(e) == 0) {
            network.add_le(interpreter, x, end, N(-1));
        }
    }
    if (!start_list.empty()) {
        state->todo_lists.push_back(std::move(start_list));
    }
    if (!global_final_events.empty()) {
        TodoList final_list;
        for (Event* e : global_final_events) {
            const EventInstance x{e, state->next_instance++};
            final_list.push_back(x);
            // These checks have no fixed time; they only may not come before the plan's start.
            network.add_le(interpreter, start, x, N(0));
        }
        state->todo_lists.push_back(std::move(final_list));
    }
    if (!global_end_events.empty()) {
        TodoList end_list;
        for (Event* e : global_end_events) {
            const rational r = timing(f, e->time_point(f)).second;
            const EventInstance x{e, state->next_instance++};
            end_list.push_back(x);
            // Again a pair of inequalities, which leaves x no slack against the plan's end.
            network.add_le(interpreter, x, end, detail::to_number<N>(-r));
            network.add_le(interpreter, end, x, detail::to_number<N>(r));
        }
        state->todo_lists.push_back(std::move(end_list));
    }
    return state;
}

// The template is defined in this source file, so both number types are instantiated here for
// callers elsewhere: double for the search, rational for the exact replay.
template std::unique_ptr<SearchState<double>> FtpPlanner::initial_state<double>();
template std::unique_ptr<SearchState<rational>> FtpPlanner::initial_state<rational>();

}  // namespace velko::tp::ftp
