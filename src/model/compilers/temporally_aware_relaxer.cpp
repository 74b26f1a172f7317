#include "model/compilers/temporally_aware_relaxer.h"

#include <algorithm>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>

#include "core/error.h"
#include "core/numbers.h"
#include "model/action.h"
#include "model/compilers/duration_bounds.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/environment_options.h"
#include "model/expressions/contains.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/nnf.h"
#include "model/expressions/simplifier.h"
#include "model/expressions/time_simplifier.h"
#include "model/fluent.h"
#include "model/model_factory.h"
#include "model/problem.h"
#include "model/types.h"
#include "plans/bound.h"

namespace velko::model {

namespace {

// Lists keyed by interval node. They are visited in node-id order, so the
// order of the snaps made for one time is the same on every run.
using ByInterval = std::map<Node*, std::vector<Node*>, ExpressionLt>;

// An action's expressions as the relaxation reads them.
struct SortedExpressions {
    std::vector<Node*> duration_constraints;
    ByInterval conditions;
    ByInterval effects;
    // Intervals closed at the start whose condition is checked after the
    // start's own conditions, as a snap of its own.
    std::set<Node*> after_start;
};

// What happens at one time inside an action: the conjunction of the
// conditions of each interval placed there and the assignments of each
// effect group (the bodies only; the interval is no longer needed).
struct Step {
    std::vector<Node*> conditions;
    std::vector<Node*> effects;
    // At the start: condition groups checked after the start's own ones.
    std::vector<Node*> after_start;
};
using TimeTable = std::map<rational, Step>;

SortedExpressions sort_expressions(const ActionImpl& action, ExpressionFactory& ef) {
    SortedExpressions sorted;
    for (Node* e : action.expressions()) {
        if (!ef.is_temporal_expression(e)) {
            if (is_duration_constraint(ef, e)) sorted.duration_constraints.push_back(e);
            continue;
        }
        Node* interval = e->child(0);
        Node* body = e->child(1);
        const bool assignment = ef.is_assign(body);
        // An effect over a stretch of time has no single step to go to.
        if (assignment && !ef.is_point_interval(interval)) continue;
        if (is_duration_constraint(ef, body)) {
            sorted.duration_constraints.push_back(body);
        } else {
            (assignment ? sorted.effects : sorted.conditions)[interval].push_back(body);
        }
    }
    return sorted;
}

// Where the state gives the length (`duration := len`), a condition over an
// interval from the start to the end that holds no point at some lengths
// (`[start + 3, end] g`, `[start, end - 3] g`) asks nothing at those: the
// relaxation keeps its snaps, which the planner's events of such a step
// match, but asks nothing there, or a step that the search takes at such a
// length would look unreachable. One from the start itself is not asked
// with the start's conditions: the planner lists it after the start.
void relax_conditions_not_asked_at_every_length(SortedExpressions& sorted, ExpressionFactory& ef,
                                                const CheckContainsWalker& reads_fluent) {
    if (std::none_of(sorted.duration_constraints.begin(), sorted.duration_constraints.end(),
                     [&reads_fluent](Node* c) { return reads_fluent(c); })) {
        return;
    }
    for (auto& [interval, conditions] : sorted.conditions) {
        if (ef.is_point_interval(interval)) continue;
        auto [lower_at_start, lower_offset] = timing(ef, interval->child(0));
        auto [upper_at_start, upper_offset] = timing(ef, interval->child(1));
        const bool left_closed = ef.is_left_closed(interval);
        const bool always_holds_a_point = lower_offset == rational(0) && upper_offset == rational(0) &&
                                          left_closed && ef.is_right_closed(interval);
        if (!lower_at_start || upper_at_start || always_holds_a_point) continue;
        conditions = {ef.make_boolean_constant(true)};
        if (lower_offset == rational(0) && left_closed) sorted.after_start.insert(interval);
    }
}

// Where the state gives the length, an action opens only where the value
// that bounds its length above is no negative number (`duration := len`
// with len -1 gives it no length): its start asks for that. Without it the
// relaxation reaches the action's effects before anything has given it a
// length, and the setters of that length, which the search needs, look no
// better than any other action.
void ask_for_a_length(SortedExpressions& sorted, ExpressionFactory& ef, const CheckContainsWalker& reads_fluent) {
    std::vector<Node*> asked;
    std::vector<Node*> pending(sorted.duration_constraints.begin(), sorted.duration_constraints.end());
    while (!pending.empty()) {
        Node* c = pending.back();
        pending.pop_back();
        if (ef.is_and(c)) {
            pending.insert(pending.end(), c->children().begin(), c->children().end());
            continue;
        }
        const bool bounds_above = ef.is_le(c) || ef.is_lt(c) || ef.is_equals(c) || ef.is_assign(c);
        if (bounds_above && c->children().size() == 2 && ef.is_duration_anchor(c->child(0)) &&
            reads_fluent(c->child(1))) {
            asked.push_back(ef.make_ge(c->child(1), ef.make_integer_constant(0)));
        }
    }
    if (asked.empty()) return;
    std::vector<Node*>& at_start = sorted.conditions[ef.make_point_interval(ef.make_start_anchor())];
    at_start.insert(at_start.end(), asked.begin(), asked.end());
}

// The duration at which end-anchored points are placed. With inner points
// on both sides the midpoint of the duration range keeps start + c and
// end - c in the order a typical duration gives them; a length read from a
// fluent has no range here, and each start + c is put before each end - c,
// as a length that holds them all in that order would.
rational assumed_duration(const ActionImpl& action, const SortedExpressions& sorted, const ExpressionFactory& ef,
                         const CheckContainsWalker& reads_fluent) {
    rational latest_after_start(0);
    rational latest_before_end(0);
    auto note = [&](Node* point) {
        auto [at_start, offset] = timing(ef, point);
        rational& latest = at_start ? latest_after_start : latest_before_end;
        if (offset > latest) latest = offset;
    };
    for (const auto& [interval, effects] : sorted.effects) note(interval->child(0));
    for (const auto& se : action.simulated_effects()) note(se->time_point(ef));
    for (const auto& [interval, conditions] : sorted.conditions) {
        note(interval->child(0));
        if (!ef.is_point_interval(interval)) note(interval->child(1));
    }
    const rational zero(0);
    const auto from_state = [&reads_fluent](Node* c) { return reads_fluent(c); };
    if (latest_after_start > zero && latest_before_end > zero &&
        std::any_of(sorted.duration_constraints.begin(), sorted.duration_constraints.end(), from_state)) {
        return latest_after_start + latest_before_end + rational(1);
    }
    if (latest_after_start > zero && latest_before_end > zero) {
        Bound<rational> lower{rational(0), false};
        Bound<rational> upper{rational(-1), false};
        for (Node* c : sorted.duration_constraints) update_duration_bound(ef, c, lower, upper);
        if (upper.value != rational(-1)) return (lower.value + upper.value) / rational(2);
        return lower.value + rational(1);
    }
    if (latest_after_start > zero) return latest_after_start + rational(1);
    if (latest_before_end > zero) return latest_before_end + rational(1);
    return rational(1);
}

// Whether the action's length is read from the state while it has times
// after its start and times before its end: their order then depends on the
// length in the state where the action opens.
bool length_orders_times(const ActionImpl& action, const SortedExpressions& sorted, const ExpressionFactory& ef,
                         const CheckContainsWalker& reads_fluent) {
    if (std::none_of(sorted.duration_constraints.begin(), sorted.duration_constraints.end(),
                     [&reads_fluent](Node* c) { return reads_fluent(c); })) {
        return false;
    }
    bool after_start = false;
    bool before_end = false;
    auto note = [&](Node* point) {
        auto [at_start, offset] = timing(ef, point);
        if (offset > rational(0)) (at_start ? after_start : before_end) = true;
    };
    for (const auto& [interval, effects] : sorted.effects) note(interval->child(0));
    for (const auto& se : action.simulated_effects()) note(se->time_point(ef));
    for (const auto& [interval, conditions] : sorted.conditions) {
        note(interval->child(0));
        if (!ef.is_point_interval(interval)) note(interval->child(1));
    }
    return after_start && before_end;
}

// `ordered_by_state`: the action's times after its start and before its end
// come in the order its length in a state gives (length_orders_times).
TimeTable time_table(const ActionImpl& action, const SortedExpressions& sorted, ExpressionFactory& ef,
                     const rational& duration, const rational& epsilon, bool ordered_by_state) {
    auto place = [&](Node* point) {
        auto [at_start, offset] = timing(ef, point);
        return at_start ? offset : duration - offset;
    };
    // The table puts every start + c before every end - c, as a long length
    // does; a shorter one may bring an effect at end - c before a condition
    // at start + c, which it may then make true. Such a condition holds in
    // the relaxation, so that no length the state may give is ruled out: an
    // action whose own effect meets its later condition (`[end - 4] g :=
    // true; [start + 3] g;` at length 5) stays reachable.
    bool effect_before_end = false;
    if (ordered_by_state) {
        auto before_end = [&ef](Node* point) {
            auto [at_start, offset] = timing(ef, point);
            return !at_start && offset > rational(0);
        };
        for (const auto& [interval, effects] : sorted.effects) effect_before_end |= before_end(interval->child(0));
        for (const auto& se : action.simulated_effects()) effect_before_end |= before_end(se->time_point(ef));
    }
    auto checked_at = [&](Node* point, Node* group) {
        auto [at_start, offset] = timing(ef, point);
        return effect_before_end && at_start && offset > rational(0) ? ef.make_boolean_constant(true) : group;
    };
    TimeTable table;
    for (const auto& [interval, effects] : sorted.effects) {
        table[place(interval->child(0))].effects.push_back(ef.make_and(effects));
    }
    // A self-assignment marks a fluent as changed without knowing its value.
    for (const auto& se : action.simulated_effects()) {
        std::vector<Node*> marks;
        marks.reserve(se->fluents.size());
        for (Node* f : se->fluents) marks.push_back(ef.make_assign(f, f));
        table[place(se->time_point(ef))].effects.push_back(ef.make_and(marks));
    }
    for (const auto& [interval, conditions] : sorted.conditions) {
        Node* group = ef.make_and(conditions);
        if (ef.is_point_interval(interval)) {
            table[place(interval->child(0))].conditions.push_back(checked_at(interval->child(0), group));
            continue;
        }
        // A durative condition is checked where it starts and where it ends.
        rational lower = place(interval->child(0));
        if (ef.is_open_interval(interval) || ef.is_left_open_interval(interval)) lower += epsilon;
        (sorted.after_start.count(interval) != 0 ? table[lower].after_start : table[lower].conditions)
            .push_back(checked_at(interval->child(0), group));
        table[place(interval->child(1))].conditions.push_back(checked_at(interval->child(1), group));
    }
    table.try_emplace(rational(0));
    return table;
}

// A timed initial effect: an assignment at a single time point other than
// the start of the plan.
bool is_timed_effect(ExpressionFactory& ef, Node* e) {
    if (!ef.is_temporal_expression(e) || !ef.is_assign(e->child(1)) || !ef.is_point_interval(e->child(0))) {
        return false;
    }
    Node* point = e->child(0)->child(0);
    return !ef.is_start_anchor(point) && !ef.is_zero(point);
}


// One snap as worked out before it is made.
struct Snap {
    // How the condition joins chain fluent k to the condition groups.
    enum class Shape {
        bare,     // chain fluent k alone
        grouped,  // the n-ary conjunction of chain fluent k and the groups
        pair,     // the conjunction of chain fluent k and the one group
    };
    // The condition as the analysis of dead and inert snaps reads it: with
    // its chain fluent, or without it when the chain fluents are made only
    // for the actions that keep a snap.
    Node* condition = nullptr;
    std::span<Node* const> effects;
    Shape shape = Shape::bare;
    std::vector<Node*> groups;
    bool dead = false;
    bool left_out = false;
};

struct ActionSnaps {
    std::shared_ptr<ActionImpl> action;
    // Index k holds chain fluent k.
    std::vector<Node*> chain;
    // Snap k at k - 1.
    std::vector<Snap> snaps;
};

// The literals that kept conditions may read, by the polarity under which
// a fluent reference stands; a reference under anything but conjunctions,
// disjunctions and negations may be read as any literal.
class Reads {
public:
    explicit Reads(ExpressionFactory& ef) : ef_(ef) {}

