// Heuristic: the interface through which the search planners rate a state.
// A heuristic returns an estimate of the remaining cost from a state to a
// goal; DEAD_END (exactly -1) says no goal can be reached. Planners rank a
// state by f = h * w + g * (1 - w), w being weight(); without a heuristic
// they rank by g.
//
// Heuristics are made by the planner that uses them once its compilers have
// run, held by shared pointer and live for the planner's run. They keep no
// per-state data unless their class says otherwise.
#pragma once

#include "model/env_object.h"

namespace velko {

class SearchState;

class Heuristic : public EnvObject {
public:
    // The value that marks a state from which no goal can be reached.
    static constexpr double DEAD_END = -1.0;

    explicit Heuristic(Environment& env);
    ~Heuristic() override;

    virtual double operator()(const SearchState& state) = 0;
    // The float option `weight`, read on every call so that a change of the
    // option reaches a running planner.
    virtual double weight() const;
};

}  // namespace velko
