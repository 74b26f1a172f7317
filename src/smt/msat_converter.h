// MSatConverter: turns terms of the SMT term layer into terms of the SMT
// library, bottom-up (a FormulaWalker), declaring each variable and function
// once. Each MSatSolver owns one converter bound to its own library context;
// the converter's memo and declarations live exactly as long as that solver.
//
// Part of the solver adapter: with msat_solver.cpp, the only code that sees
// the library's headers. Include it nowhere else.
//
// Every library call whose result is checked ("tested") raises
// SmtSolverError with the library's last error text when it fails; a failed
// term and its ancestors stay unmemoised, everything converted before stays.
#pragma once

#include <string>
#include <vector>

#include <z3++.h>

#include "smt/formula_walker.h"

namespace velko::smt {

class SmtFactory;
class SmtType;

// The library's text for the last failure in `context`.
std::string last_error_message(Z3_context context);

// Raises SmtSolverError with that text.
[[noreturn]] void raise_last_error(Z3_context context);

// A library term from a raw result: the result checked ("tested"), then held
// with its reference count. A null result raises SmtSolverError.
z3::expr tested(z3::context& context, Z3_ast result);

// The library's type of a sort: a plain result type, and for a function
// sort the parameter types in order.
struct MSatType {
    z3::sort result;
    std::vector<z3::sort> parameters;
};

class MSatConverter : public FormulaWalker<z3::expr> {
public:
    MSatConverter(Environment& env, SmtFactory& factory, z3::context& context);
    ~MSatConverter() override;

    z3::expr walk_and(Node* n) const override;
    z3::expr walk_or(Node* n) const override;
    z3::expr walk_not(Node* n) const override;
    z3::expr walk_imply(Node* n) const override;
    z3::expr walk_iff(Node* n) const override;
    z3::expr walk_equals(Node* n) const override;
    z3::expr walk_lt(Node* n) const override;
    z3::expr walk_le(Node* n) const override;
    z3::expr walk_gt(Node* n) const override;
    z3::expr walk_ge(Node* n) const override;
    z3::expr walk_times(Node* n) const override;
    z3::expr walk_plus(Node* n) const override;
    z3::expr walk_div(Node* n) const override;
    z3::expr walk_minus(Node* n) const override;
    z3::expr walk_ite(Node* n) const override;
    z3::expr walk_true(Node* n) const override;
    z3::expr walk_false(Node* n) const override;
    z3::expr walk_rational_constant(Node* n) const override;
    z3::expr walk_integer_constant(Node* n) const override;
    z3::expr walk_variable(Node* n) const override;
    z3::expr walk_function_application(Node* n) const override;

    // Raises SmtSolverError "Unknown type found in conversion to MathSAT"
    // for a sort of another kind than boolean, real or integer.
    MSatType get_msat_type(SmtType* type) const;

private:
    // The two-operand maker that a fold of n's children uses.
    using BinaryMaker = Z3_ast (*)(Z3_context, Z3_ast, Z3_ast);

    z3::expr tested(Z3_ast result) const { return smt::tested(context_, result); }
    const z3::expr& child(Node* n, std::size_t i) const { return memoized_value(n->child(i)); }
    // The left fold of `make` over n's children; `empty` for no child, the
    // child's own term for one.
    z3::expr fold(Node* n, BinaryMaker make, z3::expr empty) const;
    // A real numeral from its exact text ("3", "-1", "5/2").
    z3::expr number(const std::string& text) const;
    // The declaration of a VARIABLE term, made on its first use.
    const z3::func_decl& declaration(Node* variable) const;

    mutable NodeMap<z3::func_decl> declarations_;
    SmtFactory& factory_;
    z3::context& context_;
};

}  // namespace velko::smt