    void add(Node* condition) {
        stack_.emplace_back(condition, true);
        while (!stack_.empty()) {
            auto [n, positive] = stack_.back();
            stack_.pop_back();
            if (ef_.is_and(n) || ef_.is_or(n)) {
                for (Node* child : n->children()) stack_.emplace_back(child, positive);
            } else if (ef_.is_not(n)) {
                stack_.emplace_back(n->child(0), !positive);
            } else if (ef_.is_fluent_reference(n)) {
                (positive ? positive_ : negative_).insert(n);
                for (Node* argument : n->children()) mark_any(argument);
            } else {
                mark_any(n);
            }
        }
    }

    // Whether the literal the effect makes may be read.
    bool may_read(Node* effect) const {
        if (!ef_.is_assign(effect)) return true;
        Node* reference = effect->child(0);
        Node* value = effect->child(1);
        if (any_.count(reference) != 0) return true;
        if (ef_.is_boolean_constant(value)) {
            return (ef_.get_boolean_constant(value) ? positive_ : negative_).count(reference) != 0;
        }
        return positive_.count(reference) != 0 || negative_.count(reference) != 0;
    }

private:
    void mark_any(Node* root) {
        std::vector<Node*> stack{root};
        while (!stack.empty()) {
            Node* n = stack.back();
            stack.pop_back();
            if (ef_.is_fluent_reference(n)) any_.insert(n);
            for (Node* child : n->children()) stack.push_back(child);
        }
    }

