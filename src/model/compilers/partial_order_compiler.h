// PartialOrderCompiler: makes the order of the timed points inside every
// durative action independent of its duration. An action with points at
// start + c (c not 0) and at end - c (c not 0) is swept over its duration
// range: as the duration grows, each end-anchored point passes the
// start-anchored ones. The action is replaced by interval copies, one per
// stretch of durations in which no two such points meet, and point copies,
// one per duration at which they do (unless two assignments of one fluent
// would then fall on one instant). Every copy carries a duration constraint
// for its range and keeps the action's other expressions as written.
// Actions without both kinds of inner point, without an upper duration
// bound, with a length read from a fluent (`duration := len`: the planner
// orders the points at each step's length), or whose points never meet
// within their bounds pass unchanged.
//
// Works on flat problems; plans map both ways through the tables of
// DurationRangeCompiler.
#pragma once

#include <memory>

#include "model/compilers/duration_range_compiler.h"

namespace velko::model {

class PartialOrderCompiler : public DurationRangeCompiler {
public:
    explicit PartialOrderCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem);
    ~PartialOrderCompiler() override;

    void do_computation() override;
};

}  // namespace velko::model
