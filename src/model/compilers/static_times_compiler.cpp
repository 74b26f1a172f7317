#include "model/compilers/static_times_compiler.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "core/error.h"
#include "model/action.h"
#include "model/compilers/grounder.h"
#include "model/environment.h"
#include "model/expressions/contains.h"
#include "model/expressions/printer.h"
#include "model/expressions/substitution.h"
#include "model/fluent.h"
#include "model/metric.h"
#include "model/model_factory.h"
#include "model/problem.h"
#include "plans/time_triggered_plan.h"

namespace velko::model {

namespace {

// The fluent references `n` reads, in the order first met.
std::vector<Node*> fluent_references(const ExpressionFactory& f, Node* n) {
    std::vector<Node*> found;
    std::vector<Node*> pending{n};
    std::unordered_set<Node*> seen;
    while (!pending.empty()) {
        Node* x = pending.back();
        pending.pop_back();
        if (x == nullptr || !seen.insert(x).second) continue;
        if (f.is_fluent_reference(x)) found.push_back(x);
        for (Node* c : x->children()) pending.push_back(c);
    }
    return found;
}

// The part of `e` that is a time: the interval of a timed expression, a
// duration constraint whole; null for anything else.
Node* time_part(const ExpressionFactory& f, Node* e) {
    if (f.is_temporal_expression(e)) return e->child(0);
    return CheckContainsWalker(f.env_, ExpressionOperatorKind::DURATION)(e) ? e : nullptr;
}

// Folds the start values of the static fluents into the times of
// expressions, refusing a time that reads a fluent an effect changes.
class StaticTimes {
public:
    explicit StaticTimes(const ProblemInstanceImpl& problem)
        : f_(problem.env_.get_expression_factory()),
          statics_(problem),
          substitute_(problem.env_, statics_.start_values(), {}, false) {}

    Node* operator()(Node* e, const std::string& where) const {
        Node* time = time_part(f_, e);
        if (time == nullptr || fluent_references(f_, time).empty()) return e;
        Node* folded = substitute_(time);
        if (f_.is_temporal_expression(e)) {
            for (Node* r : fluent_references(f_, folded)) {
                if (statics_.is_static(f_.get_fluent_from_reference(r).get())) continue;
                InvalidParameterError error("");
                error.stream() << where << ": the time " << print_expression{e->child(0)} << " reads the fluent "
                               << print_expression{r}
                               << ", which an effect changes (a time reads numbers, constants and static values)";
                throw error;
            }
            return f_.make_temporal_expression(folded, e->child(1));
        }
        return folded;
    }

private:
    ExpressionFactory& f_;
    StaticFluents statics_;
    ExpressionSubstituter substitute_;
};

}  // namespace

bool has_fluent_in_time(const ProblemInstanceImpl& problem) {
    const ExpressionFactory& f = problem.env_.get_expression_factory();
    auto reads = [&f](Node* e) {
        Node* time = time_part(f, e);
        return time != nullptr && !fluent_references(f, time).empty();
    };
    for (Node* e : problem.expressions()) {
        if (reads(e)) return true;
    }
    for (const auto& [name, action] : problem.actions()) {
        for (Node* e : action->expressions()) {
            if (reads(e)) return true;
        }
    }
    return false;
}

StaticTimesCompiler::StaticTimesCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem)
    : BasicTransformer(problem) {}

StaticTimesCompiler::~StaticTimesCompiler() {
    forward_.clear();
    back_.clear();
}

void StaticTimesCompiler::do_computation() {
    const ProblemInstanceImpl& input = *input_;
    require_flat(input, "The static times compiler can be only applied to flattened models!");
    const StaticTimes fold(input);
    // The factory makes the folded times exact when it makes the actions
    // and the problem again.
    result_ = rebuild_one_for_one(
        input, [&](Node* e, const std::string& where, std::vector<Node*>& out) { out.push_back(fold(e, where)); },
        back_, forward_);
}

std::shared_ptr<Plan> StaticTimesCompiler::map_back(std::shared_ptr<Plan> plan) const {
    return map_back_one_for_one(plan, back_);
}

BasicTransformer::StepTarget StaticTimesCompiler::map_back(std::shared_ptr<InstanceImpl> instance,
                                                           std::shared_ptr<ActionImpl> action,
                                                           std::vector<Node*> arguments) const {
    auto it = back_.find(action);
    if (it == back_.end()) throw_unknown_action("compiler");
    return {std::move(instance), it->second, std::move(arguments)};
}

std::vector<BasicTransformer::ForwardStepTarget> StaticTimesCompiler::map_forward(
    std::shared_ptr<InstanceImpl> instance, std::shared_ptr<ActionImpl> action, std::vector<Node*> arguments) const {
    auto it = forward_.find(action);
    if (it == forward_.end()) throw_unknown_action("compiler");
    return {{std::move(instance), it->second, std::move(arguments), nullptr}};
}

std::shared_ptr<TimeTriggeredPlan> StaticTimesCompiler::map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const {
    return map_forward_one_for_one(plan, forward_);
}

}  // namespace velko::model
