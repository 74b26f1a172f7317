/*
 * Tests the two rewriting steps that turn a boolean expression into a list of alternatives. The
 * first pushes negations down to the atoms and expands implications and equivalences; the second
 * distributes conjunctions over disjunctions and returns sets of literals. The second refuses
 * connectives that the first removes, so mixed input has to pass through them in that order, as
 * the last test does. Since expressions are interned, expected results are built with the same
 * factory and compared by pointer, which makes operand order part of what is checked.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/error.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/expressions/dnf.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/nnf.h"
#include "model/expressions/printer.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/parameter.h"
#include "model/types.h"
#include "model/user_type.h"
#include "test_text.h"

namespace velko::model {
namespace {

using velko::test_support::text;

// Supplies four boolean fluents and short builders. Objects made by the model factory must be held
// by someone, because the expression nodes do not keep them alive.
class NormalFormsTest : public ::testing::Test {
protected:
    // The initialisers for a to d call boolean_fluent(), which uses the factories, the type and
    // the fluents vector. Those members are therefore declared before a; moving a up would use
    // them before they exist.
    NormalFormsTest()
        : f(env.get_expression_factory()),
          mf(env.get_model_factory()),
          boolean(mf->make_boolean_type()),
          number(mf->make_integer_type()),
          a(boolean_fluent("a")),
          b(boolean_fluent("b")),
          c(boolean_fluent("c")),
          d(boolean_fluent("d")) {}

    // Stores the fluent in the vector before returning its node. Without that owner the fluent
    // would be released on return, and a conversion that needs to look at it would throw.
    Node* boolean_fluent(const std::string& name) {
        fluents.push_back(mf->make_fluent(name, boolean, {}, {}));
        return f.make_fluent_reference(fluents.back(), {});
    }
    Node* integer_fluent(const std::string& name) {
        fluents.push_back(mf->make_fluent(name, number, {}, {}));
        return f.make_fluent_reference(fluents.back(), {});
    }
    Node* num(int v) { return f.make_integer_constant(integer(v)); }
    Node* t() { return f.make_boolean_constant(true); }
    Node* no(Node* x) { return f.make_not(x); }
    // The interval from start to end, used where a temporal expression or contains node needs one.
    Node* all() { return f.make_closed_interval(f.make_start_anchor(), f.make_end_anchor()); }

    Environment env;
    ExpressionFactory& f;
    std::shared_ptr<ModelFactory> mf;
    std::shared_ptr<BooleanTypeBase> boolean;
    std::shared_ptr<IntegerTypeBase> number;
    std::vector<std::shared_ptr<FluentImpl>> fluents;
    Node* a;
    Node* b;
    Node* c;
    Node* d;
};

// ---------------------------------------------------------------- ToNNF

TEST_F(NormalFormsTest, NnfRewritesConnectives) {
    auto constant = mf->make_constant("k", boolean, {}, {}, {});
    Node* k = f.make_constant_reference(constant, {});
    // The parameter is boolean, yet an equality led by its reference is expected to stay an atom.
    // Only a fluent, a constant or a boolean literal in first place leads to expansion in the rows
    // below.
    auto p = std::make_shared<ParameterImpl>("p", boolean);
    Node* pr = f.make_parameter_reference(p);
    Node* n = integer_fluent("n");
    Node* n_is_3 = f.make_equals(n, num(3));
    Node* timed = f.make_temporal_expression(all(), a);
    Node* forall = f.make_forall({p}, {pr});

    struct Case {
        Node* input;
        Node* expected;
    };
    // Take not (a implies b): the implication is (not a or b), and the outer negation turns this
    // into (a and not b). Nested negations cancel in pairs, so three of them leave one. Empty and
    // one-element lists keep their shape: negating an empty AND gives an empty OR, with no
    // constants introduced.
    const std::vector<Case> cases = {
        // Already in normal form: the very same node comes back.
        {f.make_or(f.make_and(a, no(b)), f.make_and({c, no(d), n_is_3})), f.make_or(f.make_and(a, no(b)), f.make_and({c, no(d), n_is_3}))},
        {no(f.make_and(a, no(b))), f.make_or(no(a), b)},
        {no(no(a)), a},
        {no(no(no(a))), no(a)},
        {f.make_imply(a, b), f.make_or(no(a), b)},
        {no(f.make_imply(a, b)), f.make_and(a, no(b))},
        {f.make_imply(f.make_imply(a, b), c), f.make_or(f.make_and(a, no(b)), c)},
        {f.make_iff(a, b), f.make_or(f.make_and(a, b), f.make_and(no(a), no(b)))},
        {no(f.make_iff(a, b)), f.make_or(f.make_and(a, no(b)), f.make_and(no(a), b))},
        // Boolean equalities, told by their first operand, expand like iff.
        {f.make_equals(a, b), f.make_or(f.make_and(a, b), f.make_and(no(a), no(b)))},
        {f.make_equals(k, b), f.make_or(f.make_and(k, b), f.make_and(no(k), no(b)))},
        {f.make_equals(t(), b), f.make_or(f.make_and(t(), b), f.make_and(no(t()), no(b)))},
        {no(f.make_equals(a, b)), f.make_or(f.make_and(a, no(b)), f.make_and(no(a), b))},
        // Other equalities are atoms.
        {f.make_equals(pr, b), f.make_equals(pr, b)},
        {no(n_is_3), no(n_is_3)},
        {no(t()), no(t())},
        {f.make_and(std::vector<Node*>{a}), f.make_and(std::vector<Node*>{a})},
        {no(f.make_and(std::vector<Node*>{a})), f.make_or(std::vector<Node*>{no(a)})},
        {no(f.make_and(std::vector<Node*>{})), f.make_or(std::vector<Node*>{})},
        {no(f.make_or(std::vector<Node*>{a, b, c})), f.make_and(std::vector<Node*>{no(a), no(b), no(c)})},
        // The conversion does not look inside atoms.
        {no(timed), no(timed)},
        {no(forall), no(forall)},
        {f.make_and(f.make_temporal_expression(all(), f.make_imply(a, b)), a),
         f.make_and(f.make_temporal_expression(all(), f.make_imply(a, b)), a)},
    };
    ToNNF nnf(env);
    for (const Case& cs : cases) {
        EXPECT_EQ(nnf(cs.input), cs.expected) << text(cs.input) << " gave " << text(nnf(cs.input));
    }
    // The second argument is the polarity: false asks for the normal form of the negated
    // expression. So a gives not a, and (a or not b) gives (not a and b), without a NOT node being
    // built around the input first.
    EXPECT_EQ(nnf.recursive_conversion(a, false), no(a));
    EXPECT_EQ(nnf.recursive_conversion(f.make_or(a, no(b)), false), f.make_and(no(a), b));
}

TEST_F(NormalFormsTest, NnfRefusesOverlyDeepInputButPeelsNegationsFreely) {
    ToNNF nnf(env);
    // A chain of conjunctions just within the limit converts.
    Node* ok = a;
    // The loop runs kMaxDepth - 1 times, so with the leaf a the chain is kMaxDepth levels deep. It
    // is already in normal form, hence the same pointer is expected back.
    for (std::size_t i = 1; i < ToNNF::kMaxDepth; ++i) ok = f.make_and(b, ok);
    EXPECT_EQ(nnf(ok), ok);

    Node* deep = ok;
    // Ten more levels take the input clearly past the limit, which must raise an error and not
    // exhaust the stack.
    for (int i = 0; i < 10; ++i) deep = f.make_or(c, deep);
    try {
        nnf(deep);
        FAIL() << "deep input accepted";
    } catch (const InternalError& e) {
        EXPECT_NE(std::string(e.what()).find("deeper than"), std::string::npos) << e.what();
    }

    // Negations cost no depth: a long stack of them is fine.
    Node* negated = a;
    // The count is odd, so the pairs cancel and a single negation of a remains.
    for (int i = 0; i < 100001; ++i) negated = no(negated);
    EXPECT_EQ(nnf(negated), no(a));
}

TEST_F(NormalFormsTest, NnfReportsExpiredFluentOfEquality) {
    Node* dead;
    {
        // The local pointer is the fluent's only owner, so it expires at the closing brace while
        // the equality node survives. Conversion must look at the first operand's fluent to decide
        // whether the equality is boolean, and that lookup is what fails.
        auto fl = mf->make_fluent("gone", boolean, {}, {});
        dead = f.make_equals(f.make_fluent_reference(fl, {}), a);
    }
    ToNNF nnf(env);
    try {
        nnf(dead);
        FAIL() << "expired fluent not reported";
    } catch (const InternalError& e) {
        EXPECT_STREQ(e.what(),
                     "InternalError: The fluent 'gone' that the expression names no longer exists: everything that held it was released");
    }
}

// ---------------------------------------------------------------- ToDNF

using Dnf = std::vector<std::vector<Node*>>;

// A comparable form of a DNF value: alternatives in order, each conjunction
// as a set.
bool same_dnf(const DnfFormula& got, const Dnf& expected) {
    // Checked before indexing, so a shorter expected list is never read past its end.
    if (got.size() != expected.size()) return false;
    for (std::size_t i = 0; i < got.size(); ++i) {
        // Order inside a conjunction is ignored and repeats collapse, whereas the order and
        // repetition of alternatives count.
        if (got[i] != DnfConjunction(expected[i].begin(), expected[i].end())) return false;
    }
    return true;
}

std::string dnf_text(const DnfFormula& v) {
    std::string s = "[";
    for (const auto& conj : v) {
        s += "{";
        for (Node* n : conj) s += text(n) + " ";
        s += "}";
    }
    return s + "]";
}

TEST_F(NormalFormsTest, DnfAlternativesInOrder) {
    auto type = mf->make_user_type("T");
    auto o = mf->make_instance("o", type);
    Node* oref = f.make_instance_reference(o);
    Node* false_ = f.make_boolean_constant(false);
    Node* none = f.make_or(std::vector<Node*>{});
    Node* n = integer_fluent("n");

    struct Case {
        Node* input;
        Dnf expected;
    };
    // Conjunction combines alternatives with the right operand varying fastest: (a or b) and (c or
    // d) gives ac, ad, bc, bd. An empty OR has no alternatives, so anything joined to it has none
    // as well. The literal false is different: it stays as one alternative holding that literal.
    // Repeated alternatives are kept, and contradictions such as a with not a are not removed. An
    // equality with the instance on the left comes out with its sides swapped.
    const std::vector<Case> cases = {
        {a, {{a}}},
        {t(), {{t()}}},
        {false_, {{false_}}},
        {no(a), {{no(a)}}},
        // The literal under a negation is not looked into.
        {no(f.make_and(a, b)), {{no(f.make_and(a, b))}}},
        {f.make_equals(oref, n), {{f.make_equals(n, oref)}}},
        {f.make_equals(n, oref), {{f.make_equals(n, oref)}}},
        {f.make_lt(n, num(3)), {{f.make_lt(n, num(3))}}},
        {f.make_and(f.make_or(a, b), c), {{a, c}, {b, c}}},
        {f.make_and(c, f.make_or(a, b)), {{c, a}, {c, b}}},
        {f.make_and(f.make_or(a, b), f.make_or(c, d)), {{a, c}, {a, d}, {b, c}, {b, d}}},
        {f.make_or(a, f.make_or(b, c)), {{a}, {b}, {c}}},
        {f.make_or(a, a), {{a}, {a}}},
        {f.make_and(a, a), {{a}}},
        {f.make_and(a, no(a)), {{a, no(a)}}},
        {none, {}},
        {f.make_and(a, none), {}},
        {f.make_and(std::vector<Node*>{f.make_or(a, b)}), {{a}, {b}}},
        // An empty conjunction is true: one alternative requiring nothing.
        {f.make_and(std::vector<Node*>{}), {{}}},
    };
    for (const Case& cs : cases) {
        // A new converter for each row keeps remembered results of one case from serving another.
        // It must outlive the reference taken on the next line.
        ToDNF dnf(env);
        const DnfFormula& got = dnf(cs.input);
        EXPECT_TRUE(same_dnf(got, cs.expected)) << text(cs.input) << " gave " << dnf_text(got);
    }
}

TEST_F(NormalFormsTest, DnfRefusesWhatNegationNormalFormRemoves) {
    auto p = std::make_shared<ParameterImpl>("p", boolean);
    Node* n = integer_fluent("n");
    Node* assign = f.make_assign(n, num(1));
    // Some rows hide the unsupported node under a negation or inside an equality. Those count as
    // literals, but their contents still have to be checked before they are accepted.
    const std::vector<Node*> inputs = {
        f.make_imply(a, b),
        f.make_iff(a, b),
        assign,
        f.make_increase(n, num(1)),
        f.make_temporal_expression(f.make_point_interval(f.make_start_anchor()), a),
        f.make_forall({p}, {f.make_parameter_reference(p)}),
        f.make_contains(all(), nullptr, ""),
        // Wherever it stands.
        no(f.make_imply(a, b)),
        f.make_and(a, f.make_or(b, no(f.make_temporal_expression(all(), c)))),
        f.make_equals(f.make_iff(a, b), c),
    };
    for (Node* input : inputs) {
        // Starts clean for each input, so a refusal cannot depend on what an earlier throw left
        // behind.
        ToDNF dnf(env);
        try {
            dnf(input);
            ADD_FAILURE() << "accepted " << text(input);
        } catch (const InternalError& e) {
            EXPECT_STREQ(e.what(), "InternalError: Not supported!") << text(input);
        }
    }
}

TEST_F(NormalFormsTest, DnfMemoisesUntilCleared) {
    ToDNF dnf(env);
    Node* e = f.make_and(f.make_or(a, b), c);
    // Keeps the address and not a copy, so that the second call can be shown to return the stored
    // value itself and not an equal recomputation.
    const DnfFormula* first = &dnf(e);
    // Subexpressions are remembered too. Building (a or b) again works as a key because interning
    // returns the node already inside e.
    EXPECT_TRUE(dnf.is_memoized(f.make_or(a, b)));
    EXPECT_EQ(&dnf(e), first);
    // The address in first is not used after this call; the result is computed again and compared
    // by content.
    dnf.clear_memoization();
    EXPECT_FALSE(dnf.is_memoized(e));
    EXPECT_TRUE(same_dnf(dnf(e), {{a, c}, {b, c}}));
}

TEST_F(NormalFormsTest, NnfThenDnf) {
    ToNNF nnf(env);
    ToDNF dnf(env);
    // not (a -> (b and c)) == a and (not b or not c)
    Node* e = no(f.make_imply(a, f.make_and(b, c)));
    // The first step yields a and (not b or not c); distributing a over the two choices gives the
    // two alternatives.
    EXPECT_TRUE(same_dnf(dnf(nnf(e)), {{a, no(b)}, {a, no(c)}}));
    // a == b  ->  (a and b) or (not a and not b)
    EXPECT_TRUE(same_dnf(dnf(nnf(f.make_equals(a, b))), {{a, b}, {no(a), no(b)}}));
}

}  // namespace
}  // namespace velko::model
