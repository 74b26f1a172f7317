/*
 * Turns an expression tree into text on a stream, in one of two forms that share all their code.
 * Both stream operators at the end start the same recursion and differ only in one flag. The
 * recursion switches on the kind of the node and either writes the text itself or hands the node
 * to a helper for a common shape, which calls back for each child it writes. Compound operators
 * bring their own parentheses, so no precedence has to be worked out. The flag and the depth
 * travel down by value, and the code keeps no state between calls.
 */
#include "model/expressions/printer.h"

#include <string>

#include "core/error.h"
#include "core/number_text.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/expressions/expression_payload.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/parameter.h"
#include "model/types.h"

namespace velko {

namespace {

using model::ExpressionOperatorKind;

// How deep the printer is, and whether it writes the text the ANML reader
// reads back (print_anml_expression) rather than the one text form.
struct Context {
    // Counts the print calls open on the path from the root, not the nodes written so far. Since
    // Context is copied into each call, siblings start from the same depth and a wide but flat
    // expression never nears the limit.
    std::size_t depth;
    bool readable;
};

// Declared ahead because the helpers below and print call each other.
void print(std::ostream& os, Node* n, Context c);

// A rational that is no integer, as the ANML reader reads it exactly: the
// reader takes "1/2" for the integer quotient 0, so a value with a finite
// decimal expansion is written as that ("2.5", "-0.125"), any other as the
// quotient of two decimals ("(1.0 / 3.0)").
void print_readable_fraction(std::ostream& os, const rational& v) {
    if (const auto decimal = finite_decimal(v)) {
        os << *decimal;
        return;
    }
    os << '(' << v.numerator() << ".0 / " << v.denominator() << ".0)";
}

// "(" children separated by " op " ")": no children give "()".
void _print_nary_expression(std::ostream& os, Node* n, const char* op, Context c) {
    os << '(';
    // The separator goes before every child but the first: a, b, c with "and" give "(a and b and
    // c)", and a single child gives "(a)".
    for (std::uint64_t i = 0; i < n->num_children; ++i) {
        if (i != 0) os << ' ' << op << ' ';
        print(os, n->child(i), c);
    }
    os << ')';
}

// Reads children 0 and 1 without looking at num_children, so it fits only kinds whose nodes have
// two operands; a further child would be left out of the text silently.
void print_infix(std::ostream& os, Node* n, const char* op, Context c) {
    os << '(';
    print(os, n->child(0), c);
    os << ' ' << op << ' ';
    print(os, n->child(1), c);
    os << ')';
}

// Empty without children, else "(" c0 ", " c1 ... ")".
void print_arguments(std::ostream& os, Node* n, Context c) {
    // A reference without arguments is written as the bare name, "f" rather than "f()"; with two
    // arguments it becomes "f(a, b)".
    if (n->num_children == 0) return;
    os << '(';
    for (std::uint64_t i = 0; i < n->num_children; ++i) {
        if (i != 0) os << ", ";
        print(os, n->child(i), c);
    }
    os << ')';
}

// One child is a single time point, as in "[start]"; two are the bounds, as in "(start, 5]". The
// bracket on each side comes from the payload, not from the children.
void print_interval(std::ostream& os, Node* n, Context c) {
    const auto& p = payload_of<model::IntervalPayload>(n);
    os << (p.is_left_closed() ? '[' : '(');
    // The reader takes "all" only between brackets of one kind.
    if (n->num_children == 2 && model::expression_kind(n->child(0)) == ExpressionOperatorKind::START &&
        model::expression_kind(n->child(1)) == ExpressionOperatorKind::END &&
        (!c.readable || p.is_left_closed() == p.is_right_closed())) {
        os << "all";
    } else {
        // Needs at least one child. The second bound is touched only when the count is not 1.
        print(os, n->child(0), c);
        if (n->num_children != 1) {
            os << ", ";
            print(os, n->child(1), c);
        }
    }
    os << (p.is_right_closed() ? ']' : ')');
}

// The depth is raised on this call's own copy before the test, so the root counts as level 1,
// level 4000 is still written and level 4001 throws. Helpers pass the context on unchanged; only
// this function counts.
void print(std::ostream& os, Node* n, Context c) {
    if (++c.depth > MAX_PRINT_DEPTH) {
        InternalError e("");
        e.stream() << "Expression nested deeper than " << MAX_PRINT_DEPTH << " levels cannot be printed";
        throw e;
    }
    // Every case returns, so control reaches the throw after the switch only for a kind that no
    // case names. A new kind needs its own case here.
    switch (model::expression_kind(n)) {
        case ExpressionOperatorKind::AND:
            return _print_nary_expression(os, n, "and", c);
        case ExpressionOperatorKind::OR:
            return _print_nary_expression(os, n, "or", c);
        case ExpressionOperatorKind::NOT:
            os << "(not ";
            print(os, n->child(0), c);
            os << ')';
            return;
        case ExpressionOperatorKind::IMPLY:
            return print_infix(os, n, "implies", c);
        // Both kinds give the same "==", so the text alone does not tell them apart.
        case ExpressionOperatorKind::EQUALS:
        case ExpressionOperatorKind::IFF:
            return print_infix(os, n, "==", c);
        case ExpressionOperatorKind::LT:
            return print_infix(os, n, "<", c);
        case ExpressionOperatorKind::LE:
            return print_infix(os, n, "<=", c);
        case ExpressionOperatorKind::GT:
            return print_infix(os, n, ">", c);
        case ExpressionOperatorKind::GE:
            return print_infix(os, n, ">=", c);
        case ExpressionOperatorKind::TIMES:
            return _print_nary_expression(os, n, "*", c);
        case ExpressionOperatorKind::PLUS:
            return _print_nary_expression(os, n, "+", c);
        case ExpressionOperatorKind::DIV:
            return print_infix(os, n, "/", c);
        case ExpressionOperatorKind::MINUS:
            return print_infix(os, n, "-", c);
        // Child 1 is the precision in decimal digits, written as a second argument: "(sqrt(x,
        // 5))".
        case ExpressionOperatorKind::SQRT:
            os << "(sqrt(";
            print(os, n->child(0), c);
            os << ", ";
            print(os, n->child(1), c);
            os << "))";
            return;
        case ExpressionOperatorKind::ASSIGN:
            return print_infix(os, n, ":=", c);
        case ExpressionOperatorKind::INCREASE:
            return print_infix(os, n, ":+=", c);
        case ExpressionOperatorKind::DECREASE:
            return print_infix(os, n, ":-=", c);
        case ExpressionOperatorKind::IN_ASSIGN:
            return print_infix(os, n, ":in", c);
        case ExpressionOperatorKind::INTERVAL:
            return print_interval(os, n, c);
        // The two children are separated by a space only, without parentheses around the pair.
        case ExpressionOperatorKind::TEMPORAL_EXPRESSION:
            print(os, n->child(0), c);
            os << ' ';
            print(os, n->child(1), c);
            return;
        case ExpressionOperatorKind::START:
            os << "start";
            return;
        case ExpressionOperatorKind::END:
            os << "end";
            return;
        case ExpressionOperatorKind::DURATION:
            os << "duration";
            return;
        case ExpressionOperatorKind::TIME:
            os << "#t";
            return;
        case ExpressionOperatorKind::DOT:
            print(os, n->child(0), c);
            os << '.';
            print(os, n->child(1), c);
            return;
        case ExpressionOperatorKind::TRUE:
            os << "true";
            return;
        case ExpressionOperatorKind::FALSE:
            os << "false";
            return;
        case ExpressionOperatorKind::RATIONAL_CONSTANT: {
            const rational& v = payload_of<model::RationalPayload>(n).value();
            // With 5/2 the readable form takes this branch and gives "2.5", while the plain form
            // goes on and gives "5/2".
            if (c.readable && v.denominator() != integer(1)) {
                print_readable_fraction(os, v);
                return;
            }
            os << v;
            // Keeps a whole rational distinct from an integer constant: the rational 3 is written
            // "3.0", the integer 3 as "3".
            if (v.denominator() == integer(1)) os << ".0";
            return;
        }
        case ExpressionOperatorKind::INTEGER_CONSTANT:
            os << payload_of<model::IntegerPayload>(n).value();
            return;
        case ExpressionOperatorKind::UNRESOLVED_SYMBOL:
            os << "unresolved<" << payload_of<model::IdentifierPayload>(n).name() << '>';
            return print_arguments(os, n, c);
        case ExpressionOperatorKind::FLUENT_REFERENCE:
            os << payload_of<model::FluentPayload>(n).fluent()->name();
            return print_arguments(os, n, c);
        case ExpressionOperatorKind::CONSTANT_REFERENCE:
            os << payload_of<model::ConstantPayload>(n).constant()->name();
            return print_arguments(os, n, c);
        case ExpressionOperatorKind::PARAMETER_REFERENCE:
            os << payload_of<model::ParameterPayload>(n).parameter()->name();
            return;
        case ExpressionOperatorKind::INSTANCE_REFERENCE:
            os << payload_of<model::InstancePayload>(n).instance()->name();
            return;
        case ExpressionOperatorKind::LABEL_REFERENCE:
            os << "start(" << payload_of<model::IdentifierPayload>(n).name() << ')';
            return;
        case ExpressionOperatorKind::ACTION_STATUS_IS: {
            const auto& p = payload_of<model::ActionStatusIsPayload>(n);
            // The instance prefix is optional, so instance() is asked for only after
            // has_instance().
            if (p.has_instance()) os << p.instance()->name() << '.';
            os << p.action()->name() << ".action_status_is(" << p.status() << ')';
            return;
        }
        case ExpressionOperatorKind::CONTAINS: {
            print(os, n->child(0), c);
            os << " contains";
            // The bracketed part and the label are each optional. With child 0 written as "[all]",
            // child 1 as "x" and the label "l", the result is "[all] contains [x] l:".
            if (n->num_children > 1) {
                os << " [";
                print(os, n->child(1), c);
                os << ']';
            }
            const std::string& label = payload_of<model::IdentifierPayload>(n).name();
            if (!label.empty()) os << ' ' << label << ':';
            return;
        }
        case ExpressionOperatorKind::IN:
            return print_infix(os, n, "in", c);
        case ExpressionOperatorKind::SUBSET:
            return print_infix(os, n, "subset", c);
        case ExpressionOperatorKind::UNION:
            return print_infix(os, n, "union", c);
        case ExpressionOperatorKind::INTERSECTION:
            return print_infix(os, n, "intersection", c);
        case ExpressionOperatorKind::DIFFERENCE:
            // The escape stands for one backslash in the output.
            return print_infix(os, n, "\\", c);
        case ExpressionOperatorKind::SET_CONSTANT:
            os << '{';
            // Elements appear in child order, so two sets that are equal by value can still print
            // differently. An empty set gives "{}".
            for (std::uint64_t i = 0; i < n->num_children; ++i) {
                if (i != 0) os << ", ";
                print(os, n->child(i), c);
            }
            os << '}';
            return;
        case ExpressionOperatorKind::FORALL: {
            os << "forall (";
            bool first = true;
            // The bound parameters come from the payload; the children are the bodies only. One
            // parameter x of type T with body b gives "forall (T x ) {b;}", with the semicolon
            // after every body, the last included.
            for (const auto& param : payload_of<model::ForallPayload>(n).parameters()) {
                if (!first) os << ", ";
                first = false;
                os << param->type()->reference_name() << ' ' << param->name();
            }
            os << " ) {";
            for (Node* body : n->children()) {
                print(os, body, c);
                os << ';';
            }
            os << '}';
            return;
        }
    }
    throw InternalError("Unknown Node type Encountered in Expression Printing");
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const print_expression& e) {
    print(os, e.node, Context{0, false});
    return os;
}

std::ostream& operator<<(std::ostream& os, const print_anml_expression& e) {
    // The flag is copied unchanged into every nested call, so it reaches rationals and intervals
    // at any depth.
    print(os, e.node, Context{0, true});
    return os;
}

}  // namespace velko
