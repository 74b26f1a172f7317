// The eight iterator kinds: their makers (called by the getters of
// problems, model objects and plans) and their next functions.
//
// An iterator walks a container inside a core object. So that an iterator
// left over after the client destroyed the problem, action or plan handle
// still walks live memory, its record holds a shared reference to the
// container's owner until the iterator itself is destroyed.
#include <memory>
#include <vector>

#include "bindings/c/handles.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/parameter.h"
#include "plans/pot_plan.h"
#include "plans/time_triggered_plan.h"

using namespace velko::capi;

namespace {


template <typename Handle, typename Container>
Handle new_iter(std::shared_ptr<const void> owner, const Container& container) {
    return Handle{new IterRecordOf<Handle>{container.begin(), &container, std::move(owner)}};
}

// Steps 1-5 of a walk over a map, list, set or hash set; `element` turns
// the entry at the position into the handed-out handle.
template <typename Handle, typename Result, typename Element>
Result next(Handle h, Element&& element) {
    return guarded<Result>([&] {
        auto& record = to_cxx_iter(h);
        if (record.position == record.container->end()) return Result{nullptr};
        Result result = element(*record.position);
        ++record.position;
        return result;
    });
}

template <typename Handle, typename Result>
Result next_in_name_table(Handle h) {
    return next<Handle, Result>(h, [](const auto& entry) { return make_handle<Result>(entry.second); });
}

}  // namespace

namespace velko::capi {

velko_action_iter new_action_iter(std::shared_ptr<const void> owner, const ByName<model::ActionImpl>& table) {
    return new_iter<velko_action_iter>(std::move(owner), table);
}

velko_fluent_iter new_fluent_iter(std::shared_ptr<const void> owner, const ByName<model::FluentImpl>& table) {
    return new_iter<velko_fluent_iter>(std::move(owner), table);
}

velko_constant_iter new_constant_iter(std::shared_ptr<const void> owner,
                                      const ByName<model::ConstantImpl>& table) {
    return new_iter<velko_constant_iter>(std::move(owner), table);
}

velko_instance_iter new_instance_iter(std::shared_ptr<const void> owner,
                                      const ByName<model::InstanceImpl>& table) {
    return new_iter<velko_instance_iter>(std::move(owner), table);
}

velko_param_iter new_param_iter(std::shared_ptr<const void> owner,
                                const std::vector<std::shared_ptr<model::ParameterImpl>>& params) {
    return new_iter<velko_param_iter>(std::move(owner), params);
}

velko_expr_iter new_expr_iter(std::shared_ptr<const void> owner, const model::ExpressionSet& exprs) {
    return new_iter<velko_expr_iter>(std::move(owner), exprs);
}

velko_potplan_step_iter new_potplan_step_iter(std::shared_ptr<const void> owner,
                                              std::vector<std::shared_ptr<POTStep>> steps) {
    auto* record = new POTStepIterRecord{std::move(steps), {}, nullptr, std::move(owner)};
    record->position = record->steps.begin();
    record->container = &record->steps;
    return velko_potplan_step_iter{record};
}

velko_ttplan_step_iter new_ttplan_step_iter(std::shared_ptr<const void> owner, const TTStepIterRecord::Map& steps) {
    auto* record = new TTStepIterRecord{steps.begin(), {}, &steps, std::move(owner)};
    if (record->time != steps.end()) record->step = record->time->second.begin();
    return velko_ttplan_step_iter{record};
}

}  // namespace velko::capi

extern "C" {

velko_action velko_action_iter_next(velko_action_iter h) {
    return next_in_name_table<velko_action_iter, velko_action>(h);
}

velko_fluent velko_fluent_iter_next(velko_fluent_iter h) {
    return next_in_name_table<velko_fluent_iter, velko_fluent>(h);
}

velko_constant velko_constant_iter_next(velko_constant_iter h) {
    return next_in_name_table<velko_constant_iter, velko_constant>(h);
}

velko_instance velko_instance_iter_next(velko_instance_iter h) {
    return next_in_name_table<velko_instance_iter, velko_instance>(h);
}

velko_param velko_param_iter_next(velko_param_iter h) {
    return next<velko_param_iter, velko_param>(h, [](const auto& p) { return make_handle<velko_param>(p); });
}

velko_expr velko_expr_iter_next(velko_expr_iter h) {
    return next<velko_expr_iter, velko_expr>(h, [](velko::Node* n) { return make_expr(n); });
}

velko_potplan_step velko_potplan_step_iter_next(velko_potplan_step_iter h) {
    return next<velko_potplan_step_iter, velko_potplan_step>(
        h, [](const auto& s) { return make_handle<velko_potplan_step>(s); });
}

velko_ttplan_step velko_ttplan_step_iter_next(velko_ttplan_step_iter h) {
    return guarded<velko_ttplan_step>([&] {
        TTStepIterRecord& record = to_cxx_iter(h);
        if (record.time == record.steps->end()) return velko_ttplan_step{nullptr};
        velko_ttplan_step result = make_handle<velko_ttplan_step>(*record.step);
        if (++record.step == record.time->second.end() && ++record.time != record.steps->end()) {
            record.step = record.time->second.begin();
        }
        return result;
    });
}

}  // extern "C"
