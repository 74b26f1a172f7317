// Expression kind tests, readers of references and constants, the printed
// form, and the structural accessors (hash, equality, arity, children).
#include <cstdint>
#include <sstream>

#include "bindings/c/handles.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/printer.h"

using namespace velko::capi;
using velko::Node;
using velko::model::ExpressionFactory;

namespace {

// Environment first, then the expression, then the factory's question.
template <bool (ExpressionFactory::*Test)(Node*) const>
int kind_test(velko_env env, velko_expr expr) {
    return guarded<int>([&] {
        // Reading creates no node, so unlike the makers this does not run the type checker.
        ExpressionFactory& f = to_cxx(env).get_expression_factory();
        // The bool becomes exactly 1 or 0, where 0 means "not of this kind". In the numeric
        // readers below, 0 means success instead.
        return (f.*Test)(to_cxx(f.env_, expr, "expression")) ? 1 : 0;
    });
}

// Shared path of the readers that return an object: it resolves the environment, then the
// expression, lets `read` fetch the object and wraps that in a handle. The handle kinds used with
// it have destroy functions in handles.cpp, for example velko_fluent_destroy.
template <typename Handle, typename Read>
Handle read_object(velko_env env, velko_expr expr, Read&& read) {
    return guarded<Handle>([&] {
        ExpressionFactory& f = to_cxx(env).get_expression_factory();
        return make_handle<Handle>(read(f, to_cxx(f.env_, expr, "expression")));
    });
}

}  // namespace

