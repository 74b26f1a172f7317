// The value-set relaxation of the max heuristic over flat tables, for
// problems whose actions and goals all have the plain forms of
// FlatConditions and whose effects give a value (an instance or a constant)
// to a reference with value arguments. Value sets are then bitsets over the
// numbered facts, and since every compiled condition is monotone in them (a
// condition that may be true stays so as sets grow) and every effect adds
// the same facts whatever the sets, a layer only has to test the actions
// that are not applicable yet and read a slot that grew in the layer
// before. The layers, their counts of (fluent, value) pairs and so the
// estimate come out exactly as the walk over value-set tables gives them.
//
// Most ground actions of a problem grounded without looking at its static
// fluents (those no action writes) can never apply: a condition reads a
// static fluent that is false. The relaxation finds them from the first
// state it sees and leaves them out of every layer, as long as a later
// state holds the same values in the static slots that decided it (checked
// on every evaluation; a state that differs there is looked at afresh).
//
// The relaxation is built once per heuristic; usable() says whether the
// problem compiled. It keeps its work arrays between evaluations, so an
// evaluation allocates nothing once every value has been seen, and it keeps
// the facts of the first state it saw: a later state's are those, changed
// at the slots where its values differ (a pointer test per slot instead of
// a fact lookup).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "search/classical_action.h"
#include "search/flat_conditions.h"
#include "search/search_state.h"

namespace velko {

class FlatRelaxation {
public:
    FlatRelaxation(Environment& env, const FluentIndexMap& slots, const std::vector<ClassicalAction>& actions,
                   const std::vector<Node*>& goals);

    bool usable() const { return usable_; }

    // The number of layers until every goal may be true, -1 when a layer
    // adds nothing first, `max_layers` at the cap. Nothing when the state
    // holds a value the flat form cannot take (an unset slot, a boolean
    // fluent without a boolean value): the caller then walks the tables
    // and meets the error there.
    std::optional<double> layers(const SearchState& state, std::size_t max_layers);

private:
    // Sets facts_ and count_ to the values of the mapped slots; false when
    // a value has no fact.
    bool seed(const std::vector<Node*>& values);
    bool goals_may_be_true() const;
    void add(std::size_t fact);
    // Finds the actions that the static slots of `values` rule out.
    void rule_out(const std::vector<Node*>& values);

    FlatConditions conditions_;
    bool usable_ = true;
    // Per action: its condition's program and the facts its effects add.
    std::vector<std::size_t> condition_;
    std::vector<std::vector<std::uint32_t>> adds_;
    std::vector<std::size_t> goals_;
    // Slots with a value in the index map.
    std::vector<std::uint32_t> mapped_;
    // Slots that no effect writes.
    std::vector<char> static_;
    // What rule_out found: the static slots it read with their values, the
    // actions left and the readers among them.
    bool ruled_ = false;
    std::vector<std::pair<std::uint32_t, Node*>> decided_by_;
    std::vector<std::uint32_t> live_;
    std::vector<std::vector<std::uint32_t>> live_readers_;

    // Work arrays of one evaluation.
    std::vector<std::uint64_t> facts_;
    std::vector<std::uint32_t> count_;
    std::vector<char> applicable_;
    std::vector<std::uint32_t> seen_;
    std::uint32_t stamp_ = 0;
    std::vector<std::uint32_t> grown_;
    std::vector<std::uint32_t> next_grown_;
    std::vector<std::uint32_t> slot_stamp_;
    std::vector<std::uint32_t> pending_;
    std::size_t pairs_ = 0;
    // The first state seeded: its value and fact at each mapped slot (in
    // mapped_ order) and the sets they made. States of one search differ
    // from it in few slots.
    bool seeded_ = false;
    std::size_t seed_size_ = 0;
    std::vector<Node*> seed_values_;
    std::vector<std::uint32_t> seed_ids_;
    std::vector<std::uint64_t> seed_facts_;
    std::vector<std::uint32_t> seed_count_;
};

}  // namespace velko
