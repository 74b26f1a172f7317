// IntermediateEffectsCompiler: removes conditions and effects that an action
// times inside its interval (at start + 3, over [start + 2, end - 1], ...).
// Such an action is cut at its intermediate time points into a chain of
// segment actions <A>_s, <A>_e, <A>_e1, ...; at each cut a junction action
// <A>_c of duration 2 * epsilon must be running while the segment before
// the cut ends and the segment after it starts. Three boolean linking
// fluents per cut (f_s: the segment before has ended, f_c: the junction is
// open, f_e: the segment after has started) tie the chain together; they
// take the action's parameters, so the parts of one ground action share
// them, and start false for every combination of those parameters' values
// (one initial value each). Actions without intermediate expressions are copied on fresh
// parameters. Plans map back only (first segments and copies become the
// input action; junctions and later segments vanish).
//
// Ownership: the result shares the input's fluents, constants, instances and
// user types; the part tables relate the result's actions to the input's.
// The name counters and sets outlive the computation.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/numbers.h"
#include "model/compilers/basic_transformer.h"

namespace velko {
class POTPlan;
}  // namespace velko

namespace velko::model {

class FluentImpl;
class Flattener;

class IntermediateEffectsCompiler : public BasicTransformer {
public:
    using PartTable = std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>>;

    // `epsilon`: half the duration of every junction action. `flattened_by`,
    // when given, is the flattener whose result the input was compiled
    // from: refusals name actions and statements as its caller wrote them
    // (`x.lo`, not `_U_lo(x)`); it must outlive the computation.
    IntermediateEffectsCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem, rational epsilon,
                                const Flattener* flattened_by = nullptr);
    ~IntermediateEffectsCompiler() override;

    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
    // The three below raise InternalError "Not supported!".
    StepTarget map_back(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                        std::vector<Node*> arguments) const override;
    std::vector<ForwardStepTarget> map_forward(std::shared_ptr<InstanceImpl> instance,
                                               std::shared_ptr<ActionImpl> action,
                                               std::vector<Node*> arguments) const override;
    std::shared_ptr<TimeTriggeredPlan> map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const override;
    void do_computation() override;

    // A name no fluent (or action) of the input or of this compiler has yet:
    // the base name, else the base name followed by the shared counter, which
    // rises only while the candidate is taken and is never reset. The base
    // name of a fluent is "f_" + text, or the fluent's own name without a
    // text; that of an action is its name, followed by "_" + text when a text
    // is given. The name is recorded as taken; the reference stays valid for
    // the compiler's life.
    const std::string& get_fluent_fresh_name(const std::shared_ptr<FluentImpl>& fluent, const char* text);
    const std::string& get_action_fresh_name(const std::shared_ptr<ActionImpl>& action, const char* text);

    // Result action -> input action: first segments and copies (whose steps
    // stand for the input action) ...
    const PartTable& first_parts() const { return first_parts_; }
    // ... and junctions and later segments (whose steps vanish).
    const PartTable& later_parts() const { return later_parts_; }
    const std::unordered_set<std::shared_ptr<FluentImpl>>& linking_fluents() const { return linking_fluents_; }

private:
    class Splitter;

    static const std::string& base_or_fresh_name(const std::string& base, int& counter,
                                                 std::unordered_set<std::string>& taken);
    Node* drop_linking_fluents(Node* post_condition) const;
    std::shared_ptr<Plan> map_back_pot(const POTPlan& plan) const;
    std::shared_ptr<Plan> map_back_tt(const TimeTriggeredPlan& plan) const;

    rational epsilon_;
    const Flattener* flattened_by_;
    int fluent_name_counter_ = 1;
    int action_name_counter_ = 1;
    std::unordered_set<std::string> fluent_names_;
    std::unordered_set<std::string> action_names_;
    PartTable first_parts_;
    PartTable later_parts_;
    std::unordered_set<std::shared_ptr<FluentImpl>> linking_fluents_;
};

}  // namespace velko::model