extern "C" {

// The name is used twice: is_and defines velko_expr_is_and, which calls ExpressionFactory::is_and.
// A new kind needs a const factory method that takes a Node* and returns bool.
#define VELKO_CAPI_KIND_TEST(test) \
    int velko_expr_##test(velko_env env, velko_expr expr) { return kind_test<&ExpressionFactory::test>(env, expr); }

VELKO_CAPI_KIND_TEST(is_and)
VELKO_CAPI_KIND_TEST(is_or)
VELKO_CAPI_KIND_TEST(is_not)
VELKO_CAPI_KIND_TEST(is_imply)
VELKO_CAPI_KIND_TEST(is_equals)
VELKO_CAPI_KIND_TEST(is_iff)
VELKO_CAPI_KIND_TEST(is_lt)
VELKO_CAPI_KIND_TEST(is_le)
VELKO_CAPI_KIND_TEST(is_gt)
VELKO_CAPI_KIND_TEST(is_ge)
VELKO_CAPI_KIND_TEST(is_times)
VELKO_CAPI_KIND_TEST(is_plus)
VELKO_CAPI_KIND_TEST(is_div)
VELKO_CAPI_KIND_TEST(is_minus)
VELKO_CAPI_KIND_TEST(is_assign)
VELKO_CAPI_KIND_TEST(is_in_assign)
VELKO_CAPI_KIND_TEST(is_open_interval)
VELKO_CAPI_KIND_TEST(is_closed_interval)
VELKO_CAPI_KIND_TEST(is_left_open_interval)
VELKO_CAPI_KIND_TEST(is_right_open_interval)
VELKO_CAPI_KIND_TEST(is_point_interval)
VELKO_CAPI_KIND_TEST(is_temporal_expression)
VELKO_CAPI_KIND_TEST(is_contains)
VELKO_CAPI_KIND_TEST(is_start_anchor)
VELKO_CAPI_KIND_TEST(is_end_anchor)
VELKO_CAPI_KIND_TEST(is_duration_anchor)
VELKO_CAPI_KIND_TEST(is_boolean_constant)
VELKO_CAPI_KIND_TEST(is_rational_constant)
VELKO_CAPI_KIND_TEST(is_integer_constant)
VELKO_CAPI_KIND_TEST(is_fluent_reference)
VELKO_CAPI_KIND_TEST(is_constant_reference)
VELKO_CAPI_KIND_TEST(is_parameter_reference)
VELKO_CAPI_KIND_TEST(is_instance_reference)

#undef VELKO_CAPI_KIND_TEST

velko_fluent velko_expr_get_fluent(velko_env env, velko_expr expr) {
    // velko_expr_is_fluent_reference tells beforehand whether an expression is of the kind this
    // reader is for.
    return read_object<velko_fluent>(env, expr,
                                     [](ExpressionFactory& f, Node* n) { return f.get_fluent_from_reference(n); });
}

velko_constant velko_expr_get_constant(velko_env env, velko_expr expr) {
    return read_object<velko_constant>(
        env, expr, [](ExpressionFactory& f, Node* n) { return f.get_constant_from_reference(n); });
}

velko_param velko_expr_get_parameter(velko_env env, velko_expr expr) {
    return read_object<velko_param>(env, expr,
                                    [](ExpressionFactory& f, Node* n) { return f.get_parameter_from_reference(n); });
}

velko_instance velko_expr_get_instance(velko_env env, velko_expr expr) {
    return read_object<velko_instance>(
        env, expr, [](ExpressionFactory& f, Node* n) { return f.get_instance_from_reference(n); });
}

int velko_expr_get_boolean_constant(velko_env env, velko_expr expr) {
    return guarded<int>([&] {
        ExpressionFactory& f = to_cxx(env).get_expression_factory();
        // Here 0 is a proper answer, the constant false, and not a sign of failure.
        return f.get_boolean_constant(to_cxx(f.env_, expr, "expression")) ? 1 : 0;
    });
}

int velko_expr_get_rational_constant(velko_env env, velko_expr expr, long* numerator, long* denominator) {
    return guarded<int>([&] {
        ExpressionFactory& f = to_cxx(env).get_expression_factory();
        // Bound by reference, so the number is not copied; the two longs below are taken from it
        // directly.
        const velko::rational& value = f.get_rational_constant(to_cxx(f.env_, expr, "expression"));
        // Both conversions saturate; nothing is written before both are done.
        const long n = static_cast<long>(value.numerator());
        const long d = static_cast<long>(value.denominator());
        // Both pointers become references before the first write, so a rejected `denominator`
        // leaves *numerator untouched. For 3/4 the caller gets 3 and 4, and the return value is 0.
        long& out_n = out_argument(numerator, "numerator");
        long& out_d = out_argument(denominator, "denominator");
        out_n = n;
        out_d = d;
        return 0;
    });
}

int velko_expr_get_integer_constant(velko_env env, velko_expr expr, long* value) {
    return guarded<int>([&] {
        ExpressionFactory& f = to_cxx(env).get_expression_factory();
        // The constant is read before `value` is examined, so a problem with the expression is
        // reported ahead of one with the output pointer. The constant travels only through
        // `value`; the return value is just the status.
        const long v = static_cast<long>(f.get_integer_constant(to_cxx(f.env_, expr, "expression")));
        out_argument(value, "integer value") = v;
        return 0;
    });
}

char* velko_expr_get_anml(velko_expr expr) {
    return guarded<char*>([&] {
        std::ostringstream text;
        text << velko::print_expression{to_cxx(expr)};
        // The stream's string dies with this scope, so the caller gets a malloc copy and must
        // release it with free.
        return copy_for_caller(text.str());
    });
}

unsigned int velko_expr_get_hash(velko_expr expr) {
    // The hash is the node's address cut to the width of unsigned int. Equal handles hash alike,
    // but different nodes may collide: with 32-bit unsigned int, 0x7f0012345678 and 0x7e0012345678
    // both give 0x12345678. Values change from run to run, so they must not be stored.
    return static_cast<unsigned int>(reinterpret_cast<std::uintptr_t>(expr.repr));
}

// Compares node addresses, not structure, and dereferences nothing. Two null handles therefore
// count as equal and raise no error.
int velko_expr_equality(velko_expr a, velko_expr b) { return a.repr == b.repr ? 1 : 0; }

int velko_expr_get_arity(velko_expr expr) {
    return guarded<int>([&] { return static_cast<int>(to_cxx(expr)->num_children); });
}

velko_expr velko_expr_get_child(velko_expr expr, unsigned int index) {
    return guarded<velko_expr>([&] {
        Node* n = to_cxx(expr);
        // The index is unsigned, so only the upper end needs a test. With two children, 0 and 1
        // pass and 2 throws; an expression without children rejects every index.
        if (index >= n->num_children) {
            velko::InvalidParameterError e("");
            e.stream() << "Child index " << index << " is out of range for an expression with " << n->num_children
                       << " children";
            throw e;
        }
        // The child is handed out as an ordinary expression handle. No environment is needed,
        // since the node is reached through its parent.
        return make_expr(n->child(index));
    });
}

}  // extern "C"
