/*
 * Translates SMT terms into Z3 expressions, one per term. The base walker calls a walk operation
 * only after the term's children are done, so each operation reads its operands through child()
 * and builds its result on top of them. Raw results of the C interface mostly pass through
 * tested(), which raises SmtSolverError on null and otherwise wraps the handle in an expr that
 * holds a reference to it. Comparisons are reduced to less-or-equal and negation, and subtraction
 * and division to sums and products. Variables and applied functions share one cache of
 * declarations, filled on first use.
 */
#include "smt/msat_converter.h"

#include "core/error.h"
#include "core/numbers.h"
#include "smt/smt_factory.h"

namespace velko::smt {

std::string last_error_message(Z3_context context) {
    const char* text = Z3_get_error_msg(context, Z3_get_error_code(context));
    return text == nullptr ? std::string() : std::string(text);
}

void raise_last_error(Z3_context context) { throw SmtSolverError(last_error_message(context)); }

z3::expr tested(z3::context& context, Z3_ast result) {
    if (result == nullptr) raise_last_error(context);
    return z3::expr(context, result);
}

namespace {

// The two-operand form of one of the library's n-ary makers, for the folds.
template <Z3_ast (*Make)(Z3_context, unsigned, const Z3_ast[])>
Z3_ast binary(Z3_context c, Z3_ast a, Z3_ast b) {
    // The makers take a count and an array; the fixed pair gives them the plain two-argument shape
    // that fold() calls through a pointer.
    const Z3_ast args[] = {a, b};
    return Make(c, 2, args);
}

constexpr auto make_and2 = binary<Z3_mk_and>;
constexpr auto make_or2 = binary<Z3_mk_or>;
constexpr auto make_plus2 = binary<Z3_mk_add>;
constexpr auto make_times2 = binary<Z3_mk_mul>;

}  // namespace

MSatConverter::MSatConverter(Environment& env, SmtFactory& factory, z3::context& context)
    : FormulaWalker<z3::expr>(env), factory_(factory), context_(context) {}

// The library's terms and declarations belong to its context, which the
// owning solver releases after the converter.
MSatConverter::~MSatConverter() = default;

z3::expr MSatConverter::fold(Node* n, BinaryMaker make, z3::expr empty) const {
    if (n->num_children == 0) return empty;
    // A single child is returned as it is; three children a, b, c become make(make(a, b), c).
    z3::expr acc = tested(child(n, 0));
    for (std::size_t i = 1; i < n->num_children; ++i) {
        acc = tested(make(context_, acc, child(n, i)));
    }
    return acc;
}

z3::expr MSatConverter::number(const std::string& text) const {
    // Fractions such as 1/3 and negative numbers are accepted as text; the sort is real whatever
    // the text looks like.
    return tested(Z3_mk_numeral(context_, text.c_str(), Z3_mk_real_sort(context_)));
}

// The value for a term without children is the operation's neutral one: true here, false for or, 1
// for times and 0 for plus.
z3::expr MSatConverter::walk_and(Node* n) const { return fold(n, make_and2, tested(Z3_mk_true(context_))); }
z3::expr MSatConverter::walk_or(Node* n) const { return fold(n, make_or2, tested(Z3_mk_false(context_))); }
z3::expr MSatConverter::walk_not(Node* n) const { return tested(Z3_mk_not(context_, child(n, 0))); }

z3::expr MSatConverter::walk_imply(Node* n) const {
    // Not a tested step of its own: a failed negation shows in the
    // disjunction that uses it.
    Z3_ast not_a = Z3_mk_not(context_, child(n, 0));
    if (not_a == nullptr) raise_last_error(context_);
    return tested(make_or2(context_, not_a, child(n, 1)));
}

z3::expr MSatConverter::walk_iff(Node* n) const { return tested(Z3_mk_iff(context_, child(n, 0), child(n, 1))); }

z3::expr MSatConverter::walk_equals(Node* n) const {
    Z3_ast eq = Z3_mk_eq(context_, child(n, 0), child(n, 1));
    // A null here is not an error yet: the operands get a second try as a Boolean equivalence, and
    // walk_iff raises if that fails too.
    if (eq != nullptr) return z3::expr(context_, eq);
    return walk_iff(n);
}

z3::expr MSatConverter::walk_lt(Node* n) const {
    // a < b is not (b <= a).
    z3::expr le = tested(Z3_mk_le(context_, child(n, 1), child(n, 0)));
    // For 3 < 3 the inner 3 <= 3 holds, so the negation gives false.
    return tested(Z3_mk_not(context_, le));
}

z3::expr MSatConverter::walk_le(Node* n) const { return tested(Z3_mk_le(context_, child(n, 0), child(n, 1))); }

z3::expr MSatConverter::walk_gt(Node* n) const {
    // Operands stay in order here, unlike in walk_lt: a > b is not (a <= b).
    z3::expr le = tested(Z3_mk_le(context_, child(n, 0), child(n, 1)));
    return tested(Z3_mk_not(context_, le));
}

z3::expr MSatConverter::walk_ge(Node* n) const { return tested(Z3_mk_le(context_, child(n, 1), child(n, 0))); }

z3::expr MSatConverter::walk_times(Node* n) const { return fold(n, make_times2, number("1")); }
z3::expr MSatConverter::walk_plus(Node* n) const { return fold(n, make_plus2, number("0")); }

z3::expr MSatConverter::walk_div(Node* n) const {
    // Only division by a number stays linear: it becomes a product with the
    // number's inverse.
    Node* divisor = n->child(1);
    if (!factory_.is_rational_constant(divisor)) throw SmtSolverError("Non-Linear division found!");
    // Dividing by 3 multiplies by exactly 1/3, since the inverse is a rational and not a rounded
    // decimal.
    const rational inverse = rational(1) / factory_.get_rational_constant(divisor);
    return tested(make_times2(context_, child(n, 0), number(inverse.str())));
}

z3::expr MSatConverter::walk_minus(Node* n) const {
    // a - b is a + b * -1.
    z3::expr product = tested(make_times2(context_, child(n, 1), number("-1")));
    return tested(make_plus2(context_, child(n, 0), product));
}

z3::expr MSatConverter::walk_ite(Node* n) const {
    const z3::expr& c = child(n, 0);
    const z3::expr& t = child(n, 1);
    const z3::expr& e = child(n, 2);
    // A null result is not raised at once; the form below is tried first.
    Z3_ast ite = Z3_mk_ite(context_, c, t, e);
    if (ite != nullptr) return z3::expr(context_, ite);
    // The Boolean reading: (!c | t) & (c | e). Only its result is tested.
    Z3_ast not_c = Z3_mk_not(context_, c);
    Z3_ast left = not_c == nullptr ? nullptr : make_or2(context_, not_c, t);
    Z3_ast right = make_or2(context_, c, e);
    if (left == nullptr || right == nullptr) raise_last_error(context_);
    return tested(make_and2(context_, left, right));
}

z3::expr MSatConverter::walk_true(Node*) const { return tested(Z3_mk_true(context_)); }
z3::expr MSatConverter::walk_false(Node*) const { return tested(Z3_mk_false(context_)); }

z3::expr MSatConverter::walk_rational_constant(Node* n) const {
    return number(factory_.get_rational_constant(n).str());
}

// The constant gets the real sort like any other number, although variables of kind INTEGER are
// declared with the integer sort.
z3::expr MSatConverter::walk_integer_constant(Node* n) const { return number(factory_.get_integer_constant(n).str()); }

z3::expr MSatConverter::walk_variable(Node* n) const {
    return tested(Z3_mk_app(context_, declaration(n), 0, nullptr));
}

z3::expr MSatConverter::walk_function_application(Node* n) const {
    // The function's term sits in the payload and not among the children, so its declaration is
    // fetched directly.
    const z3::func_decl& f = declaration(factory_.get_applied_function(n));
    std::vector<Z3_ast> args;
    args.reserve(n->num_children);
    for (std::size_t i = 0; i < n->num_children; ++i) args.push_back(child(n, i));
    return tested(Z3_mk_app(context_, f, static_cast<unsigned>(args.size()), args.data()));
}

const z3::func_decl& MSatConverter::declaration(Node* variable) const {
    auto it = declarations_.find(variable);
    if (it != declarations_.end()) return it->second;
    const MSatType type = get_msat_type(factory_.get_variable_type(variable));
    // Copies the bare handles into the array the call needs; type must live until the call is
    // done, since it holds the references to the sorts.
    std::vector<Z3_sort> domain(type.parameters.begin(), type.parameters.end());
    const std::string& name = factory_.get_variable_name(variable);
    Z3_func_decl decl = Z3_mk_func_decl(context_, Z3_mk_string_symbol(context_, name.c_str()),
                                        static_cast<unsigned>(domain.size()), domain.data(), type.result);
    // The library's text, as the term that would use the declaration would
    // report it.
    if (decl == nullptr) raise_last_error(context_);
    return declarations_.emplace(variable, z3::func_decl(context_, decl)).first->second;
}

MSatType MSatConverter::get_msat_type(SmtType* type) const {
    Z3_sort result = nullptr;
    switch (type->kind()) {
        case SmtType::INTEGER: result = Z3_mk_int_sort(context_); break;
        case SmtType::REAL: result = Z3_mk_real_sort(context_); break;
        case SmtType::BOOLEAN: result = Z3_mk_bool_sort(context_); break;
        default: throw SmtSolverError("Unknown type found in conversion to MathSAT");
    }
    MSatType out{z3::sort(context_, result), {}};
    for (SmtType* argument : type->arguments()) {
        // An argument contributes its result sort alone. A BOOLEAN sort with arguments INTEGER and
        // REAL thus yields Int and Real as parameters and Bool as result.
        out.parameters.push_back(get_msat_type(argument).result);
    }
    return out;
}

}  // namespace velko::smt
