#include "model/compilers/grounder.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.h"
#include "core/log.h"
#include "model/action.h"
#include "model/action_times.h"
#include "model/constant.h"
#include "model/domain.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expressions/contains.h"
#include "model/expressions/free_vars.h"
#include "model/expressions/printer.h"
#include "model/expressions/simplifier.h"
#include "model/expressions/substitution.h"
#include "model/expressions/time_simplifier.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/metric.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/simulated_effect.h"
#include "model/types.h"
#include "model/user_type.h"
#include "plans/pot_plan.h"
#include "plans/time_triggered_plan.h"

namespace velko::model {

namespace {

// The message of an error without its kind, as the pruning line prints it.
std::string message_of(const VelkoError& e) {
    std::string_view text = e.what();
    text.remove_prefix(std::min(text.size(), e.kind().size() + 2));
    return std::string(text);
}

// The function of a ground action's simulated effect: the lifted function,
// called with the values of the ground action's combination in place of the
// arguments it is given.
struct BoundSimulatedEffect {
    std::shared_ptr<SimulatedEffectImpl> lifted;
    std::vector<Node*> values;

    std::vector<Node*> operator()(const SearchState* state, const std::unordered_map<Node*, unsigned long>& indices,
                                  const std::vector<Node*>& /*arguments*/) const {
        return lifted->function(state, indices, values);
    }
};

// The substitution of one value combination: each key node becomes its
// image, keyed by the rebuilt node, as an ExpressionSubstituter with an
// empty head map and the flag cleared does. That class copies its tables
// when built, which for hundreds of thousands of combinations costs more
// than the substitution itself; this one is built once and re-aimed.
//
// Over ExpressionIdentity it substitutes only. Over ExpressionSimplifier it
// substitutes and folds in one pass, with the same result as folding the
// substituted expression (the simplifier rewrites bottom-up from the
// children's values alone), but without interning the substituted
// expression first, most of which folding would throw away.
template <typename Base>
class CombinationSubstituter : public Base {
public:
    explicit CombinationSubstituter(Environment& env) : Base(env) {}

    // Forgets the previous combination. `images` must outlive the walks.
    void reset(const std::vector<std::pair<Node*, Node*>>* images) {
        images_ = images;
        this->clear_memoization();
    }

