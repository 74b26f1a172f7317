// Times. A time is a point on the rational line, so [1/2] is half a time
// unit in. Where a time stands is known once, when the action or problem
// holding it is made: exact_times makes it exact there (the model factory
// calls it), so nothing in it divides as integers whatever later substitutes,
// moves or compares it. read_time is the one reading of a time as an anchor
// and an exact offset, whatever order and nesting it is written in.
// TimeSimplifier is the simplifier that takes everything it walks as a time:
// the planners and the validator fold bare times and durations here.
//
// Lifetime: TimeSimplifier as ExpressionSimplifier (a rewriting walker with
// a memo); the functions keep no state.
#pragma once

#include <optional>
#include <vector>

#include "model/expressions/simplifier.h"

namespace velko::model {

class TimeSimplifier : public ExpressionSimplifier {
public:
    explicit TimeSimplifier(Environment& env);

    // `expression` with the interval of a temporal expression (the whole
    // interval node, a containment's included) folded; what the interval
    // holds, and any other expression, comes back unchanged, to be
    // simplified by the rules for values.
    Node* fold_interval(Node* expression) const;
};

// A time read as an anchor and an exact offset from it: `start + 1/2` is
// (start, 1/2), `end - 1/4` is (end, -1/4), `3/2` is (none, 3/2).
struct TimeReading {
    enum class Anchor { none, start, end };
    Anchor anchor = Anchor::none;
    rational offset;

