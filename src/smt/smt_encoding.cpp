// The variables of the step encoding, the encoding of one horizon (actions,
// frame axioms, the abstract last step), the optimisation objectives and the
// plan read back from a model.
#include <sstream>
#include <string>
#include <tuple>
#include <unordered_set>

#include "core/error.h"
#include "core/log.h"
#include "model/action.h"
#include "model/domain.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expressions/contains.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/printer.h"
#include "model/expressions/simplifier.h"
#include "model/expressions/time_simplifier.h"
#include "model/expressions/type_checker.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/metric.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/types.h"
#include "model/user_type.h"
#include "plans/time_triggered_plan.h"
#include "search/classical_action.h"
#include "smt/smt_planner.h"
#include "smt/smt_solver.h"
#include "smt/to_smt_walker.h"

namespace velko {

namespace {

[[noreturn]] void unsupported_type(const std::shared_ptr<model::TypeBase>& type) {
    InternalError e("Unsupported Type: ");
    e.stream() << type->reference_name();
    throw e;
}

std::string printed(Node* expression) {
    std::ostringstream os;
    os << print_expression{expression};
    return os.str();
}

}  // namespace

Node* SmtPlanner::new_variable(std::string name, smt::SmtType* sort) {
    // Names are built by joining names with "_", so two keys can spell the
    // same text (a fluent at_r1 and a fluent at applied to r1): the later one
    // gets a suffix instead of sharing the earlier one's variable.
    if (!variable_names_.insert(name).second) {
        for (unsigned long n = 1;; ++n) {
            std::string candidate = name + "'" + std::to_string(n);
            if (variable_names_.insert(candidate).second) {
                name = std::move(candidate);
                break;
            }
        }
    }
    return smt_factory.make_variable(name, sort);
}

namespace {

// The term stored under `key`, made by `make` and stored on the first request.
template <typename Table, typename Key, typename Make>
Node* find_or_make(Table& table, const Key& key, Make make) {
    auto it = table.find(key);
    if (it != table.end()) return it->second;
    Node* v = make();
    table.emplace(key, v);
    return v;
}

}  // namespace

Node* SmtPlanner::ranged_variable(std::string name, const std::shared_ptr<model::TypeBase>& type) {
    Node* v = new_variable(std::move(name), smt_type(type));
    if (Node* range = smt_type_constraints(v, type)) type_constraints.push_back(range);
    return v;
}

bool SmtPlanner::is_time_zero(Node* time) {
    return smt_factory.is_rational_constant(time) && smt_factory.get_rational_constant(time) == rational(0);
}

Node* SmtPlanner::t(Step i) {
    if (i == 0) return smt_factory.make_rational_constant(rational(0));
    return find_or_make(t_formulae, i,
                        [&] { return new_variable("t_" + std::to_string(i), smt_factory.real_type()); });
}

Node* SmtPlanner::action(const ActionPtr& a, Step i) {
    return find_or_make(action_formulae, std::make_pair(a, i), [&] {
        return new_variable("action_" + a->name() + "_" + std::to_string(i), smt_factory.boolean_type());
    });
}

Node* SmtPlanner::dur(const ActionPtr& a, Step i) {
    return find_or_make(dur_formulae, std::make_pair(a, i), [&] {
        model::ExpressionFactory& ef = env_.get_expression_factory();
        Node* fixed = get_fixed_duration(env_, ef, a);
        if (fixed != nullptr) return smt_factory.make_rational_constant(ef.get_rational_constant(fixed));
        return new_variable("dur_" + a->name() + "_" + std::to_string(i), smt_factory.real_type());
    });
}

Node* SmtPlanner::parameter(const std::shared_ptr<model::ParameterImpl>& p, Step i) {
    // The owner is known only as the parameter-declaring base of the action.
    const std::shared_ptr<model::ParametricObject> owner = p->owner().lock();
    ActionPtr a;
    for (const auto& [name, candidate] : problem_->actions()) {
        if (static_cast<model::ParametricObject*>(candidate.get()) == owner.get()) a = candidate;
    }
    if (!a) {
        InternalError e("Found a parameter that belongs to no action: ");
        e.stream() << p->name();
        throw e;
    }
    return find_or_make(param_formulae, std::make_tuple(a, p, i), [&] {
        return ranged_variable("param_" + a->name() + "_" + p->name() + "_" + std::to_string(i), p->type());
    });
}

Node* SmtPlanner::fluent(const FluentPtr& f, Step i) {
    return find_or_make(fluent_formulae, std::make_pair(f, i),
                        [&] { return ranged_variable("fluent_" + f->name() + "_" + std::to_string(i), f->type()); });
}

Node* SmtPlanner::fluent_function(const FluentPtr& f, const std::vector<Node*>& args, Step i) {
    return find_or_make(fluent_function_formulae, std::make_tuple(f, args, i), [&] {
        std::string name = "fluent_" + f->name();
        for (Node* arg : args) name += "_" + printed(arg);
        name += "_" + std::to_string(i);
        VELKO_LOG(DEBUG) << "Created: " << name;
        return ranged_variable(std::move(name), f->type());
    });
}

Node* SmtPlanner::instance(const std::shared_ptr<model::InstanceImpl>& i) {
    auto it = instance_codes.find(i);
    if (it == instance_codes.end()) {
        InternalError e("Found an instance '");
        e.stream() << i->name() << "' that has not been translated";
        throw e;
    }
    return it->second;
}

Node* SmtPlanner::integer_quotient(Node* a, Node* b) {
    if (!smt_factory.is_rational_constant(b) || smt_factory.get_rational_constant(b) == rational(0)) {
        return smt_factory.make_div(a, b);
    }
    const rational divisor = smt_factory.get_rational_constant(b);
    if (smt_factory.is_rational_constant(a)) {
        const rational exact = smt_factory.get_rational_constant(a) / divisor;
        return smt_factory.make_rational_constant(rational(exact.numerator() / exact.denominator()));
    }
    return find_or_make(quotients, std::make_pair(a, b), [&] {
        Node* q = new_variable("quotient_" + std::to_string(quotients.size()), smt_factory.integer_type());
        // With n the dividend turned to a positive divisor d (n = a * sign),
        // truncation toward zero takes q * d <= n < q * d + d for n >= 0 and
        // q * d - d < n <= q * d below.
        const bool negative = divisor < rational(0);
        Node* d = smt_factory.make_rational_constant(negative ? rational(0) - divisor : divisor);
        Node* n = negative ? smt_factory.make_times(a, smt_factory.make_rational_constant(rational(-1))) : a;
        Node* qd = smt_factory.make_times(q, d);
        Node* zero = smt_factory.make_rational_constant(rational(0));
        Node* from_below = smt_factory.make_and(smt_factory.make_le(qd, n), smt_factory.make_lt(n, smt_factory.make_plus(qd, d)));
        Node* from_above = smt_factory.make_and(smt_factory.make_lt(smt_factory.make_minus(qd, d), n), smt_factory.make_le(n, qd));
        Node* non_negative = smt_factory.make_ge(n, zero);
        type_constraints.push_back(smt_factory.make_and(smt_factory.make_imply(non_negative, from_below),
                                                        smt_factory.make_imply(smt_factory.make_not(non_negative), from_above)));
        return q;
    });
}

smt::SmtType* SmtPlanner::smt_type(const std::shared_ptr<model::TypeBase>& type) {
    switch (type->kind()) {
        case model::TypeBase::BOOLEAN: return smt_factory.boolean_type();
        case model::TypeBase::INTEGER: return smt_factory.integer_type();
        case model::TypeBase::RATIONAL:
        case model::TypeBase::USER_DEFINED: return smt_factory.real_type();
        default: unsupported_type(type);
    }
}

Node* SmtPlanner::smt_type_constraints(Node* term, const std::shared_ptr<model::TypeBase>& type) {
    auto bounded = [&](bool has_lower, auto lower, bool has_upper, auto upper) -> Node* {
        Node* low = has_lower ? smt_factory.make_ge(term, smt_factory.make_rational_constant(rational(lower()))) : nullptr;
        Node* up = has_upper ? smt_factory.make_le(term, smt_factory.make_rational_constant(rational(upper()))) : nullptr;
        if (low && up) return smt_factory.make_and(low, up);
        return low ? low : up;
    };
    switch (type->kind()) {
        case model::TypeBase::BOOLEAN: return nullptr;
        case model::TypeBase::INTEGER: {
            const auto& it = static_cast<const model::IntegerTypeBase&>(*type);
            return bounded(it.has_lower_bound(), [&] { return it.lower_bound(); }, it.has_upper_bound(),
                           [&] { return it.upper_bound(); });
        }
        case model::TypeBase::RATIONAL: {
            const auto& rt = static_cast<const model::RationalTypeBase&>(*type);
            return bounded(rt.has_lower_bound(), [&] { return rt.lower_bound(); }, rt.has_upper_bound(),
                           [&] { return rt.upper_bound(); });
        }
        case model::TypeBase::USER_DEFINED: {
            // The objects declared of the type itself, not of its subtypes,
            // as in the finite domain (model/domain.h) that every other
            // planner grounds a parameter with.
            std::vector<Node*> options;
            for (const auto& [name, o] : problem_->instances()) {
                if (o->type().get() == type.get()) options.push_back(smt_factory.make_equals(term, instance(o)));
            }
            return smt_factory.make_or(options);
        }
        default: unsupported_type(type);
    }
}

namespace {

[[noreturn]] void infinite_domain(const std::shared_ptr<model::ParameterImpl>& p) {
    InternalError e("Unsupported infinite-domain parameter: ");
    e.stream() << p->name();
    throw e;
}

}  // namespace

std::vector<std::vector<Node*>> SmtPlanner::ground_arguments(const FluentPtr& f) {
    const auto& instances = problem_->instances();
    std::vector<std::uint64_t> sizes;
    std::uint64_t n = 1;
    for (const auto& p : f->parameters()) {
        const std::shared_ptr<model::TypeBase> type = p->type();
        if (!type->is_finite_domain()) infinite_domain(p);
        sizes.push_back(model::domain_size(instances, type));
        n *= sizes.back();
    }
    std::vector<std::vector<Node*>> out;
    out.reserve(n);
    for (std::uint64_t c = 0; c < n; ++c) {
        std::vector<Node*> values;
        std::uint64_t rest = c;
        for (std::size_t k = 0; k < sizes.size(); ++k) {
            values.push_back(model::domain_item(env_, instances, f->parameters()[k]->type(), rest % sizes[k]));
            rest /= sizes[k];
        }
        out.push_back(std::move(values));
    }
    return out;
}

Node* SmtPlanner::fluent_encoding(const FluentPtr& f, const std::vector<Node*>& args, Step i, bool abstract) {
    if (f->arity() == 0) return fluent(f, i);
    std::uint64_t n = 1;
    for (const auto& p : f->parameters()) {
        const std::shared_ptr<model::TypeBase> type = p->type();
        if (!type->is_finite_domain()) infinite_domain(p);
        const std::uint64_t size = model::domain_size(problem_->instances(), type);
        if (size == 0) {
            InternalError e("A parameter have no possible instances: ");
            e.stream() << p->name() << " in fluent " << f->name();
            throw e;
        }
        n *= size;
    }
    if (n == 0) {
        InternalError e(
            "Found a fluent function applied to parameters that do not match its declared parameters: ");
        e.stream() << f->name();
        throw e;
    }
    ToSmtWalker& values_walker = *to_smt_walker(nullptr, 0, 0, 0, 0, abstract);
    Node* result = nullptr;
    const std::vector<std::vector<Node*>> combinations = ground_arguments(f);
    for (std::size_t c = 0; c < combinations.size(); ++c) {
        Node* v = fluent_function(f, combinations[c], i);
        if (c == 0) {
            result = v;
            continue;
        }
        std::vector<Node*> tests;
        bool possible = true;
        for (std::size_t k = 0; k < args.size() && k < combinations[c].size(); ++k) {
            Node* value = values_walker(combinations[c][k]);
            if (smt_factory.is_constant(args[k]) && smt_factory.is_constant(value)) {
                if (args[k] != value) possible = false;
                continue;
            }
            tests.push_back(smt_factory.make_equals(args[k], value));
        }
        if (!possible) continue;
        if (tests.empty()) return v;
        result = smt_factory.make_ite(smt_factory.make_and(tests), v, result);
    }
    return result;
}

ToSmtWalker* SmtPlanner::to_smt_walker(const ActionPtr& a, Step fluent_step, Step start_step, Step argument_step,
                                       Step horizon, bool abstract) {
    WalkerKey key(a, fluent_step, start_step, argument_step, horizon, abstract);
    auto it = walkers.find(key);
    if (it != walkers.end()) return it->second.get();
    auto walker = std::make_shared<ToSmtWalker>(*this, a, fluent_step, start_step, argument_step, horizon, abstract);
    ToSmtWalker* raw = walker.get();
    walkers.emplace(std::move(key), std::move(walker));
    return raw;
}

Node* SmtPlanner::to_smt(const ActionPtr& a, Node* expression, Step fluent_step, Step start_step,
                         Step argument_step, Step horizon, bool abstract) {
    return (*to_smt_walker(a, fluent_step, start_step, argument_step, horizon, abstract))(expression);
}

// The time point that bounds a problem-level temporal expression from above:
// its point, its upper bound, or its lower bound when the upper one is the
// end of the plan. A containment condition is bounded by its window. When
// that point is the end anchor itself (`[end] g`, `[end, end] g`), the
// expression is a goal: it bounds no step.
static Node* problem_deadline(model::ExpressionFactory& ef, Node* interval) {
    if (ef.is_contains(interval)) interval = interval->child(0);
    if (ef.is_point_interval(interval)) return interval->child(0);
    if (ef.is_end_anchor(interval->child(1))) return interval->child(0);
    return interval->child(1);
}

Node* SmtPlanner::within_step(ToSmtWalker& w, Node* statement, const ActionPtr& a, Step j) {
    model::ExpressionFactory& ef = env_.get_expression_factory();
    if (!ef.is_temporal_expression(statement)) return nullptr;
    Node* interval = statement->child(0);
    if (ef.is_contains(interval)) interval = interval->child(0);
    if (model::ExpressionFactory::kind(interval) != model::ExpressionOperatorKind::INTERVAL ||
        interval->num_children == 0) {
        return nullptr;
    }
    Node* start = t(j);
    Node* end = smt_factory.make_plus(start, dur(a, j));
    Node* lower = w.time(interval->child(0));
    if (interval->num_children == 1) {
        return smt_factory.make_and(smt_factory.make_le(start, lower), smt_factory.make_le(lower, end));
    }
    Node* upper = w.time(interval->child(1));
    Node* inside = smt_factory.make_and(smt_factory.make_le(start, lower), smt_factory.make_le(upper, end));
    // An interval that holds no point asks nothing, wherever it lies.
    Node* empty = ef.is_closed_interval(interval) ? smt_factory.make_gt(lower, upper)
                                                  : smt_factory.make_ge(lower, upper);
    return smt_factory.make_or(empty, inside);
}

std::vector<std::pair<Node*, Node*>> SmtPlanner::units_after_happenings(std::size_t H) {
    model::ExpressionFactory& ef = env_.get_expression_factory();
    const model::CheckContainsWalker reads_end(env_, model::ExpressionOperatorKind::END);
    Node* one = smt_factory.make_rational_constant(rational(1));
    auto unit_after = [&](Node* time) { return smt_factory.make_plus(time, one); };
    std::vector<std::pair<Node*, Node*>> out{{nullptr, unit_after(t(0))}};
    for (const auto& [name, a] : problem_->actions()) {
        for (Step i = 1; i < H; ++i) {
            out.emplace_back(action(a, i), unit_after(smt_factory.make_plus(t(i), dur(a, i))));
        }
    }
    // The same times in both encodings: a value's time never reads the end.
    ToSmtWalker& times = *to_smt_walker(nullptr, 0, 0, 0, H, false);
    for (Node* e : statements(nullptr)) {
        if (!ef.is_temporal_expression(e) || !is_effect(ef, e->child(1)) || !ef.is_point_interval(e->child(0))) {
            continue;
        }
        Node* when = e->child(0)->child(0);
        if (ef.is_start_anchor(when) || reads_end(when)) continue;
        out.emplace_back(nullptr, unit_after(times.time(when)));
    }
    return out;
}

Node* SmtPlanner::end_after_latest_happening(std::size_t H, Node* end) {
    std::vector<Node*> latest;
    for (const auto& [happened, unit_after] : units_after_happenings(H)) {
        Node* at = smt_factory.make_equals(unit_after, end);
        latest.push_back(happened ? smt_factory.make_and(happened, at) : at);
    }
    return smt_factory.make_or(latest);
}

bool SmtPlanner::times_from_the_end() {
    model::ExpressionFactory& ef = env_.get_expression_factory();
    const model::CheckContainsWalker reads_end(env_, model::ExpressionOperatorKind::END);
    for (Node* e : statements(nullptr)) {
        if (!ef.is_temporal_expression(e)) continue;
        Node* interval = e->child(0);
        if (ef.is_contains(interval)) interval = interval->child(0);
        if (model::ExpressionFactory::kind(interval) != model::ExpressionOperatorKind::INTERVAL ||
            interval->num_children == 0) {
            continue;
        }
        Node* lower = interval->child(0);
        Node* upper = interval->child(interval->num_children - 1);
        // The end anchor as the only time, or as the upper bound of a window
        // that opens at a time not read from the end, only bounds the plan.
        if (reads_end(upper) && !ef.is_end_anchor(upper)) return true;
        if (reads_end(lower) && !(ef.is_end_anchor(lower) && ef.is_end_anchor(upper))) return true;
    }
    return false;
}

void SmtPlanner::encode(std::size_t H, std::shared_ptr<smt::SmtSolver>& solver,
                        model::ExpressionSimplifier& simplifier, bool abstract) {
    model::ExpressionFactory& ef = env_.get_expression_factory();
    const Step L = abstract ? H : H - 1;
    // Step 0 holds the start values; the first step that holds actions may
    // lie at the plan's start with it, so a step can start at time 0. Later
    // steps are apart.
    for (Step i = 0; i < L; ++i) {
        solver->add_assertion(i == 0 ? smt_factory.make_le(t(i), t(i + 1)) : smt_factory.make_lt(t(i), t(i + 1)));
    }
    ToSmtWalker& problem_walker = *to_smt_walker(nullptr, 0, 0, 0, H, abstract);
    // Times fold exactly: 1/2 is half a unit in, not the integer quotient 0.
    model::TimeSimplifier exact_times(env_);
    auto simplified = [&](Node* e) { return simplifier(exact_times.fold_interval(e)); };
    for (Node* e : statements(nullptr)) solver->add_assertion(problem_walker(simplified(e)));
    Node* zero = smt_factory.make_rational_constant(rational(0));
    const model::CheckContainsWalker reads_fluent(env_, model::ExpressionOperatorKind::FLUENT_REFERENCE);
    for (const auto& [name, a] : problem_->actions()) {
        for (Step j = 1; j <= L; ++j) {
            ToSmtWalker& w = *to_smt_walker(a, j, j, j, H, abstract);
            // A length is read in the state before the effects of its
            // step's instant (an assignment of it reads that state already),
            // as a condition at the start is.
            ToSmtWalker& before = *to_smt_walker(a, j - 1, j, j - 1, H, abstract);
            // A parameter that no expression reads is still read by the plan
            // (build_plan): its range must be asserted like any other.
            for (const auto& p : a->parameters()) parameter(p, j);
            std::vector<Node*> body;
            std::vector<Node*> inside;
            for (Node* e : statements(a)) {
                Node* statement = simplified(e);
                const bool length =
                    !ef.is_temporal_expression(statement) && model::is_duration_constraint(ef, statement);
                // The abstract step stands for steps after the last one: a
                // length read in a state there is read in a state it does
                // not know, so it binds nothing.
                if (abstract && j == H && length && reads_fluent(statement)) continue;
                body.push_back(length && !ef.is_assign(statement) ? before(statement) : w(statement));
                if (Node* within = within_step(w, statement, a, j)) inside.push_back(within);
            }
            solver->add_assertion(smt_factory.make_imply(action(a, j), smt_factory.make_and(body)));
            // A length read in a state may put a time outside the step that
            // the set-up could not see: each step holds its own times. The
            // abstract step stands for any steps after the last one, whose
            // lengths no state here tells.
            if (!inside.empty() && !(abstract && j == H)) {
                solver->add_assertion(smt_factory.make_imply(action(a, j), smt_factory.make_and(inside)));
            }
            // Nothing else bounds the duration of an action without a
            // duration constraint: a negative one would reach the plan.
            solver->add_assertion(smt_factory.make_ge(dur(a, j), zero));
        }
    }
    encode_frame_axioms(H, solver, abstract);
    // Where a statement of the problem is timed from the end, the end lies
    // one unit after the plan's latest happening (its start, a step's end or
    // a timed value of the problem), as the validator places it: the plain
    // encoding ends there, and the abstract step, which stands for the end
    // of a plan that may go on, lies no earlier, and there exactly when the
    // plan is complete within its concrete steps (the concrete goal).
    // Elsewhere the end only follows every happening: nothing is timed from
    // it but what it bounds from above.
    if (end_placed) {
        Node* end = t(abstract ? H : H - 1);
        for (const auto& [happened, unit_after] : units_after_happenings(H)) {
            Node* after = smt_factory.make_le(unit_after, end);
            solver->add_assertion(happened ? smt_factory.make_imply(happened, after) : after);
        }
        if (!abstract) solver->add_assertion(end_after_latest_happening(H, end));
    }
    if (abstract) {
        encode_mod_formula(H, solver, true);
        encode_concrete_goal(H, simplifier);
        encode_density_formula(H, solver);
    } else {
        Node* last = t(H - 1);
        const model::CheckContainsWalker reads_end(env_, model::ExpressionOperatorKind::END);
        if (!end_placed) {
            for (const auto& [name, a] : problem_->actions()) {
                for (Step i = 1; i < H; ++i) {
                    solver->add_assertion(smt_factory.make_imply(
                        action(a, i), smt_factory.make_lt(smt_factory.make_plus(t(i), dur(a, i)), last)));
                }
            }
        }
        ToSmtWalker& times = *to_smt_walker(nullptr, 0, 0, 0, H, false);
        for (Node* e : statements(nullptr)) {
            if (!ef.is_temporal_expression(e)) continue;
            Node* deadline = problem_deadline(ef, e->child(0));
            if (ef.is_end_anchor(deadline)) continue;
            // With the end placed, a condition after the latest happening
            // reads the final state (the walker's rule); a value timed from
            // the end is no happening that places it, and falls within the
            // plan.
            if (end_placed && (!is_effect(ef, e->child(1)) || !reads_end(deadline))) continue;
            solver->add_assertion(smt_factory.make_lt(times.time(deadline), last));
        }
    }
    for (Node* range : type_constraints) solver->add_assertion(range);
}

void SmtPlanner::encode_frame_axioms(std::size_t H, std::shared_ptr<smt::SmtSolver>& solver, bool abstract) {
    model::ExpressionFactory& ef = env_.get_expression_factory();
    step_events.assign(H, {});
    // Who may write each instance (by its position among the fluent's
    // ground instances) of a fluent that has an end copy, or of the copy,
    // at each step: the writing step (its action and start step; the
    // problem's own values are one writer) and the reason term.
    struct Write {
        const model::ActionImpl* action;
        Step start;
        Node* reason;
    };
    std::unordered_map<std::tuple<FluentPtr, Step, Step>, std::vector<Write>, SmtKeyHash> copied_writes;
    std::unordered_set<const model::FluentImpl*> copied;
    for (const auto& [f, copy] : end_copies) {
        copied.insert(f.get());
        copied.insert(copy.get());
    }
    for (const auto& entry : problem_->fluents()) {
        // A named variable, not a structured binding: the lambda below
        // captures it, which not every compiler takes for a binding.
        const FluentPtr& f = entry.second;
        const auto found = fluent_effects.find(f);
        static const std::vector<std::shared_ptr<Effect>> none;
        const std::vector<std::shared_ptr<Effect>>& effects = found == fluent_effects.end() ? none : found->second;
        if (H < 2) continue;
        // The ground instances of f; one without arguments when it has none.
        const std::vector<std::vector<Node*>> instances =
            f->arity() == 0 ? std::vector<std::vector<Node*>>(1) : ground_arguments(f);
        for (Step i = 1; i < H; ++i) {
            for (Step c = 0; c < instances.size(); ++c) {
                const std::vector<Node*>& v = instances[c];
                Node* before = f->arity() == 0 ? fluent(f, i - 1) : fluent_function(f, v, i - 1);
                Node* now = f->arity() == 0 ? fluent(f, i) : fluent_function(f, v, i);
                Node* change = smt_factory.make_not(smt_factory.make_equals(before, now));
                std::vector<Node*> reasons;
                for (const std::shared_ptr<Effect>& e : effects) {
                    // One reason per start step from which e can fall on step i.
                    auto reason = [&](Step k) {
                        Node* when = (*to_smt_walker(e->action, i, k, i, H, abstract))(e->timing);
                        // A start value gives the state of step 0; a later
                        // step at time 0 holds only what steps do there.
                        if (!e->action && is_time_zero(when)) return;
                        Node* at_step = smt_factory.make_equals(t(i), when);
                        std::vector<Node*> parts;
                        ToSmtWalker& values = *to_smt_walker(e->action, 0, 0, 0, H, abstract);
                        ToSmtWalker& args = *to_smt_walker(e->action, i - 1, k, i - 1, H, abstract);
                        for (std::size_t p = 0; p < v.size(); ++p) {
                            Node* a = values(v[p]);
                            Node* b = args(e->args[p]);
                            if (smt_factory.is_constant(a) && smt_factory.is_constant(b)) {
                                if (a != b) return;
                                continue;
                            }
                            parts.push_back(smt_factory.make_equals(a, b));
                        }
                        Node* r = nullptr;
                        if (!e->action) {
                            parts.push_back(at_step);
                            r = v.empty() ? at_step : smt_factory.make_and(parts);
                        } else if (v.empty()) {
                            r = smt_factory.make_and(action(e->action, k), at_step);
                        } else {
                            parts.push_back(at_step);
                            parts.push_back(action(e->action, k));
                            r = smt_factory.make_and(parts);
                        }
                        reasons.push_back(r);
                        step_events[i].push_back(r);
                        if (copied.count(f.get()) != 0) {
                            copied_writes[{f, i, c}].push_back({e->action.get(), e->action ? k : 0, r});
                        }
                    };
                    if (!e->action) {
                        reason(0);
                    } else if (ef.is_start_anchor(e->timing)) {
                        reason(i);
                    } else {
                        for (Step k = 1; k <= i; ++k) reason(k);
                    }
                }
                if (reasons.empty()) {
                    solver->add_assertion(smt_factory.make_not(change));
                } else if (reasons.size() == 1) {
                    solver->add_assertion(smt_factory.make_imply(change, reasons[0]));
                } else {
                    solver->add_assertion(smt_factory.make_imply(change, smt_factory.make_or(reasons)));
                    for (std::size_t p = 0; p < reasons.size(); ++p) {
                        for (std::size_t q = p + 1; q < reasons.size(); ++q) {
                            solver->add_assertion(
                                smt_factory.make_not(smt_factory.make_and(reasons[p], reasons[q])));
                        }
                    }
                }
            }
        }
    }
    // An uncertain end may fall anywhere from the instant its copy is
    // written to the instant the fluent is: another step's write of the
    // fluent at the first of these, or of its copy at the last, may meet
    // it. Every other step that writes the one writes the other at the same
    // instant, which the exclusions above keep apart already.
    for (const auto& [f, copy] : end_copies) {
        const Step instances = f->arity() == 0 ? 1 : ground_arguments(f).size();
        for (Step i = 1; i < H; ++i) {
            for (Step c = 0; c < instances; ++c) {
                const auto own = copied_writes.find({f, i, c});
                const auto copies = copied_writes.find({copy, i, c});
                if (own == copied_writes.end() || copies == copied_writes.end()) continue;
                for (const Write& w : own->second) {
                    for (const Write& x : copies->second) {
                        if (w.action == x.action && w.start == x.start) continue;
                        solver->add_assertion(smt_factory.make_not(smt_factory.make_and(w.reason, x.reason)));
                    }
                }
            }
        }
    }
}

Node* SmtPlanner::mod_fluent(const FluentPtr& f) {
    return find_or_make(mod_fluents, f, [&] {
        const std::string name = "mod_fluent_" + f->name();
        VELKO_LOG(DEBUG) << "Created: " << name;
        return new_variable(name, smt_factory.boolean_type());
    });
}

Node* SmtPlanner::mod_fluent_function(const FluentPtr& f, const std::vector<Node*>& values) {
    return find_or_make(mod_fluent_functions, std::make_pair(f, values), [&] {
        std::string name = "mod_fluent_" + f->name();
        for (Node* value : values) name += "_" + printed(value);
        VELKO_LOG(DEBUG) << "Created: " << name;
        return new_variable(name, smt_factory.boolean_type());
    });
}

void SmtPlanner::encode_mod_formula(std::size_t H, std::shared_ptr<smt::SmtSolver>& solver, bool abstract) {
    model::ExpressionFactory& ef = env_.get_expression_factory();
    Node* last = t(H - 1);
    // Whether e may happen after the last concrete step.
    auto late = [&](const Effect& e, std::vector<Node*>& out) {
        if (!e.action) {
            out.push_back(smt_factory.make_gt((*to_smt_walker(nullptr, 0, 0, 0, H, abstract))(e.timing), last));
            return;
        }
        for (Step i = 1; i <= H; ++i) {
            Node* tau = (*to_smt_walker(e.action, 0, i, 0, H, abstract))(e.timing);
            out.push_back(smt_factory.make_and(action(e.action, i),
                                               smt_factory.make_gt(smt_factory.make_plus(t(i), tau), last)));
        }
    };
    for (const auto& [name, f] : problem_->fluents()) {
        const auto found = fluent_effects.find(f);
        static const std::vector<std::shared_ptr<Effect>> none;
        const std::vector<std::shared_ptr<Effect>>& effects = found == fluent_effects.end() ? none : found->second;
        if (f->arity() == 0) {
            std::vector<Node*> d;
            for (const auto& e : effects) late(*e, d);
            solver->add_assertion(smt_factory.make_iff(mod_fluent(f), smt_factory.make_or(d)));
            continue;
        }
        for (const std::vector<Node*>& v : ground_arguments(f)) {
            std::vector<Node*> d;
            for (const auto& e : effects) {
                bool can_assign = true;
                for (std::size_t k = 0; k < v.size() && k < e->args.size(); ++k) {
                    if (ef.is_constant(e->args[k]) && ef.is_constant(v[k]) && e->args[k] != v[k]) can_assign = false;
                }
                if (can_assign) late(*e, d);
            }
            solver->add_assertion(smt_factory.make_iff(mod_fluent_function(f, v), smt_factory.make_or(d)));
        }
    }
}

void SmtPlanner::encode_concrete_goal(std::size_t H, model::ExpressionSimplifier& simplifier) {
    model::ExpressionFactory& ef = env_.get_expression_factory();
    Node* last = t(H - 1);
    std::vector<Node*> g;
    ToSmtWalker& final_state = *to_smt_walker(nullptr, H - 1, 0, H - 1, H, true);
    ToSmtWalker& times = *to_smt_walker(nullptr, 0, 0, 0, H, true);
    for (Node* e : statements(nullptr)) {
        if (!ef.is_temporal_expression(e)) continue;
        Node* deadline = problem_deadline(ef, e->child(0));
        if (!end_placed || is_effect(ef, e->child(1))) {
            if (ef.is_end_anchor(deadline)) {
                g.push_back(final_state(simplifier(e->child(1))));
            } else {
                g.push_back(smt_factory.make_lt(times.time(deadline), last));
            }
            continue;
        }
        Node* interval = e->child(0);
        if (ef.is_contains(interval)) {
            // The window may reach past the last concrete step, where a
            // complete plan holds its last state.
            g.push_back(times.contains_when_complete(interval, simplifier(e->child(1))));
            continue;
        }
        // Nothing happens after the last concrete step of a complete plan:
        // a condition there (a goal at the end, or a time after the plan's
        // latest happening) reads the final state, not what the abstract
        // step may change; before it the statement itself reads the states.
        const bool point = ef.is_point_interval(interval);
        Node* a = times.time(interval->child(0));
        const bool lower_closed = point || ef.is_left_closed(interval);
        Node* after_last = lower_closed ? smt_factory.make_lt(last, a) : smt_factory.make_le(last, a);
        Node* asked = smt_factory.make_imply(after_last, final_state(simplifier(e->child(1))));
        if (!point) {
            Node* b = times.time(interval->child(1));
            const bool closed = ef.is_closed_interval(interval);
            asked = smt_factory.make_imply(closed ? smt_factory.make_le(a, b) : smt_factory.make_lt(a, b), asked);
        }
        g.push_back(asked);
    }
    for (const auto& [name, a] : problem_->actions()) {
        for (Step i = 1; i < H; ++i) {
            g.push_back(smt_factory.make_imply(action(a, i),
                                               smt_factory.make_lt(smt_factory.make_plus(t(i), dur(a, i)), last)));
        }
    }
    if (end_placed) g.push_back(end_after_latest_happening(H, t(H)));
    concrete_goal = smt_factory.make_and(g);
}

void SmtPlanner::encode_density_formula(std::size_t H, std::shared_ptr<smt::SmtSolver>& solver) {
    std::vector<Node*> steps;
    for (Step i = 1; i < H; ++i) {
        std::vector<Node*> r = step_events[i];
        for (const auto& [name, a] : problem_->actions()) r.push_back(action(a, i));
        steps.push_back(smt_factory.make_or(r));
    }
    solver->add_assertion(smt_factory.make_imply(smt_factory.make_not(concrete_goal), smt_factory.make_and(steps)));
}

bool SmtPlanner::encode_optimization_objectives(std::size_t h, std::shared_ptr<smt::SmtOptimizer>& optimizer,
                                                model::ExpressionSimplifier& simplifier) {
    model::ExpressionFactory& ef = env_.get_expression_factory();
    model::ExpressionTypeChecker& types = env_.get_type_checker();
    auto numeric = [&](Node* e) {
        const std::shared_ptr<model::TypeBase> type = types(e);
        return type && (type->kind() == model::TypeBase::INTEGER || type->kind() == model::TypeBase::RATIONAL);
    };
    auto refuse = [&](const char* what, Node* e) {
        InternalError err(what);
        err.stream() << types(e)->reference_name() << ": " << print_expression{e};
        return err;
    };
    for (const auto& metric : problem_->metrics()) {
        switch (metric->kind) {
            case model::MINIMIZE_MAKESPAN: {
                optimizer->add_minimization_objective(t(h - 1));
                Node* v = smt_factory.make_fresh_variable(smt_factory.real_type());
                Node* one = smt_factory.make_integer_constant(integer(1));
                for (const auto& [name, a] : problem_->actions()) {
                    optimizer->assert_soft(smt_factory.make_not(action(a, h)), one, smt_factory.get_variable_name(v));
                }
                optimizer->add_minimization_objective(v);
                return true;
            }
            case model::MINIMIZE_ACTION_COST: {
                const auto& costs = static_cast<const model::MinimizeActionCost&>(*metric).costs;
                // Without costs there is nothing to minimise; a penalty
                // variable with no soft formula would be unbounded.
                if (costs.empty()) return true;
                bool constant = true;
                std::vector<Node*> terms;
                std::vector<std::pair<Node*, Node*>> soft;
                for (const auto& [a, c] : costs) {
                    if (!numeric(c)) throw refuse("Impossible to minimize cost of type ", c);
                    if (!ef.is_rational_constant(c) && !ef.is_integer_constant(c)) constant = false;
                    for (Step j = 1; j <= h; ++j) {
                        Node* cj = to_smt(a, c, j, j, j, h, true);
                        terms.push_back(smt_factory.make_ite(action(a, j), cj, smt_factory.make_integer_constant(0)));
                        soft.emplace_back(smt_factory.make_not(action(a, j)), cj);
                    }
                }
                if (!constant) {
                    optimizer->add_minimization_objective(smt_factory.make_plus(terms));
                } else {
                    Node* v = smt_factory.make_fresh_variable(smt_factory.real_type());
                    for (const auto& [f, w] : soft) optimizer->assert_soft(f, w, smt_factory.get_variable_name(v));
                    optimizer->add_minimization_objective(v);
                }
                return true;
            }
            case model::MINIMIZE_EXPRESSION_ON_FINAL_VALUE:
            case model::MAXIMIZE_EXPRESSION_ON_FINAL_VALUE: {
                const bool minimise = metric->kind == model::MINIMIZE_EXPRESSION_ON_FINAL_VALUE;
                Node* e = minimise ? static_cast<const model::MinimizeExpressionOnFinalValue&>(*metric).expression
                                   : static_cast<const model::MaximizeExpressionOnFinalValue&>(*metric).expression;
                if (!numeric(e)) {
                    throw refuse(minimise ? "Impossible to minimize objective of type "
                                          : "Impossible to maximize objective of type ",
                                 e);
                }
                Node* term = to_smt(nullptr, simplifier(e), h - 1, h - 1, h - 1, h, false);
                if (minimise) {
                    optimizer->add_minimization_objective(term);
                } else {
                    optimizer->add_maximization_objective(term);
                }
                break;
            }
            default: break;
        }
    }
    return false;
}

std::shared_ptr<TimeTriggeredPlan> SmtPlanner::build_plan(std::size_t H, std::shared_ptr<smt::SmtSolver>& solver) {
    model::ExpressionFactory& ef = env_.get_expression_factory();
    auto plan = std::make_shared<TimeTriggeredPlan>(problem_->env_);
    auto number = [&](Node* term) { return smt_factory.get_rational_constant(solver->get_value(term)); };
    // Step 0 holds no action: the encoding never mentions its action
    // variables, so the solver's value for them means nothing.
    for (Step d = 1; d < H; ++d) {
        const rational start = number(t(d));
        for (const auto& [name, a] : problem_->actions()) {
            if (!smt_factory.is_true(solver->get_value(action(a, d)))) continue;
            const rational duration = number(dur(a, d));
            std::vector<Node*> args;
            for (const auto& p : a->parameters()) {
                Node* value = solver->get_value(parameter(p, d));
                const std::shared_ptr<model::TypeBase> type = p->type();
                switch (type->kind()) {
                    case model::TypeBase::BOOLEAN: args.push_back(ef.make_boolean_constant(smt_factory.is_true(value))); break;
                    case model::TypeBase::INTEGER:
                    case model::TypeBase::RATIONAL:
                        args.push_back(smt_factory.is_integer_constant(value)
                                           ? ef.make_integer_constant(smt_factory.get_integer_constant(value))
                                           : ef.make_rational_constant(smt_factory.get_rational_constant(value)));
                        break;
                    case model::TypeBase::USER_DEFINED: {
                        std::shared_ptr<model::InstanceImpl> found;
                        for (const auto& [inst, code] : instance_codes) {
                            if (code == value) found = inst;
                        }
                        if (!found) {
                            InvalidParameterError e("Found an unknown instance ");
                            e.stream() << "in the SMT model: " << p->name();
                            throw e;
                        }
                        args.push_back(ef.make_instance_reference(found));
                        break;
                    }
                    default: {
                        InvalidParameterError e("Unknown parameter type: ");
                        e.stream() << p->name();
                        throw e;
                    }
                }
            }
            plan->add_step(std::make_shared<TimeTriggeredStep>(start, a, args, duration, nullptr, nullptr));
        }
    }
    return plan;
}

}  // namespace velko