    void do_memoize_value(Node* node, Node* value) const override {
        // A combination has a handful of parameters: a scan beats hashing.
        for (const auto& [key, image] : *images_) {
            if (key == value) {
                value = image;
                break;
            }
        }
        Base::do_memoize_value(node, value);
    }

private:
    const std::vector<std::pair<Node*, Node*>>* images_ = nullptr;
};

std::shared_ptr<ParameterImpl> fresh_copy(const std::shared_ptr<ParameterImpl>& p) {
    return std::make_shared<ParameterImpl>(p->name(), p->type());
}

// A time point at which initial values are given: the start of the plan.
bool starts_plan(const ExpressionFactory& ef, Node* point) {
    return ef.is_start_anchor(point) || (is_numeric_constant(ef, point) && to_rational(ef, point) == rational(0));
}

// Whether every argument of a reference is a value.
bool has_value_arguments(const ExpressionFactory& ef, Node* reference) {
    for (Node* a : reference->children()) {
        if (!ef.is_constant(a) && !ef.is_instance_reference(a)) return false;
    }
    return true;
}

}  // namespace

NodeSet written_references(const ProblemInstanceImpl& problem) {
    ExpressionFactory& ef = problem.env_.get_expression_factory();
    NodeSet written;
    NodeSet seen;
    std::vector<Node*> stack;
    auto walk = [&](Node* root) {
        stack.push_back(root);
        while (!stack.empty()) {
            Node* n = stack.back();
            stack.pop_back();
            if (!seen.insert(n).second) continue;
            if (ef.is_assign(n) || ef.is_increase(n) || ef.is_decrease(n)) written.insert(n->child(0));
            stack.insert(stack.end(), n->children().begin(), n->children().end());
        }
    };
    for (const auto& [name, action] : problem.actions()) {
        for (Node* e : action->expressions()) walk(e);
        for (const auto& s : action->simulated_effects()) written.insert(s->fluents.begin(), s->fluents.end());
    }
    // Assignments at the plan's start are the start values; only later ones
    // write.
    NodeSet timed;
    std::swap(written, timed);
    for (Node* e : problem.expressions()) {
        if (!ef.is_temporal_expression(e)) continue;
        Node* interval = e->child(0);
        if (!ef.is_point_interval(interval) || !starts_plan(ef, interval->child(0))) walk(e->child(1));
    }
    std::swap(written, timed);
    // A timed value names its fluent through arguments read in the state at
    // its time (`[2] f(loc) := true`): it may write the fluent for any
    // objects of those arguments' types.
    for (Node* target : timed) {
        if (!ef.is_fluent_reference(target)) {
            written.insert(target);
            continue;
        }
        const std::shared_ptr<FluentImpl> fluent = ef.get_fluent_from_reference(target);
        const auto& parameters = fluent->parameters();
        // The arguments read in a state range over their type's objects,
        // counted as every enumeration of ground objects counts them.
        std::vector<std::size_t> read;
        std::vector<std::uint64_t> sizes;
        std::uint64_t combinations = 1;
        bool enumerable = true;
        for (std::size_t i = 0; i < target->num_children && enumerable; ++i) {
            Node* a = target->child(i);
            if (ef.is_instance_reference(a) || ef.is_constant(a)) continue;
            const std::shared_ptr<TypeBase>& type = parameters[i]->type();
            enumerable = type->is_user_defined();
            read.push_back(i);
            sizes.push_back(enumerable ? domain_size(problem.instances(), type) : 0);
            combinations *= sizes.back();
        }
        if (!enumerable) {
            written.insert(target);
            continue;
        }
        std::vector<Node*> arguments(target->children().begin(), target->children().end());
        for (std::uint64_t c = 0; c < combinations; ++c) {
            std::uint64_t rest = c;
            for (std::size_t j = 0; j < read.size(); ++j) {
                arguments[read[j]] =
                    domain_item(problem.env_, problem.instances(), parameters[read[j]]->type(), rest % sizes[j]);
                rest /= sizes[j];
            }
            written.insert(ef.make_fluent_reference(fluent, arguments));
        }
    }
    return written;
}

StaticFluents::StaticFluents(const ProblemInstanceImpl& problem) : ef_(problem.env_.get_expression_factory()) {
    std::unordered_set<const FluentImpl*> written;
    for (Node* target : written_references(problem)) {
        if (ef_.is_fluent_reference(target)) written.insert(ef_.get_fluent_from_reference(target).get());
    }
    std::vector<Node*> initial;
    for (Node* e : problem.expressions()) {
        Node* body = e;
        if (ef_.is_temporal_expression(e)) {
            if (!ef_.is_point_interval(e->child(0)) || !starts_plan(ef_, e->child(0)->child(0))) continue;
            body = e->child(1);
        }
        if (ef_.is_assign(body)) initial.push_back(body);
    }
    for (const auto& [name, fluent] : problem.fluents()) {
        if (written.count(fluent.get()) == 0) static_.insert(fluent.get());
    }
    std::unordered_map<const FluentImpl*, std::uint64_t> given;
    // A start value is a value: folded by the model's rule before a time
    // reads it, where a division would be exact (`n := 3/2` holds 1).
    const ExpressionSimplifier value_of(problem.env_);
    for (Node* assignment : initial) {
        Node* target = assignment->child(0);
        if (!ef_.is_fluent_reference(target) || !is_static(ef_.get_fluent_from_reference(target).get())) continue;
        const std::shared_ptr<FluentImpl> fluent = ef_.get_fluent_from_reference(target);
        Node* value = value_of_type(ef_, value_of(assignment->child(1)), *fluent->type());
        if (!assigned_.emplace(target, value).second) continue;
        ++given[fluent.get()];
        // Only numbers make durations.
        if (!fluent->type()->is_boolean() && is_numeric_constant(ef_, value)) values_.emplace(target, value);
    }
    // A static fluent is partial when it has values for fewer argument
    // combinations than it has; one with an argument of no finite domain
    // always is. A fluent the start gives no value at all is no table of data
    // the problem fills: it is left alone.
    for (const auto& [name, fluent] : problem.fluents()) {
        if (!is_static(fluent.get()) || given.count(fluent.get()) == 0) continue;
        const std::uint64_t values = given[fluent.get()];
        bool partial = false;
        std::uint64_t combinations = 1;
        for (const auto& p : fluent->parameters()) {
            if (!p->type()->is_finite_domain()) {
                partial = true;
                continue;
            }
            const std::uint64_t size = domain_size(problem.instances(), p->type());
            if (size == 0) {
                partial = false;
                break;
            }
            // Past the number of values the exact product does not matter.
            if (combinations <= values) {
                combinations = size > UINT64_MAX / combinations ? UINT64_MAX : combinations * size;
            }
            partial = partial || combinations > values;
        }
        if (partial) partial_.insert(fluent.get());
    }
}

bool StaticFluents::missing(Node* reference) const {
    return ef_.is_fluent_reference(reference) && is_partial(ef_.get_fluent_from_reference(reference).get()) &&
           assigned_.count(reference) == 0 && has_value_arguments(ef_, reference);
}

bool reads_missing_static_value(const ProblemInstanceImpl& problem) {
    StaticFluents statics(problem);
    if (!statics.has_partial()) return false;
    ExpressionFactory& ef = problem.env_.get_expression_factory();
    ExpressionFreeVars reads(problem.env_);
    for (const auto& [name, action] : problem.actions()) {
        for (Node* e : action->expressions()) {
            for (Node* r : reads(e)) {
                if (statics.is_partial(ef.get_fluent_from_reference(r).get())) return true;
            }
        }
    }
    return false;
}

namespace {

// The constant check of grounding, which also rejects a reference to a
// static fluent that has no value at the start: nothing gives it one later.
// With ground fluents the reference is the ground symbol's, read through
// the grounder's table back to the lifted application.
class ValueChecker : public ConstantChecker {
public:
    ValueChecker(Environment& env, const StaticFluents& statics, const std::unordered_map<Node*, Node*>& lifted)
        : ConstantChecker(env), statics_(statics), lifted_(lifted) {}

    Node* walk_fluent_reference(Node* node) const override {
        auto it = lifted_.find(node);
        if (statics_.missing(it == lifted_.end() ? node : it->second)) {
            UndefinedConstantError e("No value for fluent ");
            e.stream() << print_expression{node};
            throw e;
        }
        return ConstantChecker::walk_fluent_reference(node);
    }

private:
    const StaticFluents& statics_;
    const std::unordered_map<Node*, Node*>& lifted_;
};

// Folds a ground condition with the static fluents at their start values:
// over the simplifier, each such reference becomes its value as the walk
// rebuilds it, so the condition folds in one pass.
class StartValueFolder : public ExpressionSimplifier {
public:
    StartValueFolder(Environment& env, const std::unordered_map<Node*, Node*>& values)
        : ExpressionSimplifier(env), ef_(env.get_expression_factory()), values_(values) {}

    void do_memoize_value(Node* node, Node* value) const override {
        auto it = values_.find(value);
        if (it != values_.end() && (ef_.is_constant(it->second) || ef_.is_instance_reference(it->second))) {
            value = it->second;
        }
        ExpressionSimplifier::do_memoize_value(node, value);
    }

private:
    ExpressionFactory& ef_;
    const std::unordered_map<Node*, Node*>& values_;
};

}  // namespace

class Grounder::Computation {
public:
    explicit Computation(Grounder& g)
        : g_(g),
          env_(g.input_->env_),
          ef_(env_.get_expression_factory()),
          mf_(*env_.get_model_factory()),
          input_(*g.input_) {}

    void run();

private:
    // Walks the combinations of values of the finite parameters among
    // `parameters` (the first varying fastest), calling visit(values) for
    // each; `values` holds one node per finite parameter in parameter order.
    // An empty domain gives no combination. The values are advanced in
    // place, odometer fashion, so no cross product is ever built.
    template <typename Visit>
    void for_each_combination(const std::vector<std::shared_ptr<ParameterImpl>>& parameters, Visit&& visit);

