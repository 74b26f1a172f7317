#include "smt/msat_solver.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/log.h"
#include "core/numbers.h"
#include "smt/msat_converter.h"
#include "smt/printer.h"
#include "smt/smt_factory.h"

namespace velko::smt {

// The library's side of one solver. Members are destroyed in reverse order:
// the converter (whose memo holds library terms) and the model before the
// solver, the solver before the context that owns all of them.
struct MSatSolver::Backend {
    // One soft formula: its penalty term ite(formula, 0, weight), the group
    // it belongs to and the backtracking level it was added at.
    struct SoftEntry {
        std::size_t group;
        z3::expr penalty;
        unsigned level;
    };
    // A soft-formula group: the real variable named like its id, which the
    // group's definition ties to the sum of its penalties.
    struct SoftGroup {
        std::string id;
        z3::expr variable;
        unsigned level;
    };

    // The configuration the context is made from.
    struct Config : z3::config {
        // So that a model is available after a satisfiable answer.
        Config() { set("model", "true"); }
    };

    Backend(Environment& env, SmtFactory& factory, bool optimize) : context(config) {
        if (optimize) {
            optimizer.emplace(context);
            z3::params params(context);
            params.set("priority", context.str_symbol("lex"));
            optimizer->set(params);
        } else {
            solver.emplace(context);
        }
        converter = std::make_unique<MSatConverter>(env, factory, context);
    }

    z3::expr convert(Node* term) { return (*converter)(term); }

    // Raises the library's text when its last call failed. Any library call
    // in between (a term's destructor too) clears the failure.
    void check_error() {
        if (Z3_get_error_code(context) != Z3_OK) raise_last_error(context);
    }

    void assert_formula(const z3::expr& formula) {
        if (optimizer) {
            Z3_optimize_assert(context, *optimizer, formula);
        } else {
            Z3_solver_assert(context, *solver, formula);
        }
        check_error();
    }

    // `make` is the library's minimise or maximise.
    void add_objective(Node* term, unsigned (*make)(Z3_context, Z3_optimize, Z3_ast)) {
        if (!optimizer) throw SmtSolverError("Objectives need a solver made for optimization");
        const z3::expr t = convert(term);
        // The library takes some non-arithmetic objectives without a word.
        const Z3_sort_kind sort = Z3_get_sort_kind(context, Z3_get_sort(context, t));
        if (sort != Z3_INT_SORT && sort != Z3_REAL_SORT) {
            throw SmtSolverError("Objectives must be integer or real terms");
        }
        make(context, *optimizer, t);
        check_error();
    }

    void push_level() {
        if (optimizer) {
            Z3_optimize_push(context, *optimizer);
        } else {
            Z3_solver_push(context, *solver);
        }
        check_error();
    }

    void pop_level() {
        if (optimizer) {
            Z3_optimize_pop(context, *optimizer);
        } else {
            Z3_solver_pop(context, *solver, 1);
        }
        check_error();
    }

    // Decides the assertions under `assumptions` (library terms) with the
    // implications in `ties` and the definition of every soft-formula group
    // asserted at a level of their own, which is closed again before
    // returning: they hold for this answer only, so later soft formulas and
    // pops find nothing stale. Keeps the model of a satisfiable answer.
    int check(const std::vector<Z3_ast>& assumptions, const std::vector<z3::expr>& ties) {
        model.reset();
        const bool scoped = !ties.empty() || !groups.empty();
        if (scoped) push_level();
        Z3_lbool answer = Z3_L_UNDEF;
        try {
            for (const z3::expr& tie : ties) assert_formula(tie);
            for (std::size_t g = 0; g < groups.size(); ++g) assert_formula(group_definition(g));
            const auto n = static_cast<unsigned>(assumptions.size());
            answer = optimizer ? Z3_optimize_check(context, *optimizer, n, assumptions.data())
                               : Z3_solver_check_assumptions(context, *solver, n, assumptions.data());
            if (answer == Z3_L_TRUE) {
                Z3_model m = optimizer ? Z3_optimize_get_model(context, *optimizer)
                                       : Z3_solver_get_model(context, *solver);
                if (m != nullptr) model.emplace(context, m);
            }
        } catch (...) {
            if (scoped) pop_level();
            throw;
        }
        if (scoped) pop_level();
        switch (answer) {
            case Z3_L_TRUE: return model ? SAT : UNKNOWN;
            case Z3_L_FALSE: return UNSAT;
            default: return UNKNOWN;
        }
    }

    // variable == the sum of the group's penalties.
    z3::expr group_definition(std::size_t g) {
        std::vector<Z3_ast> penalties;
        for (const SoftEntry& entry : soft_entries) {
            if (entry.group == g) penalties.push_back(entry.penalty);
        }
        z3::expr sum = penalties.empty()
                           ? tested(context, Z3_mk_numeral(context, "0", Z3_mk_real_sort(context)))
                           : tested(context, Z3_mk_add(context, static_cast<unsigned>(penalties.size()),
                                                       penalties.data()));
        return tested(context, Z3_mk_eq(context, groups[g].variable, sum));
    }

