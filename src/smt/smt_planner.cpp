#include "smt/smt_planner.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/configuration.h"
#include "core/error.h"
#include "core/log.h"
#include "model/action.h"
#include "model/compilers/basic_transformer.h"
#include "model/compilers/grounder.h"
#include "model/compilers/lifted_chain.h"
#include "model/compilers/temporal_uncertainty_compiler.h"
#include "model/compilers/uncertain_end_compiler.h"
#include "model/constant.h"
#include "model/domain.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/free_vars.h"
#include "model/expressions/printer.h"
#include "model/expressions/simplifier.h"
#include "model/expressions/substitution.h"
#include "model/action_times.h"
#include "model/expressions/time_simplifier.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/types.h"
#include "model/user_type.h"
#include "plans/time_triggered_plan.h"
#include "smt/msat_solver.h"
#include "smt/printer.h"

namespace velko {

namespace {

// The encoding has no term for a value that a client's function computes in
// a state: its plans would leave the effect out, and the validator, which
// runs it, could refuse them.
void refuse_simulated_effects(const model::TypeScope& scope) {
    for (const auto& [name, action] : scope.actions()) {
        if (!action->simulated_effects().empty()) throw InternalError("Simulated effects are not supported!");
    }
    for (const auto& [name, type] : scope.user_types()) refuse_simulated_effects(*type);
}

// The instants at which a step of `action` lasting `length` makes something
// happen, as offsets from its start: its start and the time of each of its
// effects. Each takes a step of the encoding. nullopt where a time is no
// number at that length.
std::optional<std::set<rational>> happening_instants(Environment& env, const std::shared_ptr<model::ActionImpl>& action,
                                                     const rational& length) {
    model::ExpressionFactory& ef = env.get_expression_factory();
    model::ExpressionSimplifier simplifier(env);
    model::TimeSimplifier times(env);
    std::set<rational> instants{rational(0)};
    for (Node* e : action->expressions()) {
        // A change over an interval is refused where it is encoded, by name.
        Node* statement = simplifier(times.fold_interval(change_as_assignment(ef, e)));
        if (ef.is_temporal_expression(statement) && !ef.is_point_interval(statement->child(0))) continue;
        const std::shared_ptr<Effect> effect = get_effect(ef, statement, action);
        if (!effect) continue;
        const std::optional<rational> at = model::time_in_action(env, effect->timing, length);
        if (!at) return std::nullopt;
        instants.insert(*at);
    }
    return instants;
}

// The two ends of the range of lengths of `action`, where both are numbers.
std::optional<std::pair<rational, rational>> length_range(Environment& env, const model::ActionImpl& action) {
    model::ExpressionFactory& ef = env.get_expression_factory();
    for (Node* e : action.expressions()) {
        Node* in = ef.is_temporal_expression(e) ? e->child(1) : e;
        if (!ef.is_in_assign(in)) continue;
        Node* range = in->child(1);
        const std::optional<rational> shortest = model::time_in_action(env, range->child(0), rational(0));
        const std::optional<rational> longest =
            model::time_in_action(env, range->child(range->num_children - 1), rational(0));
        if (!shortest || !longest) return std::nullopt;
        return std::make_pair(*shortest, *longest);
    }
    return std::nullopt;
}

// How many more instants a step of `replacement`, which stands for steps of
// `source` of uncertain length, holds than a step of `source` at its
// shortest or at its longest length (the more of the two): each write at
// the end has a window from its earliest end to its latest, whose two edges
// are two happenings, so `[end - 1] q := true` with `:in [2, 3]` happens at
// 1 and at 2, and `[end] g := true` at 2 and at 3, where a step of either
// length has three instants. 0 where a time is no number.
std::size_t instants_beyond_one_length(Environment& env, const std::shared_ptr<model::ActionImpl>& replacement,
                                       const std::shared_ptr<model::ActionImpl>& source) {
    const std::optional<std::pair<rational, rational>> range = length_range(env, *source);
    if (!range) return 0;
    const std::optional<std::set<rational>> uncertain = happening_instants(env, replacement, range->second);
    const std::optional<std::set<rational>> shortest = happening_instants(env, source, range->first);
    const std::optional<std::set<rational>> longest = happening_instants(env, source, range->second);
    if (!uncertain || !shortest || !longest) return 0;
    const std::size_t most = std::max(shortest->size(), longest->size());
    return uncertain->size() > most ? uncertain->size() - most : 0;
}

}  // namespace

SmtPlanner::SmtPlanner(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem)
    : Planner(env, std::move(problem)), smt_factory(env) {
    refuse_simulated_effects(*problem_);
    compile();
    model::refuse_continuous_change_and_processes(*problem_);
    build_effect_table();
    end_placed = times_from_the_end();
    rational code(0);
    for (const auto& [name, instance] : problem_->instances()) {
        instance_codes.emplace(instance, smt_factory.make_rational_constant(code));
        code += 1;
    }
}

// The translators go first, before the tables and the term factory they
// point into.
SmtPlanner::~SmtPlanner() { walkers.clear(); }

namespace {

// The number of combinations of values of `parameters`, at most the largest
// number (more than any table has entries); nullopt when one has no finite
// domain.
std::optional<std::uint64_t> combinations_of(const model::ProblemInstanceImpl& problem,
                                             const std::vector<std::shared_ptr<model::ParameterImpl>>& parameters) {
    std::uint64_t combinations = 1;
    for (const auto& p : parameters) {
        if (!p->type()->is_finite_domain()) return std::nullopt;
        const std::uint64_t size = model::domain_size(problem.instances(), p->type());
        if (size == 0) return 0;
        const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
        combinations = combinations > most / size ? most : combinations * size;
    }
    return combinations;
}

// Whether the table of a constant with parameters may lack a value for some
// argument values: it has no default and fewer entries for all arguments
// than there are combinations of values (a parameter without a finite
// domain always leaves some out). Entries for a prefix of the arguments are
// not counted, so such a table may be taken as partial although it is not.
bool partial_constant(const model::ProblemInstanceImpl& problem, const model::ConstantImpl& constant) {
    if (!constant.has_parameters()) return false;
    const std::shared_ptr<model::FunctionValueImpl> table = constant.value();
    if (table && table->default_value() != nullptr) return false;
    const std::optional<std::uint64_t> combinations = combinations_of(problem, constant.parameters());
    if (!combinations) return true;
    if (*combinations == 0) return false;
    std::uint64_t entries = 0;
    if (table) {
        for (const auto& [args, value] : table->assignments()) entries += args.size() == constant.arity() ? 1 : 0;
    }
    return entries < *combinations;
}

// Whether an action reads a constant whose table may lack a value.
bool reads_partial_constant(const model::ProblemInstanceImpl& problem) {
    std::unordered_set<const model::ConstantImpl*> partial;
    for (const auto& [name, constant] : problem.constants()) {
        if (partial_constant(problem, *constant)) partial.insert(constant.get());
    }
    if (partial.empty()) return false;
    model::ExpressionFactory& ef = problem.env_.get_expression_factory();
    std::unordered_set<Node*> seen;
    std::vector<Node*> stack;
    for (const auto& [name, action] : problem.actions()) {
        stack.assign(action->expressions().begin(), action->expressions().end());
        while (!stack.empty()) {
            Node* n = stack.back();
            stack.pop_back();
            if (!seen.insert(n).second) continue;
            if (ef.is_constant_reference(n) && partial.count(ef.get_constant_from_reference(n).get()) != 0) return true;
            stack.insert(stack.end(), n->children().begin(), n->children().end());
        }
    }
    return false;
}

// The ground fluent references to which the start of the problem gives a
// value: all that the encoding fixes at step 0.
std::unordered_set<Node*> given_at_start(const model::ProblemInstanceImpl& problem) {
    Environment& env = problem.env_;
    model::ExpressionFactory& ef = env.get_expression_factory();
    model::ExpressionSimplifier simplifier(env);
    model::TimeSimplifier times(env);
    std::unordered_set<Node*> given;
    for (Node* e : problem.expressions()) {
        std::shared_ptr<Effect> effect = get_effect(ef, simplifier(times.fold_interval(e)), nullptr);
        if (effect && (ef.is_start_anchor(effect->timing) || ef.is_zero(effect->timing))) {
            given.insert(ef.make_fluent_reference(effect->fluent, effect->args));
        }
    }
    return given;
}

// Whether an action reaches, through arguments the solver would choose, a
// fluent that the start leaves without a value for some objects. Such a
// value would be a free choice of the solver; ground, every reference that
// lacks one is named.
bool reaches_fluent_without_start_value(const model::ProblemInstanceImpl& problem,
                                        const std::unordered_set<Node*>& given) {
    model::ExpressionFactory& ef = problem.env_.get_expression_factory();
    std::unordered_map<const model::FluentImpl*, std::uint64_t> values;
    for (Node* r : given) ++values[ef.get_fluent_from_reference(r).get()];
    auto lacks_values = [&](const model::FluentImpl& fluent) {
        const std::optional<std::uint64_t> combinations = combinations_of(problem, fluent.parameters());
        if (!combinations) return false;
        auto it = values.find(&fluent);
        return (it == values.end() ? 0 : it->second) < *combinations;
    };
    model::ExpressionFreeVars references(problem.env_);
    for (const auto& [name, action] : problem.actions()) {
        for (Node* e : action->expressions()) {
            for (Node* r : references(e)) {
                if (!ef.is_fluent_reference(r) || r->num_children == 0) continue;
                const auto args = r->children();
                if (std::all_of(args.begin(), args.end(), [&ef](Node* a) { return ef.is_instance_reference(a); })) {
                    continue;
                }
                if (lacks_values(*ef.get_fluent_from_reference(r))) return true;
            }
        }
    }
    return false;
}

}  // namespace

// Without set types the actions keep their parameters, which the encoding
// turns into variables. A fluent that nothing writes, or a constant, that
// lacks a value for some arguments would be a free choice of the solver
// there, so such problems are ground first: grounding drops the actions that
// read a missing value, as every other planner does.
//
// A fluent that the start leaves without a value is refused by name, as the
// other planners refuse it: the solver would choose that value freely.
void SmtPlanner::compile() {
    problem_ = model::compile_lifted(problem_, transformers_);
    // An uncertain length is fixed at its greatest, with its earliest end
    // placed once; bounds that read a fluent an effect writes would place
    // the earliest end at a value no step start reads, and leave the steps
    // without a length for the plan: refused by name.
    for (const auto& transformer : transformers_) {
        const auto* uncertainty = dynamic_cast<const model::TemporalUncertaintyCompiler*>(transformer.get());
        if (uncertainty == nullptr) continue;
        std::vector<std::shared_ptr<model::ActionImpl>> sources;
        for (const auto& [replacement, source] : uncertainty->source_action_of()) {
            if (!source.second) continue;
            sources.push_back(source.first);
            uncertain_instants =
                std::max(uncertain_instants, instants_beyond_one_length(env_, replacement, source.first));
        }
        std::sort(sources.begin(), sources.end(), [](const auto& a, const auto& b) { return a->name() < b->name(); });
        model::refuse_uncertain_lengths_read_in_states("SMT planner", *problem_, sources);
        for (const auto& [f, copy] : uncertainty->sigma_fluent_of()) end_copies.emplace_back(f, copy);
        std::sort(end_copies.begin(), end_copies.end(),
                  [](const auto& a, const auto& b) { return a.first->name() < b.first->name(); });
    }
    // Both encodings place the plan's end at the longest lengths; a
    // statement timed from the end must hold wherever the end falls.
    std::shared_ptr<model::BasicTransformer> widening;
    for (const auto& transformer : transformers_) {
        const auto* uncertainty = dynamic_cast<const model::TemporalUncertaintyCompiler*>(transformer.get());
        if (uncertainty == nullptr || !model::has_statement_before_uncertain_end(*problem_)) continue;
        const rational spread = model::widest_length_range(*uncertainty, *problem_, "SMT planner");
        if (spread > rational(0)) widening = std::make_shared<model::UncertainEndCompiler>(problem_, spread, "SMT planner");
    }
    if (widening) {
        problem_ = widening->get_result();
        transformers_.push_back(std::move(widening));
    }
    if ((!problem_->is_ground(true) && (model::reads_missing_static_value(*problem_) ||
                                        reaches_fluent_without_start_value(*problem_, given_at_start(*problem_)))) ||
        reads_partial_constant(*problem_)) {
        auto grounder = std::make_shared<model::Grounder>(problem_, false, true);
        problem_ = grounder->get_result();
        transformers_.push_back(std::move(grounder));
    }
}

void SmtPlanner::refuse_fluents_without_start_value() const {
    std::unordered_map<Node*, unsigned long> given;
    for (Node* r : given_at_start(*problem_)) given.emplace(r, 0);
    refuse_fluents_without_initial_value(given);
}

namespace {

// The problem's statements with its start values read one after another, in
// the order they are given, as the validator and the other planners build
// their first state: each reads the values given before it, and comes back
// as the start value it gives. As the other planners do, a start value that
// reads a fluent with no value before it is refused by name; a value given
// twice alike is kept once.
std::vector<Node*> with_start_values_in_order(Environment& env, const std::vector<Node*>& nodes) {
    model::ExpressionFactory& ef = env.get_expression_factory();
    model::ExpressionSimplifier simplifier(env);
    model::TimeSimplifier times(env);
    model::ExpressionFreeVars references(env);
    const std::unordered_map<Node*, Node*> no_heads;
    std::unordered_map<Node*, Node*> given;
    auto refuse = [](const char* message, Node* reference) {
        InternalError error(message);
        error.stream() << print_expression{reference};
        throw error;
    };
    auto read = [&](Node* n) {
        if (ef.is_constant(n) || ef.is_instance_reference(n)) return n;
        Node* value = simplifier(model::ExpressionSubstituter(env, given, no_heads, false)(n));
        if (ef.is_constant(value) || ef.is_instance_reference(value)) return value;
        Node* missing = nullptr;
        for (Node* r : references(value)) {
            if (ef.is_fluent_reference(r) && (missing == nullptr || r->id < missing->id)) missing = r;
        }
        if (missing != nullptr) refuse("Found an uninitialized fluent: ", missing);
        return value;
    };
    std::vector<Node*> out;
    for (Node* e : nodes) {
        std::shared_ptr<Effect> effect = get_effect(ef, simplifier(times.fold_interval(e)), nullptr);
        if (!effect || !(ef.is_start_anchor(effect->timing) || ef.is_zero(effect->timing))) {
            out.push_back(e);
            continue;
        }
        std::vector<Node*> args;
        args.reserve(effect->args.size());
        for (Node* a : effect->args) args.push_back(read(a));
        Node* reference = ef.make_fluent_reference(effect->fluent, args);
        Node* value = read(effect->value);
        auto [it, first] = given.emplace(reference, value);
        if (!first) {
            // The same value given again is that one value; two that differ
            // are refused with the problem.
            const model::TypeBase& type = *effect->fluent->type();
            if (model::value_of_type(ef, it->second, type) == model::value_of_type(ef, value, type)) continue;
            refuse("Found a double-initialization of fluent: ", reference);
        }
        out.push_back(ef.make_temporal_expression(ef.make_point_interval(ef.make_start_anchor()),
                                                  ef.make_assign(reference, value)));
    }
    return out;
}

}  // namespace

const std::vector<Node*>& SmtPlanner::statements(const ActionPtr& a) {
    auto found = statements_.find(a);
    if (found != statements_.end()) return found->second;
    const std::vector<Node*> nodes = a ? std::vector<Node*>(a->expressions().begin(), a->expressions().end())
                                       : with_start_values_in_order(env_, problem_->expressions());
    std::vector<std::pair<std::string, Node*>> keyed;
    for (Node* e : nodes) {
        // A condition of the problem over no point asks nothing.
        if (!a && model::problem_statement_asks_nothing(env_.get_expression_factory(), e)) continue;
        std::ostringstream text;
        text << print_expression{e};
        keyed.emplace_back(text.str(), e);
    }
    // Two nodes that print alike stay in node order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<Node*> ordered;
    for (const auto& [text, e] : keyed) ordered.push_back(e);
    return statements_.emplace(a, std::move(ordered)).first->second;
}

void SmtPlanner::build_effect_table() {
    model::ExpressionSimplifier simplifier(env_);
    model::TimeSimplifier times(env_);
    model::ExpressionFactory& ef = env_.get_expression_factory();
    auto add = [&](Node* expression, const ActionPtr& action) {
        std::shared_ptr<Effect> effect = get_effect(ef, simplifier(times.fold_interval(expression)), action);
        if (!effect) return;
        // Its time is walked on its own (frame axioms, the abstract step).
        effect->timing = model::exact_time(ef, effect->timing);
        fluent_effects[effect->fluent].push_back(std::move(effect));
    };
    for (Node* e : statements(nullptr)) add(e, nullptr);
    for (const auto& [name, action] : problem_->actions()) {
        for (Node* e : statements(action)) add(e, action);
    }
}

std::shared_ptr<Plan> SmtPlanner::solve() {
    refuse_fluents_without_start_value();
    model::ExpressionSimplifier simplifier(problem_->env_);
    Configuration& config = env_.get_configuration();
    const long max_horizon = config.get_integer_value("smt-max-horizon");
    const std::size_t H = max_horizon < 0 ? 0 : static_cast<std::size_t>(max_horizon);
    // Each instant at which something happens takes a step, and the windows
    // of uncertain ends add instants that no step of one length has: the
    // horizon reaches as far for a plan of one step of uncertain length as
    // for one step of its action at one length.
    const std::size_t last = H < 3 ? H : H + uncertain_instants;
    for (std::size_t h = 2; h < last; ++h) {
        const bool optimal = config.get_boolean_value("smt-optimal");
        const std::shared_ptr<smt::MSatSolver> made = smt_factory.make_smt_solver(optimal);
        std::shared_ptr<smt::SmtSolver> solver = made;
        VELKO_LOG(INFO) << "[SMTPlanner] h: " << h;
        bool abstract = false;
        if (optimal) {
            std::shared_ptr<smt::SmtOptimizer> optimizer = made;
            abstract = encode_optimization_objectives(h, optimizer, simplifier);
        }
        encode(h, solver, simplifier, abstract);
        const bool sat = solver->solve() == smt::SmtSolver::SAT;
        if (!abstract) {
            if (sat) return map_back(build_plan(h, solver));
            continue;
        }
        if (!sat) {
            VELKO_LOG(INFO) << "[SMTPlanner] The formula with the abstract step is unsatisfiable: problem unsolvable.";
            return nullptr;
        }
        if (smt_factory.is_true(solver->get_value(concrete_goal))) return map_back(build_plan(h, solver));
        // The objectives favour models that leave work to the abstract step
        // (their last concrete time can be smaller), so a plan complete
        // within these steps may exist although this model is not one: ask
        // for one before trying a longer horizon.
        solver->push();
        solver->add_assertion(concrete_goal);
        const bool complete = solver->solve() == smt::SmtSolver::SAT;
        if (complete) return map_back(build_plan(h, solver));
        solver->pop();
    }
    return nullptr;
}

void SmtPlanner::print_debug_information(std::shared_ptr<smt::SmtSolver>& solver) {
    std::ostream& out = std::cout;
    const std::string rule(40, '/');
    auto entry = [&](Node* term) {
        out << smt::print_formula{term} << " = " << smt::print_formula{solver->get_value(term)} << std::endl;
    };
    // Sections after the first start with an empty line.
    bool first = true;
    auto title = [&](const char* text) {
        if (!first) out << std::endl;
        first = false;
        out << text << std::endl;
    };
    auto section = [&](const char* text, const auto& table) {
        title(text);
        for (const auto& [key, term] : table) entry(term);
    };
    out << std::endl << rule << std::endl;
    section("T FORMULAE:", t_formulae);
    section("DUR FORMULAE:", dur_formulae);
    section("FLUENT FORMULAE:", fluent_formulae);
    section("FLUENT FUNCTION FORMULAE:", fluent_function_formulae);
    section("PARAM FORMULAE:", param_formulae);
    section("ACTION FORMULAE:", action_formulae);
    title("INSTANCES:");
    for (const auto& [instance, code] : instance_codes) {
        out << instance->name() << " = " << smt::print_formula{solver->get_value(code)} << std::endl;
    }
    title("CONCRETE GOAL:");
    if (concrete_goal != nullptr) out << smt::print_formula{concrete_goal} << std::endl;
    section("MOD FLUENTS:", mod_fluents);
    section("MOD FLUENT FUNCTIONS:", mod_fluent_functions);
    out << rule << std::endl << std::endl;
}

}  // namespace velko