    // The values of a finite type in the one enumeration order (domain.h),
    // listed once per type.
    const std::vector<Node*>& domain_values(const std::shared_ptr<TypeBase>& type);

    // The lifted name, "_" and the counter, skipping names of the input.
    std::string fresh_name(const std::string& lifted, std::uint64_t& counter) const;

    void ground_fluents();
    void ground_constants();
    void ground_action(const std::shared_ptr<ActionImpl>& action);
    void ground_action_without_finite_parameters(const std::shared_ptr<ActionImpl>& action);
    void ground_combination(const std::shared_ptr<ActionImpl>& action, const std::vector<Node*>& values);
    // The whole rewriting chain of the current combination; the constant
    // check only when `check`.
    Node* rewrite(Node* lifted, bool check) const;
    // An atom of the action being ground: a fluent applied to arguments
    // that are values or finite parameters (the position of the value in
    // a combination), as a condition, its negation, or the target of an
    // effect at `timing`.
    struct Atom {
        std::shared_ptr<FluentImpl> fluent;
        std::vector<Node*> arguments;
        std::vector<std::size_t> positions;
        bool negated = false;
        Node* timing = nullptr;
    };
    // Reads the action's expressions into atoms; false when one is of
    // another form.
    bool read_atoms(const std::shared_ptr<ActionImpl>& action);
    bool read_atom(Node* reference, Atom& atom) const;
    Node* ground_atom(const Atom& atom, const std::vector<Node*>& values);
    // For an action read into atoms: true when the combination can never
    // be applied and has been dealt with (named when grounding would make
    // it, else not), false when it must be ground.
    bool skip_never_applicable(const std::shared_ptr<ActionImpl>& action, const std::vector<Node*>& values);
    // Whether `condition` is false with the static fluents at their start
    // values.
    bool folds_to_false(Node* condition) const;
    // Whether the ground condition `e` (the action's expression `i`) asks
    // something at every length the combination's step may take, and
    // whether its times lie within the step at every one of them.
    bool asks_at_every_length(const std::shared_ptr<ActionImpl>& action, std::size_t i, Node* e);
    bool within_at_every_length(const std::shared_ptr<ActionImpl>& action, std::size_t i, Node* e);
    // The duration constraints of the combination being ground, rewritten
    // on the first request.
    const std::vector<Node*>& combination_lengths(const std::shared_ptr<ActionImpl>& action);
    // Whether every fluent reference in `expressions` has a start value.
    bool all_initialised(const std::vector<Node*>& expressions) const;
    // The cost of the lifted action in the cost metric set aside; raises when
    // it has none.
    Node* lifted_cost(const std::shared_ptr<ActionImpl>& action) const;
    void enter(const std::shared_ptr<ActionImpl>& lifted, std::vector<Node*> values,
               std::shared_ptr<ActionImpl> ground, Node* cost);

    Grounder& g_;
    Environment& env_;
    ExpressionFactory& ef_;
    ModelFactory& mf_;
    const ProblemInstanceImpl& input_;

    std::unordered_map<const TypeBase*, std::vector<Node*>> domains_;
    std::unique_ptr<FunApplySubstituter> fun_apply_;
    std::unique_ptr<ExpressionSimplifier> simplifier_;
    std::unique_ptr<ConstantChecker> checker_;
    std::unique_ptr<StaticFluents> statics_;
    std::unique_ptr<ExpressionFreeVars> reads_;
    // Static fluents in duration constraints become their values, so that
    // the planners can read the durations as numbers.
    std::unique_ptr<ExpressionSubstituter> fold_static_;
    std::unique_ptr<CombinationSubstituter<ExpressionIdentity>> substitute_;
    std::unique_ptr<CombinationSubstituter<ExpressionSimplifier>> substitute_and_fold_;
    std::unique_ptr<CheckContainsWalker> has_constant_;
    // Only when never applicable ground actions are dropped: the folder of
    // conditions over static start values, and every reference the start
    // gives a value.
    std::unique_ptr<StartValueFolder> fold_start_;
    std::unordered_set<Node*> initialised_;
    std::shared_ptr<MinimizeActionCost> lifted_costs_;
    std::shared_ptr<MinimizeActionCost> ground_costs_;

    // Reused by every combination of every action, to spare allocations.
    std::vector<std::pair<Node*, Node*>> images_;
    // Of the action being ground: which parameters are finite, their
    // references, and which expressions mention a constant.
    std::vector<bool> finite_;
    std::vector<Node*> parameter_references_;
    std::vector<bool> checked_;
    std::vector<bool> folded_;
    // Conditions that read a static fluent.
    std::vector<bool> static_condition_;
    // Conditions over intervals that ask something, and lie within the
    // action, at every length it may take, as the lifted action shows; the
    // others are judged at the lengths of each combination.
    std::vector<bool> asks_everywhere_;
    std::vector<bool> within_everywhere_;
    std::vector<Node*> combination_lengths_;
    bool combination_lengths_read_ = false;

    // Set when every expression of the action being ground is such an atom
    // or has no parameter (and so the same fate in every combination):
    // whether a combination can never be applied, and whether grounding
    // keeps it, are then told from its atoms alone, without rewriting.
    bool atoms_only_ = false;
    std::vector<Atom> conditions_;
    std::vector<Atom> effects_;
    // The fluent references of the expressions without parameters that
    // the ground actions keep.
    std::vector<Node*> fixed_references_;
    std::vector<Node*> atom_arguments_;
    std::vector<Node*> atom_targets_;
    std::vector<Node*> expressions_;
    std::vector<std::pair<Node*, Node*>> written_;