    ExpressionFactory& ef_;
    NodeSet positive_;
    NodeSet negative_;
    NodeSet any_;
    std::vector<std::pair<Node*, bool>> stack_;
};

// Whether the condition needs, under conjunctions alone, a literal that
// holds in no state.
bool needs_never_holding(ExpressionFactory& ef, const TemporallyAwareRelaxer::NeverHolds& never_holds,
                         Node* condition) {
    std::vector<Node*> stack{condition};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (ef.is_and(n)) {
            stack.insert(stack.end(), n->children().begin(), n->children().end());
        } else if (never_holds(n)) {
            return true;
        }
    }
    return false;
}

void leave_out_inert_snaps(ExpressionFactory& ef, const ProblemInstanceImpl& input,
                           const TemporallyAwareRelaxer::NeverHolds& never_holds, bool never_run,
                           std::vector<ActionSnaps>& all) {
    // Every snap up to an action's last dead snap starts as left out. An
    // action that never runs reaches none of its snaps from the first dead
    // one on: those go for good, and only the snaps before it are candidates.
    std::vector<std::pair<ActionSnaps*, std::size_t>> candidates;
    for (ActionSnaps& action : all) {
        std::size_t first_dead = 0;
        std::size_t last_dead = 0;
        for (std::size_t k = 1; k <= action.snaps.size(); ++k) {
            Snap& snap = action.snaps[k - 1];
            snap.dead = needs_never_holding(ef, never_holds, snap.condition);
            if (!snap.dead) continue;
            last_dead = k;
            if (first_dead == 0) first_dead = k;
        }
        if (last_dead == 0) continue;
        const std::size_t upto = never_run ? action.snaps.size() : last_dead;
        for (std::size_t k = 1; k <= upto; ++k) {
            Snap& snap = action.snaps[k - 1];
            snap.left_out = true;
            if (!snap.dead && !(never_run && k > first_dead)) candidates.emplace_back(&action, k - 1);
        }
    }
    if (candidates.empty()) return;
    Reads reads(ef);
    for (const ActionSnaps& action : all) {
        for (const Snap& snap : action.snaps) {
            if (!snap.left_out) reads.add(snap.condition);
        }
    }
    for (Node* e : input.expressions()) {
        if (!is_effect(ef, e)) reads.add(ef.is_temporal_expression(e) ? e->child(1) : e);
    }
    // A candidate whose effects may be read is kept, and what its own
    // condition reads may then keep others.
    bool changed = true;
    while (changed) {
        changed = false;
        for (auto [action, index] : candidates) {
            Snap& snap = action->snaps[index];
            if (!snap.left_out) continue;
            for (Node* e : snap.effects) {
                if (reads.may_read(e)) {
                    snap.left_out = false;
                    reads.add(snap.condition);
                    changed = true;
                    break;
                }
            }
        }
    }
}

std::unordered_set<const FluentImpl*> fluents_left_out(ExpressionFactory& ef, const std::vector<ActionSnaps>& all) {
    std::unordered_set<const FluentImpl*> fluents;
    NodeSet seen;
    std::vector<Node*> stack;
    for (const ActionSnaps& action : all) {
        // Useful there, a snap left out makes its action's chain fluents
        // relevant, and with them every snap of the action, kept or not.
        const bool any_left_out =
            std::any_of(action.snaps.begin(), action.snaps.end(), [](const Snap& snap) { return snap.left_out; });
        if (!any_left_out) continue;
        for (const Snap& snap : action.snaps) {
            // The values an effect writes and its reference's arguments are
            // read too; the reference it writes is not.
            stack.assign(1, snap.condition);
            for (Node* effect : snap.effects) {
                for (Node* operand : effect->children()) {
                    if (ef.is_fluent_reference(operand)) {
                        stack.insert(stack.end(), operand->children().begin(), operand->children().end());
                    } else {
                        stack.push_back(operand);
                    }
                }
            }
            while (!stack.empty()) {
                Node* n = stack.back();
                stack.pop_back();
                if (ef.is_fluent_reference(n) &&
                    std::find(action.chain.begin(), action.chain.end(), n) == action.chain.end() &&
                    seen.insert(n).second) {
                    fluents.insert(ef.get_fluent_from_reference(n).get());
                }
                stack.insert(stack.end(), n->children().begin(), n->children().end());
            }
        }
    }
    return fluents;
}
}  // namespace

