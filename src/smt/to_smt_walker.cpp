#include "smt/to_smt_walker.h"

#include <algorithm>
#include <utility>

#include "core/error.h"
#include "core/log.h"
#include "model/action.h"
#include "model/action_times.h"
#include "model/constant.h"
#include "model/effect.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/printer.h"
#include "model/expressions/time_simplifier.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/parameter.h"
#include "model/types.h"
#include "smt/printer.h"
#include "smt/smt_planner.h"

namespace velko {

ToSmtWalker::ToSmtWalker(SmtPlanner& planner, std::shared_ptr<model::ActionImpl> action, Step fluent_step,
                         Step start_step, Step argument_step, Step horizon, bool abstract)
    : model::ExpressionWalker<Node*>(planner.env_),
      planner(planner),
      expression_factory(planner.env_.get_expression_factory()),
      free_vars(planner.env_),
      smt_factory(planner.smt_factory),
      action(std::move(action)),
      fluent_step(fluent_step),
      start_step(start_step),
      argument_step(argument_step),
      horizon(horizon),
      abstract(abstract) {}

ToSmtWalker::~ToSmtWalker() = default;

ToSmtWalker& ToSmtWalker::at(Step s, Step j, Step g) const {
    return *planner.to_smt_walker(action, s, j, g, horizon, abstract);
}

std::vector<Node*> ToSmtWalker::operands(Node* n) const {
    std::vector<Node*> out;
    out.reserve(n->num_children);
    for (std::size_t i = 0; i < n->num_children; ++i) out.push_back(memoized_value(n->child(i)));
    return out;
}

template <typename Maker>
Node* ToSmtWalker::fold(Node* n, Node* empty, Maker make) const {
    if (n->num_children == 0) return empty;
    Node* result = memoized_value(n->child(0));
    for (std::size_t i = 1; i < n->num_children; ++i) result = make(result, memoized_value(n->child(i)));
    return result;
}

// An empty conjunction, disjunction, sum or product is its neutral element.
Node* ToSmtWalker::walk_and(Node* n) const {
    return fold(n, smt_factory.make_boolean_constant(true),
                [this](Node* a, Node* b) { return smt_factory.make_and(a, b); });
}
Node* ToSmtWalker::walk_or(Node* n) const {
    return fold(n, smt_factory.make_boolean_constant(false),
                [this](Node* a, Node* b) { return smt_factory.make_or(a, b); });
}
Node* ToSmtWalker::walk_times(Node* n) const {
    return fold(n, smt_factory.make_rational_constant(rational(1)),
                [this](Node* a, Node* b) { return smt_factory.make_times(a, b); });
}
Node* ToSmtWalker::walk_plus(Node* n) const {
    return fold(n, smt_factory.make_rational_constant(rational(0)),
                [this](Node* a, Node* b) { return smt_factory.make_plus(a, b); });
}

Node* ToSmtWalker::walk_not(Node* n) const { return smt_factory.make_not(memoized_value(n->child(0))); }

#define VELKO_SMT_BINARY(op)                                                                      \
    Node* ToSmtWalker::walk_##op(Node* n) const {                                                 \
        return smt_factory.make_##op(memoized_value(n->child(0)), memoized_value(n->child(1))); \
    }
VELKO_SMT_BINARY(imply)
VELKO_SMT_BINARY(iff)
VELKO_SMT_BINARY(minus)
#undef VELKO_SMT_BINARY

// A comparison with the duration anchor compares times.
#define VELKO_SMT_COMPARISON(op)                                                       \
    Node* ToSmtWalker::walk_##op(Node* n) const {                                      \
        if (reads_duration(n)) return smt_factory.make_##op(time(n->child(0)), time(n->child(1))); \
        return smt_factory.make_##op(memoized_value(n->child(0)), memoized_value(n->child(1)));   \
    }
