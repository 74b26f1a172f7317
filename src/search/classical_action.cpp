#include "search/classical_action.h"

#include <cstdint>
#include <utility>

#include "core/error.h"
#include "model/action.h"
#include "model/domain.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expressions/contains.h"
#include "model/expressions/nnf.h"
#include "model/expressions/printer.h"
#include "model/expressions/simplifier.h"
#include "model/expressions/time_simplifier.h"
#include "model/fluent.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/types.h"

namespace velko {

namespace {

bool is_connective(const model::ExpressionFactory& f, Node* n) { return f.is_and(n) || f.is_or(n); }

}  // namespace

ClassicalAction::ClassicalAction(std::shared_ptr<model::ProblemInstanceImpl> problem,
                                 std::shared_ptr<model::ActionImpl> action, const std::string& shown_name)
    : problem_(std::move(problem)), action_(std::move(action)) {
    const std::string& name = shown_name.empty() ? action_->name() : shown_name;
    if (action_->has_parameters()) throw InternalError("The ftp-based planner assumes a grounded model");

    Environment& env = action_->env_;
    model::ExpressionFactory& f = env.get_expression_factory();
    const model::ToNNF to_nnf(env);
    const model::ToDNF to_dnf(env);
    const model::CheckContainsWalker has_duration(env, model::ExpressionOperatorKind::DURATION);
    // Fluent symbols (whatever their arguments) that a normal effect sets.
    std::unordered_set<const model::FluentImpl*> effect_fluents;

    for (Node* e : action_->expressions()) {
        if (f.is_temporal_expression(e) && has_duration(e->child(1)) &&
            !model::is_duration_constraint(f, e->child(1))) {
            // A length of one number is read as it already (the static
            // times compiler); a step's length is chosen once it ends.
            InternalError error(
                "Search planner does not support a statement that reads a duration that is not one fixed number: "
                "in action ");
            error.stream() << name << ": " << print_expression{e};
            throw error;
        }
        if (has_duration(e)) {
            if (f.is_temporal_expression(e)) {
                InternalError error("Duration anchor cannot be used in temporal");
                error.stream() << " expression: " << print_expression{e};
                throw error;
            }
            continue;  // a duration constraint
        }
        if (std::shared_ptr<Effect> effect = get_effect(f, e, nullptr)) {
            effect_fluents.insert(effect->fluent.get());
            add_effect(f, effect, e, name);
            continue;
        }
        if (f.is_temporal_expression(e)) {
            add_condition(f, e->child(1));
        } else if (!f.is_assign(e) && !(e->num_children > 0 && f.is_duration_anchor(e->child(0)))) {
            add_condition(f, e);
        }
    }

    for (const auto& simulated : action_->simulated_effects()) {
        for (Node* reference : simulated->fluents) {
            if (effect_fluents.count(f.get_fluent_from_reference(reference).get()) != 0) {
                InternalError error("Actions with multiple normal and simulated effects on the same");
                error.stream() << " fluent are not supported in the tsimple algorithm: in action " << name;
                throw error;
            }
        }
    }

    if (conditions_.empty()) {
        condition_ = f.make_boolean_constant(true);
    } else {
        condition_ = conditions_.size() == 1 ? conditions_.front() : f.make_and(conditions_);
        dnf_condition_ = to_dnf(to_nnf(condition_));
    }
}

// One effect per ground fluent reference. Of an at-start and an at-end
// effect on the same reference the at-end one wins, as it is the value the
// fluent keeps once the action is over.
void ClassicalAction::add_effect(model::ExpressionFactory& f, const std::shared_ptr<Effect>& effect,
                                 Node* expression, const std::string& shown_name) {
    Node* reference = f.make_fluent_reference(effect->fluent, effect->args);
    auto [it, inserted] = effects_.try_emplace(reference, effect);
    if (inserted) return;
    Node* stored = it->second->timing;
    const std::optional<model::TimeReading> time = model::read_folded_time(f, effect->timing);
    if (stored == effect->timing || (time && model::read_folded_time(f, stored) == time)) {
        InternalError error("Found two contradicting effects of the same action at the same time: in action ");
        error.stream() << shown_name;
        throw error;
    }
    // Times are read, not recognised by their nodes: `end - 0` is the end.
    using A = model::TimeReading::Anchor;
    auto at = [&f](Node* time, A anchor) { return model::is_at_anchor(f, time, anchor); };
    if (at(stored, A::start) && at(effect->timing, A::end)) {
        it->second = effect;
    } else if (!(at(stored, A::end) && at(effect->timing, A::start))) {
        InternalError error("Actions with complex self-interfering");
        error.stream() << " effects are not supported: in action " << shown_name << " effect "
                       << print_expression{expression};
        throw error;
    }
}

void ClassicalAction::add_condition(model::ExpressionFactory& f, Node* condition) {
    conditions_.push_back(condition);
    auto add_atom = [&](Node* atom) {
        // The relaxed reasoning matches atoms written fluent first.
        if (f.is_equals(atom) && f.is_instance_reference(atom->child(0)) &&
            f.is_fluent_reference(atom->child(1))) {
            atom = f.make_equals(atom->child(1), atom->child(0));
        }
        predicates_conditions_.push_back(atom);
    };
    // Breadth first: the queue holds the connectives still to open.
    if (!is_connective(f, condition)) {
        add_atom(condition);
        return;
    }
    std::vector<Node*> queue{condition};
    for (std::size_t next = 0; next < queue.size(); ++next) {
        for (Node* operand : queue[next]->children()) {
            if (is_connective(f, operand)) {
                queue.push_back(operand);
            } else {
                add_atom(operand);
            }
        }
    }
}

const std::vector<std::shared_ptr<model::SimulatedEffectImpl>>& ClassicalAction::simulated_effects() const {
    return action_->simulated_effects();
}

const std::unordered_set<Node*>& ClassicalAction::predicates_added(bool numeric) {
    if (!predicates_added_.empty()) return predicates_added_;

    Environment& env = action_->env_;
    model::ExpressionFactory& f = env.get_expression_factory();
    // The environment's checker: it already knows most of these nodes, and
    // the warnings of its bound checks are recorded once per environment.
    const model::ExpressionTypeChecker& types = env.get_type_checker();
    const auto& instances = problem_->instances();

    // (ground reference, assigned value); a simulated effect may set any
    // value, which its reference stands for.
    std::vector<std::pair<Node*, Node*>> assignments;
    for (const auto& [reference, effect] : effects_) assignments.emplace_back(reference, effect->value);
    for (const auto& simulated : action_->simulated_effects()) {
        for (Node* reference : simulated->fluents) assignments.emplace_back(reference, reference);
    }

    auto add_value = [&](Node* reference, const std::shared_ptr<model::TypeBase>& fluent_type, Node* value) {
        if (fluent_type->is_boolean()) {
            if (f.kind(value) != model::ExpressionOperatorKind::FALSE) predicates_added_.insert(reference);
            if (f.kind(value) != model::ExpressionOperatorKind::TRUE) {
                predicates_added_.insert(f.make_not(reference));
            }
            return;
        }
        if (!numeric && !fluent_type->is_user_defined()) return;
        if (f.is_constant(value) || f.is_instance_reference(value)) {
            predicates_added_.insert(f.make_equals(reference, value));
            return;
        }
        std::shared_ptr<model::TypeBase> value_type = types(value);
        // The fluent holds no value outside its own type: where the value's
        // type has no bounds (a quotient by a fluent that may be 0, such as
        // 9 / z), the fluent's bounded type lists what it may hold.
        if (!value_type->is_finite_domain() && fluent_type->is_finite_domain()) value_type = fluent_type;
        if (!value_type->is_finite_domain()) {
            InternalError error("");
            error.stream() << value_type << " is not a finite domain type: "
                           << "heuristic value can not be computed!";
            throw error;
        }
        const std::uint64_t size = model::domain_size(instances, value_type);
        for (std::uint64_t i = 0; i < size; ++i) {
            Node* item = model::domain_item(env, instances, value_type, i);
            predicates_added_.insert(f.make_equals(reference, model::value_of_type(f, item, *fluent_type)));
        }
    };

    for (const auto& [reference, value] : assignments) {
        std::shared_ptr<model::FluentImpl> fluent = f.get_fluent_from_reference(reference);
        const std::shared_ptr<model::TypeBase> fluent_type = fluent->type();
        const auto arguments = reference->children();
        // Arguments that are no value yet range over their type's domain.
        std::vector<std::uint64_t> sizes;
        std::vector<std::shared_ptr<model::TypeBase>> argument_types(arguments.size());
        std::uint64_t combinations = 1;
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            Node* argument = arguments[i];
            std::uint64_t size = 1;
            if (!f.is_constant(argument) && !f.is_instance_reference(argument)) {
                argument_types[i] = types(argument);
                // An argument outside the parameter's type is out of bounds:
                // where the argument's type has no bounds (a quotient by a
                // fluent, such as 9 / z), the parameter's type lists them.
                const std::shared_ptr<model::TypeBase>& parameter = fluent->parameters()[i]->type();
                if (!argument_types[i]->is_finite_domain() && parameter->is_finite_domain()) {
                    argument_types[i] = parameter;
                }
                size = model::domain_size(instances, argument_types[i]);
            }
            sizes.push_back(size);
            combinations *= size;
        }
        std::vector<Node*> chosen(arguments.begin(), arguments.end());
        // Mixed radix, the first argument varying fastest.
        for (std::uint64_t combination = 0; combination < combinations; ++combination) {
            std::uint64_t rest = combination;
            for (std::size_t i = 0; i < arguments.size(); ++i) {
                if (sizes[i] == 1) continue;
                chosen[i] = model::domain_item(env, instances, argument_types[i], rest % sizes[i]);
                rest /= sizes[i];
            }
            add_value(f.make_fluent_reference(fluent, chosen), fluent_type, value);
        }
    }
    return predicates_added_;
}

Node* get_fixed_duration(Environment& env, model::ExpressionFactory& factory,
                         std::shared_ptr<model::ActionImpl> action) {
    // The length taken out of its assignment is folded as a time (1/3 lasts
    // a third).
    const model::TimeSimplifier simplifier(env);
    for (Node* e : action->expressions()) {
        if (!(factory.is_assign(e) || factory.is_equals(e)) || !factory.is_duration_anchor(e->child(0))) continue;
        Node* value = simplifier(e->child(1));
        if (factory.is_rational_constant(value)) return value;
        if (factory.is_integer_constant(value)) {
            return factory.make_rational_constant(rational(factory.get_integer_constant(value)));
        }
        return nullptr;
    }
    return nullptr;
}

}  // namespace velko
