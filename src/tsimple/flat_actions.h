// The per-state tests of the tsimple search compiled once over the slots:
// an action's conditions, the slots and values its effects write, the goals
// and the landmarks, each as a FlatConditions program where its form allows
// (see search/flat_conditions.h). Whatever does not compile, or meets a slot
// value its program does not expect, answers "unknown", and the search
// walks the expression as before, so results and errors stay those of the
// walk.
//
// It also tells which actions can never apply in a search from a given
// initial state: when every effect of every action writes a fixed value to
// a fixed slot, the slots no action writes keep their initial values in
// every state of the search, and an action whose conditions are false on
// those values alone is never applicable.
//
// Ownership: built by the planner over its own fluent index map and action
// list (indexed by position), which must outlive it unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "search/classical_action.h"
#include "search/flat_conditions.h"
#include "search/search_state.h"

namespace velko::tsimple {

class FlatActions {
public:
    // The actions marked in `walked` (by position; none when it is empty)
    // are always walked and never ruled out.
    FlatActions(Environment& env, const FluentIndexMap& slots, const std::vector<ClassicalAction>& actions,
                const std::vector<Node*>& goals, const std::vector<Node*>& landmarks,
                const std::vector<char>& walked = {});

    // Whether action `a` applies in `values`; nothing when it must be
    // walked.
    std::optional<bool> applicable(std::size_t a, const std::vector<Node*>& values) const;
    // What action `a` writes, in the order of its effect table: (slot,
    // value) pairs. Only for an action that applicable() answered for.
    const std::vector<std::pair<std::uint32_t, Node*>>& writes(std::size_t a) const { return writes_[a]; }

    // Whether every goal holds; nothing when one must be walked.
    std::optional<bool> goals_hold(const std::vector<Node*>& values) const;
    // How many goals hold; nothing when one must be walked.
    std::optional<std::size_t> true_goals(const std::vector<Node*>& values) const;
    // Whether landmark i holds; nothing when it must be walked.
    std::optional<bool> landmark_holds(std::size_t i, const std::vector<Node*>& values) const;

    // The positions of the actions that may apply in some state reached
    // from `initial`, in order.
    std::vector<std::size_t> live_actions(const std::vector<Node*>& initial) const;

private:
    std::optional<bool> holds(std::size_t program, const std::vector<Node*>& values) const;

    mutable FlatConditions conditions_;
    std::size_t num_actions_;
    // Per action: its conditions' programs in order (empty and not flat
    // when one of them, or an effect, does not compile).
    std::vector<std::vector<std::size_t>> programs_;
    std::vector<char> flat_;
    std::vector<std::vector<std::pair<std::uint32_t, Node*>>> writes_;
    // Every action flat: the written slots are all known.
    bool all_flat_ = true;
    std::vector<std::size_t> goals_;
    bool goals_flat_ = true;
    std::vector<std::size_t> landmarks_;
};

}  // namespace velko::tsimple