    std::vector<std::shared_ptr<ActionImpl>> actions_;
    std::vector<std::shared_ptr<FluentImpl>> fluents_;
    std::vector<std::shared_ptr<ConstantImpl>> constants_;
};

const std::vector<Node*>& Grounder::Computation::domain_values(const std::shared_ptr<TypeBase>& type) {
    auto [it, inserted] = domains_.try_emplace(type.get());
    if (inserted) {
        const auto& instances = input_.instances();
        if (type->is_user_defined()) {
            // domain_item would scan the instance table once per index; one
            // scan in the same (name) order lists them all.
            for (const auto& [name, instance] : instances) {
                if (instance->type().get() == type.get()) it->second.push_back(ef_.make_instance_reference(instance));
            }
        } else {
            const std::uint64_t size = domain_size(instances, type);
            it->second.reserve(size);
            for (std::uint64_t i = 0; i < size; ++i) {
                it->second.push_back(domain_item(env_, instances, type, i));
            }
        }
    }
    return it->second;
}

template <typename Visit>
void Grounder::Computation::for_each_combination(const std::vector<std::shared_ptr<ParameterImpl>>& parameters,
                                                 Visit&& visit) {
    std::vector<const std::vector<Node*>*> domains;
    for (const auto& p : parameters) {
        std::shared_ptr<TypeBase> type = p->type();
        if (!type->is_finite_domain()) continue;
        const std::vector<Node*>& d = domain_values(type);
        if (d.empty()) return;
        domains.push_back(&d);
    }
    std::vector<std::size_t> digits(domains.size(), 0);
    std::vector<Node*> values;
    values.reserve(domains.size());
    for (const auto* d : domains) values.push_back(d->front());
    while (true) {
        visit(values);
        std::size_t j = 0;
        for (; j < domains.size(); ++j) {
            if (++digits[j] < domains[j]->size()) {
                values[j] = (*domains[j])[digits[j]];
                break;
            }
            digits[j] = 0;
            values[j] = domains[j]->front();
        }
        if (j == domains.size()) return;
    }
}

std::string Grounder::Computation::fresh_name(const std::string& lifted, std::uint64_t& counter) const {
    std::string candidate;
    do {
        candidate = lifted + "_" + std::to_string(counter++);
    } while (input_.has_name(candidate));
    return candidate;
}

void Grounder::Computation::run() {
    static const char* const kNotFlat = "The grounding phase can be only applied to flattened models!";
    require_flat(input_, kNotFlat);
    // A member of an object read in a flat problem (`x.lo`, `u1.lo`) is a
    // constant of a type: the combinations would read it as no value and
    // leave the steps out, where flattening reads the object's own value.
    // Only a type that declares constants has such a member.
    if (needs_flattening(input_)) {
        const CheckContainsWalker reads_member(env_, ExpressionOperatorKind::DOT);
        auto any_reads_member = [&](const auto& statements) {
            return std::any_of(statements.begin(), statements.end(), [&](Node* e) { return reads_member(e); });
        };
        if (any_reads_member(input_.expressions())) throw InternalError(kNotFlat);
        for (const auto& [name, action] : input_.actions()) {
            if (any_reads_member(action->expressions())) throw InternalError(kNotFlat);
        }
    }
    VELKO_LOG(DEBUG) << "Grounder started!";

    VELKO_LOG(DEBUG) << "--> Re-introduce the top-level instances";
    std::vector<std::shared_ptr<InstanceImpl>> instances;
    instances.reserve(input_.instances().size());
    for (const auto& [name, instance] : input_.instances()) instances.push_back(instance);

    if (g_.ground_fluents_) {
        VELKO_LOG(DEBUG) << "--> Ground the top-level fluents and constants";
        ground_fluents();
        ground_constants();
    } else {
        VELKO_LOG(DEBUG) << "--> Re-introduce the top-level fluents and constants";
        for (const auto& [name, fluent] : input_.fluents()) fluents_.push_back(fluent);
        for (const auto& [name, constant] : input_.constants()) constants_.push_back(constant);
    }

    simplifier_ = std::make_unique<ExpressionSimplifier>(env_);
    fun_apply_ = std::make_unique<FunApplySubstituter>(env_, &g_.ground_fluent_table_, &g_.ground_constant_table_,
                                                       g_.ground_fluents_);
    statics_ = std::make_unique<StaticFluents>(input_);
    checker_ = std::make_unique<ValueChecker>(env_, *statics_, g_.ground_to_lifted_reference_);
    reads_ = std::make_unique<ExpressionFreeVars>(env_);
    if (!statics_->values().empty()) {
        std::unordered_map<Node*, Node*> values;
        for (const auto& [reference, value] : statics_->values()) values.emplace((*fun_apply_)(reference), value);
        fold_static_ = std::make_unique<ExpressionSubstituter>(env_, values, std::unordered_map<Node*, Node*>{}, false);
    }
    substitute_ = std::make_unique<CombinationSubstituter<ExpressionIdentity>>(env_);
    substitute_and_fold_ = std::make_unique<CombinationSubstituter<ExpressionSimplifier>>(env_);
    has_constant_ = std::make_unique<CheckContainsWalker>(env_, ExpressionOperatorKind::CONSTANT_REFERENCE);
    if (g_.drop_never_applicable_ && !g_.ground_fluents_) {
        fold_start_ = std::make_unique<StartValueFolder>(env_, statics_->start_values());
        for (Node* e : input_.expressions()) {
            Node* body = e;
            if (ef_.is_temporal_expression(e)) {
                if (!ef_.is_point_interval(e->child(0)) || !starts_plan(ef_, e->child(0)->child(0))) continue;
                body = e->child(1);
            }
            if (ef_.is_assign(body)) initialised_.insert(body->child(0));
        }
    }

    VELKO_LOG(DEBUG) << "--> Re-introduce the user types";
    std::vector<std::shared_ptr<UserTypeImpl>> user_types;
    for (const auto& [name, type] : input_.user_types()) user_types.push_back(type);

    lifted_costs_ = action_cost_metric(input_);
    std::vector<std::shared_ptr<PlanQualityMetric>> metrics;
    for (const auto& metric : input_.metrics()) {
        if (metric->kind == MINIMIZE_ACTION_COST) continue;
        metrics.push_back(rewrite_objective(metric, [&](Node* e) { return (*fun_apply_)(e); }));
    }
    if (lifted_costs_) ground_costs_ = std::make_shared<MinimizeActionCost>();

    VELKO_LOG(DEBUG) << "--> Ground the actions";
    for (const auto& [name, action] : input_.actions()) {
        ground_action(action);
    }
    if (ground_costs_) metrics.push_back(ground_costs_);

    VELKO_LOG(DEBUG) << "--> Re-introduce all the expressions";
    std::vector<Node*> expressions;
    expressions.reserve(input_.expressions().size());
    for (Node* e : input_.expressions()) expressions.push_back((*fun_apply_)(e));
    std::vector<std::pair<Node*, Node*>> orderings;
    orderings.reserve(input_.labels_orderings().size());
    for (const auto& [first, second] : input_.labels_orderings()) {
        orderings.emplace_back((*fun_apply_)(first), (*fun_apply_)(second));
    }

    g_.result_ = mf_.make_problem_instance(actions_, fluents_, constants_, instances, user_types, expressions,
                                           orderings, metrics);
    VELKO_LOG(DEBUG) << "Grounding completed! (" << actions_.size() << " actions resulting)";
}

void Grounder::Computation::ground_fluents() {
    for (const auto& entry : input_.fluents()) {
        const std::shared_ptr<FluentImpl>& fluent = entry.second;
        const auto& parameters = fluent->parameters();
        bool finite = false;
        for (const auto& p : parameters) finite = finite || p->type()->is_finite_domain();
        if (!finite) {
            fluents_.push_back(fluent);
            continue;
        }
        g_.fluent_counter_ = 0;
        std::shared_ptr<TypeBase> type = fluent->type();
        for_each_combination(parameters, [&](const std::vector<Node*>& values) {
            std::vector<std::shared_ptr<ParameterImpl>> open;
            for (const auto& p : parameters) {
                if (!p->type()->is_finite_domain()) open.push_back(fresh_copy(p));
            }
            auto ground = mf_.make_fluent(fresh_name(fluent->name(), g_.fluent_counter_), type, {}, open);
            g_.ground_fluent_table_.emplace(GroundKey<FluentImpl>{fluent, values}, ground);
            g_.ground_to_lifted_reference_.emplace(ef_.make_fluent_reference(ground, {}),
                                                   ef_.make_fluent_reference(fluent, values));
            fluents_.push_back(std::move(ground));
        });
    }
}

void Grounder::Computation::ground_constants() {
    const bool pddl = env_.get_configuration().get_boolean_value("pddl");
    for (const auto& entry : input_.constants()) {
        const std::shared_ptr<ConstantImpl>& constant = entry.second;
        const auto& parameters = constant->parameters();
        if (parameters.empty()) {
            constants_.push_back(constant);
            continue;
        }
        for (const auto& p : parameters) {
            if (!p->type()->is_finite_domain()) {
                throw InternalError("Ground all not supported for Constant with infinite formal parameters!");
            }
        }
        g_.constant_counter_ = 0;
        std::shared_ptr<TypeBase> type = constant->type();
        // A constant without an own table has no value for any combination.
        std::shared_ptr<FunctionValueImpl> table = constant->value();
        for_each_combination(parameters, [&](const std::vector<Node*>& values) {
            Node* value = table ? table->assignment(values) : nullptr;
            std::shared_ptr<FunctionValueImpl> ground_table;
            if (value != nullptr) {
                ground_table = std::make_shared<FunctionValueImpl>(value);
            } else if (pddl) {
                ground_table = std::make_shared<FunctionValueImpl>();
            } else {
                throw InternalError("Constants values are not fully defined!");
            }
            auto ground = mf_.make_constant(fresh_name(constant->name(), g_.constant_counter_), type, {}, {},
                                            {{"", std::move(ground_table)}});
            g_.ground_constant_table_.emplace(GroundKey<ConstantImpl>{constant, values}, ground);
            constants_.push_back(std::move(ground));
        });
    }
}

bool Grounder::Computation::read_atom(Node* reference, Atom& atom) const {
    if (!ef_.is_fluent_reference(reference)) return false;
    atom.fluent = ef_.get_fluent_from_reference(reference);
    for (Node* a : reference->children()) {
        std::size_t position = SIZE_MAX;
        if (ef_.is_parameter_reference(a)) {
            // The position among the finite parameters.
            std::size_t finite = 0;
            for (std::size_t i = 0; i < parameter_references_.size() && position == SIZE_MAX; ++i) {
                if (parameter_references_[i] == a) {
                    if (!finite_[i]) return false;
                    position = finite;
                }
                if (finite_[i]) ++finite;
            }
            if (position == SIZE_MAX) return false;
        } else if (!ef_.is_instance_reference(a)) {
            return false;
        }
        atom.arguments.push_back(a);
        atom.positions.push_back(position);
    }
    return true;
}

bool Grounder::Computation::read_atoms(const std::shared_ptr<ActionImpl>& action) {
    conditions_.clear();
    effects_.clear();
    fixed_references_.clear();
    if (!g_.prune_actions_ || ground_costs_ || !action->simulated_effects().empty()) return false;
    for (bool f : finite_) {
        if (!f) return false;
    }
    const CheckContainsWalker has_parameter(env_, ExpressionOperatorKind::PARAMETER_REFERENCE);
    std::size_t index = 0;
    for (Node* e : action->expressions()) {
        const std::size_t i = index++;
        if (checked_[i] || folded_[i]) return false;
        if (!has_parameter(e)) {
            // The same in every combination: the rewriting chain is the
            // simplifier alone.
            Node* simple = (*simplifier_)(e);
            Node* truth = ef_.is_temporal_expression(simple) ? simple->child(1) : simple;
            const auto k = ExpressionFactory::kind(truth);
            if (k == ExpressionOperatorKind::TRUE) continue;
            const bool effect = (ef_.is_assign(truth) && !ef_.is_duration_anchor(truth->child(0))) ||
                                ef_.is_increase(truth) || ef_.is_decrease(truth);
            if (k == ExpressionOperatorKind::FALSE || effect) {
                return false;
            }
            std::vector<Node*> stack{simple};
            while (!stack.empty()) {
                Node* n = stack.back();
                stack.pop_back();
                if (ef_.is_fluent_reference(n)) fixed_references_.push_back(n);
                stack.insert(stack.end(), n->children().begin(), n->children().end());
            }
            continue;
        }
        Node* timing = nullptr;
        Node* body = e;
        if (ef_.is_temporal_expression(e)) {
            if (has_parameter(e->child(0)) || !asks_everywhere_[i]) return false;
            body = e->child(1);
            if (ef_.is_point_interval(e->child(0))) timing = (*simplifier_)(e->child(0)->child(0));
        }
        Atom atom;
        if (ef_.is_assign(body)) {
            // Bare assignments happen at the start.
            if (timing == nullptr && ef_.is_temporal_expression(e)) return false;
            if (timing == nullptr) timing = ef_.make_start_anchor();
            Node* value = body->child(1);
            if (!ef_.is_boolean_constant(value) && !ef_.is_instance_reference(value)) return false;
            if (!read_atom(body->child(0), atom)) return false;
            atom.timing = timing;
            effects_.push_back(std::move(atom));
        } else {
            atom.negated = ef_.is_not(body);
            if (!read_atom(atom.negated ? body->child(0) : body, atom)) return false;
            conditions_.push_back(std::move(atom));
        }
    }
    return true;
}

Node* Grounder::Computation::ground_atom(const Atom& atom, const std::vector<Node*>& values) {
    atom_arguments_.assign(atom.arguments.begin(), atom.arguments.end());
    for (std::size_t j = 0; j < atom_arguments_.size(); ++j) {
        if (atom.positions[j] != SIZE_MAX) atom_arguments_[j] = values[atom.positions[j]];
    }
    return ef_.make_fluent_reference(atom.fluent, atom_arguments_);
}

bool Grounder::Computation::skip_never_applicable(const std::shared_ptr<ActionImpl>& action,
                                                  const std::vector<Node*>& values) {
    const auto& starts = statics_->start_values();
    bool never = false;
    for (const Atom& c : conditions_) {
        if (!statics_->is_static(c.fluent.get())) continue;
        auto it = starts.find(ground_atom(c, values));
        if (it == starts.end() || !ef_.is_boolean_constant(it->second)) continue;
        if (ef_.kind(it->second) == (c.negated ? ExpressionOperatorKind::TRUE : ExpressionOperatorKind::FALSE)) {
            never = true;
            break;
        }
    }
    if (!never) return false;
    for (Node* r : fixed_references_) {
        if (initialised_.count(r) == 0) return false;
    }
    for (const Atom& c : conditions_) {
        if (initialised_.count(ground_atom(c, values)) == 0) return false;
    }
    atom_targets_.clear();
    for (const Atom& e : effects_) {
        Node* target = ground_atom(e, values);
        if (initialised_.count(target) == 0) return false;
        atom_targets_.push_back(target);
    }
    // Two effects on one reference at one time point: grounding drops the
    // combination, and it takes no name.
    for (std::size_t a = 0; a < effects_.size(); ++a) {
        for (std::size_t b = a + 1; b < effects_.size(); ++b) {
            if (atom_targets_[a] == atom_targets_[b] && effects_[a].timing == effects_[b].timing) return true;
        }
    }
    fresh_name(action->name(), g_.action_counter_);
    return true;
}

bool Grounder::Computation::folds_to_false(Node* condition) const {
    // A condition the folding cannot take is one the search evaluates as
    // it is, errors and all: it leaves the ground action in.
    try {
        return ExpressionFactory::kind((*fold_start_)(condition)) == ExpressionOperatorKind::FALSE;
    } catch (const VelkoError&) {
        return false;
    }
}

const std::vector<Node*>& Grounder::Computation::combination_lengths(const std::shared_ptr<ActionImpl>& action) {
    if (combination_lengths_read_) return combination_lengths_;
    combination_lengths_.clear();
    std::size_t index = 0;
    for (Node* lifted : action->expressions()) {
        const std::size_t i = index++;
        if (ef_.is_temporal_expression(lifted) || !is_duration_constraint(ef_, lifted)) continue;
        Node* e = rewrite(lifted, checked_[i]);
        if (folded_[i]) e = (*simplifier_)((*fold_static_)(e));
        combination_lengths_.push_back(e);
    }
    combination_lengths_read_ = true;
    return combination_lengths_;
}

bool Grounder::Computation::asks_at_every_length(const std::shared_ptr<ActionImpl>& action, std::size_t i, Node* e) {
    if (asks_everywhere_[i] || !ef_.is_temporal_expression(e)) return true;
    return model::asks_at_every_length(ef_, combination_lengths(action), e);
}

bool Grounder::Computation::within_at_every_length(const std::shared_ptr<ActionImpl>& action, std::size_t i,
                                                   Node* e) {
    if (within_everywhere_[i] || !ef_.is_temporal_expression(e)) return true;
    return model::within_at_every_length(ef_, combination_lengths(action), e);
}

bool Grounder::Computation::all_initialised(const std::vector<Node*>& expressions) const {
    std::vector<Node*> stack(expressions.begin(), expressions.end());
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (ef_.is_fluent_reference(n) && initialised_.count(n) == 0) return false;
        stack.insert(stack.end(), n->children().begin(), n->children().end());
    }
    return true;
}

