// Where the times of an action lie, for the makers of actions and for every
// component that reads an interval.
//
// A time of an action is read by placing it: `start` at 0, `end` and
// `duration` at the action's length, and folding what is left exactly as a
// time (time_simplifier.h). Everything here that reads a time goes through
// time_in_action, so it reads times as the planners and the validator do.
//
// Nothing here keeps state.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/numbers.h"

namespace velko {

class Environment;
struct Node;

namespace model {

class ActionImpl;
class ExpressionFactory;
class ProblemInstanceImpl;

// Where `time` lies from the action's start when the action lasts
// `duration`; nullopt when it reads anything but the anchors and numbers (a
// fluent, a constant, a parameter).
std::optional<rational> time_in_action(Environment& env, Node* time, const rational& duration);

// Whether `time` moves with its action's length other than as the end does:
// at no fixed offset from either anchor (length_rate neither 0 nor 1,
// `start + duration/2`), or it reads the duration in a way no sum of
// anchors and numbers does. `start + duration - 1/2` moves as `end - 1/2`.
bool moves_with_length_otherwise(const ExpressionFactory& ef, Node* time);

// The first time of a timed statement (its point, a bound of its interval
// or of its containment window, or its containment's length, which moves
// at all where it reads the length) that moves with the action's length
// other than as the end does; null where none does.
Node* time_moving_with_length(const ExpressionFactory& ef, Node* statement);

// Refuses, naming `planner`, the action (as `written` names it) and the
// time, a time_moving_with_length of an action whose length is no one
// number (a flexible length, one read in a state): a planner that places
// each time of a step at a fixed offset from its start or its end has no
// place for it. An uncertain length is no concern here: its compiler reads
// such times at every length.
void refuse_times_moving_with_free_lengths(
    const std::string& planner, const ProblemInstanceImpl& problem,
    const std::function<std::string(const std::shared_ptr<ActionImpl>&)>& written);

// Whether an interval from `lower` to `upper`, each end included or not,
// holds no time point: its lower end lies after its upper end, or both are
// one time and one of them is left out. A condition over such an interval
// asks nothing, in every component.
bool holds_no_point(bool lower_closed, bool upper_closed, const rational& lower, const rational& upper);

// The same for an interval node (a point interval holds its point), with
// its bounds already placed at `lower` and `upper`.
bool holds_no_point(const ExpressionFactory& ef, Node* interval, const rational& lower, const rational& upper);

// The same for the interval of an action that lasts `duration`, or the
// window of a containment; false when a bound cannot be placed (it reads a
// fluent or a constant), and for any other node.
bool holds_no_point(Environment& env, Node* interval, const rational& duration);

// Whether an interval, or the window of a containment, holds no point at
// any length of its action, wherever it lies: both bounds read as one
// anchor and numbers (`(start, start)`, `[end + 1, end + 1)`). A condition
// over it asks nothing. False for a point interval, for bounds from both
// anchors (they hold a point at some lengths only) and for bounds that read
// anything else.
bool holds_no_point_at_any_length(const ExpressionFactory& ef, Node* interval);

// Whether `statement` is a condition over such an interval or window: it
// asks nothing, and compilers drop it before they move or cut its bounds.
bool asks_nothing_at_any_length(const ExpressionFactory& ef, Node* statement);

// How a condition of an action stands at the lengths the action may take:
// those its duration constraints among `statements` (the action's, as it
// holds them) bound by numbers, or any length from 0 up where they do not.
// `asks_at_every_length`: the condition's interval or containment window
// holds a point at every such length, so it asks something wherever a step
// may be taken (a point always holds its point; bounds that read anything
// but the anchors and numbers may hold none). `within_at_every_length`:
// every time of it lies within the action at every such length where the
// interval holds a point (false where a bound cannot be read). A condition
// that is false may be taken as making the action never applicable only
// under the first; one that is true may be left out only under the second,
// since a time outside a step leaves the step not applicable.
bool asks_at_every_length(const ExpressionFactory& ef, const std::vector<Node*>& statements, Node* statement);
bool within_at_every_length(const ExpressionFactory& ef, const std::vector<Node*>& statements, Node* statement);

// Whether the condition's interval or containment window holds no point at
// any length the action may take (`[start + 3, end] contains h` in an
// action of `duration := 2`, or of `duration >= 1/2 and duration <= 2`):
// it asks nothing of any step. False where a bound cannot be read.
bool asks_at_no_length(const ExpressionFactory& ef, const std::vector<Node*>& statements, Node* statement);

// A time of an action as its length moves it: `at` + `rate` * length.
struct TimeLine {
    rational at;
    rational rate;
};

// The lengths the steps of an action may take: from `low` up to `high`
// (without end where empty), each left out where open (`:in (1, 2]` never
// takes 1).
struct LengthRange {
    rational low;
    bool low_open = false;
    std::optional<rational> high;
    bool high_open = false;
};

// Where two times of an action fall at one instant among the lengths of a
// range: `meet` at none, every (`length` empty: one time whatever the
// length) or the one `length` where they cross.
struct TimesMeeting {
    bool meet = false;
    std::optional<rational> length;
};

// The one reading, exact, of where two write times of an action meet: every
// component that judges two writes of a step at one instant over the
// lengths the step may take asks this.
TimesMeeting times_meeting(const TimeLine& a, const TimeLine& b, const LengthRange& range);

// The first two effects among the statements of an action (as it holds
// them, foralls compiled away) that write one fluent reference at one
// instant in every step: at the one length its duration constraints leave
// (`[start + 1/2] h := false` and `[end - 1/2] h := false` at `duration :=
// 1`), at any length where the two times are one time whatever the length,
// or, where the length is uncertain (`duration :in [1, 2]`, the
// environment picks it, so a step takes every length of its range), at
// some length of its range (`h := false` and `[end - 1] h := false` meet at
// 1; `:in (1, 2]` never takes 1). The values play no part: a step writing a
// fluent twice at one time is one the validator rejects and no planner
// takes, even with one value. An untimed effect happens at the start.
// Effects whose times read anything but the anchors, numbers and the
// values of constants, or that meet at some lengths of a flexible length
// only (the planner picks another), are not judged here. Nulls when there
// are none.
std::pair<Node*, Node*> effects_at_one_instant(const ExpressionFactory& ef, const std::vector<Node*>& statements);

// The first two timed values among the statements of the problem that
// write one fluent reference at one time after the start, spelled two ways
// (`[3] h := false` and `[start + 3] h := false`) or with two values: the
// validator rejects every plan and no planner finds one. Times are read as
// numbers, the start anchor as 0; values at 0 are start values (see
// refuse_what_no_action_takes). Nulls when there are none.
std::pair<Node*, Node*> problem_values_at_one_instant(const ExpressionFactory& ef,
                                                     const std::vector<Node*>& statements);

// The conditions at the start that keep the steps of an action off the
// instants where two of its effects would write one fluent reference at
// once, for effects that meet at some steps only: `[start] not (x == y)`
// for `[start] f(x) := false` and `[start] f(y) := false` (references that
// the arguments of a step may make one), `[start] not (duration == 1)` for
// `[start + 1/2] h := false` and `[end - 1/2] h := false` in an action of
// `duration >= 1 and duration <= 2` (times that meet at one of its
// lengths), their conjunction under the `not` where both are needed. The
// steps they leave out are those the validator rejects and no planner
// takes; the others are the action's own. Lengths of a flexible duration
// are kept apart only with `by_length`. A step of an uncertain length takes
// every length of its range: where two effects meet at one of them, only
// their arguments keep them apart (`[start] not (x == y)`). Effects of one
// reference that meet at every step get none (effects_at_one_instant: no
// step holds).
std::vector<Node*> double_write_guards(ExpressionFactory& ef, const std::vector<Node*>& statements, bool by_length);

// The conditions at the start that keep the steps of an action of uncertain
// length off the writes of one fluent that meet at some length of its range
// and at no other (times_meeting): `[start] not (x == y)` where the
// arguments of a step make the references one, `[start] false` where they
// are one reference, which no step of the action meets. Empty for an action
// of any other length, and for writes that never meet or meet at every
// length (each component judges those already).
std::vector<Node*> uncertain_double_write_guards(ExpressionFactory& ef, const std::vector<Node*>& statements);

// Whether the interval, or containment window, of a statement of the
// problem holds no point however long the plan is: both bounds read from
// the plan's start (numbers and the start anchor, which is 0) or both from
// its end, with no point between them (`(2, 2)`, `[start - 1, start - 1)`,
// `[end, end)`). A condition over it asks nothing.
bool holds_no_point_in_problem(const ExpressionFactory& ef, Node* interval);

// Whether `statement` is a condition of the problem over such an interval
// or window: every component leaves it out.
bool problem_statement_asks_nothing(const ExpressionFactory& ef, Node* statement);

// The one time a window of the problem holds however long the plan is,
// when its bounds meet and it holds them (`[2, 2]`, `[end, end]`,
// `[start + 1, 1]`): its lower bound as written; null otherwise. A
// containment over it without a length (or of length 0) asks that its
// condition hold at that time, as a condition at that point does.
Node* single_point_of_problem_window(const ExpressionFactory& ef, Node* interval);

// A time, or an interval or containment window, as the refusals below
// write it (`duration - 3`, `[start, end]`), with parentheses only where
// the grouping needs them.
std::string written_time(const ExpressionFactory& ef, Node* time);
std::string written_interval(const ExpressionFactory& ef, Node* interval);

// The containment statement of `written`, an action as the caller wrote
// it, that `statement`, a containment of a compiled copy of it (a step of
// `written` with `arguments`, none for a lifted copy), was made from: the
// one that asks the same condition for the same length once its parameters
// take the arguments. Compilers rewrite windows (an uncertain length's
// `[start, end]` closes at its shortest end), which the caller never wrote;
// refusals print this one. `statement` itself when no one statement
// matches.
Node* written_containment(Environment& env, const ActionImpl& written, const std::vector<Node*>& arguments,
                          Node* statement);

// Whether two intervals are one: the same node, or intervals of one kind,
// ends included alike, whose bounds read as the same times (`[0]` and
// `[start]`: a number is a time from the start, in an action as in the
// problem). A timed forall may time a statement of its body by the same
// interval; any other interval there is refused.
bool intervals_alike(const ExpressionFactory& ef, Node* a, Node* b);

// The first interval, in body order and at any depth, that times a
// statement of the body of a timed forall otherwise than the forall
// (intervals_alike), paired with the forall's interval; nulls when there is
// none. A forall nested untimed in a timed one is timed by it.
std::pair<Node*, Node*> forall_timed_twice(const ExpressionFactory& ef, Node* statement);

// What an action made with these statements cannot be, as the numbers
// written in it show: "in action <name>: 4 / 0 divides by zero" (in a time,
// a length or a value), "in action <name>: the length -1 of the containment
// [start, end] is negative", "in action <name>: the duration -1/2 is negative", "...
// the duration [1, 1/4] holds no length" (a range, or the bounds that
// flexible constraints leave, that no length meets), or "in action <name>:
// <interval> lies before the action's start" (or "... after the action's
// end") for the first interval, in statement order (a forall's body, at
// any depth, in its place; a simulated effect's timing last), that holds a
// point outside the action at some length the action may take: the lengths its
// duration constraints allow when they bound it by numbers (an assigned,
// an uncertain or a flexible duration, the anchor on either side). When
// they do not (a duration read from a fluent or a constant, or none given),
// any length may be taken, and only a time outside for every length is
// refused (`start - 1`, `end + 1`): the planners judge the rest with the
// length of each step. Before its place is judged, an interval's time
// that counts the start other than once (`end + end`, `duration - 1`,
// `2 * start + k`) is refused as "in action <name>: the time end + end of
// [end + end] counts the action's start 2 times, where a time counts it
// once (end is start + duration)". First of all, "in action <name>: the forall
// expression has a double interval definition: [start] and [end]" for a
// timed forall that times a statement of its body otherwise
// (forall_timed_twice). Constants and fluents are read by nobody here.
// Empty when nothing is refused.
std::string time_outside(const ActionImpl& action);

// Raises InvalidParameterError with the text of time_outside, if any.
void refuse_times_outside(const ActionImpl& action);

// What a statement of the problem cannot be, as the numbers written in it
// show: "in the problem: [-1] lies before the plan's start" for an interval
// or a containment window that holds a time before 0 (the start anchor is
// 0; a window up to the plan's end holds every time from its lower bound
// on; one that holds no point asks nothing), "in the problem: the length -1
// of the containment [0, 10] is negative", "in the problem: 4 / 0
// divides by zero", or, first of all, "in the problem: the forall
// expression has a double interval definition: [start] and [2]"
// (forall_timed_twice). Empty when nothing is refused.
std::string problem_statement_refusal(Environment& env, Node* statement);

// The check every component runs on a problem as it stands when it takes
// it (planners, validator, writers, compilers' entry points): time_outside
// of each action, of the problem and of its user types, with the values of
// constants and of static fluents (no effect anywhere writes them, a member
// action's included) folded into its times and durations first, so a time
// reading a constant is judged by the value the constant has now. A time
// that reads such a value through a parameter (`lo(x)`, or the member of
// the object a parameter names, `x.lo`) or, in a member action, through a
// member of its object is judged for each value the parameter and each
// object of the type may take, as a step would be; the refusal names the
// action and the time as written. A step that finds no value for lo(x) is
// left to grounding, which drops it; a member read through a parameter
// (`x.lo`, `x.y.lo`) that some object the parameter may name gives no value
// is refused by name ("Found uninitialized constant in the model: lo").
// The divisors of every division, in a time, a length or a value, are read
// the same way: one that is 0 is refused ("in action a: 4 / z divides by
// zero"). The problem's own
// statements are judged as problem_statement_refusal judges them, with the
// same values folded in and a forall read for each object it ranges over.
// A start value is given at the start anchor or at 0, timed or not, alone or
// by a forall over any number of types at any depth, also where the
// forall's body repeats the forall's time; a body timed otherwise is
// refused first, in an action or in the problem, as time_outside and
// problem_statement_refusal word it. Last, a fluent given two start values
// that differ, read one after another as every component builds its first
// state, is refused by name ("in the problem: the fluent f(o1) is given two
// start values, 1 and 2"); the same value given twice is one value. A
// start value given by an increase or a decrease (`[start] x :+= 2`, also
// after an assignment) is refused first, as such a second value ("in the
// problem: the fluent x is given a start value by an increase: [start] (x
// :+= 2)"). Raises
// InvalidParameterError with that text, or "Found uninitialized constant in
// the model: <k>" for a time or duration reading a constant that has no
// value.
void refuse_what_no_action_takes(const ProblemInstanceImpl& problem);

// The first action, of the problem or of a user type at any depth, that has
// a simulated effect (a client's function, which no exported text can
// hold); null when none has.
const ActionImpl* action_with_simulated_effect(const ProblemInstanceImpl& problem);

// Raises InternalError "<planner> does not support uncertain durations read
// in a state: in action <name> duration <statement>" for the first of
// `actions` whose `duration :in [lo, hi]` reads a fluent that an effect of
// `problem` or of one of its actions writes (a start value included): the
// least length of such a step would be a value of the state it starts in,
// where the planners place its earliest end before any step starts. A range
// whose ends read only start values that nothing changes, and name one
// number at every step (holds_one_length_at_every_step), is no uncertain
// duration. The first form takes the problem's own actions.
void refuse_uncertain_lengths_read_in_states(const std::string& planner, const ProblemInstanceImpl& problem);

// Raises InternalError "<planner> does not support a statement that reads an
// uncertain duration: in action <name>: <statement>" for the first
// condition or effect (not a duration constraint, is_duration_constraint)
// that reads the duration anchor in an action of an uncertain length (a
// range of more than one length): the planners fix such a step at its
// longest length and place its earliest end apart, so no statement of
// theirs reads the length the step takes. The static times compiler has
// given a range of one length its number already.
void refuse_uncertain_lengths_read_in_statements(const std::string& planner, const ProblemInstanceImpl& problem);
void refuse_uncertain_lengths_read_in_states(const std::string& planner, const ProblemInstanceImpl& problem,
                                             const std::vector<std::shared_ptr<ActionImpl>>& actions);

}  // namespace model
}  // namespace velko
