// The SMT planner's only view of an SMT solver: SmtSolver asserts formulas,
// decides them and reads model values; SmtOptimizer adds minimisation and
// maximisation objectives and weighted soft formulas. Formulas and values
// cross as terms of the planner's own term layer (smt_factory.h).
//
// Solvers are made by SmtFactory::make_smt_solver; the only implementation
// is MSatSolver (msat_solver.h). A solver refers to the factory that made it,
// which must outlive it, as must every term given to it.
#pragma once

#include <string>
#include <vector>

#include "model/env_object.h"
#include "model/expressions/node.h"

namespace velko::smt {

class SmtSolver : public EnvObject {
public:
    // Answers of solve(); callers test for SAT.
    static constexpr int SAT = 0;
    static constexpr int UNSAT = 1;
    static constexpr int UNKNOWN = 2;

    explicit SmtSolver(Environment& env) : EnvObject(env) {}
    ~SmtSolver() override = default;

    // The solver library's version text.
    virtual std::string version() = 0;
    // Asserts a Boolean formula for good (until a pop of its level).
    virtual void add_assertion(Node* formula) = 0;
    // Open and close a backtracking level of the assertions.
    virtual void push() = 0;
    virtual void pop() = 0;
    // After a satisfiable answer, the term's value in the model as a constant
    // term of the factory: true, false or a rational constant (integer
    // values too).
    virtual Node* get_value(Node* term) = 0;
    // Decides the conjunction of the assertions (optimising the objectives
    // of an optimiser at the same time): SAT, UNSAT or UNKNOWN.
    virtual int solve() = 0;
    // The same, assuming the given Boolean formulas as well.
    virtual int solve(const std::vector<Node*>& assumptions) = 0;
};

class SmtOptimizer : public SmtSolver {
public:
    explicit SmtOptimizer(Environment& env) : SmtSolver(env) {}
    ~SmtOptimizer() override = default;

    // Arithmetic objectives, optimised lexicographically in the order they
    // are added: the first one added decides first.
    virtual void add_minimization_objective(Node* term) = 0;
    virtual void add_maximization_objective(Node* term) = 0;
    // Adds a soft formula of the given (arithmetic) weight to the group `id`.
    // In every model, the real variable named `id` holds the sum of the
    // weights of the group's formulas that are false.
    virtual void assert_soft(Node* formula, Node* weight, const std::string& id) = 0;
};

}  // namespace velko::smt
