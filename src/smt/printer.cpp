/*
 * Writes SMT terms as infix text by recursive descent. The term printer switches on a term's kind
 * and hands operators to the n-ary or binary helper, which stream each child through the same
 * printer again, so nesting in the text follows nesting in the term. Constants and variables end
 * the recursion by printing what their payload holds. The kind printer works from a name table and
 * also supplies the error for a kind the term printer has no case for.
 */
#include "smt/printer.h"

#include <cstdint>
#include <iterator>
#include <ostream>

#include "core/error.h"
#include "smt/formula_payload.h"

namespace velko::smt {

// The table must list its names in the enum's numeric order: a kind inserted in the middle of the
// enum shifts the later names.
std::ostream& operator<<(std::ostream& os, const FormulaOperatorKind& kind) {
    // Indexed by the kind's number.
    static const char* const names[] = {
        "AND", "OR", "NOT", "IMPLY", "EQUALS", "IFF", "LT", "LE", "GT", "GE", "TIMES", "PLUS", "DIV", "MINUS",
        "ITE", "SMT_TRUE", "SMT_FALSE", "RATIONAL_CONSTANT", "INTEGER_CONSTANT", "VARIABLE", "FUNCTION_APPLICATION",
    };
    const auto k = static_cast<std::int32_t>(kind);
    // Must come before the lookup, which has no bounds check: with 21 names, 20 prints
    // FUNCTION_APPLICATION, while 21 or -1 raises.
    if (k < 0 || k >= static_cast<std::int32_t>(std::size(names))) {
        throw InternalError("Unknown Node type Encountered in FormulaOperatorKind Printing: ");
    }
    return os << names[k];
}

// A term without children gives "()" and a single child still gets its parentheses, "(a)".
void _print_nary_formula(std::ostream& os, Node* formula, const char* op) {
    os << "(";
    bool first = true;
    for (Node* c : formula->children()) {
        if (!first) os << " " << op << " ";
        first = false;
        os << print_formula{c};
    }
    os << ")";
}

namespace {

// Reads exactly children 0 and 1, so the term must have both.
void print_binary(std::ostream& os, Node* n, const char* op) {
    os << "(" << print_formula{n->child(0)} << " " << op << " " << print_formula{n->child(1)} << ")";
}

}  // namespace

// Recursive: SMT terms are shallow (operators over variables and constants),
// unlike model expressions, whose printer guards its depth.
std::ostream& operator<<(std::ostream& os, const print_formula& p) {
    Node* n = p.formula;
    using K = FormulaOperatorKind;
    switch (const K kind = formula_kind(n)) {
        case K::AND: _print_nary_formula(os, n, "&"); break;
        case K::OR: _print_nary_formula(os, n, "|"); break;
        case K::TIMES: _print_nary_formula(os, n, "*"); break;
        case K::PLUS: _print_nary_formula(os, n, "+"); break;
        case K::NOT: os << "(! " << print_formula{n->child(0)} << ")"; break;
        case K::IMPLY: print_binary(os, n, "->"); break;
        case K::EQUALS: print_binary(os, n, "=="); break;
        case K::IFF: print_binary(os, n, "<->"); break;
        case K::LT: print_binary(os, n, "<"); break;
        case K::LE: print_binary(os, n, "<="); break;
        case K::GT: print_binary(os, n, ">"); break;
        case K::GE: print_binary(os, n, ">="); break;
        case K::DIV: print_binary(os, n, "/"); break;
        case K::MINUS: print_binary(os, n, "-"); break;
        case K::ITE:
            os << "(" << print_formula{n->child(0)} << " ? " << print_formula{n->child(1)} << " : "
               << print_formula{n->child(2)} << ")";
            break;
        case K::SMT_TRUE: os << "true"; break;
        case K::SMT_FALSE: os << "false"; break;
        case K::RATIONAL_CONSTANT: os << payload_of<RationalPayload>(n).value(); break;
        case K::INTEGER_CONSTANT: os << payload_of<IntegerPayload>(n).value(); break;
        case K::VARIABLE: os << payload_of<SymbolPayload>(n).name(); break;
        // The function symbol sits in the payload, not among the children, which are the arguments
        // alone; without arguments the text is "f()".
        case K::FUNCTION_APPLICATION: {
            os << print_formula{payload_of<FunctionApplicationPayload>(n).function()} << "(";
            bool first = true;
            for (Node* c : n->children()) {
                if (!first) os << ", ";
                first = false;
                os << print_formula{c};
            }
            os << ")";
            break;
        }
        default: {
            // Streaming the kind raises the kind printer's own error, which
            // names no more than this one could.
            InternalError e("Unknown Node type Encountered in Formula Printing: ");
            // The throw below is reached only for a kind that has a name in the table but no case
            // here.
            e.stream() << kind;
            throw e;
        }
    }
    return os;
}

}  // namespace velko::smt
