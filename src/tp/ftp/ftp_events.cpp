// Event construction of the forward temporal planner: the plan-level events
// with the fluent slots, and the events and duration tables of every
// action. Runs once, in the constructor; every order built here rests on
// printed texts, node ids and exact rational keys, never on addresses.
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "core/error.h"
#include "model/action_times.h"
#include "model/compilers/contains_compiler.h"
#include "model/compilers/duration_bounds.h"
#include "model/compilers/temporal_uncertainty_compiler.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expressions/contains.h"
#include "model/expressions/free_vars.h"
#include "model/expressions/printer.h"
#include "model/expressions/substitution.h"
#include "model/expressions/time_simplifier.h"
#include "model/fluent.h"
#include "model/problem.h"
#include "model/simulated_effect.h"
#include "search/expression_evaluator.h"
#include "tp/ftp/ftp_internal.h"
#include "tp/ftp/ftp_planner.h"

namespace velko::tp::ftp {

namespace {

using detail::printed;

// Expressions grouped by interval node. Two interval nodes that print alike
// stay two groups; groups are walked by (text, node id).
class IntervalGroups {
public:
    void add(Node* interval, Node* item) {
        auto [it, inserted] = index_.try_emplace(interval, groups_.size());
        if (inserted) {
            groups_.push_back({interval, printed(interval), {}});
        }
        groups_[it->second].items.push_back(item);
    }

    bool contains(Node* interval) const { return index_.count(interval) != 0; }

    struct Group {
        Node* interval;
        std::string text;
        std::vector<Node*> items;
    };

