// What the tsimple set-up reads from one ground action's own timeline before
// the search sees the action. The search applies a step's effects at once and
// reads all its conditions in the state before the step, so a step is valid
// only when the action's own effects, at the times they happen, leave each of
// its own conditions true wherever the condition is read. Times follow the
// plan's rule for one instant: a condition at time t reads the state before
// the effects at t.
//
// Nothing here keeps state; every call walks the action's expressions anew.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "core/numbers.h"

namespace velko {

class Environment;
struct Node;

namespace model {
class ActionImpl;
class FluentImpl;
}  // namespace model

namespace tsimple {

// The length of every step of `action` when the set-up can tell it: its fixed
// duration, or, for a flexible one (bounds on the duration, no assignment of
// it), a length its constraint allows: the least when that bound is closed,
// else the greatest when that one is, else the middle of the two, else one
// past the open least. Empty when the duration is assigned a value read in
// the state before each step, and when the action has none. A flexible
// constraint that gives no such length (bounds that are no numbers, or a
// length the constraint does not fold to true for) raises InternalError
// naming the action as `shown` gives it.
std::optional<rational> known_duration(Environment& env, const std::shared_ptr<model::ActionImpl>& action,
                                       const std::function<std::string()>& shown);

// Whether the search must leave `action` out (lasting `duration`, or any
// length when that is empty): two of its effects write one ground fluent at
// one time, or at two times other than its start and its end (a step keeps
// one value per fluent); or an effect of its own at some time makes one of its
// own conditions false at a later time it is read.
bool clashes_with_itself(Environment& env, const model::ActionImpl& action, const std::optional<rational>& duration);

// The conditions of `action` over a copy in `copies` that the action itself
// writes (the temporal-uncertainty compiler's copies, written at an uncertain
// action's earliest end and required from there to its end) which its own
// effects make true, whatever the state before, at every time they are read.
// A step never overlaps another that writes the fluent or its copy, so these
// hold for every step. All other conditions are read before the step. The
// conditions are given as the action holds them, with their times.
std::unordered_set<Node*> kept_by_own_effects(Environment& env, const model::ActionImpl& action,
                                              const std::optional<rational>& duration,
                                              const std::unordered_set<const model::FluentImpl*>& copies);

}  // namespace tsimple
}  // namespace velko
