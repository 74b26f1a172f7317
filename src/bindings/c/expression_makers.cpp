// The expression makers: each builds one node in the environment's
// expression factory and has the environment's type checker accept it
// before handing it out.
#include <string>
#include <vector>

#include "bindings/c/handles.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/type_checker.h"

using namespace velko::capi;
using velko::Node;
using velko::model::ExpressionFactory;

namespace {

// Dereferences the environment, lets `make` build the node, then type checks
// it. A node that fails the check stays in the store (nodes are never
// freed) but is not returned.
template <typename Make>
velko_expr make(velko_env env, Make&& build) {
    // Everything that can throw, the dereferencing of the environment included, happens inside the
    // lambda given to guarded. Callers therefore do their own dereferencing in `build` and need no
    // guard of their own unless they work before calling make.
    return guarded<velko_expr>([&] {
        // A null environment handle throws here, before `build` has looked at a single operand.
        velko::Environment& e = to_cxx(env);
        Node* n = build(e.get_expression_factory());
        // The checker's result is not read, so only an exception can keep an ill-typed node from
        // reaching the return below.
        e.get_type_checker()(n);
        return make_expr(n);
    });
}

// Resolves an operand against the environment the factory itself belongs to, so callers only pass
// the factory along. `what` is the operand's position in words, such as "first operand", for use
// in an error message.
Node* operand(ExpressionFactory& f, velko_expr x, const char* what) { return to_cxx(f.env_, x, what); }

// Operands are dereferenced after the environment, left to right.
template <Node* (ExpressionFactory::*Maker)(Node*)>
velko_expr unary(velko_env env, velko_expr a) {
    // Maker is a template argument, so each exported function fixes its factory method at compile
    // time, and a method with another signature does not compile.
    return make(env, [&](ExpressionFactory& f) { return (f.*Maker)(operand(f, a, "operand")); });
}

// Fits factory methods that take exactly two nodes. Makers with further arguments, such as
// make_contains, call make with a lambda of their own.
template <Node* (ExpressionFactory::*Maker)(Node*, Node*)>
velko_expr binary(velko_env env, velko_expr a, velko_expr b) {
    return make(env, [&](ExpressionFactory& f) {
        // Named locals fix the order. Written as arguments of one call, the two lookups could run
        // in either order, and with two bad operands it would be open which one gets reported.
        Node* first = operand(f, a, "first operand");
        Node* second = operand(f, b, "second operand");
        return (f.*Maker)(first, second);
    });
}

// For nodes without operands. They still pass through make, so they are type checked like the
// others.
template <Node* (ExpressionFactory::*Maker)()>
velko_expr nullary(velko_env env) {
    return make(env, [](ExpressionFactory& f) { return (f.*Maker)(); });
}

// Turns a C array of handles into nodes in the same order. The one-argument to_cxx used here only
// rejects null handles, so callers must still run require_env on the result once they have a
// factory.
std::vector<Node*> to_cxx_list(const velko_expr* arguments, unsigned int count) {
    std::vector<Node*> nodes;
    // The count is tested before the pointer, so a null array with count 0 is a valid empty list.
    if (count == 0) return nodes;
    if (arguments == nullptr) {
        velko::InvalidParameterError e("");
        // With a null array and count 3 the message reads "An array of 3 expressions was expected,
        // got a null pointer".
        e.stream() << "An array of " << count << " expressions was expected, got a null pointer";
        throw e;
    }
    nodes.reserve(count);
    // The first null handle throws and ends the loop: with three arguments and a null second one,
    // the third is not looked at. The vector holds plain pointers, so unwinding frees no node.
    for (unsigned int i = 0; i < count; ++i) nodes.push_back(to_cxx(arguments[i]));
    return nodes;
}

}  // namespace