Node* Grounder::Computation::lifted_cost(const std::shared_ptr<ActionImpl>& action) const {
    return action_cost(*lifted_costs_, action);
}

void Grounder::Computation::enter(const std::shared_ptr<ActionImpl>& lifted, std::vector<Node*> values,
                                  std::shared_ptr<ActionImpl> ground, Node* cost) {
    GroundKey<ActionImpl> key{lifted, std::move(values)};
    g_.lifted_to_ground_action_.emplace(key, ground);
    g_.ground_to_lifted_action_.emplace(ground, std::move(key));
    if (ground_costs_) ground_costs_->add_cost(ground, cost);
    actions_.push_back(std::move(ground));
}

void Grounder::Computation::ground_action(const std::shared_ptr<ActionImpl>& action) {
    if (g_.ground_fluents_ && !action->simulated_effects().empty()) {
        throw InternalError("Grounding on fluents cannot be applied to problem with simulated effects");
    }
    bool finite = false;
    for (const auto& p : action->parameters()) finite = finite || p->type()->is_finite_domain();
    if (!finite) {
        ground_action_without_finite_parameters(action);
        return;
    }
    g_.action_counter_ = 0;
    // What every combination of this action needs to know about it.
    finite_.clear();
    parameter_references_.clear();
    for (const auto& p : action->parameters()) {
        finite_.push_back(p->type()->is_finite_domain());
        parameter_references_.push_back(ef_.make_parameter_reference(p));
    }
    checked_.clear();
    folded_.clear();
    static_condition_.clear();
    asks_everywhere_.clear();
    within_everywhere_.clear();
    std::vector<Node*> lengths;
    for (Node* e : action->expressions()) {
        if (!ef_.is_temporal_expression(e) && is_duration_constraint(ef_, e)) lengths.push_back(e);
    }
    for (Node* e : action->expressions()) {
        asks_everywhere_.push_back(model::asks_at_every_length(ef_, lengths, e));
        within_everywhere_.push_back(model::within_at_every_length(ef_, lengths, e));
    }
    for (Node* e : action->expressions()) {
        bool partial = false;
        bool known = false;
        if (statics_->has_partial() || fold_static_ || fold_start_) {
            for (Node* r : (*reads_)(e)) {
                const FluentImpl* f = ef_.get_fluent_from_reference(r).get();
                partial = partial || statics_->is_partial(f);
                known = known || statics_->is_static(f);
            }
        }
        checked_.push_back(partial || (*has_constant_)(e));
        folded_.push_back(known && fold_static_ && !ef_.is_temporal_expression(e) && is_duration_constraint(ef_, e));
        Node* inner = ef_.is_temporal_expression(e) ? e->child(1) : e;
        static_condition_.push_back(known && fold_start_ && !ef_.is_assign(inner) && !ef_.is_increase(inner) &&
                                    !ef_.is_decrease(inner));
    }
    atoms_only_ = fold_start_ && read_atoms(action);
    for_each_combination(action->parameters(), [&](const std::vector<Node*>& values) {
        if (atoms_only_ && skip_never_applicable(action, values)) return;
        ground_combination(action, values);
    });
}

