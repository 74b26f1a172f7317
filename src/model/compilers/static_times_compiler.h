// StaticTimesCompiler: a time may read constants and static values (fluents
// that nothing writes during a plan keep their start value throughout), so
// each time of an action or of the problem (the bounds of an interval or a
// containment window, a containment's length, a duration constraint) takes
// the value every constant it reads has when the problem is planned and the
// start value of every static fluent it reads, and is made exact again where
// it stands (exact_times): `[start + len/4]` with len 3 is `[start + 3/4]`,
// and `duration := k; [end - duration/2]` with k 4 is `[end - 2]`.
// A time that reads a fluent an effect changes is refused by name: it would
// be a different time in every state. Actions are rebuilt one for one, so
// plans map by action alone. Works on flat problems only.
#pragma once

#include <memory>
#include <unordered_map>

#include "model/compilers/basic_transformer.h"

namespace velko::model {

// Whether some time of the problem (see above) reads a fluent or a
// constant: the problems the compiler changes or refuses.
bool has_value_in_time(const ProblemInstanceImpl& problem);

class StaticTimesCompiler : public BasicTransformer {
public:
    explicit StaticTimesCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem);
    ~StaticTimesCompiler() override;

    std::shared_ptr<Plan> map_back(std::shared_ptr<Plan> plan) const override;
    StepTarget map_back(std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action,
                        std::vector<Node*> arguments) const override;
    std::vector<ForwardStepTarget> map_forward(std::shared_ptr<InstanceImpl> instance,
                                               std::shared_ptr<ActionImpl> action,
                                               std::vector<Node*> arguments) const override;
    std::shared_ptr<TimeTriggeredPlan> map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const override;
    void do_computation() override;

private:
    std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>> back_;
    std::unordered_map<std::shared_ptr<ActionImpl>, std::shared_ptr<ActionImpl>> forward_;
};

}  // namespace velko::model
