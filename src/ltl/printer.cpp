/*
 * Drains one stack of pending output: text popped from it goes to the stream, a leaf is written
 * directly, and an operator node is replaced by its brackets, symbols and operands. The last piece
 * pushed comes off first, so the helpers push from right to left. Both entry points build a writer
 * for a single call, seed it and run it until the stack is empty; one seeds a node, the other an
 * operand list joined by the caller's operator.
 */
#include "ltl/printer.h"

#include <ostream>
#include <vector>

#include "core/error.h"
#include "ltl/ltl_payload.h"
#include "ltl/variable.h"

namespace velko {

namespace {

using ltl::LtlOperatorKind;

// The printer's work list: each entry is a node still to be written or a
// piece of text; a node is replaced by its pieces, pushed last piece first.
class LtlWriter {
public:
    explicit LtlWriter(std::ostream& os) : os_(os) {}

    void push_node(Node* n) { stack_.push_back({n, nullptr}); }

    // The pieces of an n-ary node, or its neutral element when it has no
    // children.
    void push_nary(Node* n, const char* op) {
        const auto children = n->children();
        if (children.empty()) {
            // Chosen by the node's kind, not by op, so a caller's own operator does not change it.
            stack_.push_back({nullptr, neutral_element(n)});
            return;
        }
        if (children.size() == 1) {
            push_node(children[0]);
            return;
        }
        // For AND over a, b, c the pushes are ")", c, "&", b, "&", a, "(" with spaces around each
        // "&", and popping them gives (a & b & c). The i > 0 test keeps a separator from standing
        // before the first operand.
        push_text(")");
        for (std::size_t i = children.size(); i-- > 0;) {
            push_node(children[i]);
            if (i > 0) {
                push_text(" ");
                push_text(op);
                push_text(" ");
            }
        }
        push_text("(");
    }

    void run() {
        while (!stack_.empty()) {
            // Copied and popped before use: expand pushes onto the same vector, which may
            // reallocate and invalidate a reference, and the new pieces must take the node's
            // place.
            const Item item = stack_.back();
            stack_.pop_back();
            if (item.node == nullptr) {
                os_ << item.text;
            } else {
                expand(item.node);
            }
        }
    }

private:
    struct Item {
        Node* node;  // null: the entry is text
        // Not copied, so the characters must outlive run(); a caller's op does, as the stack is
        // drained before the entry point returns.
        const char* text;
    };

    void push_text(const char* text) { stack_.push_back({nullptr, text}); }

    // "(" a " op " b ")".
    void push_binary(Node* n, const char* op) {
        // Both children must exist; they are not counted here. The brackets keep grouping
        // explicit: MINUS(a, MINUS(b, c)) becomes (a - (b - c)).
        push_text(")");
        push_node(n->child(1));
        push_text(" ");
        push_text(op);
        push_text(" ");
        push_node(n->child(0));
        push_text("(");
    }

    // prefix a suffix.
    void push_unary(Node* n, const char* prefix, const char* suffix) {
        push_text(suffix);
        push_node(n->child(0));
        push_text(prefix);
    }

    static const char* neutral_element(Node* n) {
        switch (static_cast<LtlOperatorKind>(ltl::ltl_kind(n))) {
            case LtlOperatorKind::AND: return "TRUE";
            case LtlOperatorKind::OR: return "FALSE";
            case LtlOperatorKind::TIMES: return "1";
            case LtlOperatorKind::PLUS: return "0";
            // expand sends only the four kinds above here; another kind can arrive through
            // _print_nary_expression with a childless node.
            default: throw InternalError("Unknown Node type Encountered in Expression Printing");
        }
    }

    // Leaves are written at once; operators become pieces on the stack.
    void expand(Node* n) {
        using K = LtlOperatorKind;
        switch (static_cast<K>(ltl::ltl_kind(n))) {
            case K::AND: push_nary(n, "&"); break;
            case K::OR: push_nary(n, "|"); break;
            case K::TIMES: push_nary(n, "*"); break;
            case K::PLUS: push_nary(n, "+"); break;
            case K::NOT: push_unary(n, "!", ""); break;
            case K::IMPLY: push_binary(n, "->"); break;
            // Both kinds share one symbol, so the text does not tell them apart.
            case K::EQUALS:
            case K::IFF: push_binary(n, "="); break;
            case K::LT: push_binary(n, "<"); break;
            case K::LE: push_binary(n, "<="); break;
            case K::GT: push_binary(n, ">"); break;
            case K::GE: push_binary(n, ">="); break;
            case K::DIV: push_binary(n, "/"); break;
            case K::MINUS: push_binary(n, "-"); break;
            case K::U: push_binary(n, "U"); break;
            case K::TRUE: os_ << "TRUE"; break;
            case K::FALSE: os_ << "FALSE"; break;
            case K::RATIONAL_CONSTANT: {
                // The denominator is written also when it is 1.
                const rational& v = payload_of<ltl::RationalPayload>(n).value();
                os_ << "f'" << v.numerator() << "/" << v.denominator();
                break;
            }
            case K::INTEGER_CONSTANT: os_ << payload_of<ltl::IntegerPayload>(n).value(); break;
            case K::INSTANCE_CONSTANT: os_ << payload_of<ltl::InstancePayload>(n).name(); break;
            case K::VARIABLE_REFERENCE: os_ << *payload_of<ltl::VariablePayload>(n).variable(); break;
            case K::NEXT: push_unary(n, "next(", ")"); break;
            case K::X: push_unary(n, "(X ", ")"); break;
            case K::G: push_unary(n, "(G ", ")"); break;
            case K::F: push_unary(n, "(F ", ")"); break;
            default: throw InternalError("Unknown Node type Encountered in Expression Printing");
        }
    }

    std::ostream& os_;
    std::vector<Item> stack_;
};

}  // namespace

std::ostream& operator<<(std::ostream& os, const print_ltl_expression& e) {
    LtlWriter writer(os);
    writer.push_node(e.node);
    writer.run();
    return os;
}

void _print_nary_expression(std::ostream& os, const print_ltl_expression& e, const char* op) {
    LtlWriter writer(os);
    // The root skips expand, so its kind is not checked when it has children; the operands are
    // still written by their own kinds.
    writer.push_nary(e.node, op);
    writer.run();
}

}  // namespace velko
