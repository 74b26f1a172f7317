// The eight iterator kinds: their makers (called by the getters of
// problems, model objects and plans) and their next functions.
//
// An iterator walks a copy of its container taken by the getter (see
// IterRecord), so a change to the container after that is never seen by
// the walk. So that the iterator also outlives the client's handle of the
// problem, action or plan, its record holds a shared reference to the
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

template <typename Handle>
Handle new_iter(std::shared_ptr<const void> owner, std::vector<typename IterRecordOf<Handle>::element_type> elements) {
    return Handle{new IterRecordOf<Handle>{std::move(elements), 0, std::move(owner)}};
}

// The objects of a name table, by name.
template <typename Handle, typename T>
Handle new_name_table_iter(std::shared_ptr<const void> owner, const ByName<T>& table) {
    std::vector<std::shared_ptr<T>> objects;
    objects.reserve(table.size());
    for (const auto& [name, object] : table) objects.push_back(object);
    return new_iter<Handle>(std::move(owner), std::move(objects));
}

// Steps 1-5 of a walk; `element` turns the element at the position into the
// handed-out handle.
template <typename Handle, typename Result, typename Element>
Result next(Handle h, Element&& element) {
    return guarded<Result>([&] {
        auto& record = to_cxx_iter(h);
        if (record.position == record.elements.size()) return Result{nullptr};
        Result result = element(record.elements[record.position]);
        ++record.position;
        return result;
    });
}

template <typename Handle, typename Result>
Result next_box(Handle h) {
    return next<Handle, Result>(h, [](const auto& object) { return make_handle<Result>(object); });
}

}  // namespace

namespace velko::capi {

velko_action_iter new_action_iter(std::shared_ptr<const void> owner, const ByName<model::ActionImpl>& table) {
    return new_name_table_iter<velko_action_iter>(std::move(owner), table);
}

velko_fluent_iter new_fluent_iter(std::shared_ptr<const void> owner, const ByName<model::FluentImpl>& table) {
    return new_name_table_iter<velko_fluent_iter>(std::move(owner), table);
}

velko_constant_iter new_constant_iter(std::shared_ptr<const void> owner,
                                      const ByName<model::ConstantImpl>& table) {
    return new_name_table_iter<velko_constant_iter>(std::move(owner), table);
}

velko_instance_iter new_instance_iter(std::shared_ptr<const void> owner,
                                      const ByName<model::InstanceImpl>& table) {
    return new_name_table_iter<velko_instance_iter>(std::move(owner), table);
}

velko_param_iter new_param_iter(std::shared_ptr<const void> owner,
                                const std::vector<std::shared_ptr<model::ParameterImpl>>& params) {
    return new_iter<velko_param_iter>(std::move(owner), params);
}

velko_expr_iter new_expr_iter(std::shared_ptr<const void> owner, const model::ExpressionSet& exprs) {
    return new_iter<velko_expr_iter>(std::move(owner), {exprs.begin(), exprs.end()});
}

velko_expr_iter new_expr_iter(std::shared_ptr<const void> owner, const std::vector<Node*>& exprs) {
    return new_iter<velko_expr_iter>(std::move(owner), exprs);
}

velko_potplan_step_iter new_potplan_step_iter(std::shared_ptr<const void> owner,
                                              std::vector<std::shared_ptr<POTStep>> steps) {
    return new_iter<velko_potplan_step_iter>(std::move(owner), std::move(steps));
}

velko_ttplan_step_iter new_ttplan_step_iter(std::shared_ptr<const void> owner, const TimeTriggeredPlan& plan) {
    std::vector<std::shared_ptr<TimeTriggeredStep>> steps;
    steps.reserve(plan.size());
    for (const auto& [time, at_time] : plan.steps) steps.insert(steps.end(), at_time.begin(), at_time.end());
    return new_iter<velko_ttplan_step_iter>(std::move(owner), std::move(steps));
}

}  // namespace velko::capi

extern "C" {

velko_action velko_action_iter_next(velko_action_iter h) {
    return next_box<velko_action_iter, velko_action>(h);
}

velko_fluent velko_fluent_iter_next(velko_fluent_iter h) {
    return next_box<velko_fluent_iter, velko_fluent>(h);
}

velko_constant velko_constant_iter_next(velko_constant_iter h) {
    return next_box<velko_constant_iter, velko_constant>(h);
}

velko_instance velko_instance_iter_next(velko_instance_iter h) {
    return next_box<velko_instance_iter, velko_instance>(h);
}

velko_param velko_param_iter_next(velko_param_iter h) {
    return next_box<velko_param_iter, velko_param>(h);
}

velko_expr velko_expr_iter_next(velko_expr_iter h) {
    return next<velko_expr_iter, velko_expr>(h, [](velko::Node* n) { return make_expr(n); });
}

velko_potplan_step velko_potplan_step_iter_next(velko_potplan_step_iter h) {
    return next_box<velko_potplan_step_iter, velko_potplan_step>(h);
}

velko_ttplan_step velko_ttplan_step_iter_next(velko_ttplan_step_iter h) {
    return next_box<velko_ttplan_step_iter, velko_ttplan_step>(h);
}

}  // extern "C"
