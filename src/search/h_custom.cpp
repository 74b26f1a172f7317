/*
 * Passes each state, with the stored copy of the index map, to the client's function and returns
 * its result.
 */
#include "search/h_custom.h"

#include <utility>

namespace velko {

HCustom::HCustom(Environment& env, const FluentIndexMap& indices, Function function)
    : Heuristic(env), indices_(indices), function_(std::move(function)) {}

HCustom::~HCustom() = default;

double HCustom::operator()(const SearchState& state) { return function_(&state, indices_); }

}  // namespace velko