VELKO_SMT_COMPARISON(equals)
VELKO_SMT_COMPARISON(lt)
VELKO_SMT_COMPARISON(le)
VELKO_SMT_COMPARISON(gt)
VELKO_SMT_COMPARISON(ge)
#undef VELKO_SMT_COMPARISON

bool ToSmtWalker::reads_duration(Node* n) const {
    return expression_factory.is_duration_anchor(n->child(0)) || expression_factory.is_duration_anchor(n->child(1));
}

// Makers of actions make their times exact already; a time that reaches the
// encoding otherwise (a test, a compiler) is made exact here too.
Node* ToSmtWalker::time(Node* t) const { return (*this)(model::exact_time(expression_factory, t)); }

namespace {

using K = model::ExpressionOperatorKind;

// Whether the simplifier takes the value of `n` as an integer constant: an
// integer number, an integer fluent, constant or parameter, and the sums,
// differences, products and quotients of these (a quotient of integers is
// an integer, so one divided again divides integers again).
bool integer_valued(const model::ExpressionFactory& f, Node* n) {
    switch (f.kind(n)) {
        case K::INTEGER_CONSTANT: return true;
        case K::FLUENT_REFERENCE: return f.get_fluent_from_reference(n)->type()->is_integer();
        case K::CONSTANT_REFERENCE: return f.get_constant_from_reference(n)->type()->is_integer();
        case K::PARAMETER_REFERENCE:
            return f.get_parameter_from_reference(n)->type()->is_integer();
        case K::PLUS:
        case K::TIMES:
        case K::MINUS:
        case K::DIV:
            return std::all_of(n->children().begin(), n->children().end(),
                               [&f](Node* c) { return integer_valued(f, c); });
        default: return false;
    }
}

}  // namespace

// Between two integer values a quotient is the integer one, truncated
// toward zero, as the simplifier and so every other planner computes it.
// Any other quotient of two numbers is the exact number, the same term as
// the number written as a decimal (3/2 and 1.5), so both spellings of a
// problem give the solver one formula. Times never divide integers here:
// they are walked made exact (time).
Node* ToSmtWalker::walk_div(Node* n) const {
    Node* a = memoized_value(n->child(0));
    Node* b = memoized_value(n->child(1));
    if (integer_valued(expression_factory, n->child(0)) && integer_valued(expression_factory, n->child(1))) {
        return planner.integer_quotient(a, b);
    }
    if (smt_factory.is_rational_constant(a) && smt_factory.is_rational_constant(b)) {
        const rational divisor = smt_factory.get_rational_constant(b);
        if (divisor != 0) return smt_factory.make_rational_constant(smt_factory.get_rational_constant(a) / divisor);
    }
    return smt_factory.make_div(a, b);
}

Node* ToSmtWalker::walk_sqrt(Node*) const { throw InternalError("Sqrt operator is not supported"); }
Node* ToSmtWalker::walk_in(Node*) const { throw InternalError("Set operators are not supported"); }
Node* ToSmtWalker::walk_subset(Node*) const { throw InternalError("Set operators are not supported"); }
Node* ToSmtWalker::walk_union(Node*) const { throw InternalError("Set operators are not supported"); }
Node* ToSmtWalker::walk_intersection(Node*) const { throw InternalError("Set operators are not supported"); }
Node* ToSmtWalker::walk_difference(Node*) const { throw InternalError("Set operators are not supported"); }
Node* ToSmtWalker::walk_increase(Node*) const { throw InternalError("Increase operator is not supported"); }
Node* ToSmtWalker::walk_decrease(Node*) const { throw InternalError("Decrease operator is not supported"); }
Node* ToSmtWalker::walk_time(Node*) const { throw InternalError("#t is not supported"); }
Node* ToSmtWalker::walk_set_constant(Node*) const { throw InternalError("Sets are not supported"); }
Node* ToSmtWalker::walk_dot(Node*) const { throw InternalError("The model is assumed to be flat"); }
Node* ToSmtWalker::walk_forall(Node*) const { throw InternalError("Forall is not supported"); }
Node* ToSmtWalker::walk_unresolved_symbol(Node*) const { throw InternalError("The model is assumed to be resolved"); }
Node* ToSmtWalker::walk_label_reference(Node*) const { throw InternalError("Label is not supported"); }
Node* ToSmtWalker::walk_action_status_is(Node*) const { throw InternalError("Action status is not supported"); }

