// The PDDL text of a problem: a domain with durative actions and a problem
// in standard PDDL 2.1, for tools that read PDDL (the system's own PDDL
// reader among them: what is written reads back). A printer is built for
// one request: it compiles its own copy of the problem into what PDDL can
// say (flat, without quantifiers, times and durations folded as points on
// the rational line, without intermediate conditions and effects, without
// set types) and then writes that copy as often as asked. The objects the
// actions name are the domain's constants; a boolean constant is a
// predicate no action changes; the bounds of a number fluent, which PDDL
// functions lack, are conditions of every effect on it, at the effect's
// time, so the written problem has no plan the problem lacks; for the
// same reason two references one effect each writes at one instant are
// kept apart by a condition on the step's arguments, and an action that
// writes one fluent twice at one instant is refused by name.
//
// Forms PDDL cannot express are refused with InternalError, whose message
// says what is refused and why. The check for forbidden node kinds runs
// before anything is written; every other refusal happens while writing,
// so the text written before it stays on the stream. Each line is flushed
// as it is finished.
//
// Ownership: the printer shares the compiled problem and owns its walkers
// and the flattener it ran, whose names its refusals show (`x.lo`, not the
// flat `_U_lo(x)`); the other compilers it ran are gone once their results
// were taken.
#pragma once

#include <array>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "model/expressions/node.h"

namespace velko {

class Environment;

namespace model {
class ActionImpl;
class CheckContainsWalker;
class Flattener;
class ProblemInstanceImpl;
}  // namespace model

class PddlPrinter {
public:
    // Compiles the problem; raises the compilers' errors, and InternalError
    // "Continuous change is not supported!" or "Processes are not
    // supported!" (tested in that order) for the compiled problem. An action
    // with intermediate conditions or effects whose duration is not fixed is
    // refused first, with the message its duration gets in an action
    // without them.
    PddlPrinter(std::shared_ptr<model::ProblemInstanceImpl> problem, std::string domain_name,
                std::string problem_name);
    ~PddlPrinter();
    PddlPrinter(const PddlPrinter&) = delete;
    PddlPrinter& operator=(const PddlPrinter&) = delete;

    void print_domain(std::ostream& os) const;
    // Names its domain "pddldomain" whatever the printer's domain name.
    void print_problem(std::ostream& os) const;

private:
    // InternalError for the first expression holding a containment,
    // unresolved-symbol, duration-range or scoping node, naming the form,
    // the expression and the action that holds it (null: the problem).
    void refuse_forbidden_kinds(const model::ExpressionSet& expressions,
                                const model::ActionImpl* action = nullptr) const;
    void refuse_forbidden_kinds(Node* expression, const model::ActionImpl* action = nullptr) const;

    Environment& env_;
    // What flattened the problem, null where it needed no flattening: the
    // refusals name members as the caller wrote them.
    std::unique_ptr<model::Flattener> flattener_;
    std::shared_ptr<model::ProblemInstanceImpl> problem_;
    std::string domain_name_;
    std::string problem_name_;
    std::array<std::unique_ptr<model::CheckContainsWalker>, 4> forbidden_;
    // The objects the compiled actions name: the domain's constants.
    std::set<std::string> domain_constants_;
};

// One expression in PDDL syntax: os << print_pddl_expression{node}.
// A temporal expression ends with a newline; other forms do not. An
// assignment is an effect ("assign" for a number; "=" compares in PDDL).
struct print_pddl_expression {
    Node* node;
};

// Raises InternalError for a form PDDL cannot express (messages in the
// .cpp), and for an expression nested deeper than MAX_PRINT_DEPTH.
std::ostream& operator<<(std::ostream& os, const print_pddl_expression& e);

}  // namespace velko
