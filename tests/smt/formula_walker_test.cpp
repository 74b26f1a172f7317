#include "smt/formula_walker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "model/environment.h"
#include "model/expressions/node_manager.h"
#include "smt/smt_factory.h"
#include "smt_test_util.h"

namespace velko::smt {
namespace {

using testing::error_text;

// The size of a term as a tree (shared subterms counted at every use), with
// a count of the walk operations run. Raises on a variable named "bad".
class TreeSize : public FormulaWalker<long> {
public:
    TreeSize(Environment& env, SmtFactory& f) : FormulaWalker<long>(env), f_(f) {}

    long visit(Node* n) const {
        ++calls;
        if (f_.is_variable(n) && f_.get_variable_name(n) == "bad") throw InternalError("bad variable");
        long size = 1;
        for (Node* c : n->children()) size += memoized_value(c);
        return size;
    }

#define VELKO_VISIT(kind) \
    long walk_##kind(Node* n) const override { return visit(n); }
    VELKO_VISIT(and)
    VELKO_VISIT(or)
    VELKO_VISIT(not)
    VELKO_VISIT(imply)
    VELKO_VISIT(iff)
    VELKO_VISIT(equals)
    VELKO_VISIT(lt)
    VELKO_VISIT(le)
    VELKO_VISIT(gt)
    VELKO_VISIT(ge)
    VELKO_VISIT(times)
    VELKO_VISIT(plus)
    VELKO_VISIT(div)
    VELKO_VISIT(minus)
    VELKO_VISIT(ite)
    VELKO_VISIT(true)
    VELKO_VISIT(false)
    VELKO_VISIT(rational_constant)
    VELKO_VISIT(integer_constant)
    VELKO_VISIT(variable)
    VELKO_VISIT(function_application)
#undef VELKO_VISIT

    mutable int calls = 0;

private:
    SmtFactory& f_;
};

class FormulaWalkerTest : public ::testing::Test {
protected:
    Environment env;
    SmtFactory f{env};
    TreeSize size{env, f};
    Node* x = f.make_variable("x", f.real_type());
    Node* p = f.make_variable("p", f.boolean_type());
};

// Each distinct subterm is walked once, in this walk and in later ones.
TEST_F(FormulaWalkerTest, EachTermOnceForTheWalkersLife) {
    Node* sum = f.make_plus(x, x);
    Node* term = f.make_and(f.make_le(sum, x), f.make_ge(sum, x), p);
    EXPECT_EQ(size(term), 1 + 2 * (1 + 3 + 1) + 1);
    EXPECT_EQ(size.calls, 6);  // x, p, sum, le, ge, and
    EXPECT_EQ(size(f.make_not(term)), 13);
    EXPECT_EQ(size.calls, 7);
    EXPECT_EQ(size(sum), 3);
    EXPECT_EQ(size.calls, 7);
}

// The walk keeps its own stack: a term far deeper than the machine stack
// would allow for a recursive walk is fine.
TEST_F(FormulaWalkerTest, DeepTermsNeedNoMachineStack) {
    Node* term = p;
    for (int i = 0; i < 300000; ++i) term = f.make_not(term);
    EXPECT_EQ(size(term), 300001);
}

TEST_F(FormulaWalkerTest, Failures) {
    EXPECT_EQ(error_text([&] { size.memoized_value(x); }),
              "InternalError: Unexplored formula queried to 'memoized_value'");

    // A failing term and its ancestors stay unmemoised; what was done stays.
    Node* bad = f.make_variable("bad", f.real_type());
    Node* term = f.make_le(bad, x);  // the last child, x, is walked first
    EXPECT_EQ(error_text([&] { size(term); }), "InternalError: bad variable");
    EXPECT_TRUE(size.is_memoized(x));
    EXPECT_FALSE(size.is_memoized(term));
    const int before = size.calls;
    EXPECT_EQ(error_text([&] { size(term); }), "InternalError: bad variable");
    EXPECT_EQ(size.calls, before + 1);

    // A label of no known kind: the kind printer's error is the one that
    // leaves.
    NodeManager nm;
    FormulaPayload odd(static_cast<FormulaOperatorKind>(99));
    EXPECT_EQ(error_text([&] { size(nm.make_node(&odd)); }),
              "InternalError: Unknown Node type Encountered in FormulaOperatorKind Printing: ");
}

}  // namespace
}  // namespace velko::smt
