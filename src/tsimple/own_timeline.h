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
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/numbers.h"
#include "model/expressions/node.h"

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
// past the open least; where two own effects on one reference would fall
// at one instant at that length (`[start]` and `[end]` at 0), the middle of
// the stretch from the least bound to the next such length or the greatest
// bound, else one past the least. Empty when the duration is assigned a value read in
// the state before each step, and when the action has none. A flexible
// constraint that gives no such length (bounds that are no numbers, or a
// length the constraint does not fold to true for) raises InternalError
// naming the action as `shown` gives it.
std::optional<rational> known_duration(Environment& env, const std::shared_ptr<model::ActionImpl>& action,
                                       const std::function<std::string()>& shown);

// Whether the search must leave `action` out (lasting `duration`, or any
// length when that is empty): two of its effects write one ground fluent at
// one time, or at two times other than its start and its end (a step keeps
// one value per fluent; at length 0 the start and the end are one time); or
// an effect of its own at some time makes one of its own conditions false at
// a later time it is read.
bool clashes_with_itself(Environment& env, const model::ActionImpl& action, const std::optional<rational>& duration);

// The first half of that: two effects write one ground fluent at one time,
// or at two times other than the start and the end, or at the start and the
// end of a step of length 0 (`duration` 0).
bool writes_twice(Environment& env, const model::ActionImpl& action, const std::optional<rational>& duration);

// Of an action writes_twice holds for: a reference it writes at two instants
// other than its start and its end (at `duration` where that is known), as
// the caller's problem names it (through `copies`, each temporal-uncertainty
// copy to the fluent it copies), where it writes no reference twice at one
// instant; null otherwise. A step of such an action may be valid, though the
// search cannot take it.
Node* written_at_two_instants(
    Environment& env, const model::ActionImpl& action, const std::optional<rational>& duration,
    const std::unordered_map<std::shared_ptr<model::FluentImpl>, std::shared_ptr<model::FluentImpl>>& copies);

// The second half: at one of `lengths` (at every length that may order the
// action's times differently when it is empty), an own effect makes an own
// condition false at a later time it is read.
bool contradicts_itself(Environment& env, const model::ActionImpl& action, const std::vector<rational>& lengths);

// The conditions of `action` over a copy in `copies` that the action itself
// writes (the temporal-uncertainty compiler's copies, written at an uncertain
// action's earliest end and required from there to the effect they stand
// for) which its own effects make true at every time they are read, whatever
// the state before, in which every copy holds the value of the fluent it
// copies (`copies` maps each to that fluent): every step writes both alike.
// A step never overlaps another that writes the fluent or its copy, so these
// hold for every step. All other conditions are read before the step. The
// conditions are given as the action holds them, with their times.
std::unordered_set<Node*> kept_by_own_effects(
    Environment& env, const model::ActionImpl& action, const std::optional<rational>& duration,
    const std::unordered_map<std::shared_ptr<model::FluentImpl>, std::shared_ptr<model::FluentImpl>>& copies);

// What a step of a ground action reads once an own effect has written what
// it reads, told in the state before the step, where the search reads it:
// no other step writes those fluents while it runs, so the own values in
// place of the fluents they write are all that changes.
struct OwnReads {
    // For each condition that reads a fluent an own effect writes before or
    // while it is read, the condition as read at each such time (with its
    // interval), paired with the statement it is read from; of a
    // containment without a length, the one reading of its window, which
    // holds where the condition holds at one of those times or, before
    // every own effect, in the state before the step. Readings that are
    // true ask nothing; those that are false are contradicts_itself's.
    std::vector<std::pair<Node*, Node*>> conditions;
    // The conditions of those first read after an own effect: the state
    // before the step tells nothing of them as written, their readings
    // stand for them. The others are asked there too.
    std::unordered_set<Node*> replaced;
    // Every condition that reads a fluent an own effect writes.
    std::unordered_set<Node*> touched;
    // Each effect whose value reads a fluent an own effect wrote at an
    // earlier time, mapped to the effect with that value read so.
    std::unordered_map<Node*, Node*> effects;
    // An effect reads such a value differently at lengths the action may
    // take: no one effect tells what a step writes before its length is.
    bool by_length = false;
};

// What `action` reads through its own effects (see OwnReads), at one of
// `lengths`, or at every length that may order its times differently when
// that is empty (every reading at some length is asked, which may rule out
// a step that would read otherwise at its own length, never admit one that
// reads wrongly).
OwnReads own_reads(Environment& env, const model::ActionImpl& action, const std::vector<rational>& lengths);

// The times of a ground action whose length is read in the state before
// each step (`duration := len`, len written by some effect): a step of it
// is valid only at a length that is not negative and that places every time
// of the action (effects, the bounds of conditions and containment windows)
// within the step. A condition over an interval that holds no point at that
// length asks nothing, wherever it lies. The set-up cannot judge these
// steps: the search judges each at the length it takes where it starts.
class StepTimes {
public:
    // Nothing for an action whose length the set-up knows (known_duration)
    // and for one without `duration :=`. A time that does not read as an
    // anchor and a number once static values are folded raises
    // InternalError naming the action as `shown` gives it and the time.
    static std::optional<StepTimes> read(Environment& env, const model::ActionImpl& action,
                                         std::shared_ptr<model::ActionImpl> own,
                                         const std::function<std::string()>& shown);

    // The statement `duration := ...` that gives a step its length.
    Node* length_statement() const { return length_; }
    // Whether a step lasting `length` is one the action may take: the length
    // is not negative, no two own effects on one reference fall at one
    // instant there, every time lies within it and no own effect makes an
    // own condition false where it is read later at that length (read on
    // `own`, the action as the problem holds it; the answer is kept per
    // length). `asked` receives, for
    // each condition in the order of ClassicalAction::conditions(), whether
    // it asks something at that length: one over an interval that holds no
    // point there asks nothing, nor does a reading through own effects (see
    // own_reads) of another length, nor a condition as written that an own
    // effect comes before at this one.
    bool fits(const rational& length, std::vector<char>& asked) const;
    // Whether some condition holds no point at some length: its truth
    // before a step then does not tell alone whether the step applies.
    bool may_ask_nothing() const { return !ask_nothing_.empty(); }
    // Whether `statement` of the action is such a condition.
    bool may_ask_nothing(Node* statement) const { return ask_nothing_.count(statement) != 0; }

private:
    // A time of the action at a length: offset + slope * length.
    struct Place {
        rational offset;
        rational slope;
        rational at(const rational& length) const { return offset + slope * length; }
    };
    struct Span {
        Place lower;
        Place upper;
        bool lower_closed = true;
        bool upper_closed = true;
        // The position of its condition among the action's conditions; none
        // for an effect.
        std::optional<std::size_t> condition;
    };

    Environment* env_ = nullptr;
    std::shared_ptr<model::ActionImpl> own_;
    mutable std::map<rational, bool> contradicts_;
    Node* length_ = nullptr;
    std::vector<Span> spans_;
    std::size_t conditions_ = 0;
    std::unordered_set<Node*> ask_nothing_;
    // The conditions whose reading through own effects depends on the
    // length (by their position among the conditions), those among them
    // as written, and per length those it does not ask.
    std::vector<std::pair<std::size_t, Node*>> by_length_;
    std::unordered_set<Node*> written_;
    mutable std::map<rational, std::unordered_set<Node*>> unasked_;
    // The lengths at which two own effects on one reference meet, sorted.
    std::vector<rational> one_instant_;
};

}  // namespace tsimple
}  // namespace velko
