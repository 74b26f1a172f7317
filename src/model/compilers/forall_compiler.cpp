/*
 * Replaces quantified expressions with one copy of their bodies for each combination of domain
 * items and relates the resulting actions to the input's, so plans can be carried over.
 * do_computation hands a callback to a one-for-one rebuild of the problem; the callback first
 * merges directly nested foralls, then expands until no top-level forall is left. The same rebuild
 * receives the two action tables that the plan mappings read later, so do_computation has to run
 * before a plan is mapped.
 */
#include "model/compilers/forall_compiler.h"

#include <cstdint>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/error.h"
#include "model/action.h"
#include "model/action_times.h"
#include "model/constant.h"
#include "model/domain.h"
#include "model/environment.h"
#include "model/expressions/printer.h"
#include "model/expressions/substitution.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/metric.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/types.h"
#include "model/user_type.h"
#include "plans/pot_plan.h"
#include "plans/time_triggered_plan.h"

namespace velko::model {

ForallCompiler::ForallCompiler(const std::shared_ptr<ProblemInstanceImpl>& problem) : BasicTransformer(problem) {}

ForallCompiler::~ForallCompiler() {
    forward_.clear();
    back_.clear();
}

// The model:: qualifier is needed: inside the class the member of the same name hides the free
// function.
std::vector<Node*> ForallCompiler::expand_forall(Node* expression) const {
    return model::expand_forall(input_->env_, input_->instances(), expression);
}

// Expands only the outermost forall, bare or directly under an interval; a forall inside a body
// stays in the copies. Any other expression comes back as the sole element, the same node, which
// expand_forall_at_any_depth relies on to stop.
std::vector<Node*> expand_forall(Environment& env, const std::map<std::string, std::shared_ptr<InstanceImpl>>& instances,
                                 Node* expression) {
    ExpressionFactory& ef = env.get_expression_factory();
    Node* forall = nullptr;
    Node* interval = nullptr;
    if (ef.is_forall(expression)) {
        forall = expression;
    } else if (ef.is_temporal_expression(expression) && ef.is_forall(expression->child(1))) {
        forall = expression->child(1);
        interval = expression->child(0);
    } else {
        return {expression};
    }

    const auto& parameters = ef.get_parameters_from_forall(forall);
    std::vector<std::uint64_t> sizes;
    sizes.reserve(parameters.size());
    std::uint64_t combinations = 1;
    for (const auto& p : parameters) {
        sizes.push_back(domain_size(instances, p->type()));
        combinations *= sizes.back();
    }
    std::vector<Node*> copies;
    // One parameter with an empty domain makes the product zero, so the expression yields nothing
    // at all, not even an interval check.
    if (combinations == 0) return copies;
    copies.reserve(combinations * forall->num_children);

    // The substitution is keyed by node pointer, so these references have to be the very nodes the
    // bodies use.
    std::vector<Node*> references;
    references.reserve(parameters.size());
    for (const auto& p : parameters) references.push_back(ef.make_parameter_reference(p));
    std::unordered_map<Node*, Node*> images;
    // Reads i as a mixed-radix number whose first parameter is the fastest digit. With sizes 2 and
    // 3, i = 3 gives 3 % 2 = 1 for the first and (3 / 2) % 3 = 1 for the second. Copies of all
    // bodies for one combination stay together.
    for (std::uint64_t i = 0; i < combinations; ++i) {
        std::uint64_t rest = i;
        images.clear();
        for (std::size_t j = 0; j < parameters.size(); ++j) {
            images[references[j]] = domain_item(env, instances, parameters[j]->type(), rest % sizes[j]);
            rest /= sizes[j];
        }
        ExpressionSubstituter substitute(env, images, {}, false);
        for (Node* body : forall->children()) copies.push_back(substitute(body));
    }
    if (interval == nullptr) return copies;

    // Pushes the outer interval onto each copy. A copy that is itself an untimed forall is wrapped
    // too, so the next expansion passes the interval further inward.
    for (Node*& c : copies) {
        if (ef.is_temporal_expression(c)) {
            // The body may repeat the forall's own time (`[start] forall
            // (T t) { [start] m(t) := 1; };`): it is timed once.
            if (intervals_alike(ef, interval, c->child(0))) continue;
            InternalError e("The forall expression has a double interval definition: ");
            e.stream() << print_expression{interval} << " and " << print_expression{c->child(0)};
            throw e;
        }
        c = ef.make_temporal_expression(interval, c);
    }
    return copies;
}

std::vector<Node*> expand_forall_at_any_depth(Environment& env,
                                              const std::map<std::string, std::shared_ptr<InstanceImpl>>& instances,
                                              Node* expression) {
    // Depth first, in place of each copy, so the copies keep the order of
    // the bodies; a work list rather than recursion, so depth costs no stack.
    std::vector<Node*> pending{expression};
    std::vector<Node*> out;
    while (!pending.empty()) {
        Node* e = pending.back();
        pending.pop_back();
        std::vector<Node*> copies = expand_forall(env, instances, e);
        // Node identity marks an expression with nothing left to expand. A forall with one
        // combination and one body also gives one copy, but a different node, so it goes round
        // again.
        if (copies.size() == 1 && copies.front() == e) {
            out.push_back(e);
            continue;
        }
        // Pushed in reverse because the list is popped from the back: the first copy is then
        // handled first. An empty expansion pushes nothing and the expression disappears.
        pending.insert(pending.end(), copies.rbegin(), copies.rend());
    }
    return out;
}

// Folds a chain of foralls, each the only body of the one before, into a single forall: `forall
// (a) { forall (b) { x; y; } }` becomes one over a and b with bodies x and y. A forall with
// several bodies ends the chain.
Node* as_one_forall(ExpressionFactory& ef, Node* e) {
    Node* forall = e;
    Node* interval = nullptr;
    if (ef.is_temporal_expression(e) && ef.is_forall(e->child(1))) {
        interval = e->child(0);
        forall = e->child(1);
    }
    if (!ef.is_forall(forall)) return e;
    bool merged = false;
    while (forall->num_children == 1) {
        Node* inner = forall->child(0);
        Node* inner_interval = nullptr;
        if (ef.is_temporal_expression(inner) && ef.is_forall(inner->child(1))) {
            inner_interval = inner->child(0);
            inner = inner->child(1);
        }
        if (!ef.is_forall(inner)) break;
        // Differing intervals cannot share one forall; left nested, they reach the double-interval
        // error in expand_forall if there are any copies.
        if (inner_interval != nullptr && interval != nullptr && !intervals_alike(ef, interval, inner_interval)) break;
        // An interval found only on the inner forall moves out to cover the merged one, which is
        // sound because the inner forall is the sole body.
        if (interval == nullptr) interval = inner_interval;
        std::vector<std::shared_ptr<ParameterImpl>> both = ef.get_parameters_from_forall(forall);
        const auto& more = ef.get_parameters_from_forall(inner);
        // Outer parameters come first and so vary fastest in expand_forall: with two items each,
        // the order is a0 b0, a1 b0, a0 b1, a1 b1.
        both.insert(both.end(), more.begin(), more.end());
        forall = ef.make_forall(both, std::vector<Node*>(inner->children().begin(), inner->children().end()));
        merged = true;
    }
    if (!merged) return e;
    return interval == nullptr ? forall : ef.make_temporal_expression(interval, forall);
}


void ForallCompiler::do_computation() {
    const ProblemInstanceImpl& input = *input_;
    require_flat(input, "The forall compiler can be only applied to flattened models!");
    result_ = rebuild_one_for_one(
        input,
        [&](Node* e, const std::string& /*where*/, std::vector<Node*>& out) {
            // One input expression may append several results or none to `out`.
            Node* one = as_one_forall(input_->env_.get_expression_factory(), e);
            for (Node* c : expand_forall_at_any_depth(input_->env_, input_->instances(), one)) out.push_back(c);
        },
        back_, forward_);
}

std::shared_ptr<Plan> ForallCompiler::map_back(std::shared_ptr<Plan> plan) const {
    return map_back_one_for_one(plan, back_);
}

// Single steps cannot be mapped on their own here; both step overloads throw, and only whole plans
// are supported.
BasicTransformer::StepTarget ForallCompiler::map_back(std::shared_ptr<InstanceImpl> /*instance*/,
                                                      std::shared_ptr<ActionImpl> /*action*/,
                                                      std::vector<Node*> /*arguments*/) const {
    throw InternalError("Not implemented yet!");
}

std::vector<BasicTransformer::ForwardStepTarget> ForallCompiler::map_forward(
    std::shared_ptr<InstanceImpl> /*instance*/, std::shared_ptr<ActionImpl> /*action*/,
    std::vector<Node*> /*arguments*/) const {
    throw InternalError("Not implemented yet!");
}

std::shared_ptr<TimeTriggeredPlan> ForallCompiler::map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const {
    return map_forward_one_for_one(plan, forward_);
}

}  // namespace velko::model
