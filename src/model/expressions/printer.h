// The one text form of model expressions, used by the ANML output, by the
// client's request for an expression's text and by every message or log line
// that shows an expression:
//     os << "bad operand " << print_expression{node};
// The printer writes straight to the stream, recursing over the children;
// it keeps no memo, so a shared subexpression is written at each occurrence.
#pragma once

#include <cstddef>
#include <ostream>

#include "model/expressions/node.h"

namespace velko {

struct print_expression {
    Node* node;
};

// Raises InternalError for a node of unknown kind, for a reference to a model
// object that no longer exists, and for an expression nested deeper than
// MAX_PRINT_DEPTH; text written before the error stays written.
std::ostream& operator<<(std::ostream& os, const print_expression& e);

// The same text, except where the ANML reader would read that text as
// something else: a rational that is no integer is written as a decimal or
// a quotient of decimals instead of "n/d", and an interval over the whole
// action closed at one end only as "[start, end)" or "(start, end]". The
// ANML text of problems uses it, so that what is printed reads back.
struct print_anml_expression {
    Node* node;
};
std::ostream& operator<<(std::ostream& os, const print_anml_expression& e);

// Far deeper than any expression a reader or compiler produces (n-ary
// operators keep real expressions shallow), yet shallow enough that the
// recursion stays well inside a default thread stack even under sanitizers.
inline constexpr std::size_t MAX_PRINT_DEPTH = 4000;

}  // namespace velko