void Grounder::Computation::ground_action_without_finite_parameters(const std::shared_ptr<ActionImpl>& action) {
    const auto& parameters = action->parameters();
    std::vector<std::shared_ptr<ParameterImpl>> fresh;
    std::unordered_map<Node*, Node*> renaming;
    for (const auto& p : parameters) {
        fresh.push_back(fresh_copy(p));
        renaming.emplace(ef_.make_parameter_reference(p), ef_.make_parameter_reference(fresh.back()));
    }
    // Without parameters there is nothing to rename.
    std::unique_ptr<ExpressionSubstituter> rename;
    if (!parameters.empty()) {
        rename = std::make_unique<ExpressionSubstituter>(env_, renaming, std::unordered_map<Node*, Node*>{}, false);
    }
    auto rewrite = [&](Node* e) {
        if (rename) e = (*rename)(e);
        return (*simplifier_)((*fun_apply_)(e));
    };
    std::vector<Node*> expressions;
    expressions.reserve(action->expressions().size());
    for (Node* e : action->expressions()) expressions.push_back(rewrite(e));
    Node* cost = ground_costs_ ? rewrite(lifted_cost(action)) : nullptr;
    auto ground =
        mf_.make_action(action->name(), {}, action->is_process(), fresh, expressions, action->simulated_effects());
    enter(action, {}, std::move(ground), cost);
}