    bool operator==(const TimeReading&) const = default;
};

// A time once `end` is `start + duration`: `starts * start + rate *
// duration + offset`. `end + end - start - duration - 1` is (1, 1, -1),
// `(start + end)/2` is (1, 1/2, 0), `3/2` and `end - start` lengths (0, 0,
// 3/2) and (0, 1, 0). A time of an action counts its start once; `end +
// end` and `2 * start` count it twice.
struct TimeForm {
    rational starts;
    rational rate;
    rational offset;
    // Whether values no number names (constants, fluents) are added
    // (time_form `with_values`): the offset is then no number of the time.
    bool values = false;
};

// The form of `time`, any sum or difference of `start`, `end`, `duration`
// and numbers, in any order and nesting, with products and quotients by
// numbers; nullopt for anything else (a product of two anchors, a
// constant, a division by zero). `with_values`: what names no anchor and
// no number (a constant, a fluent) is a value added to the offset, so
// `(start + k) - start` counts the start 0 times and `2 * start + k` twice;
// one that multiplies or divides an anchor (`k * start`) still has no
// form. folded_time_form reads it once the constants and static values are
// folded (a TimeSimplifier), where the first cannot.
std::optional<TimeForm> time_form(const ExpressionFactory& f, Node* time, bool with_values = false);
std::optional<TimeForm> folded_time_form(const ExpressionFactory& f, Node* time);

// The one reading of a time, from its time_form. A time that counts the
// start once reads as the start and a number where it does not move with
// the length, as the end and a number where it moves as the end does
// (`start + duration - 1/2`, `end + end - start - duration - 1/2`); a
// number, or a sum whose anchors cancel, as a number. When `duration` is
// given it is placed in the rest: a time written from one anchor keeps it
// (`end - duration/3` at 3 is `end - 1`), any other counting the start once
// reads from the start (`(start + end)/2` at 3 is `start + 3/2`), one that
// counts it not at all as a number (`end - start` at 3 is 3). Constants and
// fluents are read by nobody here: fold them first (a simplifier). nullopt
// for anything else: a time that moves at another rate without a
// duration, one that counts the start otherwise (`end + end`).
std::optional<TimeReading> read_time(const ExpressionFactory& f, Node* time,
                                     const std::optional<rational>& duration = std::nullopt);

// read_time of `time` once the constants and static values it names are
// folded (by a TimeSimplifier, only when read_time alone cannot read it):
// the reading of a time an action holds that every planner, compiler and
// writer shares. `duration` as for read_time.
std::optional<TimeReading> read_folded_time(const ExpressionFactory& f, Node* time,
                                            const std::optional<rational>& duration = std::nullopt);

// How far `time` moves as its action's length grows by one, the constants
// and static values it names folded: `end` and `duration` each move it
// by their factor. 0 for a time from the start (`start + 1`, `end -
// duration`), 1 for one from the end (`end - 1/2`, `start + duration -
// 1/2`), 1/2 for `start + duration/2`. A time that moves at neither 0 nor
// 1 lies at no fixed offset from either anchor. The rate of its
// folded_time_form (`(start + end)/2` moves at 1/2); nullopt where it has
// none (a product of two anchors, a fluent).
std::optional<rational> length_rate(const ExpressionFactory& f, Node* time);

// Whether `time` reads (read_folded_time) as `anchor` itself: `start + 0`
// and `start + z`, z a constant of value 0, are the start.
bool is_at_anchor(const ExpressionFactory& f, Node* time, TimeReading::Anchor anchor);

// The node of a reading: the anchor itself at offset 0, `anchor + c` or
// `anchor - c` otherwise (c an integer constant when whole), the rational
// constant alone without an anchor.
Node* time_node(ExpressionFactory& f, const TimeReading& time);

// The exact value of a time or duration written with numbers only (`1/2`,
// `2 - 1/3`); nullopt for anything that names a constant, a fluent or an
// anchor.
std::optional<rational> literal_time(const ExpressionFactory& f, Node* time);

// A time or a duration made exact where it stands, once, when the action or
// problem holding it is made: whatever later substitutes, moves or compares
// it divides nothing as integers. Numbers fold exactly, a division by a
// number becomes a product with the exact rational, a division by anything
// else divides a rational, and a time that reads as an anchor and a number
// (read_time) is written as time_node writes it. One whose anchors add up
// to no anchor, `start` or `end` beside constants or fluents is written as
// that anchor and those values (`(start + k) - start` is `k`, `start + k +
// end - end` is `start + k`). One that counts the start once and moves at
// another rate, written with both anchors (`(start + end)/2`), is written
// `start + duration * r` and its number, as `start + duration/2` folds;
// from a single anchor (`end - duration/4`) it stays.
Node* exact_time(ExpressionFactory& f, Node* time);

// The statements of an action or a problem with every time and duration in
// them made exact (exact_time): the bounds of an interval or a containment
// window (a bound that is a number a rational constant), a containment's
// length, the value of `duration :=`, the bounds of `duration :in [a, b]`,
// and both sides of a comparison that reads the duration anchor, in an
// action at any depth of the bodies of foralls. When the statements fix
// the duration to one number (written with numbers only: a constant is
// read when the problem is planned), the duration anchor in a time takes
// it (`[end - duration/3]` with `duration := 3` is `[end - 1]`). `in_action`: the
// statements are an action's, where a time that names no anchor (`[1]`,
// `[k]`, `[(start + k) - start]`) lies that far from the action's start,
// and is written so (`[start + 1]`, `[start + k]`); in a problem a number
// is a time of the plan. `timings`, in an action: the point intervals of
// its simulated effects, made exact by the same rule in place.
std::vector<Node*> exact_times(ExpressionFactory& f, const std::vector<Node*>& statements, bool in_action = false,
                               std::vector<Node*>* timings = nullptr);

// Whether `s`, a statement written without a time, bounds the length of
// its action: the duration anchor assigned (`duration := 2`, `duration :in
// [1, 2]`) or compared with a value on either side (`duration >= 1`, `2 ==
// duration`), or a conjunction of such (`duration >= 1 and duration <= 3`)
// or a disjunction (`duration <= 1 or duration >= 3`, which the forward
// planner refuses by name as such).
// Every other statement that reads the duration anchor (`xv := duration`,
// `h := duration > 1`, `k > duration + 1`) is a condition or an effect,
// read at its time; the length it reads is the step's one. Every component
// that sorts an action's statements into bounds, conditions and effects
// asks this.
bool is_duration_constraint(const ExpressionFactory& f, Node* s);

// The statements of an action with each one written without a time, a
// condition or an effect, read as the same statement at `[start]`, as the
// language reads it, so that every component meets one form and none can
// pass over it: `h := true` is `[start] h := true`, `p` is `[start] p`,
// `xv := duration` is `[start] xv := duration`. A forall written without a
// time keeps its place and has its body timed so, statement by statement,
// at any depth (`forall (T x) { f(x) := true; [end] g(x); }` is `forall (T
// x) { [start] f(x) := true; [end] g(x); }`): the forall times no statement
// of a body that times its own otherwise. A duration constraint (above)
// stays as written: it bounds the length, at no time. So does what a timed
// statement holds. The model factory calls it once for every action that is
// not a process.
std::vector<Node*> untimed_at_start(ExpressionFactory& f, const std::vector<Node*>& statements);

// The timing of a simulated effect as exact_times makes it in an action
// whose length the statements do not fix (`[1]` is `[start + 1]`): made
// where the effect is made, the action that takes it finds it made.
Node* exact_simulated_timing(ExpressionFactory& f, Node* timing);

// Whether a value assigned at `time` is an initial value rather than a timed
// one: the time is the start anchor or folds to 0.
bool at_plan_start(const TimeSimplifier& times, Node* time);

}  // namespace velko::model
