// EmptyConditionsCompiler: makes sure that every durative condition of every
// action copy in the result holds over an interval that is not empty for
// any duration the copy admits. Four forms of durative condition are read:
// - [start + c1, start + c2] and [end - c1, end - c2] do not depend on the
//   duration: an empty one is dropped, any other is kept;
// - [start + c1, end - c2] is empty below the threshold c1 + c2 (at it too
//   when one end is open): the action is split into copies, one per range
//   of durations between consecutive thresholds (and one at a threshold
//   where closed and half-open conditions meet), each holding the
//   conditions that are not empty in its range and a duration constraint
//   for that range. An action whose length is read from a fluent
//   (`duration := len`) has no range to sweep: it keeps these conditions,
//   and the planner asks each at the length a step takes;
// - [end - c1, start + c2] lies between two times from the start in an
//   action of one length L: it is written [start + (L - c1), start + c2]
//   and read as the first form. At any other length it has no fixed form,
//   and is refused naming the action.
// When no action needs a change, the result holds the input's actions
// themselves. Conditions are never rewritten beyond constant folding and
// the fourth form.
//
// Works on flat problems; plans map both ways through the tables of
// DurationRangeCompiler.
#pragma once

#include <memory>

#include "model/compilers/duration_range_compiler.h"

namespace velko::model {

class EmptyConditionsCompiler : public DurationRangeCompiler {
public:
    explicit EmptyConditionsCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem);
    ~EmptyConditionsCompiler() override;

    void do_computation() override;
};

}  // namespace velko::model
