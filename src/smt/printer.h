// The text form of SMT terms, for log lines and debugging output: infix,
// with exactly one pair of parentheses per operator term, so the text shows
// the full structure: (a & b & c), (a <= b), (! a), (c ? t : e), f(a, b).
// Constants print as their values (1/2, -3), variables as their names.
#pragma once

#include <iosfwd>

#include "model/expressions/node.h"

namespace velko::smt {

struct print_formula {
    Node* formula;
};

// Raises InternalError for a term whose kind is outside 0..20.
std::ostream& operator<<(std::ostream& os, const print_formula& p);

// Writes "(", the children separated by " <op> ", then ")".
void _print_nary_formula(std::ostream& os, Node* formula, const char* op);

}  // namespace velko::smt
