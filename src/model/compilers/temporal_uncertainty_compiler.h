// TemporalUncertaintyCompiler: a flat problem whose actions may have an
// uncertain duration (an :in assignment over [l, u] with two different ends)
// becomes one in which every duration is fixed. An uncertain action lasts u;
// each fluent it assigns at its end gets a sigma copy (same type and
// parameters, name + "_sigma") that takes the end value already at the
// earliest end, start + l, and must keep it until the end. A condition
// that opens at a point measured from the end (end, end - c) opens at that
// point's earliest time instead (start + l, start + (l - c)) and still
// closes where it did: it holds at every end the action may have. A
// containment's window that closes at a point measured from the end closes
// at that point's earliest time (it is narrowest there) and keeps its lower
// bound; where that window holds no point yet, a window closed at its lower
// bound closes there, where it first holds one, and one open there is
// refused. A window that opens at a point measured from the end and closes
// at one from the start is narrowest at the longest end and stays; where it
// holds no point there, one closed at its upper bound asks at that bound,
// and one open there is refused. A containment whose window holds no point
// at any length the action may take asks nothing and is dropped. One
// measured from the end at both bounds moves with the end and is refused. A
// time that reads the duration moves with the length as one from the end
// does where it reads it once (`start + duration - 1/2`); one that moves at
// another rate (`start + duration/2`) is read at every length, its times
// placed from the start: a condition over every point some length asks, a
// containment over the points every length's window holds (refused where
// none does), and an effect there is refused. End assignments under a forall are one assignment per object,
// each with its copy. Every other write, requirement, initial value and
// goal over such fluents is stated for every combination of fluent and
// copy, so the two agree except while an uncertain action may still be
// ending.
//
// An effect at an uncertain end may happen at any instant from the earliest
// end to the longest, both included (its window); any other write of its
// fluent there may fall at that same instant, and a read there may come
// before it or after it. What the result states about that depends on its
// consumer (EndWindows).
//
// A range whose ends read constants or static fluents through the action's
// parameters names one number only at each step. Where every step's ends
// name one, the action is one of fixed length (its upper end). Where some
// steps' do, those get a replacement of their own, `<name>_one_length`,
// compiled as an action of fixed length that asks `l == u` at its start,
// while the replacement of uncertain length asks `not (l == u)` there: a
// grounder drops the steps of each whose condition folds to false, and a
// step of the input maps forward to the one its arguments make it.
//
// Two references of one fluent that an uncertain action writes at an
// uncertain end and writes or reads in a statement timed from the end name
// one reference at the steps whose arguments make them one (`f(x)` and
// `f(y)` where x and y are one object): windows and reads drawn for two
// references do not hold there. Each combination of such pairs that some
// step makes one gets a replacement of its own, `<name>_coinciding`,
// compiled from the statements with those arguments made one (`f(x)`
// twice), that asks at its start that its pairs are one and the others not;
// the replacement `<name>` asks that no such combination holds. A
// combination that would make two writes one statement stays with `<name>`,
// whose two writes tell the consumer so. A constant for an argument is read
// at its value where the arguments written give one (`f(c)` with `c :=
// o1` is `f(o1)`), else (`d(x)`) it names one value per step as a
// parameter does (`x == d(x)`). An argument read in a state (`f(loc)`)
// tells no step which reference it names: a planner's compile refuses a
// pair it may make one by name (the forward planner and tsimple make it a
// parameter first), the validator's takes it as another reference.
//
// Every action is replaced (by a copy with fresh parameters, or by itself
// when nothing changes); the tables filled by do_computation map plans both
// ways. Ownership: the result holds the input's fluents, constants,
// instances and user types, the sigma copies and the replacements.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/numbers.h"
#include "model/compilers/basic_transformer.h"

namespace velko {
class TimeTriggeredStep;
}  // namespace velko

namespace velko::model {

class FluentImpl;

// What the consumer of the result needs stated about the windows of
// uncertain ends.
enum class EndWindows {
    // Steps may overlap (the forward and SMT planners, the result handed to
    // a client): each fluent written at an uncertain end gets a window flag
    // (same parameters, name + "_window") that the uncertain action raises
    // at the earliest instant of its windows of that fluent, where it must
    // find it lowered, and lowers at the latest; every other write of the
    // fluent, timed values included, must find it lowered. A write at the
    // earliest instant itself is one of two writes of the copy there, which
    // no planner takes at one instant. An end assignment reads its value
    // alike through fluents and copies from its earliest instant on.
    guarded,
    // As guarded, for a consumer that never overlaps two steps of one
    // ground action (the forward planner). Where one action alone opens the
    // windows of a fluent, each of its ground steps at one fluent reference
    // that names every parameter, no other window of that reference can be
    // open where a step raises its flag: the step does not ask for it
    // lowered there. The condition would always hold, and it is one more
    // event of every such step for the search and its heuristics to order.
    guarded_lone,
    // Steps that write one fluent never overlap (tsimple, IW): no flags.
    sequential,
    // The consumer judges writes and reads at instants of a window itself
    // (the validator, whose verdicts name the fluent): neither flags nor
    // the agreement at the earliest instant.
    judged,
};

// Whether the range of lengths of `action`, an action of the flat `problem`
// of no one length as written, holds one at every step: its ends read
// constants and fluents nothing writes through the parameters, and name one
// number at each combination of their objects that names numbers. The
// compiler makes such an action one of fixed length.
bool holds_one_length_at_every_step(const ProblemInstanceImpl& problem, const ActionImpl& action);

class TemporalUncertaintyCompiler : public BasicTransformer {
public:
    using ActionMap = std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>>;
    // Replacement -> (input action, whether the replacement stands for an
    // uncertain duration).
    using SourceMap = std::unordered_map<std::shared_ptr<ActionImpl>, std::pair<std::shared_ptr<ActionImpl>, bool>>;

