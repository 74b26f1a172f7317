// The SMV text of LTL formulas, as the SMV model's LTLSPEC line writes
// it: n-ary operators as (a & b & c), binary ones as (a -> b), negation as
// !a, the temporal operators as (X a), (G a), (F a) and (a U b), the
// next-state operator as next(a), rationals as f'n/d. No line break is ever
// written. An operator node without children writes its neutral element
// (TRUE, FALSE, 1 or 0) so that the surrounding text stays well formed; an
// operator with one child writes the child alone.
//
// The printer walks with an explicit stack, so the depth of a formula never
// costs machine stack; it keeps no memo, so a shared subformula is written
// at each occurrence.
#pragma once

#include <iosfwd>

#include "model/expressions/node.h"

namespace velko {

struct print_ltl_expression {
    Node* node;
};

// Raises InternalError "Unknown Node type Encountered in Expression Printing"
// for a kind outside 0..24; text written before stays written.
std::ostream& operator<<(std::ostream& os, const print_ltl_expression& e);

// Writes an n-ary node (AND, OR, TIMES, PLUS) with the operator op between
// its children.
void _print_nary_expression(std::ostream& os, const print_ltl_expression& e, const char* op);

}  // namespace velko