TemporallyAwareRelaxer::TemporallyAwareRelaxer(const std::shared_ptr<ProblemInstanceImpl>& problem,
                                               HandOver hand_over, NeverHolds never_holds,
                                               LeftOutActions left_out_actions)
    : BasicTransformer(problem),
      hand_over_(hand_over),
      never_holds_(std::move(never_holds)),
      left_out_actions_(left_out_actions) {}

TemporallyAwareRelaxer::~TemporallyAwareRelaxer() = default;

std::string TemporallyAwareRelaxer::get_action_fresh_name(const std::shared_ptr<ActionImpl>& action) {
    return fresh_name(action->name(), fresh_name_counter_, used_names_);
}

void TemporallyAwareRelaxer::do_computation() {
    const ProblemInstanceImpl& input = *input_;
    require_flat(input, "This phase can be only applied to flattened models!");
    Environment& env = input.env_;
    ExpressionFactory& ef = env.get_expression_factory();
    ModelFactory& mf = *env.get_model_factory();
    const rational epsilon = plan_epsilon(env.get_configuration());

    // One of each for the whole run: shared subexpressions are converted once.
    ToNNF nnf(env);
    ExpressionSimplifier simplifier(env);
    CheckContainsWalker reads_fluent(env, ExpressionOperatorKind::FLUENT_REFERENCE);
    auto normalise = [&](Node* condition) { return simplifier(nnf(condition)); };
    // Actions left out whole need no chain fluents: when they may be, the
    // fluents are made once the snaps kept are known.
    const bool never_run = never_holds_ && left_out_actions_ == LeftOutActions::never_run;
    auto chain_condition = [&](const Snap& snap, Node* chain) {
        switch (snap.shape) {
            case Snap::Shape::bare:
                return chain;
            case Snap::Shape::grouped: {
                std::vector<Node*> parts{chain};
                parts.insert(parts.end(), snap.groups.begin(), snap.groups.end());
                return normalise(ef.make_and(parts));
            }
            case Snap::Shape::pair:
                break;
        }
        return normalise(ef.make_and(chain, snap.groups.front()));
    };
    // The condition without its chain fluent, for the analysis.
    auto unchained_condition = [&](const Snap& snap) {
        switch (snap.shape) {
            case Snap::Shape::bare:
                return ef.make_boolean_constant(true);
            case Snap::Shape::grouped:
                return normalise(ef.make_and(snap.groups));
            case Snap::Shape::pair:
                break;
        }
        return normalise(snap.groups.front());
    };
    auto boolean = mf.make_boolean_type();
    std::vector<std::shared_ptr<FluentImpl>> chain_fluents;
    auto make_chain = [&](ActionSnaps& snaps, unsigned long n) {
        snaps.chain.resize(n + 1);
        auto& chain_entry = chain_fluent_table_[snaps.action];
        for (unsigned long k = 1; k <= n; ++k) {
            auto f = mf.make_fluent("_f_" + std::to_string(k) + "_" + snaps.action->name(), boolean, {}, {});
            chain_fluents.push_back(f);
            snaps.chain[k] = ef.make_fluent_reference(f, {});
            chain_entry[k] = snaps.chain[k];
        }
    };

    Node* start = ef.make_point_interval(ef.make_start_anchor());
    Node* end = ef.make_point_interval(ef.make_end_anchor());
    std::vector<std::shared_ptr<ActionImpl>> actions;

    // The snaps of every action are worked out first and made afterwards,
    // so that the snaps that can lower no cost are known before any is made.
    std::vector<ActionSnaps> all;
    all.reserve(input.actions().size());
    for (const auto& entry : input.actions()) {
        const std::shared_ptr<ActionImpl>& action = entry.second;
        SortedExpressions sorted = sort_expressions(*action, ef);
        relax_conditions_not_asked_at_every_length(sorted, ef, reads_fluent);
        ask_for_a_length(sorted, ef, reads_fluent);
        const TimeTable table = time_table(*action, sorted, ef, assumed_duration(*action, sorted, ef, reads_fluent),
                                           epsilon, length_orders_times(*action, sorted, ef, reads_fluent));

        // One chain position per snap: the grouped start condition (or the
        // bare start), every other condition group and every effect group.
        unsigned long n = 1;
        for (const auto& [t, step] : table) {
            if (t != rational(0)) n += step.conditions.size();
            n += step.effects.size() + step.after_start.size();
        }
        ActionSnaps& snaps = all.emplace_back();
        snaps.action = action;
        if (!never_run) make_chain(snaps, n);
        // Snap k requires chain fluent k, which its condition holds.
        auto add = [&](Snap snap) {
            snap.condition = never_run ? unchained_condition(snap)
                                       : chain_condition(snap, snaps.chain[snaps.snaps.size() + 1]);
            snaps.snaps.push_back(std::move(snap));
        };
        auto conditional = [](Snap::Shape shape, std::vector<Node*> groups) {
            Snap snap;
            snap.shape = shape;
            snap.groups = std::move(groups);
            return snap;
        };
        if (table.at(rational(0)).conditions.empty()) add(Snap{});
        for (const auto& [t, step] : table) {
            if (!step.conditions.empty() && t == rational(0)) {
                add(conditional(Snap::Shape::grouped, step.conditions));
            } else {
                for (Node* group : step.conditions) add(conditional(Snap::Shape::pair, {group}));
            }
            for (Node* group : step.after_start) add(conditional(Snap::Shape::pair, {group}));
            // Effect groups are conjunctions made above: each conjunct becomes
            // an effect of the snap.
            for (Node* group : step.effects) {
                Snap snap;
                snap.effects = group->children();
                add(std::move(snap));
            }
        }
    }
    if (never_holds_) {
        leave_out_inert_snaps(ef, input, never_holds_, never_run, all);
        left_out_fluents_ = fluents_left_out(ef, all);
    }

    for (ActionSnaps& snaps : all) {
        const unsigned long n = snaps.snaps.size();
        if (never_run && std::any_of(snaps.snaps.begin(), snaps.snaps.end(),
                                     [](const Snap& snap) { return !snap.left_out; })) {
            make_chain(snaps, n);
        }
        auto& made = snap_action_table_[snaps.action];
        for (unsigned long k = 1; k <= n; ++k) {
            const Snap& snap = snaps.snaps[k - 1];
            // A snap left out still takes its name: the others keep theirs.
            std::string snap_name = get_action_fresh_name(snaps.action);
            if (snap.left_out) {
                made.push_back(nullptr);
                continue;
            }
            Node* condition = never_run ? chain_condition(snap, snaps.chain[k]) : snap.condition;
            // Snap k leaves only chain fluent k + 1 (1 after the last).
            std::vector<Node*> expressions;
            expressions.reserve(n + 1 + snap.effects.size());
            auto hand_over = [&](unsigned long i) {
                expressions.push_back(ef.make_temporal_expression(
                    end, ef.make_assign(snaps.chain[i % n + 1], ef.make_boolean_constant(i == k))));
            };
            if (hand_over_ == HandOver::every_fluent) {
                for (unsigned long i = 1; i <= n; ++i) hand_over(i);
            } else {
                hand_over(k);
                // Chain fluent k is the fluent handed over by snap k - 1.
                if (n > 1) hand_over(k == 1 ? n : k - 1);
            }
            expressions.push_back(ef.make_temporal_expression(start, condition));
            for (Node* e : snap.effects) expressions.push_back(ef.make_temporal_expression(end, e));
            auto action = mf.make_action(snap_name, {}, snaps.action->is_process(), {}, expressions, {});
            actions.push_back(action);
            made.push_back(std::move(action));
        }
    }

    std::vector<Node*> expressions;
    int timed_effects = 0;
    for (Node* e : input.expressions()) {
        if (!is_timed_effect(ef, e)) {
            expressions.push_back(e);
            continue;
        }
        actions.push_back(mf.make_action("_action_til_" + std::to_string(timed_effects++), {}, false, {},
                                         {ef.make_temporal_expression(end, e->child(1))}, {}));
    }
    // The relaxed problem has no metric: it is never searched for a plan.
    result_ = input_with(actions, {}, chain_fluents, expressions);
}

std::shared_ptr<Plan> TemporallyAwareRelaxer::map_back(std::shared_ptr<Plan> /*plan*/) const {
    throw InternalError("Map back not implemented!");
}

BasicTransformer::StepTarget TemporallyAwareRelaxer::map_back(std::shared_ptr<InstanceImpl> /*instance*/,
                                                              std::shared_ptr<ActionImpl> /*action*/,
                                                              std::vector<Node*> /*arguments*/) const {
    throw InternalError("Map back not implemented!");
}

std::vector<BasicTransformer::ForwardStepTarget> TemporallyAwareRelaxer::map_forward(
    std::shared_ptr<InstanceImpl> /*instance*/, std::shared_ptr<ActionImpl> /*action*/,
    std::vector<Node*> /*arguments*/) const {
    throw InternalError("Map forward not implemented!");
}

std::shared_ptr<TimeTriggeredPlan> TemporallyAwareRelaxer::map_forward(
    std::shared_ptr<TimeTriggeredPlan> /*plan*/) const {
    throw InternalError("Not supported!");
}

}  // namespace velko::model