// These have no term of their own: a temporal expression reads its interval
// and containment window directly.
Node* ToSmtWalker::walk_in_assign(Node*) const { return nullptr; }
Node* ToSmtWalker::walk_interval(Node*) const { return nullptr; }
Node* ToSmtWalker::walk_contains(Node*) const { return nullptr; }

// The new value is read at this step, computed from the previous one.
Node* ToSmtWalker::walk_assign(Node* n) const {
    const Step p = fluent_step == 0 ? 0 : fluent_step - 1;
    Node* lhs = at(fluent_step, start_step, p)(n->child(0));
    Node* rhs = reads_duration(n) ? at(p, start_step, p).time(n->child(1)) : at(p, start_step, p)(n->child(1));
    return smt_factory.make_equals(lhs, rhs);
}

Node* ToSmtWalker::walk_start(Node*) const {
    return action ? planner.t(start_step) : smt_factory.make_rational_constant(rational(0));
}

Node* ToSmtWalker::walk_end(Node*) const {
    if (action) return smt_factory.make_plus(planner.t(start_step), planner.dur(action, start_step));
    return planner.t(abstract ? horizon : horizon - 1);
}

Node* ToSmtWalker::walk_duration(Node*) const {
    if (!action) throw InternalError("The duration anchor is used outside an action, where no duration is defined.");
    return planner.dur(action, start_step);
}

Node* ToSmtWalker::walk_true(Node*) const { return smt_factory.make_boolean_constant(true); }
Node* ToSmtWalker::walk_false(Node*) const { return smt_factory.make_boolean_constant(false); }
Node* ToSmtWalker::walk_rational_constant(Node* n) const {
    return smt_factory.make_rational_constant(expression_factory.get_rational_constant(n));
}
Node* ToSmtWalker::walk_integer_constant(Node* n) const {
    return smt_factory.make_rational_constant(rational(expression_factory.get_integer_constant(n)));
}

Node* ToSmtWalker::walk_fluent_reference(Node* n) const {
    const std::shared_ptr<model::FluentImpl> f = expression_factory.get_fluent_from_reference(n);
    if (n->num_children == 0) return planner.fluent(f, fluent_step);
    ToSmtWalker& args_walker = at(argument_step, start_step, argument_step);
    std::vector<Node*> args;
    args.reserve(n->num_children);
    for (std::size_t i = 0; i < n->num_children; ++i) args.push_back(args_walker(n->child(i)));
    return planner.fluent_encoding(f, args, fluent_step, abstract);
}

Node* ToSmtWalker::walk_constant_reference(Node* n) const {
    const std::shared_ptr<model::ConstantImpl> c = expression_factory.get_constant_from_reference(n);
    const std::shared_ptr<model::FunctionValueImpl> value = c->value();
    auto uninitialized = [n]() {
        InvalidParameterError e("Found uninitialized constant in the model: ");
        e.stream() << print_expression{n};
        return e;
    };
    if (!c->has_parameters()) {
        if (!value || value->default_value() == nullptr) throw uninitialized();
        return (*this)(value->default_value());
    }
    ToSmtWalker& args_walker = at(argument_step, start_step, argument_step);
    std::vector<Node*> args;
    for (std::size_t i = 0; i < n->num_children; ++i) args.push_back(args_walker(n->child(i)));
    // A constant without any entry has no value to give.
    if (!value || value->assignments().empty()) throw uninitialized();
    std::vector<std::pair<const std::vector<Node*>*, Node*>> entries;
    for (const auto& [entry_args, entry_value] : value->assignments()) entries.emplace_back(&entry_args, entry_value);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first->size() < b.first->size(); });
    Node* d = nullptr;
    for (const auto& [entry_args, entry_value] : entries) {
        if (entry_args->size() > args.size()) {
            InvalidParameterError e("Found a constant entry with more arguments than its reference: ");
            e.stream() << print_expression{n};
            throw e;
        }
        std::vector<Node*> tests;
        for (std::size_t i = 0; i < entry_args->size(); ++i) {
            tests.push_back(smt_factory.make_equals((*this)((*entry_args)[i]), args[i]));
        }
        Node* v = (*this)(entry_value);
        d = smt_factory.make_ite(smt_factory.make_and(tests), v, d == nullptr ? v : d);
    }
    if (Log::enabled(LogLevel::DEBUG)) {
        VELKO_LOG(DEBUG) << "FF Constant: " << print_expression{n} << " -> " << smt::print_formula{d};
    }
    return d;
}