    Config config;
    z3::context context;
    std::optional<z3::solver> solver;
    std::optional<z3::optimize> optimizer;
    std::optional<z3::model> model;
    std::vector<SoftGroup> groups;
    std::vector<SoftEntry> soft_entries;
    // Backtracking levels opened by push and not yet closed.
    unsigned level = 0;
    std::unique_ptr<MSatConverter> converter;
};

MSatSolver::MSatSolver(Environment& env, SmtFactory& factory, bool optimize)
    : SmtOptimizer(env), factory_(factory), backend_(std::make_unique<Backend>(env, factory, optimize)) {}

MSatSolver::~MSatSolver() = default;

std::string MSatSolver::version() { return Z3_get_full_version(); }

void MSatSolver::add_assertion(Node* formula) {
    VELKO_LOG(TRACE) << "MathSAT Asserting: " << print_formula{formula};
    backend_->assert_formula(backend_->convert(formula));
}

void MSatSolver::push() {
    backend_->push_level();
    ++backend_->level;
}

void MSatSolver::pop() {
    Backend& b = *backend_;
    // The optimising context does not refuse a pop without a level itself.
    if (b.level == 0) throw SmtSolverError("There is no backtrack point to pop");
    b.pop_level();
    --b.level;
    std::erase_if(b.soft_entries, [&](const Backend::SoftEntry& e) { return e.level > b.level; });
    while (!b.groups.empty() && b.groups.back().level > b.level) b.groups.pop_back();
}

Node* MSatSolver::get_value(Node* term) {
    Backend& b = *backend_;
    z3::expr t = b.convert(term);
    if (!b.model) throw SmtSolverError("there is no current model");
    Z3_ast value = nullptr;
    if (!Z3_model_eval(b.context, *b.model, t, true, &value) || value == nullptr) {
        raise_last_error(b.context);
    }
    // Held for its reference count while it is read.
    const z3::expr v(b.context, value);
    switch (Z3_get_bool_value(b.context, v)) {
        case Z3_L_TRUE: return factory_.make_boolean_constant(true);
        case Z3_L_FALSE: return factory_.make_boolean_constant(false);
        default: break;
    }
    if (Z3_is_numeral_ast(b.context, v)) {
        // The exact value as "n" or "n/d".
        return factory_.make_rational_constant(rational_from_string(Z3_get_numeral_string(b.context, v)));
    }
    throw SmtSolverError("Unknown constant type");
}

int MSatSolver::solve() { return backend_->check({}, {}); }

int MSatSolver::solve(const std::vector<Node*>& assumptions) {
    Backend& b = *backend_;
    std::vector<z3::expr> held;
    std::vector<z3::expr> ties;
    for (Node* a : assumptions) {
        if (factory_.is_variable(a)) {
            held.push_back(b.convert(a));
            continue;
        }
        Node* v = implicant_variable(a);
        held.push_back(b.convert(v));
        ties.push_back(b.convert(factory_.make_imply(v, a)));
    }
    return b.check(std::vector<Z3_ast>(held.begin(), held.end()), ties);
}

Node* MSatSolver::implicant_variable(Node* formula) {
    auto it = implicants_.find(formula);
    if (it != implicants_.end()) return it->second;
    Node* v = factory_.make_fresh_variable(factory_.boolean_type());
    implicants_.emplace(formula, v);
    return v;
}

void MSatSolver::add_minimization_objective(Node* term) {
    VELKO_LOG(TRACE) << "OptiMathSAT asserting minimization objective: " << print_formula{term};
    backend_->add_objective(term, Z3_optimize_minimize);
}

void MSatSolver::add_maximization_objective(Node* term) {
    VELKO_LOG(TRACE) << "OptiMathSAT asserting maximization objective: " << print_formula{term};
    backend_->add_objective(term, Z3_optimize_maximize);
}

void MSatSolver::assert_soft(Node* formula, Node* weight, const std::string& id) {
    VELKO_LOG(TRACE) << "OptiMathSAT asserting soft formula: " << print_formula{formula};
    Backend& b = *backend_;
    if (!b.optimizer) throw SmtSolverError("Soft formulas need a solver made for optimization");
    const z3::expr f = b.convert(formula);
    const z3::expr w = b.convert(weight);
    const z3::expr zero = tested(b.context, Z3_mk_numeral(b.context, "0", Z3_mk_real_sort(b.context)));
    z3::expr penalty = tested(b.context, Z3_mk_ite(b.context, f, zero, w));
    std::size_t group = 0;
    while (group < b.groups.size() && b.groups[group].id != id) ++group;
    if (group == b.groups.size()) {
        // The group's variable is the factory's real variable of that name,
        // so that get_value reads the penalty through it.
        z3::expr variable = b.convert(factory_.make_variable(id, factory_.real_type()));
        b.groups.push_back({id, std::move(variable), b.level});
    }
    b.soft_entries.push_back({group, std::move(penalty), b.level});
}

}  // namespace velko::smt
