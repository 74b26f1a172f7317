/*
 * Turns a planning problem into SMV text whose LTL specification denies that a run is a plan, so
 * that a counterexample describes one. The constructor first compiles the problem to a flat,
 * ground form, then fills the tables of walkers, variables, bounds, instance codes, timed
 * assignments and effects. The encode methods read those tables and build formulas for the domain,
 * the problem's values and conditions, and the frame; print_smv_planning_model declares the
 * variables and joins the three. A state of the model is an instant with its values, which last
 * until the time of the next state.
 */
#include "ltl/ltl_encoder.h"

#include <optional>
#include <ostream>
#include <utility>

#include "core/error.h"
#include "ltl/printer.h"
#include "model/action.h"
#include "model/action_times.h"
#include "model/compilers/basic_transformer.h"
#include "model/compilers/flattener.h"
#include "model/compilers/forall_compiler.h"
#include "model/compilers/grounder.h"
#include "model/compilers/lifted_chain.h"
#include "model/compilers/set_compiler.h"
#include "model/compilers/start_values_compiler.h"
#include "model/compilers/temporal_uncertainty_compiler.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/time_simplifier.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/problem.h"
#include "model/types.h"

namespace velko::ltl {

// The plain name is tried first, then suffixes from 0 upward: with "x" and "x_0" in `used` the
// result is "x_1". The result is entered in `used`, so a later call with the same base gives
// another name.
std::string get_fresh_variable_name(std::string base, std::unordered_set<std::string>& used) {
    std::string candidate = base;
    for (unsigned long counter = 0; used.count(candidate) != 0; ++counter) {
        candidate = base + "_" + std::to_string(counter);
    }
    used.insert(candidate);
    return candidate;
}

namespace {

// The interval and body of an expression; an untimed one counts as the body
// at the point START.
std::pair<Node*, Node*> interval_and_body(model::ExpressionFactory& ef, Node* e) {
    if (ef.is_temporal_expression(e)) return {e->child(0), e->child(1)};
    return {ef.make_point_interval(ef.make_start_anchor()), e};
}

// When an effect or timed assignment happens: the lower bound of its
// interval, START for an untimed one.
Node* time_of(model::ExpressionFactory& ef, Node* e) { return interval_and_body(ef, e).first->child(0); }

// Interval kinds as the encoding distinguishes them.
enum class Window { POINT, LOWER_CLOSED, LOWER_OPEN, OTHER };

// The point test comes first, so a point is POINT whatever the later tests would say of it. The
// other kinds differ by their lower end alone; whether the upper end is closed matters only in
// asked_over.
Window window_of(model::ExpressionFactory& ef, Node* interval) {
    if (ef.is_point_interval(interval)) return Window::POINT;
    if (ef.is_left_closed(interval)) return Window::LOWER_CLOSED;
    if (ef.is_open_interval(interval) || ef.is_left_open_interval(interval)) return Window::LOWER_OPEN;
    return Window::OTHER;
}

// The problem with each action's double_write_guards among its statements:
// the steps whose arguments, or whose length, make two of its effects write
// one fluent at once are no runs of the model, as the validator rejects
// them and no planner takes them, where the model would let the two give
// one value at once. An uncertain step takes every length of its range:
// where two effects meet at one of them, only the arguments keep them
// apart. Actions keep their parameters; the problem itself when no
// action gets a guard, else a copy without metrics, which the encoder
// reads none of.
std::shared_ptr<model::ProblemInstanceImpl> with_double_writes_guarded(
    const std::shared_ptr<model::ProblemInstanceImpl>& problem) {
    Environment& env = problem->env_;
    model::ExpressionFactory& ef = env.get_expression_factory();
    bool changed = false;
    std::vector<std::shared_ptr<model::ActionImpl>> actions;
    for (const auto& [name, action] : problem->actions()) {
        std::vector<Node*> statements(action->expressions().begin(), action->expressions().end());
        // The last argument tells whether the action's length is certain, which is why compile()
        // must call this function before it compiles uncertain durations away.
        const std::vector<Node*> guards =
            model::double_write_guards(ef, statements, !action->is_temporally_uncertain(true));
        if (guards.empty()) {
            actions.push_back(action);
            continue;
        }
        changed = true;
        statements.insert(statements.end(), guards.begin(), guards.end());
        actions.push_back(env.get_model_factory()->make_action(name, action->path(), action->is_process(),
                                                               action->parameters(), statements,
                                                               action->simulated_effects()));
    }
    if (!changed) return problem;
    auto values = [](const auto& table) {
        std::vector<typename std::decay_t<decltype(table)>::mapped_type> out;
        for (const auto& entry : table) out.push_back(entry.second);
        return out;
    };
    const std::vector<Node*> expressions(problem->expressions().begin(), problem->expressions().end());
    const std::vector<std::pair<Node*, Node*>> orderings(problem->labels_orderings().begin(),
                                                         problem->labels_orderings().end());
    return env.get_model_factory()->make_problem_instance(actions, values(problem->fluents()),
                                                          values(problem->constants()), values(problem->instances()),
                                                          values(problem->user_types()), expressions, orderings, {});
}

[[noreturn]] void refuse_contains() {
    LtlEncoderError e("");
    e.stream() << "'contains' is not supported.";
    throw e;
}

}  // namespace

LtlEncoder::LtlEncoder(Environment& env, std::shared_ptr<model::ProblemInstanceImpl> problem)
    : env_(env), problem_(std::move(problem)), ef_(env.get_expression_factory()) {
    // compile() replaces problem_, so it must run before the walkers and tables are made: they are
    // keyed by the actions, fluents and instances of the compiled problem.
    compile();
    problem_walker_ = std::make_unique<AnmlToLtl>(env_, *this, nullptr);
    for (const auto& [name, action] : problem_->actions()) {
        action_walkers_[action] = std::make_shared<AnmlToLtl>(env_, *this, action);
    }
    // Fluents claim their names before the actions do: a fluent and an action both called "move"
    // become "move" and "move_0", unless those are taken already.
    for (const auto& [name, fluent] : problem_->fluents()) make_fluent_variable(fluent);

    const std::shared_ptr<model::ModelFactory>& mf = env_.get_model_factory();
    for (const auto& [name, action] : problem_->actions()) {
        action_names_[name] = action;
        running_variables_[name] = make_variable(name, mf->make_boolean_type());
        start_variables_[action] = make_variable("start_" + name + "__", mf->make_rational_type());
        duration_variables_[action] = make_variable("duration_" + name + "__", mf->make_rational_type());
    }
    time_ = make_variable("t__", mf->make_rational_type());
    end_of_time_ = make_variable("end_of_time__", mf->make_rational_type());

    // One numbering runs over the instances of all user types. Fluents of such types hold these
    // codes, so comparing two of them is comparing integers.
    long code = 0;
    for (const auto& [name, instance] : problem_->instances()) {
        instance_codes_[instance] = ltl_factory_.make_integer_constant(integer(code++));
    }

    // assigned_fluent gives null for conditions and duration constraints, which keeps them out of
    // both tables. An effect is stored with its action, because only that action's walker gives
    // its anchors the right meaning.
    for (Node* e : problem_->expressions()) {
        if (FluentPtr f = assigned_fluent(e)) timed_assignments_[f].push_back(e);
    }
    for (const auto& [name, action] : problem_->actions()) {
        for (Node* e : action->expressions()) {
            if (FluentPtr f = assigned_fluent(e)) effects_[f].emplace_back(action, e);
        }
    }
}

// Members go in reverse order: the walkers before the factory they make
// nodes in, the factory (with every node and variable) before the problem.
LtlEncoder::~LtlEncoder() = default;

// The steps lead to the form the walkers accept: AnmlToSmv refuses quantifiers, parameters and
// sets, so these must be gone before the first formula is built. Each compiler runs only when the
// problem needs it, and `run` replaces problem_ with its result.
void LtlEncoder::compile() {
    // Each compiler is dropped as soon as its result is taken: no plan is
    // ever mapped through this chain. The flattener stays, for the names
    // the refusals show.
    auto run = [this](std::shared_ptr<model::BasicTransformer> compiler) { problem_ = compiler->get_result(); };
    // A client's function computes its values while planning: the model
    // would hold a step that changes nothing.
    if (const model::ActionImpl* action = model::action_with_simulated_effect(*problem_)) {
        LtlEncoderError e("");
        e.stream() << "The action '" << action->name()
                   << "' has a simulated effect, which is not supported: the SMV model cannot compute the values "
                      "a client's function gives";
        throw e;
    }
    model::refuse_what_no_action_takes(*problem_);
    if (model::needs_flattening(*problem_)) {
        flattener_ = std::make_shared<model::Flattener>(problem_);
        run(flattener_);
    }
    if (problem_->has_forall()) run(std::make_shared<model::ForallCompiler>(problem_));
    model::refuse_start_value_read_before_given(*problem_);
    if (model::has_start_value_to_read(*problem_)) {
        run(std::make_shared<model::StartValuesCompiler>(problem_));
    }
    // Both steps need the problem flat, with uncertain lengths and parameters still in place. The
    // first refuses actions whose effects clash at every length; the second adds guards against
    // clashes that depend on the arguments or the length, and grounding then treats the guards
    // like other statements.
    refuse_effects_at_one_instant();
    problem_ = with_double_writes_guarded(problem_);
    if (problem_->has_temporal_uncertainty()) run(std::make_shared<model::TemporalUncertaintyCompiler>(problem_));
    if (!problem_->is_ground(false)) run(std::make_shared<model::Grounder>(problem_, true, true));
    if (problem_->has_sets()) run(std::make_shared<model::SetCompiler>(problem_));
    model::refuse_continuous_change_and_processes(*problem_);
}

// An action that writes one fluent twice at one instant at every length
// it may take (`[start + 1/2] h := false` and `[end - 1/2] h := false` at
// length 1): the validator rejects every step of it and no planner takes
// one, but the model states each effect as the value its fluent takes,
// which two equal values give at once where the fluent holds it already.
// Read as the action is written, before an uncertain length is fixed and
// before grounding joins the effects of one reference into one.
void LtlEncoder::refuse_effects_at_one_instant() const {
    auto written = [this](Node* e) { return flattener_ ? flattener_->written(e) : e; };
    for (const auto& [name, action] : problem_->actions()) {
        const std::vector<Node*> statements(action->expressions().begin(), action->expressions().end());
        const auto [first, second] = model::effects_at_one_instant(ef_, statements);
        if (first == nullptr) continue;
        Node* change = ef_.is_temporal_expression(first) ? first->child(1) : first;
        LtlEncoderError e("");
        e.stream() << "The action '" << (flattener_ ? flattener_->written_name(name) : name) << "' writes "
                   << print_expression{written(change->child(0))} << " twice at one time, by '"
                   << print_expression{written(first)} << "' and '" << print_expression{written(second)}
                   << "', which is not supported: no plan holds a step of it, and the SMV model states each effect "
                      "as the value its fluent takes, which two effects may both give";
        throw e;
    }
    const std::vector<Node*> statements(problem_->expressions().begin(), problem_->expressions().end());
    const auto [first, second] = model::problem_values_at_one_instant(ef_, statements);
    if (first == nullptr) return;
    LtlEncoderError e("");
    e.stream() << "The problem writes " << print_expression{written(first->child(1)->child(0))}
               << " twice at one time, by '" << print_expression{written(first)} << "' and '"
               << print_expression{written(second)}
               << "', which is not supported: no plan is valid, and the SMV model states each value as the value "
                  "its fluent takes, which two values may both give";
    throw e;
}

// Names go through used_names_, so no two variables made here share one. A fluent called "t__"
// keeps that name, for example, and the time variable becomes "t___0".
Node* LtlEncoder::make_variable(const std::string& base, std::shared_ptr<model::TypeBase> type) {
    return ltl_factory_.make_variable_reference(
        ltl_factory_.make_variable(get_fresh_variable_name(base, used_names_), std::move(type)));
}

// Bounds are collected as formulas and asked of each state in encode_domain; the SMV declarations
// carry no range. An integer type from 0 to 10 gives v >= 0 and v <= 10, a type with one bound
// gives one formula.
template <typename Bounded, typename MakeConstant>
void LtlEncoder::add_bounds(Node* v, const Bounded& type, MakeConstant constant) {
    if (type.has_lower_bound()) bounds_.push_back(ltl_factory_.make_ge(v, constant(type.lower_bound())));
    if (type.has_upper_bound()) bounds_.push_back(ltl_factory_.make_le(v, constant(type.upper_bound())));
}

void LtlEncoder::make_fluent_variable(const FluentPtr& fluent) {
    std::shared_ptr<model::TypeBase> type = fluent->type();
    Node* v = nullptr;
    if (type->is_user_defined()) {
        v = make_variable(fluent->name(), env_.get_model_factory()->make_integer_type());
    } else if (type->is_integer()) {
        v = make_variable(fluent->name(), type);
        add_bounds(v, static_cast<const model::IntegerTypeBase&>(*type),
                   [this](const integer& b) { return ltl_factory_.make_integer_constant(b); });
    } else if (type->is_rational()) {
        v = make_variable(fluent->name(), type);
        add_bounds(v, static_cast<const model::RationalTypeBase&>(*type),
                   [this](const rational& b) { return ltl_factory_.make_rational_constant(b); });
    } else if (type->is_boolean()) {
        v = make_variable(fluent->name(), type);
    } else {
        LtlEncoderError e("");
        e.stream() << "Fluent type not supported";
        throw e;
    }
    // The key is the fluent's own name, even when the variable had to be given another one.
    fluent_variables_[fluent->name()] = v;
}

// Gives the fluent of `f := e` when it is untimed or at a single point, and null for anything
// else. Users of the two tables can therefore rely on a fluent reference as the target and on the
// lower bound of the interval as the time.
LtlEncoder::FluentPtr LtlEncoder::assigned_fluent(Node* e) const {
    Node* body = e;
    if (ef_.is_temporal_expression(e)) {
        if (!ef_.is_point_interval(e->child(0))) return nullptr;
        body = e->child(1);
    }
    if (!ef_.is_assign(body) || !ef_.is_fluent_reference(body->child(0))) return nullptr;
    return ef_.get_fluent_from_reference(body->child(0));
}

// ---- Table lookups ----

namespace {

// find gives a pointer to the stored node. An unknown key yields null, which the AnmlToLtl walkers
// turn into an error that names what is missing.
template <typename Map, typename Key>
Node* lookup(const Map& table, const Key& key) {
    const auto* found = table.find(key);
    return found == nullptr ? nullptr : *found;
}

}  // namespace

Node* LtlEncoder::start_variable(const ActionPtr& action) const { return lookup(start_variables_, action); }
Node* LtlEncoder::duration_variable(const ActionPtr& action) const { return lookup(duration_variables_, action); }
Node* LtlEncoder::fluent_variable(const std::string& name) const { return lookup(fluent_variables_, name); }
Node* LtlEncoder::instance_code(const InstancePtr& instance) const { return lookup(instance_codes_, instance); }

// The running variable is found by the action's name, the rest by the action itself. The action
// must belong to the compiled problem, because the walker entry found for it is dereferenced at
// once.
LtlEncoder::ActionVariables LtlEncoder::action_variables(const ActionPtr& action) const {
    return {lookup(running_variables_, action->name()), start_variable(action), duration_variable(action),
            action_walkers_.find(action)->get()};
}

// ---- Formulas ----

Node* LtlEncoder::below_lower_end(Node* lower, bool closed) {
    // For a lower end of 2 this is t < 2 when the interval includes 2 and t <= 2 when it does not.
    // It must stay the exact negation of lower_end_reached, or a step could pass the bound
    // unnoticed.
    return closed ? ltl_factory_.make_lt(time_, lower) : ltl_factory_.make_le(time_, lower);
}

Node* LtlEncoder::lower_end_reached(Node* lower, bool closed) {
    return closed ? ltl_factory_.make_ge(time_, lower) : ltl_factory_.make_gt(time_, lower);
}

// Asks c in the last state before time reaches the lower end. A condition at time 2 is thus judged
// on the values held just before 2, and an effect written at 2 comes too late for it. With an open
// lower end, a state at 2 still counts as before, so its values are the ones judged. The bound is
// read in the next state on both sides of the test, so that both speak of the same value.
Node* LtlEncoder::at_crossing(Node* a, Node* lower, Node* c, bool lower_closed) {
    LtlExpressionFactory& lf = ltl_factory_;
    Node* before = below_lower_end(lf.make_next(lower), lower_closed);
    return lf.make_g(
        lf.make_imply(lf.make_and({lf.make_x(a), before, lf.make_x(lower_end_reached(lower, lower_closed))}), c));
}

Node* LtlEncoder::asked_over(Node* interval, Node* lower, Node* upper, Node* c) {
    if (ef_.is_point_interval(interval)) return c;
    // A condition over an interval that holds no point asks nothing. The
    // action's bare anchors hold its whole run and times of the problem
    // written with numbers are judged here; only other bounds need the
    // check in the model.
    Node* from = interval->child(0);
    Node* to = interval->child(1);
    if (ef_.is_start_anchor(from) && ef_.is_end_anchor(to)) return c;
    const std::optional<rational> lo = model::literal_time(ef_, from);
    const std::optional<rational> hi = model::literal_time(ef_, to);
    // Literal times from 5 to 3 give null, and the caller drops the condition; from 3 to 5 they
    // give c unchanged.
    if (lo && hi) return model::holds_no_point(ef_, interval, *lo, *hi) ? nullptr : c;
    LtlExpressionFactory& lf = ltl_factory_;
    // With equal bounds a closed interval still holds one point and the other kinds hold none,
    // hence <= for the closed kind alone. Over [start + 4, end] a run of duration 3 makes the left
    // side false, so nothing is asked of it.
    Node* holds = ef_.is_closed_interval(interval) ? lf.make_le(lower, upper) : lf.make_lt(lower, upper);
    return lf.make_imply(holds, c);
}

void LtlEncoder::encode_action_expressions(const ActionPtr& action, std::vector<Node*>& out) {
    LtlExpressionFactory& lf = ltl_factory_;
    const ActionVariables av = action_variables(action);
    const AnmlToLtl& wa = *av.walker;
    Node* t = time_;
    for (Node* e : action->expressions()) {
        auto [interval, body] = interval_and_body(ef_, e);
        if (ef_.is_assign(body)) {
            // Effects are encoded from the effects table; only the duration
            // constraint is checked here, when the run crosses its time.
            if (ef_.is_duration_anchor(body->child(0))) {
                // The body, an assignment to the duration, is translated to the equation duration
                // = value. It is asked on the step that reaches the constraint's time, which for
                // an untimed constraint is the start of the run.
                out.push_back(at_crossing(av.running, wa(interval->child(0)), wa(body), true));
            }
            continue;
        }
        if (ef_.is_contains(interval)) refuse_contains();
        const Window window = window_of(ef_, interval);
        if (window == Window::OTHER) continue;
        Node* lower = wa(interval->child(0));
        Node* c = wa(body);
        Node* upper = window == Window::POINT ? lower : wa(interval->child(1));
        c = asked_over(interval, lower, upper, c);
        if (c == nullptr) continue;
        out.push_back(at_crossing(av.running, lower, c, window != Window::LOWER_OPEN));
        if (window == Window::POINT) continue;
        // at_crossing judges the entry into the interval, this formula the states inside it. The
        // upper end is left out even when the interval is closed: values last until the next
        // state, so the last state below the upper end speaks for the time up to it. With an upper
        // end of 8, states at 3 and 6 are judged and one at 8 is not.
        Node* inside =
            lf.make_and({av.running, lower_end_reached(lower, window == Window::LOWER_CLOSED), lf.make_lt(t, upper)});
        out.push_back(lf.make_g(lf.make_imply(inside, c)));
    }
}

Node* LtlEncoder::encode_domain() {
    LtlExpressionFactory& lf = ltl_factory_;
    Node* t = time_;
    Node* end = end_of_time_;
    Node* zero = lf.make_rational_constant(rational(0));
    Node* next_t = lf.make_next(t);
    auto unchanged = [&lf](Node* v) { return lf.make_equals(v, lf.make_next(v)); };

    std::vector<Node*> out;
    out.push_back(lf.make_equals(t, zero));
    // The end of time is not given but chosen by the run, constant and above 0. Below it time
    // grows strictly, so no two states before the end share an instant.
    out.push_back(lf.make_g(unchanged(end)));
    out.push_back(lf.make_gt(end, zero));
    out.push_back(lf.make_g(lf.make_imply(lf.make_lt(t, end), lf.make_lt(t, next_t))));
    for (Node* b : bounds_) out.push_back(lf.make_g(b));

    // From the end of time on nothing changes.
    std::vector<Node*> still;
    for (const auto& [name, v] : fluent_variables_) still.push_back(unchanged(v));
    // Start and duration read 0 from the end on. As time is above 0 there, neither start = t nor t
    // = start + duration can hold, so a run of an action has to begin and finish before the end of
    // time.
    for (const auto& [action, s] : start_variables_) still.push_back(lf.make_equals(s, zero));
    for (const auto& [action, d] : duration_variables_) still.push_back(lf.make_equals(d, zero));
    still.push_back(unchanged(t));
    out.push_back(lf.make_g(lf.make_imply(lf.make_ge(t, end), lf.make_and(still))));

    // Before the end every step changes something.
    std::vector<Node*> changes;
    for (const auto& [name, v] : fluent_variables_) changes.push_back(lf.make_not(unchanged(v)));
    for (const auto& [name, a] : running_variables_) changes.push_back(lf.make_not(unchanged(a)));
    // The left side looks at the state a step leads to: a step that lands before the end must
    // change a fluent or a running flag, while the one that reaches the end may change neither.
    out.push_back(lf.make_g(lf.make_imply(lf.make_x(lf.make_lt(t, end)), lf.make_or(changes))));

    // No action runs in the first state, so the earliest start falls in the second state, at a
    // time above 0.
    for (const auto& [name, a] : running_variables_) out.push_back(lf.make_not(a));

    for (const auto& [name, action] : action_names_) {
        const ActionVariables av = action_variables(action);
        Node* a = av.running;
        Node* s = av.start;
        Node* d = av.duration;
        // When the next state is a running one, start and duration carry over into it unchanged.
        // This freezes them during the run and also fixes them in the state just before it, where
        // conditions at the start are judged.
        out.push_back(lf.make_g(lf.make_imply(
            lf.make_x(a), lf.make_and(lf.make_equals(lf.make_next(d), d), lf.make_equals(lf.make_next(s), s)))));
        // A run that starts at 2 with duration 3 has its first running state at t = 2 and its last
        // at t = 5; the flag drops in the state after that. The until below also forces the run to
        // reach that last state.
        Node* starts = lf.make_and(lf.make_not(a), lf.make_x(a));
        Node* stops_at_end = lf.make_and(lf.make_x(lf.make_not(a)), lf.make_equals(t, lf.make_plus(s, d)));
        out.push_back(lf.make_g(lf.make_imply(
            starts, lf.make_and(lf.make_x(lf.make_equals(s, t)), lf.make_x(lf.make_u(a, stops_at_end))))));
        encode_action_expressions(action, out);
    }

    for (const auto& [fluent, list] : effects_) {
        Node* v = fluent_variable(fluent->name());
        for (const auto& [action, e] : list) {
            const ActionVariables av = action_variables(action);
            const AnmlToLtl& wa = *av.walker;
            Node* value = wa(interval_and_body(ef_, e).second->child(1));
            // The effect demands a state at its own time in which the fluent has the new value. A
            // start at 2 and an effect at start + 1/2 force a state at t = 5/2, which the rules
            // for time alone would not.
            Node* holds = lf.make_and(lf.make_equals(t, wa(time_of(ef_, e))), lf.make_equals(v, value));
            out.push_back(lf.make_g(lf.make_imply(lf.make_and(lf.make_not(av.running), lf.make_x(av.running)),
                                                  lf.make_x(lf.make_u(av.running, holds)))));
        }
    }
    return lf.make_and(out);
}

// Lets a fluent change only where something writes it. The other formulas force the writes to
// happen but do not forbid further changes, so without this part fluents could change at will.
// With ignore_tils the problem's timed assignments do not count as causes.
Node* LtlEncoder::encode_frame_condition(bool ignore_tils) {
    LtlExpressionFactory& lf = ltl_factory_;
    const AnmlToLtl& w0 = *problem_walker_;
    Node* t = time_;
    std::vector<Node*> out;
    for (const auto& [name, fluent] : problem_->fluents()) {
        Node* v = fluent_variable(name);
        std::vector<Node*> causes;
        if (!ignore_tils) {
            if (const auto* list = timed_assignments_.find(fluent)) {
                for (Node* e : *list) {
                    causes.push_back(lf.make_x(lf.make_equals(t, w0(time_of(ef_, e)))));
                }
            }
        }
        if (const auto* list = effects_.find(fluent)) {
            for (const auto& [action, e] : *list) {
                const ActionVariables av = action_variables(action);
                Node* when = (*av.walker)(time_of(ef_, e));
                // X moves the test to the state in which the changed value first appears: the
                // action must be running there, at the time of the effect.
                causes.push_back(lf.make_x(lf.make_and(av.running, lf.make_equals(t, when))));
            }
        }
        // Some cause happens, and no two at once.
        std::vector<Node*> m{lf.make_or(causes)};
        // Three causes give three exclusions, for the pairs (0, 1), (0, 2) and (1, 2). They apply
        // only on a step that changes the value, which is why compile() deals beforehand with
        // effects of one action that write equal values.
        if (causes.size() >= 2) {
            for (std::size_t i = 0; i < causes.size(); ++i) {
                for (std::size_t j = i + 1; j < causes.size(); ++j) {
                    m.push_back(lf.make_not(lf.make_and(causes[i], causes[j])));
                }
            }
        }
        out.push_back(lf.make_g(lf.make_imply(lf.make_not(lf.make_equals(v, lf.make_next(v))), lf.make_and(m))));
    }
    return lf.make_and(out);
}

Node* LtlEncoder::encode_tils() {
    LtlExpressionFactory& lf = ltl_factory_;
    const AnmlToLtl& w0 = *problem_walker_;
    std::vector<Node*> out;
    for (const auto& [fluent, list] : timed_assignments_) {
        Node* v = fluent_variable(fluent->name());
        for (Node* e : list) {
            // An untimed assignment is an initial value: stated without a temporal operator, it
            // speaks of the first state. Assignments at START or at a literal 0 are treated the
            // same way below, as time is 0 in that state.
            if (!ef_.is_temporal_expression(e)) {
                out.push_back(lf.make_equals(v, w0(e->child(1))));
                continue;
            }
            Node* point = e->child(0)->child(0);
            Node* value = w0(e->child(1)->child(1));
            if (ef_.is_start_anchor(point) || ef_.is_zero(point)) {
                out.push_back(lf.make_equals(v, value));
                continue;
            }
            Node* when = w0(point);
            // Fluents are frozen from the end of time on, so the assignment must fall before it.
            // The formula after this one demands the state itself: for a value given at 5, some
            // state has t = 5 and the fluent holds the value there.
            out.push_back(lf.make_gt(end_of_time_, when));
            out.push_back(lf.make_f(lf.make_and(lf.make_equals(time_, when), lf.make_equals(v, value))));
        }
    }
    return lf.make_and(out);
}

Node* LtlEncoder::encode_goals() {
    LtlExpressionFactory& lf = ltl_factory_;
    const AnmlToLtl& w0 = *problem_walker_;
    Node* t = time_;
    Node* end = end_of_time_;
    Node* zero = lf.make_rational_constant(rational(0));
    std::vector<Node*> out;
    auto always = [&](Node* when, Node* c) { out.push_back(lf.make_g(lf.make_imply(when, c))); };
    for (Node* e : problem_->expressions()) {
        if (!ef_.is_temporal_expression(e)) {
            // Assignments are skipped here and below, since encode_tils states them.
            if (ef_.is_assign(e)) continue;
            // A condition of the problem without a time has no place in a
            // run; refusing it beats guessing one.
            LtlEncoderError error("");
            error.stream() << "Untimed conditions of the problem are not supported: " << print_expression{e};
            throw error;
        }
        Node* interval = e->child(0);
        Node* body = e->child(1);
        if (ef_.is_assign(body)) continue;
        if (ef_.is_contains(interval)) refuse_contains();
        const Window window = window_of(ef_, interval);
        if (window == Window::OTHER) continue;
        const bool closed = window != Window::LOWER_OPEN;
        Node* lower = w0(interval->child(0));
        Node* upper = window == Window::POINT ? lower : w0(interval->child(1));
        Node* c = asked_over(interval, lower, upper, w0(body));
        if (c == nullptr) continue;
        Node* reached = lower_end_reached(lower, closed);
        // Without this a run could end before the interval and meet the condition by never coming
        // to it. It stands after the null test, so a condition over an empty interval does not
        // stretch the run.
        out.push_back(lf.make_ge(end, upper));
        // As in at_crossing, c is judged in the last state before the lower end is reached. The
        // bound needs no next() here, because the anchors of the problem, time 0 and the end of
        // time, keep their value in all states.
        always(lf.make_and(below_lower_end(lower, closed), lf.make_x(reached)), c);
        if (window != Window::POINT) always(lf.make_and(reached, lf.make_lt(t, upper)), c);
        // Time never falls below 0, so a condition at 0 needs its own check
        // in the first state.
        if (closed) always(lf.make_and(lf.make_equals(t, lower), lf.make_equals(t, zero)), c);
    }
    return lf.make_and(out);
}

Node* LtlEncoder::encode_problem() { return ltl_factory_.make_and(encode_tils(), encode_goals()); }

void LtlEncoder::print_smv_planning_model(std::ostream& out) {
    auto declare = [&out](Node* v, const char* type) {
        out << "  " << print_ltl_expression{v} << " : " << type << ";" << std::endl;
    };
    out << "MODULE main" << std::endl;
    out << "VAR" << std::endl;
    declare(time_, "real");
    declare(end_of_time_, "real");
    for (const auto& [name, a] : running_variables_) declare(a, "boolean");
    for (const auto& [action, s] : start_variables_) declare(s, "real");
    for (const auto& [action, d] : duration_variables_) declare(d, "real");
    for (const auto& [name, v] : fluent_variables_) {
        // The type is read from the variable and not from the fluent, since a fluent of a user
        // type was given an integer variable.
        const std::shared_ptr<model::TypeBase> type = ltl_factory_.get_variable_from_reference(v)->type();
        declare(v, type->is_boolean() ? "boolean" : type->is_integer() ? "integer" : "real");
    }
    out << "LTLSPEC" << std::endl;
    Node* domain = encode_domain();
    Node* problem = encode_problem();
    Node* frame = encode_frame_condition(false);
    // A model checker looks for a run that breaks the specification. As the three parts are
    // negated together, such a run satisfies all of them, and its running flags, starts and
    // durations describe a plan.
    out << print_ltl_expression{ltl_factory_.make_not(ltl_factory_.make_and({domain, problem, frame}))} << ";"
        << std::endl;
}

}  // namespace velko::ltl