Node* ToSmtWalker::walk_parameter_reference(Node* n) const {
    return planner.parameter(expression_factory.get_parameter_from_reference(n), start_step);
}

Node* ToSmtWalker::walk_instance_reference(Node* n) const {
    return planner.instance(expression_factory.get_instance_from_reference(n));
}

Node* ToSmtWalker::walk_temporal_expression(Node* n) const {
    Node* interval = n->child(0);
    Node* body = n->child(1);
    if (is_effect(expression_factory, body)) return effect_rule(interval, body);
    if (expression_factory.is_contains(interval)) {
        // A window that holds no point at any length asks nothing, wherever
        // it lies.
        if (model::holds_no_point_at_any_length(expression_factory, interval)) {
            return smt_factory.make_boolean_constant(true);
        }
        return contains_rule(interval, body);
    }
    return condition_rule(interval, body);
}

Node* ToSmtWalker::effect_rule(Node* interval, Node* body) const {
    if (!expression_factory.is_point_interval(interval)) {
        throw InternalError("Effects on non-point intervals are not supported");
    }
    Node* p = time(interval->child(0));
    const Step j = start_step;
    // A value of the problem at its start is a start value: the state of
    // step 0, never a happening of a later step that lies at time 0 too.
    if (!action && planner.is_time_zero(p)) return at(0, 0, 0)(body);
    std::vector<Node*> disjuncts;
    for (Step k = j; k < horizon; ++k) {
        disjuncts.push_back(smt_factory.make_and(smt_factory.make_equals(planner.t(k), p), at(k, j, k)(body)));
    }
    if (abstract) disjuncts.push_back(smt_factory.make_lt(planner.t(horizon - 1), p));
    return smt_factory.make_or(disjuncts);
}

// Whether an interval that opens at `a` holds the start values where no
// step's time tells it: at the start itself for one closed there, and before
// the start, where a time read from the plan's end may fall and the start
// values are in force, as the validator reads them. An interval open at a
// lower end before the start holds them however close to the start it ends
// (`(end - 3, end - 2]` ending at the start holds the start itself, as its
// points just before it do); one open at the start itself begins with what
// the steps there leave, which the steps' own checks read.
Node* ToSmtWalker::from_the_start(Node* a, bool lower_closed) const {
    if (!planner.end_placed) {
        return lower_closed ? smt_factory.make_equals(a, planner.t(0)) : smt_factory.make_boolean_constant(false);
    }
    return lower_closed ? smt_factory.make_le(a, planner.t(0)) : smt_factory.make_lt(a, planner.t(0));
}

