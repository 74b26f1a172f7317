// HCustom: a heuristic whose value a client function computes (the planning
// calls of the C interface that take a heuristic callback). The function
// gets the state and the fluent index map through which it reads any ground
// fluent's value; its result is the heuristic value unchanged, so the client
// marks a dead end by returning -1.
//
// The heuristic keeps its own copy of the map: the caller's map may die
// right after construction.
#pragma once

#include <functional>

#include "search/heuristic.h"
#include "search/search_state.h"

namespace velko {

class HCustom : public Heuristic {
public:
    using Function = std::function<double(const SearchState*, const FluentIndexMap&)>;

    HCustom(Environment& env, const FluentIndexMap& indices, Function function);
    ~HCustom() override;

    // An empty function raises std::bad_function_call; what the function
    // throws passes through.
    double operator()(const SearchState& state) override;

private:
    FluentIndexMap indices_;
    Function function_;
};

}  // namespace velko