extern "C" {

velko_expr velko_expr_make_and(velko_env env, velko_expr a, velko_expr b) {
    return binary<&ExpressionFactory::make_and>(env, a, b);
}
velko_expr velko_expr_make_or(velko_env env, velko_expr a, velko_expr b) {
    return binary<&ExpressionFactory::make_or>(env, a, b);
}
velko_expr velko_expr_make_not(velko_env env, velko_expr a) { return unary<&ExpressionFactory::make_not>(env, a); }
// The operands go to the factory in the order given, which matters here because implication is not
// symmetric.
velko_expr velko_expr_make_imply(velko_env env, velko_expr a, velko_expr b) {
    return binary<&ExpressionFactory::make_imply>(env, a, b);
}
velko_expr velko_expr_make_iff(velko_env env, velko_expr a, velko_expr b) {
    return binary<&ExpressionFactory::make_iff>(env, a, b);
}
velko_expr velko_expr_make_equals(velko_env env, velko_expr a, velko_expr b) {
    return binary<&ExpressionFactory::make_equals>(env, a, b);
}
velko_expr velko_expr_make_lt(velko_env env, velko_expr a, velko_expr b) {
    return binary<&ExpressionFactory::make_lt>(env, a, b);
}
velko_expr velko_expr_make_le(velko_env env, velko_expr a, velko_expr b) {
    return binary<&ExpressionFactory::make_le>(env, a, b);
}
// The operands are not swapped into a less-than here; how the comparison is represented is left to
// the factory's make_gt.
velko_expr velko_expr_make_gt(velko_env env, velko_expr a, velko_expr b) {
    return binary<&ExpressionFactory::make_gt>(env, a, b);
}
velko_expr velko_expr_make_ge(velko_env env, velko_expr a, velko_expr b) {
    return binary<&ExpressionFactory::make_ge>(env, a, b);
}
velko_expr velko_expr_make_times(velko_env env, velko_expr a, velko_expr b) {
    return binary<&ExpressionFactory::make_times>(env, a, b);
}
velko_expr velko_expr_make_plus(velko_env env, velko_expr a, velko_expr b) {
    return binary<&ExpressionFactory::make_plus>(env, a, b);
}
velko_expr velko_expr_make_div(velko_env env, velko_expr a, velko_expr b) {
    return binary<&ExpressionFactory::make_div>(env, a, b);
}
velko_expr velko_expr_make_minus(velko_env env, velko_expr a, velko_expr b) {
    return binary<&ExpressionFactory::make_minus>(env, a, b);
}
// The target goes first and the value second. Since binary does the lookups, errors speak of
// "first operand" and "second operand", not of target and value.
velko_expr velko_expr_make_assign(velko_env env, velko_expr target, velko_expr value) {
    return binary<&ExpressionFactory::make_assign>(env, target, value);
}
velko_expr velko_expr_make_in_assign(velko_env env, velko_expr target, velko_expr interval) {
    return binary<&ExpressionFactory::make_in_assign>(env, target, interval);
}
// The makers with two bounds differ only in the factory method they name. The lower bound has to
// stay the first argument in each.
velko_expr velko_expr_make_open_interval(velko_env env, velko_expr lower, velko_expr upper) {
    return binary<&ExpressionFactory::make_open_interval>(env, lower, upper);
}
velko_expr velko_expr_make_closed_interval(velko_env env, velko_expr lower, velko_expr upper) {
    return binary<&ExpressionFactory::make_closed_interval>(env, lower, upper);
}
velko_expr velko_expr_make_left_open_interval(velko_env env, velko_expr lower, velko_expr upper) {
    return binary<&ExpressionFactory::make_left_open_interval>(env, lower, upper);
}
velko_expr velko_expr_make_right_open_interval(velko_env env, velko_expr lower, velko_expr upper) {
    return binary<&ExpressionFactory::make_right_open_interval>(env, lower, upper);
}
// A single time expression is the whole interval, hence unary where the other intervals use
// binary.
velko_expr velko_expr_make_point_interval(velko_env env, velko_expr time) {
    return unary<&ExpressionFactory::make_point_interval>(env, time);
}
velko_expr velko_expr_make_temporal_expression(velko_env env, velko_expr interval, velko_expr expression) {
    return binary<&ExpressionFactory::make_temporal_expression>(env, interval, expression);
}

// make_contains takes three arguments, so unary does not fit. The null second argument takes the
// place of the duration node.
velko_expr velko_expr_make_contains(velko_env env, velko_expr interval) {
    return make(env, [&](ExpressionFactory& f) {
        return f.make_contains(operand(f, interval, "first operand"), nullptr, "");
    });
}

velko_expr velko_expr_make_contains_with_label(velko_env env, velko_expr interval, const char* label) {
    return make(env, [&](ExpressionFactory& f) {
        // The interval is resolved in its own statement, so a bad interval is reported before a
        // bad label.
        Node* window = operand(f, interval, "first operand");
        // text_argument rejects a null label. A caller without a label uses
        // velko_expr_make_contains instead of passing null.
        return f.make_contains(window, nullptr, text_argument(label, "containment label"));
    });
}

// Fills the duration slot that the two functions above leave null. None of the three takes both a
// label and a duration.
velko_expr velko_expr_make_contains_with_duration(velko_env env, velko_expr interval, velko_expr duration) {
    return make(env, [&](ExpressionFactory& f) {
        Node* window = operand(f, interval, "first operand");
        Node* length = operand(f, duration, "second operand");
        return f.make_contains(window, length, "");
    });
}

velko_expr velko_expr_make_scoping(velko_env env, velko_expr object, velko_expr member) {
    return binary<&ExpressionFactory::make_scoping>(env, object, member);
}

// The anchors take nothing but the environment, so the only handle that can be wrong is `env`.
velko_expr velko_expr_make_start_anchor(velko_env env) {
    return nullary<&ExpressionFactory::make_start_anchor>(env);
}
velko_expr velko_expr_make_end_anchor(velko_env env) { return nullary<&ExpressionFactory::make_end_anchor>(env); }
velko_expr velko_expr_make_duration_anchor(velko_env env) {
    return nullary<&ExpressionFactory::make_duration_anchor>(env);
}

velko_expr velko_expr_make_true(velko_env env) {
    return make(env, [](ExpressionFactory& f) { return f.make_boolean_constant(true); });
}

velko_expr velko_expr_make_false(velko_env env) {
    return make(env, [](ExpressionFactory& f) { return f.make_boolean_constant(false); });
}

// The long is wrapped in velko::integer first, because that is the number type handed to the
// factory.
velko_expr velko_expr_make_integer_constant(velko_env env, long value) {
    return make(env, [&](ExpressionFactory& f) { return f.make_integer_constant(velko::integer(value)); });
}

velko_expr velko_expr_make_rational_constant(velko_env env, long numerator, long denominator) {
    // rational_argument throws before make has entered its own guard, so this outer guard is
    // needed to keep the exception from leaving through the C interface.
    return guarded<velko_expr>([&] {
        // The value comes first: a zero denominator fails whatever the
        // environment.
        const velko::rational value = rational_argument(numerator, denominator, "rational constant");
        // Capturing by reference is enough, as make runs the lambda before it returns.
        return make(env, [&](ExpressionFactory& f) { return f.make_rational_constant(value); });
    });
}

velko_expr velko_expr_make_rational_constant_from_float(velko_env env, double value) {
    return guarded<velko_expr>([&] {
        // NaN and the infinities are rejected here, before the environment is looked at. A literal
        // such as 0.1 was already rounded to a double by the caller's compiler; a caller who needs
        // exactly one tenth passes 1 and 10 to velko_expr_make_rational_constant.
        const velko::rational exact = rational_argument(value, "rational constant");
        return make(env, [&](ExpressionFactory& f) { return f.make_rational_constant(exact); });
    });
}

velko_expr velko_expr_make_fluent_reference(velko_env env, velko_fluent fluent, velko_expr* arguments,
                                            unsigned int count) {
    return guarded<velko_expr>([&] {
        // The list is converted before the environment is dereferenced, so a null array or a null
        // argument is reported even when `env` is bad too. This is also why an outer guard is
        // needed.
        std::vector<Node*> args = to_cxx_list(arguments, count);
        return make(env, [&](ExpressionFactory& f) {
            // Makes up for to_cxx_list, which knows no environment. The arguments are checked
            // before the fluent, so their error wins if both are wrong.
            require_env(f.env_, args, "argument");
            auto referred = to_cxx_ptr(fluent);
            require_env(f.env_, referred, "fluent");
            return f.make_fluent_reference(referred, args);
        });
    });
}

velko_expr velko_expr_make_constant_reference(velko_env env, velko_constant constant, velko_expr* arguments,
                                              unsigned int count) {
    // Same steps and same order as for fluent references; only the handle type, the label and the
    // factory method differ, so a change to one belongs in the other.
    return guarded<velko_expr>([&] {
        std::vector<Node*> args = to_cxx_list(arguments, count);
        return make(env, [&](ExpressionFactory& f) {
            require_env(f.env_, args, "argument");
            auto referred = to_cxx_ptr(constant);
            require_env(f.env_, referred, "constant");
            return f.make_constant_reference(referred, args);
        });
    });
}

velko_expr velko_expr_make_parameter_reference(velko_env env, velko_param param) {
    // There is no argument list to convert up front, so all the work fits in the lambda and the
    // guard inside make covers it.
    return make(env, [&](ExpressionFactory& f) {
        auto referred = to_cxx_ptr(param);
        require_env(f.env_, referred, "parameter");
        return f.make_parameter_reference(referred);
    });
}

velko_expr velko_expr_make_instance_reference(velko_env env, velko_instance instance) {
    return make(env, [&](ExpressionFactory& f) {
        auto referred = to_cxx_ptr(instance);
        // Messages call the instance an "object".
        require_env(f.env_, referred, "object");
        return f.make_instance_reference(referred);
    });
}

}  // extern "C"