Node* Grounder::Computation::rewrite(Node* lifted, bool check) const {
    // Without ground fluents the application rewriting is the identity and
    // nothing stands between substituting and folding.
    Node* e = g_.ground_fluents_ ? (*simplifier_)((*fun_apply_)((*substitute_)(lifted)))
                                 : (*substitute_and_fold_)(lifted);
    // No step of the chain makes a constant reference where the lifted
    // expression had none, and the check passes every other node.
    return check ? (*checker_)(e) : e;
}

void Grounder::Computation::ground_combination(const std::shared_ptr<ActionImpl>& action,
                                               const std::vector<Node*>& values) {
    const auto& parameters = action->parameters();
    const bool prune = g_.prune_actions_;
    std::vector<std::shared_ptr<ParameterImpl>> fresh;
    images_.clear();
    std::size_t next_value = 0;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (finite_[i]) {
            images_.emplace_back(parameter_references_[i], values[next_value++]);
        } else {
            fresh.push_back(fresh_copy(parameters[i]));
            images_.emplace_back(parameter_references_[i], ef_.make_parameter_reference(fresh.back()));
        }
    }
    // Nodes of one combination are rarely met again in another, so the memos
    // start afresh: that keeps them small and in cache.
    substitute_->reset(&images_);
    checker_->clear_memoization();
    if (g_.ground_fluents_) {
        fun_apply_->clear_memoization();
        simplifier_->clear_memoization();
    } else {
        substitute_and_fold_->reset(&images_);
    }

    bool dropped = false;
    // False on the static start values: made as ever, then left out.
    bool never_applicable = false;
    if (fold_start_) fold_start_->clear_memoization();
    combination_lengths_read_ = false;
    Node* cost = nullptr;
    expressions_.clear();
    written_.clear();
    try {
        std::size_t index = 0;
        for (Node* lifted : action->expressions()) {
            const std::size_t i = index++;
            Node* e = rewrite(lifted, checked_[i]);
            if (folded_[i]) e = (*simplifier_)((*fold_static_)(e));
            Node* truth = ef_.is_temporal_expression(e) ? e->child(1) : e;
            const auto k = ExpressionFactory::kind(truth);
            if (k == ExpressionOperatorKind::TRUE) {
                // A time outside the step leaves it not applicable, under a
                // condition that always holds too.
                if (!within_at_every_length(action, i, e)) expressions_.push_back(e);
                continue;
            }
            if (static_condition_[i] && !never_applicable && k != ExpressionOperatorKind::FALSE) {
                never_applicable = folds_to_false(truth) && asks_at_every_length(action, i, e);
            }
            expressions_.push_back(e);
            if (k == ExpressionOperatorKind::FALSE) {
                // Over an interval that holds no point at some length the
                // step may take, it asks nothing there.
                if (prune && asks_at_every_length(action, i, e)) {
                    dropped = true;
                    break;
                }
                continue;
            }
            // Only an assignment can be an effect; get_effect also refuses
            // the malformed ones.
            if (!ef_.is_assign(truth)) continue;
            std::shared_ptr<Effect> effect = get_effect(ef_, e, action);
            if (!effect) continue;
            // The written reference is the assignment's interned target.
            std::pair<Node*, Node*> written{effect->timing, truth->child(0)};
            bool seen = false;
            for (const auto& w : written_) seen = seen || w == written;
            if (!seen) {
                written_.push_back(written);
            } else if (prune) {
                dropped = true;
                break;
            }
        }
        if (ground_costs_) {
            Node* lifted = lifted_cost(action);
            // An action whose cost cannot be told is no better than one
            // whose conditions cannot: it is dropped the same way.
            if (!dropped) cost = rewrite(lifted, true);
        }
    } catch (const UndefinedConstantError& e) {
        VELKO_LOG(DEBUG) << "--> Pruning action " << action->name() << " because it contains a constant that "
                         << "is not initialized: " << message_of(e);
        dropped = true;
    }
    if (dropped) return;
    if (never_applicable && all_initialised(expressions_)) {
        // Named all the same, so that the names of those kept do not move.
        fresh_name(action->name(), g_.action_counter_);
        return;
    }

    std::vector<std::shared_ptr<SimulatedEffectImpl>> simulated;
    simulated.reserve(action->simulated_effects().size());
    for (const auto& s : action->simulated_effects()) {
        std::vector<Node*> fluents;
        fluents.reserve(s->fluents.size());
        for (Node* f : s->fluents) fluents.push_back((*substitute_)(f));
        simulated.push_back(
            std::make_shared<SimulatedEffectImpl>(s->timing, std::move(fluents), BoundSimulatedEffect{s, values}));
    }
    auto ground = mf_.make_action(fresh_name(action->name(), g_.action_counter_), {}, action->is_process(), fresh,
                                  expressions_, simulated);
    enter(action, values, std::move(ground), cost);
}