Node* ToSmtWalker::condition_rule(Node* interval, Node* body) const {
    const model::ExpressionFactory& ef = expression_factory;
    const Step j = start_step;
    ToSmtWalker& bounds = at(j, j, j);
    Node* a = bounds.time(interval->child(0));
    const bool point = ef.is_point_interval(interval);
    bool lower_closed = true;
    if (!point) {
        if (ef.is_left_closed(interval)) {
            lower_closed = true;
        } else if (ef.is_open_interval(interval) || ef.is_left_open_interval(interval)) {
            lower_closed = false;
        } else {
            throw InternalError("Unreachable code: unexpected type of interval found");
        }
    }
    Node* b = point ? nullptr : bounds.time(interval->child(1));
    auto state = [&](Step k) { return at(k, j, k)(body); };
    // Nothing happens after the last step of the plain encoding: where the
    // end is placed after the latest happening, an interval that begins
    // after it reads the final state; elsewhere the end follows every time
    // of the problem, and the interval ends by the last step.
    Node* last = planner.t(horizon - 1);
    Node* after_last = planner.end_placed
                           ? smt_factory.make_imply(
                                 lower_closed ? smt_factory.make_lt(last, a) : smt_factory.make_le(last, a),
                                 state(horizon - 1))
                           : smt_factory.make_ge(last, point ? a : b);
    Node* s0 = smt_factory.make_imply(from_the_start(a, lower_closed), state(0));
    std::vector<Node*> v1;
    for (Step k = std::max<Step>(j, 1); k < horizon; ++k) {
        Node* before = planner.t(k - 1);
        Node* now = planner.t(k);
        Node* window = lower_closed
                           ? smt_factory.make_and(smt_factory.make_lt(before, a), smt_factory.make_ge(now, a))
                           : smt_factory.make_and(smt_factory.make_le(before, a), smt_factory.make_gt(now, a));
        v1.push_back(smt_factory.make_imply(window, state(k - 1)));
    }
    std::vector<Node*> v2;
    if (!point) {
        for (Step k = j; k < horizon; ++k) {
            Node* now = planner.t(k);
            Node* from = lower_closed ? smt_factory.make_ge(now, a) : smt_factory.make_gt(now, a);
            v2.push_back(smt_factory.make_imply(smt_factory.make_and(smt_factory.make_lt(now, b), from), state(k)));
        }
    }
    Node* asked = condition_formula(point, after_last, v1, v2, s0, body, a);
    if (point) return asked;
    // A condition over an interval that holds no point asks nothing.
    const bool closed = ef.is_closed_interval(interval);
    return smt_factory.make_imply(closed ? smt_factory.make_le(a, b) : smt_factory.make_lt(a, b), asked);
}

Node* ToSmtWalker::condition_formula(bool point, Node* after_last, const std::vector<Node*>& v1,
                                     const std::vector<Node*>& v2, Node* s0, Node* body, Node* a) const {
    if (!abstract) {
        if (point) return smt_factory.make_and(after_last, smt_factory.make_and(v1), s0);
        return smt_factory.make_and(after_last, smt_factory.make_and(v1), smt_factory.make_and(v2), s0);
    }
    Node* last = planner.t(horizon - 1);
    Node* x = smt_factory.make_imply(smt_factory.make_lt(last, a), smt_factory.make_or(late_changes(body)));
    const bool empty = point ? v1.empty() : (v1.empty() || v2.empty());
    if (empty) return smt_factory.make_and(s0, x);
    if (point) return smt_factory.make_and(smt_factory.make_and(v1), s0, x);
    return smt_factory.make_and(smt_factory.make_and(v1), smt_factory.make_and(v2), s0, x);
}

std::vector<Node*> ToSmtWalker::late_changes(Node* body) const {
    std::vector<Node*> m{at(horizon - 1, start_step, horizon - 1)(body)};
    for (Node* r : free_vars(body)) {
        if (!expression_factory.is_fluent_reference(r)) continue;
        const std::shared_ptr<model::FluentImpl> f = expression_factory.get_fluent_from_reference(r);
        if (f->arity() == 0) {
            m.push_back(planner.mod_fluent(f));
            continue;
        }
        for (const std::vector<Node*>& values : planner.ground_arguments(f)) {
            m.push_back(planner.mod_fluent_function(f, values));
        }
    }
    return m;
}

Node* ToSmtWalker::contains_rule(Node* contains, Node* body) const {
    return containment(contains, body, false);
}

