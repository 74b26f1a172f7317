#include "model/expressions/printer.h"

#include "core/error.h"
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

void print(std::ostream& os, Node* n, std::size_t depth);

// "(" children separated by " op " ")": no children give "()".
void _print_nary_expression(std::ostream& os, Node* n, const char* op, std::size_t depth) {
    os << '(';
    for (std::uint64_t i = 0; i < n->num_children; ++i) {
        if (i != 0) os << ' ' << op << ' ';
        print(os, n->child(i), depth);
    }
    os << ')';
}

void print_infix(std::ostream& os, Node* n, const char* op, std::size_t depth) {
    os << '(';
    print(os, n->child(0), depth);
    os << ' ' << op << ' ';
    print(os, n->child(1), depth);
    os << ')';
}

// Empty without children, else "(" c0 ", " c1 ... ")".
void print_arguments(std::ostream& os, Node* n, std::size_t depth) {
    if (n->num_children == 0) return;
    os << '(';
    for (std::uint64_t i = 0; i < n->num_children; ++i) {
        if (i != 0) os << ", ";
        print(os, n->child(i), depth);
    }
    os << ')';
}

void print_interval(std::ostream& os, Node* n, std::size_t depth) {
    const auto& p = payload_of<model::IntervalPayload>(n);
    os << (p.is_left_closed() ? '[' : '(');
    if (n->num_children == 2 && model::expression_kind(n->child(0)) == ExpressionOperatorKind::START &&
        model::expression_kind(n->child(1)) == ExpressionOperatorKind::END) {
        os << "all";
    } else {
        print(os, n->child(0), depth);
        if (n->num_children != 1) {
            os << ", ";
            print(os, n->child(1), depth);
        }
    }
    os << (p.is_right_closed() ? ']' : ')');
}

void print(std::ostream& os, Node* n, std::size_t depth) {
    if (++depth > MAX_PRINT_DEPTH) {
        InternalError e("");
        e.stream() << "Expression nested deeper than " << MAX_PRINT_DEPTH << " levels cannot be printed";
        throw e;
    }
    switch (model::expression_kind(n)) {
        case ExpressionOperatorKind::AND:
            return _print_nary_expression(os, n, "and", depth);
        case ExpressionOperatorKind::OR:
            return _print_nary_expression(os, n, "or", depth);
        case ExpressionOperatorKind::NOT:
            os << "(not ";
            print(os, n->child(0), depth);
            os << ')';
            return;
        case ExpressionOperatorKind::IMPLY:
            return print_infix(os, n, "implies", depth);
        case ExpressionOperatorKind::EQUALS:
        case ExpressionOperatorKind::IFF:
            return print_infix(os, n, "==", depth);
        case ExpressionOperatorKind::LT:
            return print_infix(os, n, "<", depth);
        case ExpressionOperatorKind::LE:
            return print_infix(os, n, "<=", depth);
        case ExpressionOperatorKind::GT:
            return print_infix(os, n, ">", depth);
        case ExpressionOperatorKind::GE:
            return print_infix(os, n, ">=", depth);
        case ExpressionOperatorKind::TIMES:
            return _print_nary_expression(os, n, "*", depth);
        case ExpressionOperatorKind::PLUS:
            return _print_nary_expression(os, n, "+", depth);
        case ExpressionOperatorKind::DIV:
            return print_infix(os, n, "/", depth);
        case ExpressionOperatorKind::MINUS:
            return print_infix(os, n, "-", depth);
        case ExpressionOperatorKind::SQRT:
            os << "(sqrt(";
            print(os, n->child(0), depth);
            os << ", ";
            print(os, n->child(1), depth);
            os << "))";
            return;
        case ExpressionOperatorKind::ASSIGN:
            return print_infix(os, n, ":=", depth);
        case ExpressionOperatorKind::INCREASE:
            return print_infix(os, n, ":+=", depth);
        case ExpressionOperatorKind::DECREASE:
            return print_infix(os, n, ":-=", depth);
        case ExpressionOperatorKind::IN_ASSIGN:
            return print_infix(os, n, ":in", depth);
        case ExpressionOperatorKind::INTERVAL:
            return print_interval(os, n, depth);
        case ExpressionOperatorKind::TEMPORAL_EXPRESSION:
            print(os, n->child(0), depth);
            os << ' ';
            print(os, n->child(1), depth);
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
            print(os, n->child(0), depth);
            os << '.';
            print(os, n->child(1), depth);
            return;
        case ExpressionOperatorKind::TRUE:
            os << "true";
            return;
        case ExpressionOperatorKind::FALSE:
            os << "false";
            return;
        case ExpressionOperatorKind::RATIONAL_CONSTANT: {
            const rational& v = payload_of<model::RationalPayload>(n).value();
            os << v;
            if (v.denominator() == integer(1)) os << ".0";
            return;
        }
        case ExpressionOperatorKind::INTEGER_CONSTANT:
            os << payload_of<model::IntegerPayload>(n).value();
            return;
        case ExpressionOperatorKind::UNRESOLVED_SYMBOL:
            os << "unresolved<" << payload_of<model::IdentifierPayload>(n).name() << '>';
            return print_arguments(os, n, depth);
        case ExpressionOperatorKind::FLUENT_REFERENCE:
            os << payload_of<model::FluentPayload>(n).fluent()->name();
            return print_arguments(os, n, depth);
        case ExpressionOperatorKind::CONSTANT_REFERENCE:
            os << payload_of<model::ConstantPayload>(n).constant()->name();
            return print_arguments(os, n, depth);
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
            if (p.has_instance()) os << p.instance()->name() << '.';
            os << p.action()->name() << ".action_status_is(" << p.status() << ')';
            return;
        }
        case ExpressionOperatorKind::CONTAINS: {
            print(os, n->child(0), depth);
            os << " contains";
            if (n->num_children > 1) {
                os << " [";
                print(os, n->child(1), depth);
                os << ']';
            }
            const std::string& label = payload_of<model::IdentifierPayload>(n).name();
            if (!label.empty()) os << ' ' << label << ':';
            return;
        }
        case ExpressionOperatorKind::IN:
            return print_infix(os, n, "in", depth);
        case ExpressionOperatorKind::SUBSET:
            return print_infix(os, n, "subset", depth);
        case ExpressionOperatorKind::UNION:
            return print_infix(os, n, "union", depth);
        case ExpressionOperatorKind::INTERSECTION:
            return print_infix(os, n, "intersection", depth);
        case ExpressionOperatorKind::DIFFERENCE:
            return print_infix(os, n, "\\", depth);
        case ExpressionOperatorKind::SET_CONSTANT:
            os << '{';
            for (std::uint64_t i = 0; i < n->num_children; ++i) {
                if (i != 0) os << ", ";
                print(os, n->child(i), depth);
            }
            os << '}';
            return;
        case ExpressionOperatorKind::FORALL: {
            os << "forall (";
            bool first = true;
            for (const auto& param : payload_of<model::ForallPayload>(n).parameters()) {
                if (!first) os << ", ";
                first = false;
                os << param->type()->reference_name() << ' ' << param->name();
            }
            os << " ) {";
            for (Node* body : n->children()) {
                print(os, body, depth);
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
    print(os, e.node, 0);
    return os;
}

}  // namespace velko
