/*
 * Compiles the conditions, goals and landmarks of classical actions into programs over slot
 * values, then answers from a vector of values whether they hold. The constructor does all the
 * compiling; the queries are const and only read its results. An empty optional means no answer
 * here, and the caller has to decide another way. The same programs, run with some slots left
 * open, also sort out actions that can never apply from a given initial state.
 */
#include "tsimple/flat_actions.h"

#include "model/effect.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/fluent.h"
#include "model/types.h"
#include "search/expression_evaluator.h"

namespace velko::tsimple {

FlatActions::FlatActions(Environment& env, const FluentIndexMap& slots, const std::vector<ClassicalAction>& actions,
                         const std::vector<Node*>& goals, const std::vector<Node*>& landmarks,
                         const std::vector<char>& walked)
    : conditions_(env, slots), num_actions_(actions.size()) {
    model::ExpressionFactory& f = env.get_expression_factory();
    programs_.resize(actions.size());
    flat_.assign(actions.size(), 0);
    writes_.resize(actions.size());
    for (std::size_t a = 0; a < actions.size(); ++a) {
        const ClassicalAction& action = actions[a];
        // `walked` may be shorter than `actions`: an action past its end counts as not walked.
        bool flat = action.simulated_effects().empty() && (a >= walked.size() || walked[a] == 0);
        std::vector<std::size_t> programs;
        for (Node* c : action.conditions()) {
            if (!flat) break;
            const std::size_t p = conditions_.compile(c);
            flat = p != FlatConditions::kNone;
            programs.push_back(p);
        }
        std::vector<std::pair<std::uint32_t, Node*>> writes;
        for (const auto& [reference, effect] : action.effects()) {
            if (!flat) break;
            Node* value = effect->value;
            const std::size_t slot = conditions_.slot_of(reference);
            // A value the search would refuse for an integer fluent's
            // bounds is left to the walk, with the rest of its checks.
            flat = slot != FlatConditions::kNone &&
                   (f.is_instance_reference(value) || f.is_boolean_constant(value)) &&
                   (!conditions_.boolean_slot(slot) || f.is_boolean_constant(value)) &&
                   !effect->fluent->type()->is_integer();
            if (flat) writes.emplace_back(static_cast<std::uint32_t>(slot), value);
        }
        // One action that is not flat clears this for good, and `live_actions` then rules nothing
        // out.
        all_flat_ = all_flat_ && flat;
        // Programs gathered before the failing condition are dropped here, so an action has all
        // its programs or none.
        if (!flat) continue;
        flat_[a] = 1;
        programs_[a] = std::move(programs);
        writes_[a] = std::move(writes);
    }
    for (Node* g : goals) {
        const std::size_t p = conditions_.compile(g);
        goals_flat_ = goals_flat_ && p != FlatConditions::kNone;
        goals_.push_back(p);
    }
    // A landmark that does not compile keeps its place as `kNone`, so index i still matches the
    // caller's list and `holds` gives no answer for it.
    for (Node* l : landmarks) landmarks_.push_back(conditions_.compile(l));
}

std::optional<bool> FlatActions::holds(std::size_t program, const std::vector<Node*>& values) const {
    if (program == FlatConditions::kNone) return std::nullopt;
    const std::uint8_t m = conditions_.evaluate(program, values);
    if (m == 0) return std::nullopt;
    // Only the exact mask counts as true; any other nonzero mask is false.
    return m == FlatConditions::kMayBeTrue;
}

// An action without conditions applies. An undecided condition ends the loop with no answer, even
// if a later one is false.
std::optional<bool> FlatActions::applicable(std::size_t a, const std::vector<Node*>& values) const {
    if (flat_[a] == 0) return std::nullopt;
    // In order, as the walk goes: the first false condition decides.
    for (std::size_t p : programs_[a]) {
        const std::optional<bool> h = holds(p, values);
        if (!h) return std::nullopt;
        if (!*h) return false;
    }
    return true;
}

std::optional<bool> FlatActions::goals_hold(const std::vector<Node*>& values) const {
    if (!goals_flat_) return std::nullopt;
    for (std::size_t g : goals_) {
        const std::optional<bool> h = holds(g, values);
        if (!h) return std::nullopt;
        if (!*h) return false;
    }
    return true;
}

// Unlike `goals_hold`, this visits each goal: with the first false and the second undecided,
// `goals_hold` returns false but this returns no answer.
std::optional<std::size_t> FlatActions::true_goals(const std::vector<Node*>& values) const {
    if (!goals_flat_) return std::nullopt;
    std::size_t n = 0;
    for (std::size_t g : goals_) {
        const std::optional<bool> h = holds(g, values);
        if (!h) return std::nullopt;
        n += *h ? 1 : 0;
    }
    return n;
}

std::optional<bool> FlatActions::landmark_holds(std::size_t i, const std::vector<Node*>& values) const {
    return holds(landmarks_[i], values);
}

std::vector<std::size_t> FlatActions::live_actions(const std::vector<Node*>& initial) const {
    std::vector<std::size_t> live;
    live.reserve(num_actions_);
    // A slot is open if some action writes it, even an action found dead below, so this single
    // pass may keep too many actions. Say slot 3 starts as a and a condition needs b: the action
    // is dead only if no action writes slot 3.
    std::vector<char> open(conditions_.num_slots(), 0);
    if (all_flat_) {
        for (const auto& writes : writes_) {
            for (const auto& [slot, value] : writes) open[slot] = 1;
        }
    }
    for (std::size_t a = 0; a < num_actions_; ++a) {
        bool dead = false;
        if (all_flat_) {
            // Every slot the conditions read holds a value its program
            // takes in the initial state, and effects write only such
            // values: the walk could never meet an error here either.
            bool valid = true;
            for (std::size_t p : programs_[a]) {
                for (std::uint32_t s : conditions_.reads(p)) {
                    // A slot beyond the end of `initial` counts as unset, which keeps the action
                    // live.
                    Node* v = s < initial.size() ? initial[s] : nullptr;
                    valid = valid && v != nullptr &&
                            (!conditions_.boolean_slot(s) || conditions_.fact(s, v) != FlatConditions::kNone);
                }
            }
            for (std::size_t p : programs_[a]) {
                if (!valid || dead) break;
                const std::uint8_t m = conditions_.evaluate(p, initial, open);
                // Mask 0 is no answer, so it never rules an action out.
                dead = m != 0 && (m & FlatConditions::kMayBeTrue) == 0;
            }
        }
        if (!dead) live.push_back(a);
    }
    return live;
}

}  // namespace velko::tsimple