    explicit TemporalUncertaintyCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem,
                                         EndWindows end_windows = EndWindows::guarded);
    ~TemporalUncertaintyCompiler() override;

    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
    StepTarget map_back(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                        std::vector<Node*> arguments) const override;
    std::vector<ForwardStepTarget> map_forward(std::shared_ptr<InstanceImpl> instance,
                                               std::shared_ptr<ActionImpl> action,
                                               std::vector<Node*> arguments) const override;
    std::shared_ptr<TimeTriggeredPlan> map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const override;
    void do_computation() override;

    // The fluent's name (+ "_sigma" when `sigma`), or on a clash that name
    // followed by the first free value of the shared counter; the name
    // returned is taken from then on.
    const std::string& get_fluent_fresh_name(const std::shared_ptr<FluentImpl>& fluent, bool sigma);

    // Input action -> its replacement; for an action split by its steps
    // (see one_length_copy_of), the one of the steps of uncertain length.
    const ActionMap& compiled_action_of() const { return compiled_action_of_; }
    // Input action whose range reads values through its parameters and
    // holds one length at some steps only -> the replacement of those steps.
    const ActionMap& one_length_copy_of() const { return one_length_copy_of_; }
    const SourceMap& source_action_of() const { return source_action_of_; }
    const std::unordered_set<std::shared_ptr<FluentImpl>>& sigma_fluents() const { return sigma_fluents_; }
    const std::unordered_map<std::shared_ptr<FluentImpl>, std::shared_ptr<FluentImpl>>& sigma_fluent_of() const {
        return sigma_fluent_of_;
    }
    // Fluent -> its window flag; empty unless guarded.
    const std::unordered_map<std::shared_ptr<FluentImpl>, std::shared_ptr<FluentImpl>>& window_of() const {
        return window_of_;
    }

private:
    // The fixed duration of a step of an uncertain action's replacement:
    // its longest duration with the step's arguments; nothing when that is
    // no number without a state (it reads a fluent).
    std::optional<rational> longest_duration(const TimeTriggeredStep& step) const;
    // The replacement a step of input action `action` with `arguments` is
    // a step of.
    std::shared_ptr<ActionImpl> replacement_of(const std::shared_ptr<ActionImpl>& action,
                                               const std::vector<Node*>& arguments) const;

    // `base`, or on a clash `base` followed by the first free value of the
    // shared counter; taken from then on.
    const std::string& fresh_name(std::string base);

    std::int32_t fluent_name_counter_ = 1;
    std::unordered_set<std::string> fluent_names_;
    std::unordered_map<std::shared_ptr<FluentImpl>, std::shared_ptr<FluentImpl>> sigma_fluent_of_;
    ActionMap compiled_action_of_;
    ActionMap one_length_copy_of_;
    // Static fluent reference -> its start value, where some range reads
    // values through its action's parameters.
    std::unordered_map<Node*, Node*> static_values_;
    SourceMap source_action_of_;
    std::unordered_set<std::shared_ptr<FluentImpl>> sigma_fluents_;
    EndWindows end_windows_;
    std::unordered_map<std::shared_ptr<FluentImpl>, std::shared_ptr<FluentImpl>> window_of_;
    std::unordered_set<std::shared_ptr<FluentImpl>> windows_;
    // Of an uncertain action whose references of one fluent name one at
    // some steps: the pairs of references that may, and per combination of
    // those that do at some step, the replacement of those steps (the steps
    // of no such combination are those of compiled_action_of).
    struct CoincidingCopies {
        std::vector<std::pair<Node*, Node*>> pairs;
        std::vector<std::pair<std::vector<bool>, std::shared_ptr<ActionImpl>>> copies;
    };
    std::unordered_map<std::shared_ptr<ActionImpl>, CoincidingCopies> coinciding_copies_of_;
};

}  // namespace velko::model
