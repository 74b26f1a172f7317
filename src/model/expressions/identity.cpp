/*
 * Rewrites an expression bottom-up and as a rule reuses a node whose operands did not change. The
 * walk methods of operators read the memoised results of their children, compare them by pointer
 * with the children themselves, and return either the node or a new one from the environment's
 * factory. Shared helpers cover two operands, chains of two-operand nodes and operand lists of any
 * length. What a node holds besides its children, such as a label, parameters or a fluent, is
 * carried over from the old node. Leaf kinds return themselves, so rewriting starts where a
 * subclass overrides a method.
 */
#include "model/expressions/identity.h"

#include "model/environment.h"

namespace velko::model {

ExpressionIdentity::ExpressionIdentity(Environment& env) : ExpressionWalker<Node*>(env) {}

ExpressionIdentity::~ExpressionIdentity() = default;

ExpressionFactory& ExpressionIdentity::factory() const { return env_.get_expression_factory(); }

// Builds the vector whether or not anything changed; entry i is the result for child i. The
// children must have been walked already.
std::vector<Node*> ExpressionIdentity::walked_children(Node* n) const {
    std::vector<Node*> values;
    values.reserve(n->num_children);
    for (Node* c : n->children()) {
        values.push_back(memoized_value(c));
    }
    return values;
}

// Nothing is written to out until the first difference. For children [a, b, c] where only b
// becomes d, a is skipped, then out is filled with [a], d is pushed, and c follows, giving [a, d,
// c]. A node without children reports no change.
bool ExpressionIdentity::walked_children_if_changed(Node* n, std::vector<Node*>& out) const {
    const auto children = n->children();
    bool changed = false;
    for (std::size_t i = 0; i < children.size(); ++i) {
        Node* v = memoized_value(children[i]);
        if (!changed) {
            if (v == children[i]) {
                continue;
            }
            changed = true;
            out.reserve(children.size());
            // Every child before i equalled its walked value, so the originals can be copied as
            // the prefix. The assignment also drops anything the caller had left in out.
            out.assign(children.begin(), children.begin() + static_cast<std::ptrdiff_t>(i));
        }
        out.push_back(v);
    }
    return changed;
}

// Unchanged operands rebuild to the very same interned node, so the factory
// is only asked when something below changed.
Node* ExpressionIdentity::rebuild_binary(Node* n, BinaryMaker make) const {
    Node* a = memoized_value(n->child(0));
    Node* b = memoized_value(n->child(1));
    // Comparing pointers is enough because equal nodes are interned as one.
    if (a == n->child(0) && b == n->child(1)) {
        return n;
    }
    return (factory().*make)(a, b);
}

// TIMES and PLUS come back as left-nested two-operand chains; a single
// operand stands for itself. Without operands there is nothing to chain and
// the node is kept as it is.
Node* ExpressionIdentity::rebuild_chain(Node* n, BinaryMaker make) const {
    if (n->num_children == 0) {
        return n;
    }
    // The two-operand case goes through rebuild_binary because that returns n when nothing
    // changed, whereas the loop below asks the factory regardless.
    if (n->num_children == 2) {
        return rebuild_binary(n, make);
    }
    // Operands a, b, c become make(make(a, b), c), which keeps their order. With one operand the
    // loop does not run and the operand's own result replaces the node.
    Node* acc = memoized_value(n->child(0));
    for (std::size_t i = 1; i < n->num_children; ++i) {
        acc = (factory().*make)(acc, memoized_value(n->child(i)));
    }
    return acc;
}

// When nothing changed args is empty, so n has to be returned and not a conjunction made from
// args. An AND without operands takes that path too.
Node* ExpressionIdentity::walk_and(Node* n) const {
    std::vector<Node*> args;
    return walked_children_if_changed(n, args) ? factory().make_and(args) : n;
}

Node* ExpressionIdentity::walk_or(Node* n) const {
    std::vector<Node*> args;
    return walked_children_if_changed(n, args) ? factory().make_or(args) : n;
}

Node* ExpressionIdentity::walk_set_constant(Node* n) const {
    std::vector<Node*> args;
    return walked_children_if_changed(n, args) ? factory().make_set_constant(args) : n;
}

Node* ExpressionIdentity::walk_not(Node* n) const {
    Node* a = memoized_value(n->child(0));
    return a == n->child(0) ? n : factory().make_not(a);
}

Node* ExpressionIdentity::walk_imply(Node* n) const { return rebuild_binary(n, &ExpressionFactory::make_imply); }
Node* ExpressionIdentity::walk_iff(Node* n) const { return rebuild_binary(n, &ExpressionFactory::make_iff); }
Node* ExpressionIdentity::walk_equals(Node* n) const { return rebuild_binary(n, &ExpressionFactory::make_equals); }
Node* ExpressionIdentity::walk_lt(Node* n) const { return rebuild_binary(n, &ExpressionFactory::make_lt); }
Node* ExpressionIdentity::walk_le(Node* n) const { return rebuild_binary(n, &ExpressionFactory::make_le); }
Node* ExpressionIdentity::walk_gt(Node* n) const { return rebuild_binary(n, &ExpressionFactory::make_gt); }
Node* ExpressionIdentity::walk_ge(Node* n) const { return rebuild_binary(n, &ExpressionFactory::make_ge); }
Node* ExpressionIdentity::walk_div(Node* n) const { return rebuild_binary(n, &ExpressionFactory::make_div); }
Node* ExpressionIdentity::walk_minus(Node* n) const { return rebuild_binary(n, &ExpressionFactory::make_minus); }
// The second operand is walked and compared like the first, so a change in either one rebuilds the
// node.
Node* ExpressionIdentity::walk_sqrt(Node* n) const { return rebuild_binary(n, &ExpressionFactory::make_sqrt); }
Node* ExpressionIdentity::walk_in(Node* n) const { return rebuild_binary(n, &ExpressionFactory::make_in); }
Node* ExpressionIdentity::walk_subset(Node* n) const { return rebuild_binary(n, &ExpressionFactory::make_subset); }
Node* ExpressionIdentity::walk_union(Node* n) const { return rebuild_binary(n, &ExpressionFactory::make_union); }
Node* ExpressionIdentity::walk_intersection(Node* n) const {
    return rebuild_binary(n, &ExpressionFactory::make_intersection);
}
Node* ExpressionIdentity::walk_difference(Node* n) const {
    return rebuild_binary(n, &ExpressionFactory::make_difference);
}
Node* ExpressionIdentity::walk_assign(Node* n) const { return rebuild_binary(n, &ExpressionFactory::make_assign); }
Node* ExpressionIdentity::walk_increase(Node* n) const { return rebuild_binary(n, &ExpressionFactory::make_increase); }
Node* ExpressionIdentity::walk_decrease(Node* n) const { return rebuild_binary(n, &ExpressionFactory::make_decrease); }
// The factory checks the operands again: a subclass may have rewritten them.
Node* ExpressionIdentity::walk_in_assign(Node* n) const {
    return rebuild_binary(n, &ExpressionFactory::make_in_assign);
}
Node* ExpressionIdentity::walk_temporal_expression(Node* n) const {
    return rebuild_binary(n, &ExpressionFactory::make_temporal_expression);
}
Node* ExpressionIdentity::walk_dot(Node* n) const { return rebuild_binary(n, &ExpressionFactory::make_scoping); }

Node* ExpressionIdentity::walk_times(Node* n) const { return rebuild_chain(n, &ExpressionFactory::make_times); }
Node* ExpressionIdentity::walk_plus(Node* n) const { return rebuild_chain(n, &ExpressionFactory::make_plus); }

Node* ExpressionIdentity::walk_interval(Node* n) const {
    auto& f = factory();
    if (n->num_children == 1) {
        Node* t = memoized_value(n->child(0));
        // With a single child there is no second bound to rebuild. The node is kept only if the
        // point is unchanged and the factory reports the interval closed; otherwise a point
        // interval is made from the walked value.
        return t == n->child(0) && f.is_closed_interval(n) ? n : f.make_point_interval(t);
    }
    Node* a = memoized_value(n->child(0));
    Node* b = memoized_value(n->child(1));
    if (a == n->child(0) && b == n->child(1)) {
        return n;
    }
    // Whether each end is open or closed is stored in the payload, not in the children, and must
    // be passed on. If x becomes 5, (1, x] has to come back as (1, 5] and not as [1, 5].
    const auto* p = static_cast<const IntervalPayload*>(n->payload);
    return f.make_interval(a, b, p->is_left_closed(), p->is_right_closed());
}

Node* ExpressionIdentity::walk_contains(Node* n) const {
    Node* window = memoized_value(n->child(0));
    // The second child is optional, and a null duration stands for its absence when the node is
    // made again.
    Node* duration = n->num_children > 1 ? memoized_value(n->child(1)) : nullptr;
    // The count is tested first so that child(1) is read only when it exists.
    if (window == n->child(0) && (n->num_children < 2 || duration == n->child(1))) {
        return n;
    }
    auto& f = factory();
    // The label is not a child, so the walk never sees it; without this copy the rebuilt node
    // would lose it.
    return f.make_contains(window, duration, f.get_label_from_contains(n));
}

Node* ExpressionIdentity::walk_forall(Node* n) const {
    std::vector<Node*> body;
    if (!walked_children_if_changed(n, body)) {
        return n;
    }
    auto& f = factory();
    // Only the body is rewritten; the parameters are taken over from the old node unchanged. A
    // subclass that replaces parameters has to handle them itself.
    return f.make_forall(f.get_parameters_from_forall(n), body);
}

// A reference is rebuilt around its object, so a reference to an object that
// no longer exists fails here even when nothing below it changed.
Node* ExpressionIdentity::walk_fluent_reference(Node* n) const {
    auto& f = factory();
    auto fluent = f.get_fluent_from_reference(n);
    std::vector<Node*> args;
    // The fluent stays the same and only the arguments are replaced: if x becomes 3, f(x) becomes
    // f(3). A reference without arguments always comes back as n.
    return walked_children_if_changed(n, args) ? f.make_fluent_reference(std::move(fluent), args) : n;
}

Node* ExpressionIdentity::walk_constant_reference(Node* n) const {
    auto& f = factory();
    // As with fluents, the constant is looked up before the arguments are compared, so the lookup
    // also runs for a reference that is then returned as it is.
    auto constant = f.get_constant_from_reference(n);
    std::vector<Node*> args;
    return walked_children_if_changed(n, args) ? f.make_constant_reference(std::move(constant), args) : n;
}

// The arguments were walked (every child is), but an unresolved symbol is
// kept as it is; subclasses that must rewrite inside it override this.
Node* ExpressionIdentity::walk_unresolved_symbol(Node* n) const { return n; }

// These kinds return the node without consulting their children. A subclass that overrides one of
// them, for instance to replace a parameter, need not touch the operators above it: they notice
// the different pointer and rebuild themselves.
Node* ExpressionIdentity::walk_start(Node* n) const { return n; }
Node* ExpressionIdentity::walk_end(Node* n) const { return n; }
Node* ExpressionIdentity::walk_duration(Node* n) const { return n; }
Node* ExpressionIdentity::walk_time(Node* n) const { return n; }
Node* ExpressionIdentity::walk_true(Node* n) const { return n; }
Node* ExpressionIdentity::walk_false(Node* n) const { return n; }
Node* ExpressionIdentity::walk_rational_constant(Node* n) const { return n; }
Node* ExpressionIdentity::walk_integer_constant(Node* n) const { return n; }
Node* ExpressionIdentity::walk_parameter_reference(Node* n) const { return n; }
Node* ExpressionIdentity::walk_instance_reference(Node* n) const { return n; }
Node* ExpressionIdentity::walk_label_reference(Node* n) const { return n; }
Node* ExpressionIdentity::walk_action_status_is(Node* n) const { return n; }

}  // namespace velko::model
