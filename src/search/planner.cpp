/*
 * Ties a compiled problem back to the one the caller wrote. Plans and single actions are taken
 * through the compilers in reverse order of their run, so the transformer list must keep that
 * order. A separate check, given the fluent index map, rejects problems that use a ground fluent
 * without a slot.
 */
#include "search/planner.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "core/error.h"
#include "model/action.h"
#include "model/compilers/basic_transformer.h"
#include "model/environment.h"
#include "model/expressions/free_vars.h"
#include "model/expressions/printer.h"
#include "model/instance.h"
#include "model/problem.h"

namespace velko {

Planner::Planner(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem)
    : EnvObject(env), problem_(std::move(problem)) {}

Planner::~Planner() = default;

std::shared_ptr<Plan> Planner::map_back(std::shared_ptr<Plan> plan) const {
    // With compilers A then B in the list, B maps the plan first and A gets its result; an empty
    // list returns the plan unchanged.
    for (auto it = transformers_.rbegin(); it != transformers_.rend(); ++it) plan = (*it)->map_back(plan);
    return plan;
}

void Planner::refuse_fluents_without_initial_value(const std::unordered_map<Node*, unsigned long>& slots) const {
    model::ExpressionFactory& f = env_.get_expression_factory();
    model::ExpressionFreeVars walker(env_);
    // Goals first, as they are what the problem asks for; the smallest
    // printed name within each, so the answer does not hang on table order.
    std::vector<std::string> missing;
    // Gathers names without raising, so the choice among them can wait until a whole group is
    // walked. A fluent met twice is listed twice, which does not change the minimum.
    auto collect = [&](Node* e) {
        for (Node* n : walker(e)) {
            if (!f.is_fluent_reference(n) || slots.count(n) != 0) continue;
            const auto args = n->children();
            // A reference whose arguments are still to be evaluated names
            // no fluent yet.
            if (!std::all_of(args.begin(), args.end(), [&f](Node* a) { return f.is_instance_reference(a); })) continue;
            std::ostringstream os;
            os << print_expression{n};
            missing.push_back(os.str());
        }
    };
    auto refuse = [&missing] {
        if (missing.empty()) return;
        InvalidParameterError error("The fluent ");
        error.stream() << *std::min_element(missing.begin(), missing.end())
                       << " has no initial value; this planner needs one for every fluent that the problem or an "
                          "action reads or writes";
        throw error;
    };
    for (Node* e : problem_->expressions()) collect(e);
    // Raising here keeps the groups apart: a missing "z" in the problem's expressions is reported
    // even if an action lacks "a".
    refuse();
    for (const auto& [name, action] : problem_->actions()) {
        for (Node* e : action->expressions()) collect(e);
    }
    // One call after all actions, so the order of the action table cannot change which name is
    // reported.
    refuse();
}

std::string Planner::written_action(const std::shared_ptr<model::ActionImpl>& action) const {
    const auto [instance, source, arguments] = written_step(action);
    std::ostringstream text;
    if (instance) text << instance->name() << '.';
    text << source->name();
    // An action without arguments gets no parentheses: "r.a", but "r.a(o1, o2)" with two.
    if (!arguments.empty()) {
        text << '(';
        for (std::size_t i = 0; i < arguments.size(); ++i) text << (i > 0 ? ", " : "") << print_expression{arguments[i]};
        text << ')';
    }
    return text.str();
}

model::BasicTransformer::StepTarget Planner::written_step(const std::shared_ptr<model::ActionImpl>& action,
                                                          const model::BasicTransformer* until) const {
    model::BasicTransformer::StepTarget target{nullptr, action, {}};
    // The walk stops before `until` is applied. With A, B, C run in that order and `until` = A, C
    // and B map back and the result is an action of A's output. A null `until` matches no entry,
    // so the whole list is walked.
    for (auto it = transformers_.rbegin(); it != transformers_.rend() && it->get() != until; ++it) {
        auto& [instance, source, arguments] = target;
        model::BasicTransformer::StepTarget before;
        try {
            // The result goes into a separate variable, so a throw or a null action leaves the
            // last good target to be returned. Errors other than InternalError pass through to the
            // caller.
            before = (*it)->map_back(instance, source, arguments);
        } catch (const InternalError&) {
            // An action this compiler made of nothing of its input: the
            // closest name there is.
            break;
        }
        if (std::get<1>(before) == nullptr) break;
        target = std::move(before);
    }
    return target;
}

}  // namespace velko