    const std::vector<Group>& sorted() {
        std::sort(groups_.begin(), groups_.end(), [](const Group& a, const Group& b) {
            if (a.text != b.text) {
                return a.text < b.text;
            }
            return a.interval->id < b.interval->id;
        });
        index_.clear();
        for (std::size_t i = 0; i < groups_.size(); ++i) {
            index_[groups_[i].interval] = i;
        }
        return groups_;
    }

private:
    std::unordered_map<Node*, std::size_t> index_;
    std::vector<Group> groups_;
};

// Conditions first, effects second, per key.
using TimeTable = std::map<rational, std::pair<std::vector<Event*>, std::vector<Event*>>>;

void flatten(const TimeTable& table, std::vector<Event*>& out) {
    for (const auto& [key, lists] : table) {
        out.insert(out.end(), lists.first.begin(), lists.first.end());
        out.insert(out.end(), lists.second.begin(), lists.second.end());
    }
}

// Increase and decrease are neither conditions nor assignments for the
// search: refuse them before they turn into a confusing condition failure.
void refuse_increase_decrease(model::ExpressionFactory& f, Node* expression) {
    Node* body = f.is_temporal_expression(expression) ? expression->child(1) : expression;
    auto refused = [&f](Node* n) { return f.is_increase(n) || f.is_decrease(n); };
    bool found = refused(body);
    if (!found && f.is_and(body)) {
        found = std::any_of(body->children().begin(), body->children().end(), refused);
    }
    if (found) {
        throw_internal_with("Increase and decrease effects are not supported: ", expression);
    }
}

// The first assignment of the groups that gives a fluent another value than
// an earlier one at the same time (as `instant` places a time point), or
// null: which value would hold depends on the order the two are applied in.
// Targets `skipped` holds are not looked at.
template <typename Instant>
Node* contradicting_assignment(const std::vector<IntervalGroups::Group>& groups, const Instant& instant,
                               const std::function<bool(Node*)>& skipped = {}) {
    std::map<std::tuple<bool, rational, Node*>, Node*> values;
    for (const auto& group : groups) {
        auto [at_start, offset] = instant(group.interval->child(0));
        for (Node* assignment : group.items) {
            if (skipped && skipped(assignment->child(0))) continue;
            auto [it, fresh] = values.try_emplace({at_start, offset, assignment->child(0)}, assignment->child(1));
            if (!fresh && it->second != assignment->child(1)) return assignment;
        }
    }
    return nullptr;
}

// Whether two fluent references may name one fluent: the same reference, or
// references to one fluent of which one names it through an argument read
// in the state (`f(loc)`), which may be any of its objects.
bool may_be_one_fluent(const model::ExpressionFactory& f, Node* a, Node* b) {
    if (a == b) return true;
    if (f.get_fluent_from_reference(a) != f.get_fluent_from_reference(b)) return false;
    auto read_in_state = [&f](Node* reference) {
        const auto args = reference->children();
        return !std::all_of(args.begin(), args.end(),
                            [&f](Node* x) { return f.is_instance_reference(x) || f.is_constant(x); });
    };
    return read_in_state(a) || read_in_state(b);
}

// The first simulated effect of `action` that writes a fluent which an
// assignment of the groups writes at its own instant (as `instant` places a
// time point), or null. The two writes would share one event, the
// function's values and the assignment's landing in an order no plan
// states: as two assignments that disagree, whatever value the function
// returns.
template <typename Instant>
const model::SimulatedEffectImpl* simulated_effect_beside_assignment(
    model::ExpressionFactory& f, const model::ActionImpl& action, const std::vector<IntervalGroups::Group>& groups,
    const Instant& instant) {
    for (const auto& se : action.simulated_effects()) {
        const auto at = instant(se->time_point(f));
        for (const auto& group : groups) {
            if (instant(group.interval->child(0)) != at) continue;
            for (Node* assignment : group.items) {
                for (Node* written : se->fluents) {
                    if (may_be_one_fluent(f, assignment->child(0), written)) return se.get();
                }
            }
        }
    }
    return nullptr;
}

}  // namespace

Event* FtpPlanner::make_event(EventKind kind, Node* expression, ActionPtr action,
                              std::shared_ptr<model::SimulatedEffectImpl> simulated_effect, std::size_t pos,
                              bool is_start_durative, Event* start_time_point) {
    owned_events_.push_back(std::make_unique<Event>(kind, expression, std::move(action), std::move(simulated_effect),
                                                    pos, is_start_durative, start_time_point));
    return owned_events_.back().get();
}

void FtpPlanner::build_global_events() {
    model::ExpressionFactory& f = env_.get_expression_factory();
    start_plan_event = make_event(EventKind::START_PLAN, nullptr, nullptr, nullptr, 0, false, nullptr);
    end_plan_event = make_event(EventKind::END_PLAN, nullptr, nullptr, nullptr, 0, false, nullptr);

    // The times of the problem's expressions are folded exactly (1/2 is half
    // a unit in, not the integer quotient 0) before anything reads them.
    model::TimeSimplifier times(env_);
    IntervalGroups timed_effects;
    IntervalGroups conditions;
    std::vector<std::pair<Node*, Node*>> condition_items;
    std::map<std::string, Node*> initial_values;
    for (const auto& transformer : transformers_) {
        if (auto contains = std::dynamic_pointer_cast<model::ContainsCompiler>(transformer)) {
            window_fluents = contains->auxiliary_fluents();
        }
    }
    for (Node* x : problem_->expressions()) {
        refuse_increase_decrease(f, x);
        Node* e = times.fold_interval(x);
        std::shared_ptr<Effect> effect = get_effect(f, e, nullptr);
        if (!effect) {
            if (!f.is_temporal_expression(e)) {
                throw_internal_with("Found a problem-level condition without an interval: ", e);
            }
            // A condition over no point asks nothing, wherever it lies.
            if (model::problem_statement_asks_nothing(f, e)) continue;
            condition_items.emplace_back(e->child(0), e->child(1));
        } else if (!model::at_plan_start(times, effect->timing)) {
            timed_effects.add(e->child(0), e->child(1));
        } else {
            Node* target = f.make_fluent_reference(effect->fluent, effect->args);
            // The start values come read in the values given before each
            // (StartValuesCompiler); an argument still to be read reads a
            // fluent given no value before it, which no first state holds.
            Node* unread = nullptr;
            for (Node* a : effect->args) {
                if (f.is_instance_reference(a) || f.is_constant(a)) continue;
                model::ExpressionFreeVars reads(env_);
                for (Node* r : reads(a)) {
                    if (f.is_fluent_reference(r) && (unread == nullptr || r->id < unread->id)) unread = r;
                }
            }
            if (unread != nullptr) throw_internal_with("Found an uninitialized fluent: ", unread);
            initial_values[printed(target)] = target;
        }
    }
    std::size_t slot = 0;
    for (const auto& [text, reference] : initial_values) {
        fluent_index_map[reference] = slot++;
    }

    // Only a time before the end tells where the end lies; `[end]` itself
    // reads the state after every happening wherever the end is.
    auto before_end = [&f](Node* time_point) {
        auto [at_start, r] = timing(f, time_point);
        return !at_start && r != rational(0);
    };
    end_follows_last = false;
    for (const auto& group : timed_effects.sorted()) {
        end_follows_last = end_follows_last || before_end(group.interval->child(0));
    }
    for (const auto& [interval, item] : condition_items) {
        end_follows_last = end_follows_last || before_end(interval->child(0)) ||
                           (!f.is_point_interval(interval) && before_end(interval->child(1)));
    }
    // Where the end follows the latest happening, a containment window may
    // lie after it, where the problem's values no longer change: the check
    // that each window was met then waits for the helper steps, wherever
    // they lie, instead of being read at the end.
    IntervalGroups final_checks;
    for (const auto& [interval, item] : condition_items) {
        const bool window_met = end_follows_last && f.is_point_interval(interval) &&
                                f.is_end_anchor(interval->child(0)) && window_fluents.count(item) != 0;
        (window_met ? final_checks : conditions).add(interval, item);
    }

    TimeTable start_table;
    TimeTable end_table;
    auto place = [&f, &start_table, &end_table](Node* time_point, Event* event, bool is_condition) {
        auto [at_start, r] = timing(f, time_point);
        auto& lists = at_start ? start_table[r] : end_table[-r];
        (is_condition ? lists.first : lists.second).push_back(event);
    };
    // Two timed values that disagree at one time leave no state after it:
    // the problem has no plan, which the search answers without starting.
    timed_values_contradict =
        contradicting_assignment(timed_effects.sorted(), [&f](Node* time) { return timing(f, time); }) != nullptr;
    std::size_t k = 0;
    window_opened_from_end.clear();
    for (const auto& group : timed_effects.sorted()) {
        Node* expression = f.make_temporal_expression(group.interval, f.make_and(group.items));
        Event* event = make_event(EventKind::EFFECT, expression, nullptr, nullptr, k++, false, nullptr);
        place(group.interval->child(0), event, false);
        if (std::all_of(group.items.begin(), group.items.end(),
                        [this](Node* assignment) { return window_fluents.count(assignment->child(0)) != 0; })) {
            window_events.insert(event);
            if (!timing(f, group.interval->child(0)).first) {
                for (Node* assignment : group.items) {
                    Node* value = assignment->child(1);
                    if (f.is_boolean_constant(value) && f.get_boolean_constant(value)) {
                        window_opened_from_end.insert(assignment->child(0));
                    }
                }
            }
        }
    }
    for (const auto& group : conditions.sorted()) {
        Node* expression = f.make_temporal_expression(group.interval, f.make_and(group.items));
        if (f.is_point_interval(group.interval)) {
            place(group.interval->child(0),
                  make_event(EventKind::CONDITION, expression, nullptr, nullptr, k++, false, nullptr), true);
            continue;
        }
        Event* opening = make_event(EventKind::CONDITION, expression, nullptr, nullptr, k, true, nullptr);
        place(group.interval->child(0), opening, true);
        place(group.interval->child(1),
              make_event(EventKind::CONDITION, expression, nullptr, nullptr, k + 1, false, opening), true);
        k += 2;
    }
    for (const auto& group : final_checks.sorted()) {
        Node* expression = f.make_temporal_expression(group.interval, f.make_and(group.items));
        global_final_events.push_back(make_event(EventKind::CONDITION, expression, nullptr, nullptr, k++, false, nullptr));
    }
    flatten(start_table, global_start_events);
    flatten(end_table, global_end_events);
    unchained_conditions.clear();
    for (const Event* e : global_end_events) {
        if (e->kind() != EventKind::CONDITION || !before_end(e->time_point(f))) {
            continue;
        }
        const Event* opening = e->start_time_point();
        if (opening == nullptr || unchained_conditions.count(opening) != 0) {
            unchained_conditions.insert(e);
        }
    }
    // So are the helper values that open and close a containment window
    // timed before the end, from the end: chained after a timed value or a
    // step they do not touch, they would hold the end, and with it every
    // step, later than the window needs.
    for (const Event* e : global_end_events) {
        if (e->kind() == EventKind::EFFECT && window_events.count(e) != 0 && before_end(e->time_point(f))) {
            unchained_conditions.insert(e);
        }
    }
}

void FtpPlanner::build_action_events() {
    model::ExpressionFactory& f = env_.get_expression_factory();
    // The fluents compiling away uncertain lengths adds (copies and window
    // flags), each to the fluent it stands beside, and whether it is a flag.
    std::unordered_map<const model::FluentImpl*, std::pair<std::shared_ptr<model::FluentImpl>, bool>> added_for;
    for (const auto& transformer : transformers_) {
        if (const auto* uncertainty = dynamic_cast<const model::TemporalUncertaintyCompiler*>(transformer.get())) {
            for (const auto& [fluent, copy] : uncertainty->sigma_fluent_of()) added_for[copy.get()] = {fluent, false};
            for (const auto& [fluent, flag] : uncertainty->window_of()) added_for[flag.get()] = {fluent, true};
        }
    }
    auto added = [&](Node* target) {
        return f.is_fluent_reference(target) && added_for.count(f.get_fluent_from_reference(target).get()) != 0;
    };
    for (const auto& [name, action] : problem_->actions()) {
        if (!window_fluents.empty()) {
            for (Node* e : action->expressions()) {
                std::shared_ptr<Effect> effect = get_effect(f, e, action);
                if (effect && window_fluents.count(f.make_fluent_reference(effect->fluent, effect->args)) != 0) {
                    window_actions.insert(action.get());
                }
            }
            if (window_actions.count(action.get()) != 0) {
                model::ExpressionFreeVars reads(env_);
                for (Node* e : action->expressions()) {
                    if (get_effect(f, e, action)) continue;
                    for (Node* r : reads(e)) {
                        if (window_opened_from_end.count(r) != 0) window_actions_from_end.insert(action.get());
                    }
                }
            }
        }
        model::CheckContainsWalker mentions_duration(env_, model::ExpressionOperatorKind::DURATION);
        auto bounds_length = [&f](Node* inner) {
            if (!model::is_duration_constraint(f, inner)) return false;
            Bound<rational> lower{rational(0), false};
            Bound<rational> upper{rational(-1), false};
            try {
                update_duration_bound(f, inner, lower, upper);
            } catch (const InternalError&) {
                return false;
            }
            return true;
        };
        std::vector<Node*> durations;
        IntervalGroups effects;
        IntervalGroups conditions;
        for (Node* e : action->expressions()) {
            refuse_increase_decrease(f, e);
            if (!f.is_temporal_expression(e)) {
                if (model::is_duration_constraint(f, e)) durations.push_back(e);
                continue;
            }
            Node* inner = e->child(1);
            if (bounds_length(inner)) {
                // The length is one all along the step: a time that compares
                // it with a number bounds it.
                durations.push_back(inner);
            } else if (mentions_duration(inner)) {
                // A length of one number is read as it already (the static
                // times compiler); the search picks a length within bounds
                // only once the step ends, and no event reads it.
                InternalError error(
                    "FTP planner does not support a statement that reads a duration that is not one fixed number: "
                    "in action ");
                error.stream() << written_action(action) << ": " << print_expression{e};
                throw error;
            } else if (f.is_assign(inner)) {
                // Read as every other planner reads it: an effect happens
                // at one instant, not over a window.
                if (!f.is_point_interval(e->child(0))) {
                    InternalError error("Found an effect over a non-punctual interval: in action ");
                    error.stream() << written_action(action) << ": " << print_expression{e};
                    throw error;
                }
                effects.add(e->child(0), inner);
            } else {
                conditions.add(e->child(0), inner);
            }
        }

        rational smax(0);
        rational emax(0);
        auto classify = [&](Node* time_point) {
            auto point = timing(f, time_point);
            rational& most = point.first ? smax : emax;
            if (most < point.second) {
                most = point.second;
            }
            return point;
        };
        const auto& effect_groups = effects.sorted();
        const auto& condition_groups = conditions.sorted();
        // In an action of one length a time from the start may be the end's
        // (`start + 2` at length 2): every time is read from the start.
        const std::optional<rational> length = one_length(f, durations);
        auto instant = [&](Node* time_point) {
            auto point = timing(f, time_point);
            if (!point.first && length) point = {true, *length - point.second};
            return point;
        };
        // Refused here, whatever heuristic the search uses, as the relaxed
        // actions of the additive heuristics refuse it.
        if (contradicting_assignment(effect_groups, instant, added) != nullptr ||
            simulated_effect_beside_assignment(f, *action, effect_groups, instant) != nullptr) {
            InternalError error("Found two contradicting effects of the same action at the same time: in action ");
            error.stream() << written_action(action);
            throw error;
        }
        // Only what compiling away an uncertain length adds disagrees: the
        // step's range of lengths opens and closes the window of instants of
        // an effect at its end at one instant, or places such an effect at
        // the instant of another of the step's effects on its fluent. A step
        // that asks false never happens: so the uncertain replacement of the
        // steps whose range holds one length, where grounding keeps what
        // folds to false.
        Node* helper = added_for.empty() ? nullptr : contradicting_assignment(effect_groups, instant);
        auto never = [&condition_groups] {
            return std::any_of(condition_groups.begin(), condition_groups.end(), [](const auto& group) {
                return std::any_of(group.items.begin(), group.items.end(), [](Node* c) {
                    return model::ExpressionFactory::kind(c) == model::ExpressionOperatorKind::FALSE;
                });
            });
        };
        if (helper != nullptr && !never()) {
            Node* target = helper->child(0);
            const auto& [fluent, flag] = added_for.at(f.get_fluent_from_reference(target).get());
            const auto arguments = target->children();
            InternalError error(flag ? "FTP planner does not support a range of lengths that opens and closes the "
                                       "window of instants of an effect at the end at one instant: in action "
                                     : "FTP planner does not support a range of lengths that places an effect at the "
                                       "end at the instant of another effect of the step on its fluent: in action ");
            error.stream() << written_action(action);
            const auto [instance, source, values] = written_step(action);
            for (Node* e : source->expressions()) {
                Node* in = f.is_temporal_expression(e) ? e->child(1) : e;
                if (!f.is_in_assign(in)) continue;
                std::unordered_map<Node*, Node*> bound;
                for (std::size_t i = 0; i < source->parameters().size() && i < values.size(); ++i) {
                    bound[f.make_parameter_reference(source->parameters()[i])] = values[i];
                }
                const model::ExpressionSubstituter bind(env_, bound, {}, false);
                error.stream() << " duration " << print_expression{bind(in)};
            }
            error.stream() << ": "
                           << print_expression{f.make_fluent_reference(
                                  fluent, std::vector<Node*>(arguments.begin(), arguments.end()))};
            throw error;
        }
        for (const auto& group : effect_groups) {
            classify(group.interval->child(0));
        }
        // A simulated effect rides with the effect event of its instant,
        // reading the state before that instant's effects; a second one
        // there would have nowhere to go. Apart, the two events would touch
        // every fluent at one instant.
        std::map<std::pair<bool, rational>, Node*> effects_at;
        for (const auto& group : effect_groups) {
            effects_at.emplace(instant(group.interval->child(0)), group.interval);
        }
        std::unordered_map<Node*, std::shared_ptr<model::SimulatedEffectImpl>> simulated_at;
        std::unordered_set<const model::SimulatedEffectImpl*> riding;
        for (const auto& se : action->simulated_effects()) {
            classify(se->time_point(f));
            auto with = effects_at.find(instant(se->time_point(f)));
            if (with == effects_at.end()) {
                simulated_at.emplace(se->timing, se);
                continue;
            }
            if (!simulated_at.emplace(with->second, se).second) {
                InternalError error("Several simulated effects at one interval are not supported: in action ");
                error.stream() << written_action(action) << " at " << print_expression{se->timing};
                throw error;
            }
            riding.insert(se.get());
        }
        for (const auto& group : condition_groups) {
            classify(group.interval->child(0));
            if (!f.is_point_interval(group.interval)) {
                classify(group.interval->child(1));
            }
        }

        // A length read from the state is only known where the action
        // opens, which orders its steps again at that length; the order
        // kept here puts each start + c before each end - c.
        model::CheckContainsWalker reads_fluent(env_, model::ExpressionOperatorKind::FLUENT_REFERENCE);
        const bool length_from_state = std::any_of(durations.begin(), durations.end(),
                                                   [&reads_fluent](Node* d) { return reads_fluent(d); });
        rational nominal;
        if (smax > rational(0) && emax > rational(0) && length_from_state) {
            nominal = smax + emax + rational(1);
            duration_constraints[action] = durations;
        } else if (smax > rational(0) && emax > rational(0)) {
            Bound<rational> lower{rational(0), false};
            Bound<rational> upper{rational(-1), false};
            for (Node* d : durations) {
                update_duration_bound(f, d, lower, upper);
            }
            nominal = upper.value != rational(-1) ? (lower.value + upper.value) / rational(2)
                                                  : lower.value + rational(1);
            duration_bounds[action] = {lower, upper};
        } else {
            nominal = smax > rational(0) ? smax + rational(1) : emax > rational(0) ? emax + rational(1) : rational(1);
            duration_constraints[action] = durations;
        }
        // At one length, a time from the end and one from the start that
        // meet are one instant, where conditions come before effects.
        if (length) nominal = *length;

        std::vector<Node*> start_conditions;
        for (const auto& group : condition_groups) {
            Node* interval = group.interval;
            if (f.is_open_interval(interval) || f.is_left_open_interval(interval)) {
                continue;
            }
            auto [at_start, offset] = timing(f, interval->child(0));
            if (!at_start || offset != rational(0)) {
                continue;
            }
            // Where the state gives the length, a condition up to a time
            // before the end (`[start, end - 3]`) holds no point at some
            // lengths: its opening event asks it where it holds one.
            if (length_from_state && !f.is_point_interval(interval)) {
                auto [upper_at_start, upper_offset] = timing(f, interval->child(1));
                if (!upper_at_start && (upper_offset != rational(0) || !f.is_right_closed(interval))) {
                    continue;
                }
            }
            start_conditions.push_back(f.make_and(group.items));
        }
        Node* start_expression = nullptr;
        if (!start_conditions.empty()) {
            start_expression =
                f.make_temporal_expression(f.make_point_interval(f.make_start_anchor()), f.make_and(start_conditions));
        }
        start_end_events[action] = {
            make_event(EventKind::START_ACTION, start_expression, action, nullptr, 0, false, nullptr),
            make_event(EventKind::END_ACTION, nullptr, action, nullptr, 0, false, nullptr)};

        TimeTable table;
        auto key_of = [&f, &nominal](Node* time_point) {
            auto [at_start, r] = timing(f, time_point);
            return at_start ? r : nominal - r;
        };
        std::size_t k = 1;
        // The assignments of every group at a simulated effect's instant go
        // with it, in the event of the interval it rides with: apart, an
        // assignment of another group there would meet a happening that
        // touches every fluent at its own instant.
        // Two writes of one fluent there stay apart: no plan holds both.
        std::map<Node*, std::vector<Node*>> riders;
        std::unordered_set<Node*> written_twice;
        for (const auto& group : effect_groups) {
            Node* with = effects_at.at(instant(group.interval->child(0)));
            if (simulated_at.count(with) == 0) continue;
            auto& items = riders[with];
            for (Node* assignment : group.items) {
                for (Node* before : items) {
                    if (may_be_one_fluent(f, before->child(0), assignment->child(0))) written_twice.insert(with);
                }
                items.push_back(assignment);
            }
        }
        for (Node* with : written_twice) riders.erase(with);
        for (const auto& group : effect_groups) {
            auto se = simulated_at.find(group.interval);
            std::shared_ptr<model::SimulatedEffectImpl> carried =
                se == simulated_at.end() ? nullptr : se->second;
            auto ridden = riders.find(group.interval);
            if (!carried && riders.count(effects_at.at(instant(group.interval->child(0)))) != 0) continue;
            const std::vector<Node*>& items = ridden == riders.end() ? group.items : ridden->second;
            Node* expression = f.make_temporal_expression(group.interval, f.make_and(items));
            table[key_of(group.interval->child(0))].second.push_back(
                make_event(EventKind::EFFECT, expression, action, carried, k++, false, nullptr));
        }
        for (const auto& group : condition_groups) {
            Node* interval = group.interval;
            Node* expression = f.make_temporal_expression(interval, f.make_and(group.items));
            if (f.is_point_interval(interval)) {
                auto [at_start, offset] = timing(f, interval->child(0));
                if (at_start && offset == rational(0)) {
                    continue;
                }
                table[key_of(interval->child(0))].first.push_back(
                    make_event(EventKind::CONDITION, expression, action, nullptr, k++, false, nullptr));
                continue;
            }
            rational opening_key = key_of(interval->child(0));
            if (f.is_open_interval(interval) || f.is_left_open_interval(interval)) {
                opening_key += epsilon;
            }
            Event* opening = make_event(EventKind::CONDITION, expression, action, nullptr, k, true, nullptr);
            table[opening_key].first.push_back(opening);
            table[key_of(interval->child(1))].first.push_back(
                make_event(EventKind::CONDITION, expression, action, nullptr, k + 1, false, opening));
            k += 2;
        }
        for (const auto& se : action->simulated_effects()) {
            if (riding.count(se.get()) != 0) {
                continue;
            }
            table[key_of(se->time_point(f))].second.push_back(
                make_event(EventKind::SIMULATED_EFFECT, nullptr, action, se, k++, false, nullptr));
        }
        std::vector<Event*>& events = action_events[action];
        flatten(table, events);
        if (window_actions_from_end.count(action.get()) != 0) {
            // The helper's own happenings touch only its window and what the
            // window asks: they follow nothing else either.
            unchained_conditions.insert(events.begin(), events.end());
            unchained_conditions.insert(start_end_events.at(action).second);
        }
        build_opening_plan(action);
    }
}

void FtpPlanner::build_opening_plan(const ActionPtr& action) {
    model::ExpressionFactory& f = env_.get_expression_factory();
    OpeningPlan& plan = opening_plans_[action.get()];
    // The conditions the start event checks, read from their times as every
    // other event is: `[start + 0] g` is a condition at the start too.
    if (Node* at_start = start_end_events.at(action).first->expression()) {
        plan.start_condition = at_start->child(1);
    }
    auto fixed = duration_bounds.find(action);
    if (fixed != duration_bounds.end()) {
        plan.constant_bounds = true;
        plan.bounds = fixed->second;
    } else {
        model::ExpressionFreeVars free_vars(env_);
        const auto& constraints = duration_constraints.at(action);
        plan.constant_bounds = std::none_of(constraints.begin(), constraints.end(), [&](Node* d) {
            const auto& vars = free_vars(d);
            return std::any_of(vars.begin(), vars.end(), [&f](Node* v) { return f.is_fluent_reference(v); });
        });
        if (plan.constant_bounds) {
            // Nothing of a state is read: any state gives the same bounds.
            const velko::SearchState no_state(0, 0);
            const FluentIndexMap no_slots;
            ExpressionEvaluator evaluator(env_, no_slots, no_state);
            plan.bounds = {Bound<rational>{rational(0), false}, Bound<rational>{rational(-1), false}};
            for (Node* d : constraints) {
                update_duration_bound(f, evaluator(d), plan.bounds.first, plan.bounds.second);
            }
        }
    }
    for (Event* event : action_events.at(action)) {
        bool open = false;
        if (event->kind() != EventKind::SIMULATED_EFFECT) {
            Node* interval = event->expression()->child(0);
            open = f.is_open_interval(interval) || f.is_left_open_interval(interval);
        }
        auto [at_start, offset] = timing(f, event->time_point(f));
        bool activates = event->is_start_durative() && !open && at_start && offset == rational(0);
        if (event->is_start_durative() && !plan.constant_bounds) {
            Node* interval = event->expression()->child(0);
            auto [upper_at_start, upper_offset] = timing(f, interval->child(1));
            if (at_start && !upper_at_start) {
                plan.spans.push_back({event, interval, offset, upper_offset});
                // Held from the start only where every length holds a point
                // of it; elsewhere it is asked when its opening comes.
                activates = activates && upper_offset == rational(0) && f.is_right_closed(interval);
            }
        }
        const double offset_double = static_cast<double>(offset);
        const bool opens_after = open && event->is_start_durative();
        plan.steps.push_back({event, at_start, std::move(offset), offset_double, activates, opens_after});
    }
    // A span holds a point at the lengths beyond the sum of its offsets,
    // and at that sum too when it is closed at both ends.
    auto threshold_of = [&f](const OpeningPlan::Span& span) {
        return OpeningPlan::Threshold{span.from_start + span.before_end,
                                      !f.is_left_closed(span.interval) || !f.is_right_closed(span.interval)};
    };
    for (const auto& span : plan.spans) {
        const OpeningPlan::Threshold threshold = threshold_of(span);
        if (threshold.length != rational(0) || threshold.strict) {
            plan.thresholds.push_back(threshold);
        }
    }
    auto before = [](const OpeningPlan::Threshold& a, const OpeningPlan::Threshold& b) {
        return a.length < b.length || (a.length == b.length && !a.strict && b.strict);
    };
    auto same = [](const OpeningPlan::Threshold& a, const OpeningPlan::Threshold& b) {
        return a.length == b.length && a.strict == b.strict;
    };
    std::sort(plan.thresholds.begin(), plan.thresholds.end(), before);
    plan.thresholds.erase(std::unique(plan.thresholds.begin(), plan.thresholds.end(), same), plan.thresholds.end());
    for (auto& span : plan.spans) {
        const OpeningPlan::Threshold threshold = threshold_of(span);
        auto it = std::find_if(plan.thresholds.begin(), plan.thresholds.end(),
                               [&](const OpeningPlan::Threshold& t) { return same(t, threshold); });
        if (it != plan.thresholds.end()) {
            span.threshold = static_cast<std::size_t>(it - plan.thresholds.begin());
        }
    }
    has_length_thresholds_ = has_length_thresholds_ || !plan.thresholds.empty();

    // With no length, a time point lies at its offset from the start
    // whichever anchor it is written from; at one instant conditions come
    // before effects, and each keeps its place among its own kind.
    auto zero_length_key = [](const OpeningStep& step) {
        return std::make_pair(step.at_start ? step.offset : -step.offset, step.event->is_effect());
    };
    plan.zero_length_steps = plan.steps;
    std::stable_sort(plan.zero_length_steps.begin(), plan.zero_length_steps.end(),
                     [&](const OpeningStep& a, const OpeningStep& b) { return zero_length_key(a) < zero_length_key(b); });
    const bool same_order = std::equal(plan.steps.begin(), plan.steps.end(), plan.zero_length_steps.begin(),
                                       [](const OpeningStep& a, const OpeningStep& b) { return a.event == b.event; });
    if (same_order) {
        plan.zero_length_steps.clear();
    }

    if (plan.constant_bounds) {
        plan.lower_double = static_cast<double>(plan.bounds.first.value);
        plan.upper_double = static_cast<double>(plan.bounds.second.value);
    }
}

const FluentSet& FtpPlanner::get_fluents(Event* event, model::ExpressionFreeVars& walker) {
    auto it = event_fluents.find(event);
    if (it == event_fluents.end()) {
        model::ExpressionFactory& f = env_.get_expression_factory();
        FluentSet fluents = event->fluent(f, walker);
        // A timed value of the problem may name its fluent through an
        // argument read in the state at its time (`[2] f(loc) := true`): it
        // touches every reference of that fluent the states hold.
        std::vector<const model::FluentImpl*> through_state;
        for (Node* n : fluents) {
            if (!f.is_fluent_reference(n)) continue;
            const auto args = n->children();
            if (!std::all_of(args.begin(), args.end(),
                             [&f](Node* a) { return f.is_instance_reference(a) || f.is_constant(a); })) {
                through_state.push_back(f.get_fluent_from_reference(n).get());
            }
        }
        // A simulated effect's function may read any value of the state: it
        // touches every fluent, so that it follows each write as a
        // condition does and is kept from any write at its own instant.
        if (event->simulated_effect()) {
            for (const auto& [reference, slot] : fluent_index_map) {
                fluents.insert(reference);
            }
        } else if (!through_state.empty()) {
            for (const auto& [reference, slot] : fluent_index_map) {
                const model::FluentImpl* fluent = f.get_fluent_from_reference(reference).get();
                if (std::find(through_state.begin(), through_state.end(), fluent) != through_state.end()) {
                    fluents.insert(reference);
                }
            }
        }
        // A start reads the fluents its length reads: it is ordered after
        // their writers as after those of its start conditions.
        auto lengths = event->kind() == EventKind::START_ACTION ? duration_constraints.find(event->action())
                                                                : duration_constraints.end();
        if (lengths != duration_constraints.end()) {
            for (Node* d : lengths->second) {
                for (Node* n : walker(d)) {
                    if (f.is_fluent_reference(n)) {
                        fluents.insert(n);
                    }
                }
            }
        }
        it = event_fluents.emplace(event, std::move(fluents)).first;
    }
    return it->second;
}

}  // namespace velko::tp::ftp
