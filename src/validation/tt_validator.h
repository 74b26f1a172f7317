// The plan validator: decides by simulation whether a time-triggered plan
// is valid for a problem. A validator is built for one request: it compiles
// its own copy of the problem once (flattening, universal quantifiers,
// temporal uncertainty, set types, as the problem needs), and check_validity
// maps the client's plan forward through the same compilers, turns the
// plan's steps and the problem's own expressions into timed events, sorts
// them and replays them on a map from ground fluent references to values.
//
// The answer is false for a violated condition, a goal not reached, a
// containment window never satisfied, two effects on one fluent at one time,
// a numeric value (initial, timed or set by a step) outside the bounds of
// its fluent's type, or a step that no planner takes (a start before 0, a
// negative length, a length its duration constraints (or its range, for an
// action of uncertain length) do not give in the state at its start, a time
// that lies outside the step at its length as the state at its start reads
// it, a containment length that is negative at the step's length, an
// argument that is not an object declared of its parameter's type, a read
// of a constant that has no value for the step's arguments); the reason
// goes to the log at DEBUG. Each step is judged here, whoever made the
// plan. Plans or problems that cannot
// be evaluated (a value that does not reduce to a constant, a time that is
// not a number) raise instead: a validator never calls a plan it could not
// check valid.
//
// Ownership: the validator shares the compilers it ran and the compiled
// problem; everything check_validity builds is local to the call.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "model/env_object.h"

namespace velko {

class TimeTriggeredPlan;
class TimeTriggeredStep;
struct Node;

namespace model {
class ActionImpl;
class BasicTransformer;
class ProblemInstanceImpl;
class TemporalUncertaintyCompiler;
}  // namespace model

class TTValidator : public EnvObject {
public:
    // Runs the compilers; raises their errors, and InternalError
    // "Continuous change is not supported!" or "Processes are not
    // supported!" (tested in that order) for the compiled problem.
    TTValidator(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem);
    ~TTValidator() override;
    TTValidator(const TTValidator&) = delete;
    TTValidator& operator=(const TTValidator&) = delete;

    // True when the plan is valid. The plan itself is never changed.
    bool check_validity(std::shared_ptr<TimeTriggeredPlan> plan) const;

    // For a step of the compiled plan whose action's length is a range
    // (`duration :in [l, u]`), which the compiled action fixes to its
    // longest: the range as written and the condition `duration >= l and
    // duration <= u` with the step's arguments; nulls otherwise.
    std::pair<Node*, Node*> length_range(const TimeTriggeredStep& step) const;

    // For a step of the compiled plan whose action's length is a range:
    // the containments of the action as written (the compiled action's
    // windows close at its shortest end), with the step's arguments, and
    // their variants over the sigma copies of the fluents they read.
    std::vector<Node*> containments_at_every_length(const TimeTriggeredStep& step) const;

    // For a step of the compiled plan whose action's length is a range:
    // the writes of the action as written (the compiled action places those
    // timed from the end at its longest end, and their copies at its
    // shortest), with the step's arguments, which a step writes at every
    // length of the range.
    std::vector<Node*> writes_at_every_length(const TimeTriggeredStep& step) const;

private:
    // The action that a step of the compiled plan stems from, and its
    // arguments there, when that action's length is a range, with the
    // compiler that fixed it; nothing otherwise.
    std::pair<std::shared_ptr<model::ActionImpl>, std::vector<Node*>> source_of_range(
        const TimeTriggeredStep& step, const model::TemporalUncertaintyCompiler*& fixing) const;

public:
    // The compiled problem (the given one when no compiler ran).
    std::shared_ptr<model::ProblemInstanceImpl> problem;
    // The compilers that ran, in the order they ran.
    std::vector<std::shared_ptr<model::BasicTransformer>> transformers;
};

}  // namespace velko
