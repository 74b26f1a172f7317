#include "model/compilers/static_times_compiler.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "model/action.h"
#include "model/compilers/duration_bounds.h"
#include "model/compilers/grounder.h"
#include "model/environment.h"
#include "model/expressions/contains.h"
#include "model/expressions/free_vars.h"
#include "model/expressions/printer.h"
#include "model/expressions/substitution.h"
#include "model/expressions/time_simplifier.h"
#include "model/fluent.h"
#include "model/metric.h"
#include "model/model_factory.h"
#include "model/problem.h"
#include "plans/time_triggered_plan.h"

namespace velko::model {

namespace {

// The times of expressions and the fluents they read.
class TimeReads {
public:
    explicit TimeReads(Environment& env)
        : f_(env.get_expression_factory()),
          has_duration_(env, ExpressionOperatorKind::DURATION),
          has_constant_(env, ExpressionOperatorKind::CONSTANT_REFERENCE),
          reads_(env) {}

    // The part of `e` that is a time: the interval of a timed expression, a
    // duration constraint whole; null for anything else.
    Node* time_part(Node* e) const {
        if (f_.is_temporal_expression(e)) return e->child(0);
        return is_duration_constraint(f_, e) ? e : nullptr;
    }

    // Whether `e`, an action's statement, reads the length as a condition
    // or an effect does (`[start] xv := duration`), not as a bound.
    bool reads_length(Node* e) const {
        if (f_.is_temporal_expression(e)) return has_duration_(e->child(1));
        return !is_duration_constraint(f_, e) && has_duration_(e);
    }

    // The fluent references `time` reads, in node order, so a refusal names
    // the same fluent every run.
    std::vector<Node*> fluents(Node* time) const {
        const ExpressionFreeVars::Set& found = reads_(time);
        std::vector<Node*> sorted(found.begin(), found.end());
        std::sort(sorted.begin(), sorted.end(), ExpressionLt{});
        return sorted;
    }

    bool reads_a_value(Node* e) const {
        Node* time = time_part(e);
        return time != nullptr && (!reads_(time).empty() || has_constant_(time));
    }

private:
    const ExpressionFactory& f_;
    CheckContainsWalker has_duration_;
    CheckContainsWalker has_constant_;
    ExpressionFreeVars reads_;
};

// Folds the start values of the static fluents into the times of
// expressions, refusing a time that reads a fluent an effect changes.
class StaticTimes {
public:
    explicit StaticTimes(const ProblemInstanceImpl& problem)
        : f_(problem.env_.get_expression_factory()),
          times_(problem.env_),
          statics_(problem),
          substitute_(problem.env_, statics_.start_values(), {}, false),
          constants_(problem.env_) {}

    Node* operator()(Node* e, const std::string& where) const {
        if (!times_.reads_a_value(e)) return e;
        Node* folded = constants_(substitute_(times_.time_part(e)));
        if (f_.is_temporal_expression(e)) {
            for (Node* r : times_.fluents(folded)) {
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
    TimeReads times_;
    StaticFluents statics_;
    ExpressionSubstituter substitute_;
    // Folds the values constants have when the problem is planned.
    TimeSimplifier constants_;
};

}  // namespace

bool has_value_in_time(const ProblemInstanceImpl& problem) {
    const TimeReads times(problem.env_);
    for (Node* e : problem.expressions()) {
        if (times.reads_a_value(e)) return true;
    }
    for (const auto& [name, action] : problem.actions()) {
        for (Node* e : action->expressions()) {
            if (times.reads_a_value(e) || times.reads_length(e)) return true;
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
    ExpressionFactory& f = input.env_.get_expression_factory();
    const TimeReads times(input.env_);
    // A statement that reads the length of an action of one length reads
    // that number (`duration := 2; [start] xv := duration` is `[start] xv :=
    // 2`), so the planners, which read a length only in its bounds, meet a
    // value; one of another length is left as it is, for them to refuse.
    // Keyed by the place rebuild_one_for_one names.
    std::unordered_map<std::string, std::unique_ptr<ExpressionSubstituter>> length_of;
    for (const auto& [name, action] : input.actions()) {
        const std::string where = "in action " + action->name();
        std::vector<Node*> bounds;
        bool reads = false;
        for (Node* e : action->expressions()) {
            if (times.reads_length(e)) reads = true;
            if (!f.is_temporal_expression(e) && is_duration_constraint(f, e)) bounds.push_back(fold(e, where));
        }
        if (!reads) continue;
        const std::optional<rational> length = one_length(f, bounds);
        if (!length) continue;
        Node* number = length->denominator() == integer(1) ? f.make_integer_constant(length->numerator())
                                                           : f.make_rational_constant(*length);
        length_of.emplace(where, std::make_unique<ExpressionSubstituter>(
                                     input.env_, std::unordered_map<Node*, Node*>{{f.make_duration_anchor(), number}},
                                     std::unordered_map<Node*, Node*>{}, false));
    }
    // The factory makes the folded times exact when it makes the actions
    // and the problem again.
    result_ = rebuild_one_for_one(
        input,
        [&](Node* e, const std::string& where, std::vector<Node*>& out) {
            Node* folded = fold(e, where);
            auto it = length_of.find(where);
            if (it != length_of.end() && f.is_temporal_expression(folded) && times.reads_length(folded)) {
                folded = f.make_temporal_expression(folded->child(0), (*it->second)(folded->child(1)));
            }
            out.push_back(folded);
        },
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
