// MSatSolver: the one implementation of SmtSolver and SmtOptimizer. It owns
// a solving context of the SMT library of its own (one per solver object, so
// the memory of a horizon goes with its solver), converts every term it is
// given with its converter (msat_converter.h) and converts model values back
// into terms of its factory.
//
// The library is seen only by this adapter's sources: its state sits behind
// the opaque Backend, so that this header includes nothing of it.
//
// Lifetime: made by SmtFactory::make_smt_solver for one planning horizon;
// the factory and every term given to the solver must outlive it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/expressions/node.h"
#include "smt/smt_solver.h"

namespace velko::smt {

class SmtFactory;

class MSatSolver : public SmtOptimizer {
public:
    // An optimising solver when `optimize` holds; then objectives are
    // optimised lexicographically in the order they are added.
    MSatSolver(Environment& env, SmtFactory& factory, bool optimize);
    ~MSatSolver() override;
    MSatSolver(const MSatSolver&) = delete;
    MSatSolver& operator=(const MSatSolver&) = delete;

    std::string version() override;
    void add_assertion(Node* formula) override;
    void push() override;
    void pop() override;
    Node* get_value(Node* term) override;
    int solve() override;
    // A non-variable assumption stands in through its implicant variable,
    // which is asserted to imply the formula.
    int solve(const std::vector<Node*>& assumptions) override;

    // Objectives and soft formulas need a solver made with `optimize`; a
    // plain solver raises SmtSolverError.
    void add_minimization_objective(Node* term) override;
    void add_maximization_objective(Node* term) override;
    void assert_soft(Node* formula, Node* weight, const std::string& id) override;

    // The fresh Boolean variable ("__fv_" and a number) that stands for
    // `formula` in assumptions: the same variable for the same formula within
    // this solver. Made on the first request, together with the assertion
    // that it implies the formula.
    Node* implicant_variable(Node* formula);

private:
    struct Backend;

    SmtFactory& factory_;
    std::unique_ptr<Backend> backend_;
    NodeMap<Node*> implicants_;
};

}  // namespace velko::smt