Grounder::Grounder(const std::shared_ptr<ProblemInstanceImpl>& problem, bool ground_fluents, bool prune_actions)
    : BasicTransformer(problem), ground_fluents_(ground_fluents), prune_actions_(prune_actions) {}

Grounder::~Grounder() = default;

void Grounder::do_computation() {
    Computation(*this).run();
}

std::pair<std::shared_ptr<ActionImpl>, std::vector<Node*>> Grounder::lift(const GroundKey<ActionImpl>& entry,
                                                                          const std::vector<Node*>& arguments) const {
    const auto& [lifted, values] = entry;
    const auto& parameters = lifted->parameters();
    auto missing = [] { return InternalError("Missing parameters initialization in grounder map-back!"); };
    if (parameters.size() != values.size() + arguments.size()) throw missing();
    std::vector<Node*> merged;
    merged.reserve(parameters.size());
    std::size_t next_value = 0;
    std::size_t next_argument = 0;
    for (const auto& p : parameters) {
        if (p->type()->is_finite_domain()) {
            if (next_value == values.size()) throw missing();
            merged.push_back(values[next_value++]);
        } else {
            if (next_argument == arguments.size()) throw missing();
            merged.push_back(arguments[next_argument++]);
        }
    }
    return {lifted, std::move(merged)};
}

std::shared_ptr<Plan> Grounder::map_back(std::shared_ptr<Plan> plan) const {
    // Ground fluent references in post-conditions become lifted applications.
    ExpressionSubstituter lift_references(input_->env_, ground_to_lifted_reference_, {}, false);
    return map_back_plan(
        plan,
        [&](const PlanStep& step) {
            auto it = ground_to_lifted_action_.find(step.action);
            if (it == ground_to_lifted_action_.end()) throw_unknown_action("grounder");
            auto [lifted, arguments] = lift(it->second, step.arguments);
            Node* post = step.post_condition != nullptr ? lift_references(step.post_condition) : nullptr;
            return MappedStep{std::move(lifted), std::move(arguments), post, nullptr};
        },
        "grounder");
}

BasicTransformer::StepTarget Grounder::map_back(std::shared_ptr<InstanceImpl> instance,
                                                std::shared_ptr<ActionImpl> action,
                                                std::vector<Node*> arguments) const {
    auto it = ground_to_lifted_action_.find(action);
    if (it == ground_to_lifted_action_.end()) throw_unknown_action("transformer");
    auto [lifted, merged] = lift(it->second, arguments);
    return {std::move(instance), std::move(lifted), std::move(merged)};
}

std::vector<BasicTransformer::ForwardStepTarget> Grounder::map_forward(std::shared_ptr<InstanceImpl> /*instance*/,
                                                                       std::shared_ptr<ActionImpl> action,
                                                                       std::vector<Node*> arguments) const {
    auto it = lifted_to_ground_action_.find(GroundKey<ActionImpl>{std::move(action), std::move(arguments)});
    if (it == lifted_to_ground_action_.end() || it->second->has_parameters()) {
        throw InternalError("Grounder map forward works only with action with only finite parameters!");
    }
    return {ForwardStepTarget{nullptr, it->second, {}, nullptr}};
}

std::shared_ptr<TimeTriggeredPlan> Grounder::map_forward(std::shared_ptr<TimeTriggeredPlan> plan) const {
    return map_forward_plan(
        plan,
        [&](const PlanStep& step) {
            const auto& parameters = step.action->parameters();
            // Arguments are read by parameter position.
            if (step.arguments.size() != parameters.size()) {
                throw InternalError("Missing parameters initialization in grounder map-forward!");
            }
            GroundKey<ActionImpl> key{step.action, {}};
            std::vector<Node*> open;
            for (std::size_t i = 0; i < parameters.size(); ++i) {
                (parameters[i]->type()->is_finite_domain() ? key.second : open).push_back(step.arguments[i]);
            }
            auto it = lifted_to_ground_action_.find(key);
            if (it == lifted_to_ground_action_.end()) throw_unknown_action("grounder");
            return std::make_pair(it->second, std::move(open));
        },
        "grounder");
}

}  // namespace velko::model
