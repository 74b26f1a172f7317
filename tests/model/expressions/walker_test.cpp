/*
 * Exercises the walker that evaluates an expression bottom-up, and two walkers built on it: one
 * rebuilds an expression as it is, the other rebuilds it with nodes or heads replaced. Small test
 * walkers record the calls made, which shows that children come before parents, the last child's
 * subtree first, and that a value is kept in the walker's memo until it is cleared. The factory
 * returns the same node for equal content, so rebuilt expressions are compared by pointer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/error.h"
#include "model/action.h"
#include "model/environment.h"
#include "model/expressions/expression_walker.h"
#include "model/expressions/identity.h"
#include "model/expressions/node_manager.h"
#include "model/expressions/printer.h"
#include "model/expressions/substitution.h"
#include "model/fluent.h"
#include "model/constant.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/types.h"
#include "model/user_type.h"
#include "test_text.h"

namespace velko::model {
namespace {

using velko::test_support::text;

// Records the walk operations in call order; a node's value is the name of
// the operation that computed it followed by its children's values.
#define VELKO_WALKER_KINDS(X)                                                                              \
    X(and) X(or) X(not) X(imply) X(iff) X(equals) X(lt) X(le) X(gt) X(ge) X(times) X(plus) X(div) X(minus) \
    X(sqrt) X(in) X(subset) X(union) X(intersection) X(difference) X(assign) X(increase) X(decrease)       \
    X(in_assign) X(interval) X(temporal_expression) X(start) X(end) X(duration) X(time) X(true) X(false)   \
    X(rational_constant) X(set_constant) X(integer_constant) X(dot) X(forall) X(unresolved_symbol)         \
    X(fluent_reference) X(constant_reference) X(parameter_reference) X(instance_reference)                  \
    X(label_reference) X(contains) X(action_status_is)

class TraceWalker : public ExpressionWalker<std::string> {
public:
    explicit TraceWalker(Environment& env) : ExpressionWalker<std::string>(env) {}

// Expands to one override per name in the list. Words such as and, or and not are operator tokens
// in C++, but here they are just pasted onto walk_ or turned into a string, which is allowed. The
// override keyword makes a listed name without a matching base operation fail to compile.
#define VELKO_TRACE_WALK(k) \
    std::string walk_##k(Node* n) const override { return record(#k, n); }
    VELKO_WALKER_KINDS(VELKO_TRACE_WALK)
#undef VELKO_TRACE_WALK

    mutable std::vector<std::string> calls;
    // Filled in step with calls: the entries at one index describe the same operation. Both are
    // mutable because the walk operations are const, and clearing the memo does not empty them.
    mutable std::vector<Node*> visited;
    // Nodes whose operation raises InternalError with their text.
    std::vector<Node*> failing;

private:
    // Raises before recording, so a failing node leaves no entry in calls. The children's values
    // are read from the memo and joined without brackets, left to right: f(2) + 3 gives "plus
    // fluent_reference integer_constant integer_constant", although 3 was evaluated first.
    std::string record(const char* op, Node* n) const {
        for (Node* f : failing) {
            if (f == n) throw InternalError(text(n));
        }
        calls.emplace_back(op);
        visited.push_back(n);
        std::string v = op;
        for (Node* c : n->children()) v += " " + memoized_value(c);
        return v;
    }
};

// The height of each node: leaves 0, parents one more than their highest child.
class HeightWalker : public ExpressionWalker<std::size_t> {
public:
    // A number per node keeps this usable on very deep expressions, where the strings of
    // TraceWalker would repeat the whole subtree at every level.
    explicit HeightWalker(Environment& env) : ExpressionWalker<std::size_t>(env) {}

#define VELKO_HEIGHT_WALK(k) \
    std::size_t walk_##k(Node* n) const override { return height(n); }
    VELKO_WALKER_KINDS(VELKO_HEIGHT_WALK)
#undef VELKO_HEIGHT_WALK

    mutable std::size_t calls = 0;

private:
    std::size_t height(Node* n) const {
        ++calls;
        std::size_t h = 0;
        // A leaf skips the loop and keeps height 0; two negations around P give 0, 1, 2 from the
        // inside out. The read needs the child's value to be in the memo already, which the walk
        // order provides.
        for (Node* c : n->children()) h = std::max(h, memoized_value(c) + 1);
        return h;
    }
};

class WalkerTest : public ::testing::Test {
protected:
    // f and mf are references bound in the initialiser list, so env has to be declared before
    // them. The definitions are kept in members because an expression does not keep alive the
    // fluent it names.
    WalkerTest() : f(env.get_expression_factory()), mf(*env.get_model_factory()) {
        boolean = mf.make_boolean_type();
        integer_type = mf.make_integer_type();
        truck = mf.make_user_type("Truck");
        p = std::make_shared<ParameterImpl>("p", integer_type);
        q = std::make_shared<ParameterImpl>("q", integer_type);
        r = std::make_shared<ParameterImpl>("r", integer_type);
        fluent_f = mf.make_fluent("f", integer_type, {}, {p});
        fluent_g = mf.make_fluent("g", boolean, {}, {});
        constant_c = mf.make_constant("c", integer_type, {}, {p}, {});
        instance_o = mf.make_instance("o", truck);
        action_a = mf.make_action("a", {}, false, {}, {}, {});
        P = f.make_parameter_reference(p);
        Q = f.make_parameter_reference(q);
        R = f.make_parameter_reference(r);
        one = f.make_integer_constant(1);
        two = f.make_integer_constant(2);
        three = f.make_integer_constant(3);
        x = f.make_unresolved_symbol("x", {});
        T = f.make_boolean_constant(true);
        F = f.make_boolean_constant(false);
    }

    // The factory does not check the arguments against the fluent, so tests pass two arguments, or
    // symbols, although fluent_f has a single integer parameter.
    Node* fl(std::vector<Node*> args) { return f.make_fluent_reference(fluent_f, args); }

    Environment env;
    ExpressionFactory& f;
    ModelFactory& mf;
    std::shared_ptr<BooleanTypeBase> boolean;
    std::shared_ptr<IntegerTypeBase> integer_type;
    std::shared_ptr<UserTypeImpl> truck;
    std::shared_ptr<ParameterImpl> p, q, r;
    std::shared_ptr<FluentImpl> fluent_f, fluent_g;
    std::shared_ptr<ConstantImpl> constant_c;
    std::shared_ptr<InstanceImpl> instance_o;
    std::shared_ptr<ActionImpl> action_a;
    Node *P, *Q, *R, *one, *two, *three, *x, *T, *F;
};

// ---------------------------------------------------------------------------
// The framework

TEST_F(WalkerTest, EveryKindReachesItsOwnOperation) {
    Node* s = f.make_start_anchor();
    Node* e = f.make_end_anchor();
    Node* half = f.make_rational_constant(rational(1, 2));
    Node* set = f.make_set_constant({one, two});
    const std::vector<std::pair<Node*, std::string>> cases = {
        {f.make_and({T, F}), "and"},
        {f.make_or({T, F}), "or"},
        {f.make_not(T), "not"},
        {f.make_imply(T, F), "imply"},
        {f.make_equals(one, two), "equals"},
        {f.make_iff(T, F), "iff"},
        {f.make_lt(one, two), "lt"},
        {f.make_le(one, two), "le"},
        {f.make_gt(one, two), "gt"},
        {f.make_ge(one, two), "ge"},
        {f.make_times(one, two), "times"},
        {f.make_plus(one, two), "plus"},
        {f.make_div(one, two), "div"},
        {f.make_minus(one, two), "minus"},
        {f.make_sqrt(one, two), "sqrt"},
        {f.make_assign(fl({one}), two), "assign"},
        {f.make_increase(fl({one}), two), "increase"},
        {f.make_decrease(fl({one}), two), "decrease"},
        {f.make_in_assign(f.make_duration_anchor(), f.make_closed_interval(one, two)), "in_assign"},
        {f.make_closed_interval(s, e), "interval"},
        {f.make_temporal_expression(f.make_point_interval(s), T), "temporal_expression"},
        {s, "start"},
        {e, "end"},
        {f.make_duration_anchor(), "duration"},
        {f.make_time_anchor(), "time"},
        {f.make_scoping(x, x), "dot"},
        {T, "true"},
        {F, "false"},
        {half, "rational_constant"},
        {one, "integer_constant"},
        {x, "unresolved_symbol"},
        {fl({one}), "fluent_reference"},
        {f.make_constant_reference(constant_c, {one}), "constant_reference"},
        {P, "parameter_reference"},
        {f.make_instance_reference(instance_o), "instance_reference"},
        {f.make_label_reference("l"), "label_reference"},
        {f.make_action_status_is(action_a, "running"), "action_status_is"},
        {f.make_contains(f.make_closed_interval(s, e), nullptr, ""), "contains"},
        {f.make_in(one, set), "in"},
        {f.make_subset(set, set), "subset"},
        {f.make_union(set, set), "union"},
        {f.make_intersection(set, set), "intersection"},
        {f.make_difference(set, set), "difference"},
        {set, "set_constant"},
        {f.make_forall({p}, {f.make_le(P, one)}), "forall"},
    };
    // One row for each of the 45 names in VELKO_WALKER_KINDS. A new kind needs a name in that
    // list, a row here and a new count.
    ASSERT_EQ(cases.size(), 45u);
    for (const auto& [node, op] : cases) {
        SCOPED_TRACE(op);
        // A fresh walker per row has an empty memo, so the root is certain to be evaluated, and as
        // the last call since its children come first.
        TraceWalker w(env);
        w(node);
        ASSERT_FALSE(w.calls.empty());
        EXPECT_EQ(w.calls.back(), op);
        EXPECT_EQ(w.visited.back(), node);
    }
}

TEST_F(WalkerTest, EachNodeIsEvaluatedOnceAfterItsChildrenRightToLeft) {
    TraceWalker w(env);
    // A leaf: one call, then the memo.
    EXPECT_EQ(w(one), "integer_constant");
    EXPECT_EQ(w(one), "integer_constant");
    EXPECT_EQ(w.calls.size(), 1u);

    // The last child's subtree comes first.
    w.clear_memoization();
    // clear_memoization drops the stored values; the records belong to the test walker and have to
    // be emptied separately.
    w.calls.clear();
    w.visited.clear();
    Node* sum = f.make_plus(fl({two}), three);
    EXPECT_EQ(w(sum), "plus fluent_reference integer_constant integer_constant");
    EXPECT_EQ(w.calls, (std::vector<std::string>{"integer_constant", "integer_constant", "fluent_reference", "plus"}));
    EXPECT_EQ(w.visited, (std::vector<Node*>{three, two, fl({two}), sum}));

    // A child shared twice, and a subexpression shared across walks.
    w.calls.clear();
    // T appears twice but is evaluated once, as the second visit finds its value in the memo.
    Node* shared = f.make_and({T, T});
    w(shared);
    EXPECT_EQ(w.calls, (std::vector<std::string>{"true", "and"}));
    w.calls.clear();
    // The conjunction and the sum were evaluated by earlier walks, so just the negation and the
    // disjunction are new.
    Node* bigger = f.make_or({shared, sum, f.make_not(shared)});
    w(bigger);
    EXPECT_EQ(w.calls, (std::vector<std::string>{"not", "or"}));

    // After clearing, everything is evaluated again.
    w.clear_memoization();
    w.calls.clear();
    w(bigger);
    EXPECT_EQ(w.calls.size(), 8u);  // true, and, not, 3, 2, f(2), plus, or
    EXPECT_FALSE(w.is_memoized(F));
    EXPECT_TRUE(w.is_memoized(sum));
}

TEST_F(WalkerTest, MemoKeepsTheFirstValueAndRejectsUnwalkedNodes) {
    TraceWalker w(env);
    // A stored value is not replaced by a later one. After this, walking 1 returns the stored
    // string without calling its operation.
    w.do_memoize_value(one, "first");
    w.do_memoize_value(one, "second");
    EXPECT_EQ(w.memoized_value(one), "first");
    EXPECT_EQ(w(one), "first");  // a memoised root returns at once
    EXPECT_TRUE(w.calls.empty());

    // Reading the memo does not start an evaluation, so asking for a node that was not walked is
    // an error.
    Node* unwalked = f.make_lt(fl({two}), three);
    try {
        w.memoized_value(unwalked);
        FAIL() << "no error";
    } catch (const InternalError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "InternalError: Unexplored expression queried to 'memoized_value': (f(2) < 3)");
    }
}

// A walk operation reading a node outside its children that was never walked.
class PeekingWalker : public TraceWalker {
public:
    PeekingWalker(Environment& env, Node* peek) : TraceWalker(env), peek_(peek) {}
    // The child of n has been evaluated by the time this runs, so the read that can fail is that
    // of peek_, which the walk has no reason to visit.
    std::string walk_not(Node* n) const override { return "not " + memoized_value(peek_) + memoized_value(n->child(0)); }

private:
    Node* peek_;
};

// A walk operation starting a nested walk on the same walker.
class NestingWalker : public TraceWalker {
public:
    NestingWalker(Environment& env, Node* inner) : TraceWalker(env), inner_(inner) {}
    // The nested walk shares the memo with the outer one. It has to finish and leave the outer
    // walk's pending nodes untouched, or the outer walk could not go on from here.
    std::string walk_not(Node* n) const override { return "not [" + (*this)(inner_) + "] " + memoized_value(n->child(0)); }

private:
    Node* inner_;
};

TEST_F(WalkerTest, WalkOperationsReadOnlyWalkedNodesAndMayNestWalks) {
    PeekingWalker peeking(env, f.make_gt(one, two));
    try {
        peeking(f.make_not(T));
        FAIL() << "no error";
    } catch (const InternalError& e) {
        EXPECT_EQ(std::string(e.what()), "InternalError: Unexplored expression queried to 'memoized_value': (1 > 2)");
    }
    // The child was evaluated before the failing operation and keeps its value; the negation
    // itself gets none.
    EXPECT_TRUE(peeking.is_memoized(T));
    EXPECT_FALSE(peeking.is_memoized(f.make_not(T)));

    // inner is also the last child of the disjunction, so it is evaluated before the negation. The
    // nested walk then answers from the memo, and "and" is recorded once.
    Node* inner = f.make_and({one, two});
    NestingWalker nesting(env, inner);
    EXPECT_EQ(nesting(f.make_or({f.make_not(T), inner})),
              "or not [and integer_constant integer_constant] true and integer_constant integer_constant");
    EXPECT_EQ(std::count(nesting.calls.begin(), nesting.calls.end(), "and"), 1);
}

TEST_F(WalkerTest, ErrorsComeFromTheRightmostSubtreeAndKeepEarlierValues) {
    TraceWalker w(env);
    Node* left = f.make_not(F);
    Node* right = fl({three});
    Node* ok = f.make_plus(one, two);
    // Both outer children fail. f(3) is reported because the last child is walked first, and the
    // walk stops there, before the sum and the negation are touched.
    w.failing = {left, right};
    Node* root = f.make_and({left, ok, right});
    try {
        w(root);
        FAIL() << "no error";
    } catch (const InternalError& e) {
        EXPECT_EQ(std::string(e.what()), "InternalError: f(3)");
    }
    EXPECT_TRUE(w.is_memoized(three));
    EXPECT_FALSE(w.is_memoized(right));
    EXPECT_FALSE(w.is_memoized(root));

    // The values made before the failure are reused by the next walk.
    w.failing = {left};
    // The next walk has 3 in the memo already and goes on from f(3): then 2, 1 and their sum, then
    // false, until the negation fails. The failing negation is not in the list because record
    // raises before it writes.
    w.calls.clear();
    try {
        w(root);
        FAIL() << "no error";
    } catch (const InternalError& e) {
        EXPECT_EQ(std::string(e.what()), "InternalError: (not false)");
    }
    EXPECT_EQ(w.calls, (std::vector<std::string>{"fluent_reference", "integer_constant", "integer_constant", "plus",
                                                 "false"}));
    w.failing.clear();
    w.calls.clear();
    w(root);
    EXPECT_EQ(w.calls, (std::vector<std::string>{"not", "and"}));
}

TEST_F(WalkerTest, UnknownKindIsReported) {
    // A label outside the 45 kinds, on a node of a private store.
    ExpressionPayload bogus(static_cast<ExpressionOperatorKind>(45));
    // The node with the made-up kind lives in a store of its own, so the environment's shared
    // store does not receive it.
    NodeManager store;
    Node* n = store.make_node(&bogus);
    TraceWalker w(env);
    try {
        w(n);
        FAIL() << "no error";
    } catch (const InternalError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "InternalError: Unknown node type encountered in walking (bug in expression_walker.template)");
    }
    EXPECT_FALSE(w.is_memoized(n));
}

// Deep expressions cost no machine stack: 100000 nested negations, and a
// right-leaning chain of conjunctions whose parents each have two children.
TEST_F(WalkerTest, DeepExpressionsAreWalkedIteratively) {
    // A walker that called itself for each level would need 100000 nested calls here and could
    // exhaust the stack, so the walk has to keep its own list of pending nodes.
    constexpr int kDepth = 100000;
    Node* nots = P;
    Node* chain = P;
    for (int i = 0; i < kDepth; ++i) {
        nots = f.make_not(nots);
        chain = f.make_and(T, chain);
    }

    HeightWalker height(env);
    EXPECT_EQ(height(nots), static_cast<std::size_t>(kDepth));
    // The 100000 negations and P make 100001 calls. The chain then adds 100000 conjunctions and T,
    // for a total of 200002.
    EXPECT_EQ(height.calls, static_cast<std::size_t>(kDepth + 1));
    EXPECT_EQ(height(chain), static_cast<std::size_t>(kDepth));
    // The conjunctions and T are new; P was memoised by the first walk.
    EXPECT_EQ(height.calls, static_cast<std::size_t>(2 * kDepth + 2));

    ExpressionIdentity identity(env);
    EXPECT_EQ(identity(nots), nots);
    EXPECT_EQ(identity(chain), chain);

    // Replacing the innermost leaf rebuilds every level.
    ExpressionSubstituter substituter(env, {{P, Q}}, {}, false);
    Node* n = substituter(nots);
    // The result is taken apart level by level in a loop. ASSERT stops at the first level of the
    // wrong kind, before its child is read.
    for (int i = 0; i < kDepth; ++i) {
        ASSERT_TRUE(f.is_not(n));
        n = n->child(0);
    }
    EXPECT_EQ(n, Q);
    n = substituter(chain);
    for (int i = 0; i < kDepth; ++i) {
        ASSERT_TRUE(f.is_and(n));
        ASSERT_EQ(n->child(0), T);
        n = n->child(1);
    }
    EXPECT_EQ(n, Q);
}

// ---------------------------------------------------------------------------
// The identity walker

// Rewrites the integer constant 1 to 2 and parameter references to the
// integer constant 3; everything else is the identity's.
class Rewriter : public ExpressionIdentity {
public:
    explicit Rewriter(Environment& env) : ExpressionIdentity(env) {}
    // The constant is compared by value and other integers are returned as they are, so 3 stays 3.
    Node* walk_integer_constant(Node* n) const override {
        auto& f = env_.get_expression_factory();
        return f.get_integer_constant(n) == integer(1) ? f.make_integer_constant(2) : n;
    }
    // The parameter is ignored, so references to different parameters become the same constant.
    Node* walk_parameter_reference(Node*) const override {
        return env_.get_expression_factory().make_integer_constant(3);
    }
};

// Getting back the same pointer means the rebuilt node has the same content, since the factory
// shares equal nodes. Two-operand products and empty sums and products are left alone by the
// identity; other lengths change shape and are covered in the next test.
TEST_F(WalkerTest, IdentityGivesBackTheSameNode) {
    Node* s = f.make_start_anchor();
    Node* e = f.make_end_anchor();
    Node* window = f.make_closed_interval(s, e);
    const std::vector<Node*> cases = {
        f.make_and(std::vector<Node*>{}),
        f.make_and({T, F, fl({P})}),
        f.make_or({T}),
        f.make_not(f.make_iff(T, F)),
        f.make_imply(T, f.make_equals(one, two)),
        f.make_ge(f.make_div(one, f.make_minus(two, three)), f.make_sqrt(two, three)),
        f.make_times(one, two),
        f.make_plus(std::vector<Node*>{}),
        f.make_times(std::vector<Node*>{}),
        f.make_temporal_expression(f.make_point_interval(s), f.make_assign(fl({P}), three)),
        f.make_temporal_expression(f.make_left_open_interval(s, e), f.make_increase(fl({one}), one)),
        f.make_temporal_expression(f.make_right_open_interval(s, e), f.make_decrease(fl({one}), one)),
        f.make_open_interval(one, two),
        f.make_in_assign(f.make_duration_anchor(), f.make_closed_interval(one, two)),
        f.make_contains(window, nullptr, ""),
        f.make_contains(window, two, "l"),
        f.make_forall({p}, {fl({P}), f.make_lt(P, one)}),
        f.make_scoping(x, f.make_unresolved_symbol("y", {P})),
        f.make_set_constant({one, two}),
        f.make_union(f.make_set_constant({}), f.make_difference(f.make_set_constant({one}), f.make_set_constant({two}))),
        f.make_subset(f.make_intersection(f.make_set_constant({}), f.make_set_constant({})), f.make_set_constant({})),
        f.make_in(one, f.make_set_constant({one})),
        f.make_constant_reference(constant_c, {f.make_rational_constant(rational(1, 2))}),
        f.make_instance_reference(instance_o),
        f.make_label_reference("l"),
        f.make_action_status_is(instance_o, action_a, "done"),
        f.make_time_anchor(),
    };
    ExpressionIdentity identity(env);
    for (Node* n : cases) {
        SCOPED_TRACE(text(n));
        EXPECT_EQ(identity(n), n);
    }
}

TEST_F(WalkerTest, IdentityNormalisesProductsAndSums) {
    ExpressionIdentity identity(env);
    // Longer products and sums are rebuilt as two-operand nodes nested to the left, so 1 * 2 * 3
    // becomes (1 * 2) * 3. A single operand, as tested below, comes back without the surrounding
    // sum or product.
    EXPECT_EQ(identity(f.make_times({one, two, three})), f.make_times(f.make_times(one, two), three));
    EXPECT_EQ(identity(f.make_plus({one, two, three, P})),
              f.make_plus(f.make_plus(f.make_plus(one, two), three), P));
    EXPECT_EQ(identity(f.make_plus({fl({P})})), fl({P}));
    EXPECT_EQ(identity(f.make_times({one})), one);

    Rewriter rewriter(env);
    // The operands are rewritten first and folded afterwards: 1 + 2 + 1 becomes (2 + 2) + 2.
    EXPECT_EQ(rewriter(f.make_plus({one, two, one})), f.make_plus(f.make_plus(two, two), two));
    EXPECT_EQ(rewriter(f.make_times({one})), two);
}

TEST_F(WalkerTest, RebuildKeepsTheShapeOfEachKind) {
    // The rewriter changes leaves, which forces the nodes above them to be rebuilt. Details that
    // are easily lost have to survive this: which ends of an interval are open, the label of a
    // containment, a missing duration, the parameters bound by a forall.
    Rewriter w(env);
    Node* s = f.make_start_anchor();
    // (before, after): only the constants 1 and the parameters change.
    const std::vector<std::pair<Node*, Node*>> cases = {
        {f.make_closed_interval(s, one), f.make_closed_interval(s, two)},
        {f.make_open_interval(one, s), f.make_open_interval(two, s)},
        {f.make_left_open_interval(one, one), f.make_left_open_interval(two, two)},
        {f.make_right_open_interval(one, s), f.make_right_open_interval(two, s)},
        {f.make_point_interval(one), f.make_point_interval(two)},
        {f.make_contains(f.make_point_interval(one), nullptr, ""), f.make_contains(f.make_point_interval(two), nullptr, "")},
        {f.make_contains(f.make_point_interval(s), one, "lab"), f.make_contains(f.make_point_interval(s), two, "lab")},
        {f.make_forall({p}, {fl({one}), T}), f.make_forall({p}, {fl({two}), T})},
        {f.make_and({T, one, F}), f.make_and({T, two, F})},
        {f.make_or({one}), f.make_or({two})},
        {f.make_set_constant({three, one}), f.make_set_constant({three, two})},
        {f.make_not(one), f.make_not(two)},
        {f.make_sqrt(three, one), f.make_sqrt(three, two)},
        {f.make_scoping(x, one), f.make_scoping(x, two)},
        {f.make_in_assign(f.make_duration_anchor(), f.make_point_interval(one)),
         f.make_in_assign(f.make_duration_anchor(), f.make_point_interval(two))},
        {f.make_constant_reference(constant_c, {P, one}), f.make_constant_reference(constant_c, {three, two})},
        {fl({P}), fl({three})},
        // The arguments of an unresolved symbol are not rebuilt.
        {f.make_unresolved_symbol("y", {P, one}), f.make_unresolved_symbol("y", {P, one})},
    };
    for (const auto& [before, after] : cases) {
        SCOPED_TRACE(text(before));
        Node* got = w(before);
        EXPECT_EQ(got, after) << text(got);
    }
    // The point interval stays a point interval, not a closed one from t to t.
    EXPECT_TRUE(f.is_point_interval(w(f.make_point_interval(one))));
}

TEST_F(WalkerTest, ReferenceToADestroyedObjectFails) {
    auto gone = mf.make_fluent("gone", boolean, {}, {});
    Node* ref = f.make_fluent_reference(gone, {});
    Node* root = f.make_and({T, ref});
    // The local pointer is the last owner, so this destroys the fluent while the node still refers
    // to it. The error appears when the walk rebuilds the reference, and the message can still
    // give the name.
    gone.reset();
    ExpressionIdentity identity(env);
    try {
        identity(root);
        FAIL() << "no error";
    } catch (const InternalError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "InternalError: The fluent 'gone' that the expression names no longer exists: everything that held it was released");
    }
}

// ---------------------------------------------------------------------------
// The substituter

using Map = std::unordered_map<Node*, Node*>;

TEST_F(WalkerTest, SubstituterByNode) {
    Node* fp = fl({P});
    Node* g = f.make_fluent_reference(fluent_g, {});
    struct Case {
        Map nodes;
        // Chooses which node is looked up in the map: with true the node as it stood before its
        // children were rewritten, with false the node rebuilt from the rewritten children. For
        // f(p) with p mapped to 1 these are f(p) and f(1). For a leaf both are the same.
        bool match_source;
        Node* in;
        Node* out;
    };
    const std::vector<Case> cases = {
        {{{P, one}}, false, fp, fl({one})},
        // The rebuilt f(1) is not a key; the source f(p) is.
        {{{P, one}, {fp, g}}, false, fp, fl({one})},
        {{{P, one}, {fp, g}}, true, fp, g},
        // With match_source false the rebuilt node is the key.
        {{{fl({one}), g}, {P, one}}, false, f.make_not(fp), f.make_not(g)},
        {{{fl({one}), g}, {P, one}}, true, f.make_not(fp), f.make_not(fl({one}))},
        // An image is never rewritten again.
        {{{P, Q}, {Q, R}}, false, P, Q},
        {{{P, Q}, {Q, R}}, false, f.make_and({P, Q}), f.make_and({Q, R})},
        // Keys may be inner nodes; their images replace whole subtrees.
        {{{f.make_plus(one, two), three}}, false, f.make_lt(f.make_plus(one, two), P), f.make_lt(three, P)},
        // The arguments of an unresolved symbol are rewritten too.
        {{{P, two}}, false, f.make_unresolved_symbol("y", {P, one}), f.make_unresolved_symbol("y", {two, one})},
        // So are those of a constant reference.
        {{{P, two}}, false, f.make_constant_reference(constant_c, {P}), f.make_constant_reference(constant_c, {two})},
        {{}, false, f.make_plus({one, two, three}), f.make_plus(f.make_plus(one, two), three)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text(c.in));
        ExpressionSubstituter s(env, c.nodes, {}, c.match_source);
        Node* got = s(c.in);
        EXPECT_EQ(got, c.out) << text(got);
    }
}

TEST_F(WalkerTest, SubstituterByHead) {
    Node* a = f.make_unresolved_symbol("a", {});
    Node* b = f.make_unresolved_symbol("b", {});
    Node* o = f.make_instance_reference(instance_o);
    // A head is written as a reference without arguments, even though fluent_f has a parameter.
    // This is the form in which fluents and constants are used as keys.
    Node* fhead = f.make_fluent_reference(fluent_f, {});
    Node* chead = f.make_constant_reference(constant_c, {});
    Node* x_ab = f.make_unresolved_symbol("x", {a, b});
    struct Case {
        // Maps argument-free heads to images. The head is swapped and the walked arguments are put
        // back: x(a, b) with x mapped to f(3) becomes f(1, b), the a having turned into 1 through
        // the node map used for these rows.
        Map heads;
        Node* in;
        Node* out;
    };
    const std::vector<Case> cases = {
        // The image's own arguments are ignored; the walked ones are used.
        {{{x, fl({three})}}, x_ab, f.make_fluent_reference(fluent_f, {one, b})},
        {{{x, chead}}, x_ab, f.make_constant_reference(constant_c, {one, b})},
        {{{x, f.make_unresolved_symbol("z", {three})}}, x_ab, f.make_unresolved_symbol("z", {one, b})},
        // Instances and parameters drop the arguments.
        {{{x, o}}, f.make_unresolved_symbol("x", {a}), o},
        {{{x, Q}}, f.make_unresolved_symbol("x", {a}), Q},
        {{{x, o}}, x, o},
        // Fluent and constant heads.
        {{{fhead, f.make_fluent_reference(fluent_g, {})}}, fl({a}), f.make_fluent_reference(fluent_g, {one})},
        {{{fhead, chead}}, fl({P}), f.make_constant_reference(constant_c, {P})},
        {{{fhead, x}}, fl({a, b}), f.make_unresolved_symbol("x", {one, b})},
        {{{chead, fhead}}, f.make_constant_reference(constant_c, {a}), fl({one})},
        // Only argument-free heads are looked up.
        {{{fl({one}), x}}, fl({one}), fl({one})},
        // Heads nested in arguments are rebound as well.
        {{{x, fhead}}, f.make_unresolved_symbol("x", {f.make_unresolved_symbol("x", {a})}), fl({fl({one})})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text(c.in));
        ExpressionSubstituter s(env, {{a, one}}, c.heads, false);
        Node* got = s(c.in);
        EXPECT_EQ(got, c.out) << text(got);
    }
}

// An instance or a parameter can stand in for a symbol, but not for a fluent or constant head,
// which is refused. An integer constant is refused even for a symbol when there are arguments to
// place.
TEST_F(WalkerTest, SubstituterRefusesUnfitHeadImages) {
    Node* o = f.make_instance_reference(instance_o);
    Node* fhead = f.make_fluent_reference(fluent_f, {});
    Node* chead = f.make_constant_reference(constant_c, {});
    struct Case {
        Map heads;
        Node* in;
    };
    const std::vector<Case> cases = {
        {{{fhead, o}}, fl({one})},
        {{{fhead, P}}, fl({one})},
        {{{chead, o}}, f.make_constant_reference(constant_c, {one})},
        {{{x, one}}, f.make_unresolved_symbol("x", {two})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text(c.in));
        ExpressionSubstituter s(env, {}, c.heads, false);
        // The failing node is put below a root so that the error has to come out of the middle of
        // a walk.
        Node* root = f.make_not(c.in);
        try {
            s(root);
            ADD_FAILURE() << "no error";
        } catch (const InternalError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "InternalError: Only symbols, fluents and constants take arguments, not " + text(c.heads.begin()->second));
        }
        EXPECT_FALSE(s.is_memoized(c.in));
        // The argument was evaluated before its parent failed and keeps its value.
        EXPECT_TRUE(s.is_memoized(c.in->child(0)));
        // Still usable afterwards.
        EXPECT_EQ(s(two), two);
    }
}

TEST_F(WalkerTest, SubstituterKeepsItsOwnMapsAndItsResults) {
    Map nodes = {{P, one}};
    Map heads = {{x, f.make_fluent_reference(fluent_f, {})}};
    ExpressionSubstituter s(env, nodes, heads, false);
    // f(p) and x(p) both become f(1), by different routes: the first through the node map, the
    // second through the head map as well.
    Node* in = f.make_and({fl({P}), f.make_unresolved_symbol("x", {P})});
    Node* out = f.make_and({fl({one}), fl({one})});
    EXPECT_EQ(s(in), out);
    // Changes made to the caller's maps after construction must have no effect. The check that
    // follows could be answered from the memo, so it is repeated after clearing, when the
    // rewriting is done again with the substituter's own maps.
    nodes[P] = two;
    heads.clear();
    EXPECT_EQ(s(in), out);
    s.clear_memoization();
    EXPECT_FALSE(s.is_memoized(in));
    EXPECT_EQ(s(in), out);

    // Shared subexpressions are rewritten once and give one node.
    Node* shared = f.make_plus(P, three);
    // The shared sum appears three times in this product. After rewriting, the occurrences are
    // still one node, 1 + 3, and not three equal copies.
    Node* dag = f.make_times(shared, f.make_minus(shared, shared));
    Node* rewritten = s(dag);
    EXPECT_EQ(rewritten->child(0), rewritten->child(1)->child(0));
    EXPECT_EQ(rewritten->child(0), f.make_plus(one, three));
}

}  // namespace
}  // namespace velko::model