Node* ToSmtWalker::contains_when_complete(Node* contains, Node* body) const {
    return containment(contains, body, true);
}

Node* ToSmtWalker::containment(Node* contains, Node* body, bool complete) const {
    // A stretch of length 0 is one instant, which a containment without a
    // length asks for.
    const bool no_length = contains->num_children < 2 || contains->child(1) == nullptr ||
                           model::literal_time(expression_factory, contains->child(1)) == rational(0);
    if (!no_length) throw InternalError("Unsupported contains with duration");
    Node* interval = contains->child(0);
    if (expression_factory.is_point_interval(interval)) {
        throw InternalError("Malformed problem, no condition can be contained in a single-point interval.");
    }
    const Step j = start_step;
    ToSmtWalker& bounds = at(j, j, j);
    Node* a = bounds.time(interval->child(0));
    Node* b = bounds.time(interval->child(1));
    // A window open at its lower end begins with the state in force just
    // after it: the one that the happenings there leave. Its upper end
    // makes no difference: the state that begins there is never in it.
    const bool lower_closed = expression_factory.is_left_closed(interval);
    auto state = [&](Step k) { return at(k, j, k)(body); };
    std::vector<Node*> w1;
    for (Step k = std::max<Step>(j, 1); k < horizon; ++k) {
        Node* before = planner.t(k - 1);
        Node* now = planner.t(k);
        Node* in_force = lower_closed ? smt_factory.make_and(smt_factory.make_lt(before, a), smt_factory.make_ge(now, a))
                                      : smt_factory.make_and(smt_factory.make_le(before, a), smt_factory.make_gt(now, a));
        w1.push_back(smt_factory.make_and(in_force, state(k - 1)));
    }
    std::vector<Node*> w2;
    for (Step k = j; k < horizon; ++k) {
        Node* now = planner.t(k);
        Node* from = lower_closed ? smt_factory.make_ge(now, a) : smt_factory.make_gt(now, a);
        w2.push_back(smt_factory.make_and(smt_factory.make_lt(now, b), from, state(k)));
    }
    // The start values: in force at the start, and before it for a window
    // that the end puts there.
    Node* at_start = from_the_start(a, lower_closed);
    Node* sc = smt_factory.make_and(at_start, state(0));
    Node* last = planner.t(horizon - 1);
    Node* asked;
    if (abstract) {
        // A window that reaches past the last concrete step may hold what
        // the abstract step leaves there: the last concrete state, or a
        // state after some write of a fluent the condition reads. A plan
        // complete within its concrete steps holds the last one from then
        // on.
        const std::vector<Node*> late = complete ? std::vector<Node*>{state(horizon - 1)} : late_changes(body);
        Node* after_last = smt_factory.make_and(smt_factory.make_lt(last, b), smt_factory.make_or(late));
        asked = smt_factory.make_or(smt_factory.make_or(w1), smt_factory.make_or(w2), sc, after_last);
    } else if (planner.end_placed) {
        // Nothing happens after the last step: where the end is placed
        // after the latest happening, a window that opens after it holds
        // the final state.
        Node* opens_after = lower_closed ? smt_factory.make_lt(last, a) : smt_factory.make_le(last, a);
        Node* after_last = smt_factory.make_and(opens_after, state(horizon - 1));
        asked = smt_factory.make_or(smt_factory.make_or(w1), smt_factory.make_or(w2), sc, after_last);
    } else {
        // Elsewhere the window closes by the last step.
        Node* end = smt_factory.make_ge(last, b);
        asked = smt_factory.make_or(smt_factory.make_and(end, smt_factory.make_or(w1)),
                                    smt_factory.make_and(end, smt_factory.make_or(w2)), sc);
    }
    // A window that holds no point at the step's length asks nothing there.
    const bool closed = expression_factory.is_closed_interval(interval);
    return smt_factory.make_imply(closed ? smt_factory.make_le(a, b) : smt_factory.make_lt(a, b), asked);
}

}  // namespace velko
