// StartValuesCompiler: a problem's start values are read one after another,
// each in the values given before it, as the validator builds its first
// state. A start value may name its fluent through arguments that read
// fluents or constants (`[start] loc := o1; [start] f(loc) := true;` gives
// f(o1) its value); each planner numbers the fluents of its first state by
// the references the start values write, so those references must name
// objects, and some (the SMV encoder) read no fluent in a start value's
// value. The compiler gives every start value that can be read so its
// target and its value read (`[start] f(o1) := true`), once, for every
// planner; one that reads a fluent given no value before it, or that
// divides by zero, stays as written, and each component judges it as it
// did (refuse_start_value_read_before_given, the validator its plans).
// Actions are the input's own, so plans map unchanged both ways.
// Works on flat problems whose foralls are expanded.
#pragma once

#include <memory>
#include <unordered_map>

#include "model/compilers/basic_transformer.h"

namespace velko::model {

// Start values read one after another, each in the values given before
// it: the one reading the problem's check and the compiler share, so that
// what one refuses and what the other writes name the same fluents.
class StartValueReader {
public:
    explicit StartValueReader(Environment& env);

    // What `n` reads in the values given so far, through constants and
    // fluents at any depth (`f(nx(c))` with c of o1 reads nx(o1) first):
    // an object, a number or a truth value; null where it reads a fluent
    // given no value yet, or divides by zero.
    Node* read(Node* n) const;
    // The fluent `n` reads that has no value yet, where read gives null for
    // that: a reference whose arguments are read (`loc` in `f(next(loc))`);
    // null where `n` reads all it names, or divides by zero.
    Node* unread(Node* n) const;
    // The reference `reference` names, each argument read; null where one
    // cannot be read.
    Node* target(Node* reference) const;
    // Gives `reference` (a target read) `value`; the value it had before,
    // which stays, or null.
    Node* give(Node* reference, Node* value);

private:
    // `n` with every fluent given a value read, folded as far as it goes.
    // Raises DivisionByZero.
    Node* reduce(Node* n) const;

    Environment& env_;
    std::unordered_map<Node*, Node*> given_;
};

// Whether a start value of the problem names its fluent through an argument
// that is no object, number or truth value, or gives a value that reads a
// fluent (`f(a) := f(loc)`, `f(a) := not g`): the problems the compiler
// changes, which every component runs it on.
bool has_start_value_to_read(const ProblemInstanceImpl& problem);

// Raises InternalError "Found an uninitialized fluent: <reference>" for the
// first start value, read as the compiler reads them, whose value or an
// argument of whose target reads a fluent given no value before it
// (`[start] m := n + 3;` before `[start] n := 2;`): no first state holds
// it. The reference named is one whose own arguments are read (`loc` in
// `f(next(loc))`), as the planners' own checks name it; the planners, the
// PDDL writer and the SMV encoder refuse with it alike. Works on flat
// problems whose foralls are expanded.
void refuse_start_value_read_before_given(const ProblemInstanceImpl& problem);

class StartValuesCompiler : public BasicTransformer {
public:
    explicit StartValuesCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem);
    ~StartValuesCompiler() override;

    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
    StepTarget map_back(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                        std::vector<Node*> arguments) const override;
    std::vector<ForwardStepTarget> map_forward(std::shared_ptr<InstanceImpl> instance,
                                               std::shared_ptr<ActionImpl> action,
                                               std::vector<Node*> arguments) const override;
    std::shared_ptr<TimeTriggeredPlan> map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const override;
    void do_computation() override;
};

}  // namespace velko::model
