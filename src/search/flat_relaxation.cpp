/*
 * Counts how many layers of additions it takes until every goal may hold, over bitsets of numbered
 * (slot, value) facts. The constructor compiles each condition and goal and turns each effect into
 * a fact number, or gives up and leaves usable_ false. layers() seeds the sets with a state's
 * values, leaves out the actions that unwritten slots rule out, then alternates between testing
 * actions and adding their facts. The slots that grew in one layer choose the actions tested in
 * the next. Each call overwrites the work arrays, so two evaluations must not run on one object at
 * once.
 */
#include "search/flat_relaxation.h"

#include <algorithm>

#include "model/effect.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/fluent.h"
#include "search/expression_evaluator.h"

namespace velko {

namespace {

// Facts are packed 64 to a word: fact 70 is bit 6 of word 1.
bool has(const std::vector<std::uint64_t>& bits, std::size_t f) { return (bits[f >> 6] >> (f & 63)) & 1U; }

}  // namespace

// Stops at the first action or goal outside the flat forms and leaves the tables part filled, so a
// caller has to ask usable() before it calls layers(). In a usable relaxation condition_ and adds_
// have one entry per action, at the action's position.
FlatRelaxation::FlatRelaxation(Environment& env, const FluentIndexMap& slots,
                               const std::vector<ClassicalAction>& actions, const std::vector<Node*>& goals)
    : conditions_(env, slots) {
    model::ExpressionFactory& f = env.get_expression_factory();
    for (std::size_t i = 0; i < actions.size() && usable_; ++i) {
        const ClassicalAction& action = actions[i];
        const std::size_t program = conditions_.compile(action.condition());
        if (program == FlatConditions::kNone || !action.simulated_effects().empty()) {
            usable_ = false;
            break;
        }
        condition_.push_back(program);
        std::vector<std::uint32_t> adds;
        for (const auto& [reference, effect] : action.effects()) {
            Node* value = effect->value;
            const std::size_t slot = conditions_.slot_of(reference);
            // An effect that keeps its own value takes it from the action's
            // added predicates; computed values vary with the sets.
            if (slot == FlatConditions::kNone || value == reference ||
                (!f.is_instance_reference(value) && !f.is_boolean_constant(value) &&
                 !f.is_integer_constant(value) && !f.is_rational_constant(value))) {
                usable_ = false;
                break;
            }
            // A value outside the fluent's bounds is pruned: the entry is
            // there, it gains nothing.
            if (!check_domain(f, value, effect->fluent->type())) continue;
            const std::size_t id = conditions_.fact(slot, value);
            if (id == FlatConditions::kNone) {
                usable_ = false;
                break;
            }
            adds.push_back(static_cast<std::uint32_t>(id));
        }
        adds_.push_back(std::move(adds));
    }
    for (Node* goal : goals) {
        if (!usable_) break;
        const std::size_t program = conditions_.compile(goal);
        if (program == FlatConditions::kNone) usable_ = false;
        goals_.push_back(program);
    }
    for (const auto& [reference, slot] : slots) mapped_.push_back(static_cast<std::uint32_t>(slot));
    // The seeding is a set of facts: in slot order it reads the state
    // front to back.
    std::sort(mapped_.begin(), mapped_.end());
    // Every slot starts as static and loses the mark when some action adds a fact to it. An effect
    // pruned above added no fact, so a slot with only such writes stays static: its set cannot
    // grow.
    static_.assign(conditions_.num_slots(), 1);
    for (const auto& adds : adds_) {
        for (std::uint32_t id : adds) static_[conditions_.fact_slot(id)] = 0;
    }
    seen_.assign(actions.size(), 0);
    slot_stamp_.assign(conditions_.num_slots(), 0);
}

// Splits the actions into those that can never apply while the static slots keep these values, and
// the live ones that layers() goes on testing. A live action may still turn out never to apply;
// that costs time but changes no result.
void FlatRelaxation::rule_out(const std::vector<Node*>& values) {
    // A slot some effect writes may take any value: only the static ones
    // decide.
    std::vector<char> open(static_.size());
    for (std::size_t s = 0; s < open.size(); ++s) open[s] = static_[s] == 0 ? 1 : 0;
    decided_by_.clear();
    live_.clear();
    live_readers_.assign(conditions_.num_slots(), {});
    std::vector<char> deciding(static_.size(), 0);
    for (std::size_t a = 0; a < condition_.size(); ++a) {
        const std::uint8_t m = conditions_.evaluate(condition_[a], values, open);
        // A result of 0 means that the program could not judge the condition. That proves nothing,
        // so such an action stays live.
        if (m != 0 && (m & FlatConditions::kMayBeTrue) == 0) {
            for (std::uint32_t s : conditions_.reads(condition_[a])) {
                // The verdict rests on these slots alone, because the others were open. While they
                // keep their values, the same actions stay ruled out.
                if (static_[s] != 0) deciding[s] = 1;
            }
            continue;
        }
        live_.push_back(static_cast<std::uint32_t>(a));
        for (std::uint32_t s : conditions_.reads(condition_[a])) {
            live_readers_[s].push_back(static_cast<std::uint32_t>(a));
        }
    }
    for (std::size_t s = 0; s < deciding.size(); ++s) {
        if (deciding[s] != 0) decided_by_.emplace_back(static_cast<std::uint32_t>(s), values[s]);
    }
    ruled_ = true;
}

bool FlatRelaxation::goals_may_be_true() const {
    for (std::size_t g : goals_) {
        if ((conditions_.evaluate(g, facts_, count_) & FlatConditions::kMayBeTrue) == 0) return false;
    }
    return true;
}

// A fact counts once, however many actions add it. The stamp, which layers() raises for each
// layer, lets a slot enter grown_ once per layer even when it gains several values.
void FlatRelaxation::add(std::size_t fact) {
    if (has(facts_, fact)) return;
    facts_[fact >> 6] |= std::uint64_t{1} << (fact & 63);
    ++pairs_;
    const std::size_t slot = conditions_.fact_slot(fact);
    ++count_[slot];
    if (slot_stamp_[slot] != stamp_) {
        slot_stamp_[slot] = stamp_;
        grown_.push_back(static_cast<std::uint32_t>(slot));
    }
}

bool FlatRelaxation::seed(const std::vector<Node*>& values) {
    if (!seeded_ || values.size() != seed_size_) {
        pending_.clear();
        // Only pending_ is written until every mapped slot has a fact, so a first seeding that
        // fails leaves seeded_ false and the next call starts over.
        for (std::uint32_t slot : mapped_) {
            if (slot >= values.size() || values[slot] == nullptr) return false;
            const std::size_t id = conditions_.fact(slot, values[slot]);
            if (id == FlatConditions::kNone) return false;
            pending_.push_back(static_cast<std::uint32_t>(id));
        }
        facts_.assign((conditions_.num_facts() + 63) / 64, 0);
        count_.assign(conditions_.num_slots(), 0);
        seed_values_.clear();
        for (std::size_t i = 0; i < mapped_.size(); ++i) {
            const std::uint32_t id = pending_[i];
            facts_[id >> 6] |= std::uint64_t{1} << (id & 63);
            ++count_[conditions_.fact_slot(id)];
            seed_values_.push_back(values[mapped_[i]]);
        }
        seed_ids_ = pending_;
        seed_facts_ = facts_;
        seed_count_ = count_;
        seed_size_ = values.size();
        seeded_ = true;
        return true;
    }
    // The facts of the first state seeded, changed where this one differs:
    // the same sets as seeding afresh, without a fact lookup per slot.
    facts_ = seed_facts_;
    count_ = seed_count_;
    for (std::size_t i = 0; i < mapped_.size(); ++i) {
        Node* value = values[mapped_[i]];
        // The sizes match the first state's, so the index is in range. No seed value is null, so
        // an unset slot differs here and is caught by the next test.
        if (value == seed_values_[i]) continue;
        if (value == nullptr) return false;
        const std::size_t id = conditions_.fact(mapped_[i], value);
        if (id == FlatConditions::kNone) return false;
        const std::uint32_t old = seed_ids_[i];
        facts_[old >> 6] &= ~(std::uint64_t{1} << (old & 63));
        --count_[conditions_.fact_slot(old)];
        facts_[id >> 6] |= std::uint64_t{1} << (id & 63);
        ++count_[conditions_.fact_slot(id)];
    }
    return true;
}

std::optional<double> FlatRelaxation::layers(const SearchState& state, std::size_t max_layers) {
    const std::vector<Node*>& values = state.assignments();
    if (!seed(values)) return std::nullopt;
    pairs_ = mapped_.size();
    applicable_.assign(condition_.size(), 0);
    bool same = ruled_;
    // The cached split holds as long as the deciding static slots keep their values. With no
    // deciding slot it holds for every state, as nothing was ruled out.
    for (std::size_t i = 0; i < decided_by_.size() && same; ++i) {
        same = values[decided_by_[i].first] == decided_by_[i].second;
    }
    if (!same) rule_out(values);

    std::size_t previous = 0;
    std::size_t current = values.size();
    for (std::size_t layer = 0;; ++layer) {
        if (previous == current) return -1.0;
        // The result is the index of the first layer whose sets let all goals be true: goals that
        // need two rounds of additions give 2.0.
        if (goals_may_be_true() || layer == max_layers) return static_cast<double>(layer);
        // Every action of a layer sees the sets of the layers before it:
        // what it adds waits in pending_.
        pending_.clear();
        auto test = [&](std::size_t a) {
            if (applicable_[a] != 0) return;
            if ((conditions_.evaluate(condition_[a], facts_, count_) & FlatConditions::kMayBeTrue) == 0) return;
            applicable_[a] = 1;
            for (std::uint32_t id : adds_[a]) {
                // Two actions may queue the same fact in one layer; add() ignores the second.
                if (!has(facts_, id)) pending_.push_back(id);
            }
        };
        // The stamp may wrap around to 0, the value the mark arrays are cleared to. Clearing them
        // and going on from 1 keeps old marks from passing for current ones.
        if (++stamp_ == 0) {
            std::fill(seen_.begin(), seen_.end(), 0);
            std::fill(slot_stamp_.begin(), slot_stamp_.end(), 0);
            stamp_ = 1;
        }
        if (layer == 0) {
            for (std::uint32_t a : live_) test(a);
        } else {
            // Only a condition reading a slot that grew can have changed.
            next_grown_.swap(grown_);
            for (std::uint32_t slot : next_grown_) {
                for (std::uint32_t a : live_readers_[slot]) {
                    // An action may read several slots that grew; one test per layer is enough.
                    if (seen_[a] == stamp_) continue;
                    seen_[a] = stamp_;
                    test(a);
                }
            }
        }
        grown_.clear();
        for (std::uint32_t id : pending_) add(id);
        previous = current;
        current = pairs_;
    }
}

}  // namespace velko
