// Free-variable parameters: which nested applications become parameters, the
// binding conditions and their timings, refusals, and plans mapped back.
#include "model/compilers/free_var_params_compiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "compiler_test_util.h"
#include "model/metric.h"
#include "plans/pot_plan.h"
#include "plans/time_triggered_plan.h"

namespace velko::model {
namespace {

using testing::error_text;
using testing::text;
using testing::texts;

// Builds small problems, runs FreeVarParamsCompiler on them and compares the rebuilt actions with
// hand-written expectations. A nested application such as G(x) inside F(G(x)) has to become a new
// action parameter, tied to the application by an added equality. The fixture supplies the symbols
// and two helpers, problem and action, that feed the compiler; get_result then gives the rebuilt
// problem, whose actions are the ones plans must use before map_back turns them into plans of the
// input. Expressions are compared as sorted text, plans step by step, and refusals by their exact
// message.
class FreeVarParamsTest : public testing::CompilerTest {
protected:
    using Actions = std::vector<std::shared_ptr<ActionImpl>>;
    using Strings = std::vector<std::string>;

    std::shared_ptr<BooleanTypeBase> boolean = mf.make_boolean_type();
    std::shared_ptr<UserTypeImpl> t = mf.make_user_type("T");
    std::shared_ptr<InstanceImpl> o1 = mf.make_instance("o1", t);
    std::shared_ptr<InstanceImpl> o2 = mf.make_instance("o2", t);
    std::shared_ptr<TypeBase> digits = mf.make_integer_type(integer(0), integer(9));
    // The missing bounds are the point of this type: n uses it, so N(...) is the application whose
    // expression the compiler does not lift from.
    std::shared_ptr<TypeBase> unbounded = mf.make_integer_type();
    // f(T): 0..9; g, h(T): T; b(T): boolean; n(T): unbounded integer.
    std::shared_ptr<FluentImpl> f = mf.make_fluent("f", digits, {}, {param("x", t)});
    // g and h map T to T, so their applications can serve as arguments of f, b, n, c and of each
    // other; this is what makes nesting of more than one level possible.
    std::shared_ptr<FluentImpl> g = mf.make_fluent("g", t, {}, {param("x", t)});
    std::shared_ptr<FluentImpl> h = mf.make_fluent("h", t, {}, {param("x", t)});
    std::shared_ptr<FluentImpl> b = mf.make_fluent("b", boolean, {}, {param("x", t)});
    std::shared_ptr<FluentImpl> n = mf.make_fluent("n", unbounded, {}, {param("x", t)});
    // Its table of values is empty, which does no harm here: the tests compare expressions as text
    // and do not ask for a value of c.
    std::shared_ptr<ConstantImpl> c = mf.make_constant("c", digits, {}, {param("x", t)}, {});
    std::shared_ptr<ParameterImpl> x = param("x", t);
    std::shared_ptr<ParameterImpl> y = param("y", t);

    Node* F(Node* a) { return ef.make_fluent_reference(f, {a}); }
    Node* G(Node* a) { return ef.make_fluent_reference(g, {a}); }
    Node* H(Node* a) { return ef.make_fluent_reference(h, {a}); }
    Node* B(Node* a) { return ef.make_fluent_reference(b, {a}); }
    Node* N(Node* a) { return ef.make_fluent_reference(n, {a}); }
    Node* C(Node* a) { return ef.make_constant_reference(c, {a}); }

    // The symbols and both instances are the same for each problem, so a test passes just its
    // actions and, where needed, metrics or top-level expressions such as goals.
    std::shared_ptr<ProblemInstanceImpl> problem(const Actions& actions,
                                                 const std::vector<std::shared_ptr<PlanQualityMetric>>& metrics = {},
                                                 const std::vector<Node*>& expressions = {}) {
        return mf.make_problem_instance(actions, {f, g, h, b, n}, {c}, {o1, o2}, {t}, expressions, {}, metrics);
    }
    // Gives each action the parameters x and y, whether its expressions read them or not.
    // Parameters added by the compiler therefore start at index 2, which the tests below rely on.
    std::shared_ptr<ActionImpl> action(const std::string& name, const std::vector<Node*>& expressions) {
        return mf.make_action(name, {}, false, {x, y}, expressions, {});
    }
    // Takes its argument by value and sorts that copy. Both sides of a comparison go through it,
    // so the tests fix which expressions an action has but not their order.
    static Strings sorted(Strings s) {
        std::sort(s.begin(), s.end());
        return s;
    }
    // Joins name and type, as in "_p0:T", so one comparison checks the order, the names and the
    // types of the parameters together.
    static Strings parameter_names(const ActionImpl& a) {
        Strings out;
        for (const auto& p : a.parameters()) out.push_back(p->name() + ":" + p->type()->reference_name());
        return out;
    }
};

// F(G(H(x))) > 0 needs two parameters. G(H(x)) is replaced first and becomes _p0, giving F(_p0) >
// 0; its binding G(H(x)) == _p0 still nests, so H(x) becomes _p1, giving G(_p1) == _p0 and H(x) ==
// _p1. Numbering from the inside out would swap the two names.
TEST_F(FreeVarParamsTest, LiftsNestedApplicationsOutermostFirst) {
    Node* gt = ef.make_gt(F(G(H(ref(x)))), num(0));
    auto a = action("a", {at_start(gt)});
    FreeVarParamsCompiler compiler(problem({a}));
    auto result = compiler.get_result();
    const ActionImpl& rebuilt = *result->actions().at("a");
    EXPECT_EQ(parameter_names(rebuilt), (Strings{"x:T", "y:T", "_p0:T", "_p1:T"}));
    // Refers to the parameters the compiler really added, found behind x and y, instead of making
    // new ones with the same names.
    Node* p0 = ref(rebuilt.parameters()[2]);
    Node* p1 = ref(rebuilt.parameters()[3]);
    std::vector<Node*> expected{at_start(ef.make_gt(F(p0), num(0))), at_start(ef.make_equals(G(p1), p0)),
                                at_start(ef.make_equals(H(ref(x)), p1))};
    EXPECT_EQ(sorted(printed(rebuilt)), sorted(texts(expected)));
    EXPECT_TRUE(result->metrics().empty());
}

// Each case: the action's expressions and what they become, printed, with
// the added parameters named _p0, _p1, ... in order.
TEST_F(FreeVarParamsTest, BindingConditionsTakeTheTimingOfTheirExpression) {
    // Parameter references print by name, so stand-ins print as the added
    // parameters do; references hold parameters weakly, so keep them alive.
    std::vector<std::shared_ptr<ParameterImpl>> stand_ins{param("_p0", t), param("_p1", t)};
    // Makes the reference anew on each call from the vector that owns the parameter, so p(0) stays
    // valid as long as stand_ins lives.
    auto p = [&](int k) { return ref(stand_ins[k]); };
    Node* X = ref(x);
    Node* Y = ref(y);
    struct Case {
        std::string what;
        std::vector<Node*> input;
        std::vector<Node*> expected;
        std::size_t added;
    };
    // A parameter stands for one value at one time: G(x) read at the start and at the end may
    // differ, so the first case needs _p0 and _p1, each bound at its own timing. Within one timing
    // a parameter is shared, so other cases with two expressions add just one. In G(x) := G(G(x))
    // the target must stay, since it names what is written; only the inner G(x) that is read turns
    // into _p0.
    std::vector<Case> cases{
        {"two timings give two parameters",
         {at_start(ef.make_gt(F(G(X)), num(0))), at_end(ef.make_lt(F(G(X)), num(9)))},
         {at_start(ef.make_gt(F(p(0)), num(0))), at_end(ef.make_lt(F(p(1)), num(9))),
          at_start(ef.make_equals(G(X), p(0))), at_end(ef.make_equals(G(X), p(1)))},
         2},
        {"an effect is bound at its own timing",
         {at_end(ef.make_assign(F(G(X)), num(1)))},
         {at_end(ef.make_assign(F(p(0)), num(1))), at_end(ef.make_equals(G(X), p(0)))},
         1},
        // Read at the start where the action is made.
        {"an untimed expression is bound at the start",
         {ef.make_gt(F(G(X)), num(0))},
         {at_start(ef.make_gt(F(p(0)), num(0))), at_start(ef.make_equals(G(X), p(0)))},
         1},
        {"a constant over a fluent is lifted, over a parameter it is not",
         {at_start(ef.make_gt(C(G(X)), C(Y)))},
         {at_start(ef.make_gt(C(p(0)), C(Y))), at_start(ef.make_equals(G(X), p(0)))},
         1},
        {"a fluent read by a boolean assignment is lifted",
         {at_end(ef.make_assign(B(X), ef.make_equals(G(Y), ref(o1))))},
         {at_end(ef.make_assign(B(X), ef.make_equals(p(0), ref(o1)))), at_end(ef.make_equals(G(Y), p(0)))},
         1},
        {"an assignment to the lifted application keeps its target",
         {at_start(ef.make_gt(F(G(X)), num(0))), at_start(ef.make_assign(G(X), G(G(X))))},
         {at_start(ef.make_gt(F(p(0)), num(0))), at_start(ef.make_equals(G(X), p(0))),
          at_start(ef.make_assign(G(X), G(p(0))))},
         1},
        {"an untimed assignment to the lifted application gets the start timing",
         {at_start(ef.make_gt(F(G(X)), num(0))), ef.make_assign(G(X), G(G(X)))},
         {at_start(ef.make_gt(F(p(0)), num(0))), at_start(ef.make_equals(G(X), p(0))),
          at_start(ef.make_assign(G(X), G(p(0))))},
         1},
        {"an assignment not reading the lifted application is kept",
         {at_start(ef.make_gt(F(G(X)), num(0))), at_start(ef.make_assign(G(X), ref(o2)))},
         {at_start(ef.make_gt(F(p(0)), num(0))), at_start(ef.make_equals(G(X), p(0))),
          at_start(ef.make_assign(G(X), ref(o2)))},
         1},
        {"an unbounded application stops its expression, not the others",
         {at_start(ef.make_gt(F(G(X)), num(0))), at_start(ef.make_gt(N(G(X)), num(0)))},
         {at_start(ef.make_gt(F(p(0)), num(0))), at_start(ef.make_gt(N(p(0)), num(0))),
          at_start(ef.make_equals(G(X), p(0)))},
         1},
    };
    // The loop variable has to be a reference, because the action's name is computed from its
    // address within the vector.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // The distance from the first element is the index of the case, so the actions are named
        // a0, a1 and so on.
        auto a = action("a" + std::to_string(&k - cases.data()), k.input);
        FreeVarParamsCompiler compiler(problem({a}));
        auto result = compiler.get_result();
        // The problem was made with a single action, so the first entry is the rebuilt one
        // whatever its name.
        const ActionImpl& rebuilt = *result->actions().begin()->second;
        EXPECT_EQ(sorted(printed(rebuilt)), sorted(texts(k.expected)));
        // Must stop the test on a mismatch, since the next line indexes the parameters behind x
        // and y. With two added, the size is 4 and indices 2 and 3 are read.
        ASSERT_EQ(rebuilt.parameters().size(), 2 + k.added);
        for (std::size_t i = 0; i < k.added; ++i) EXPECT_EQ(rebuilt.parameters()[2 + i]->name(), "_p" + std::to_string(i));
    }
}

// Covers what must not change. Nothing in plain can be lifted: F(x) has a parameter as its
// argument, and N(G(x)) is unbounded with no other expression at its timing that lifts G(x). The
// other two actions each lift one application, and both must call it _p0, so names are unique
// within an action and not across the problem.
TEST_F(FreeVarParamsTest, UnchangedActionsAreKeptAndNumberingRestartsPerAction) {
    Node* X = ref(x);
    auto plain = action("plain", {at_start(ef.make_gt(F(X), num(0))), at_end(ef.make_assign(F(X), num(1))),
                                  at_start(ef.make_gt(N(G(X)), num(0))),
                                  at_end(ef.make_assign(N(X), N(G(X))))});
    auto one = action("one", {at_start(ef.make_gt(F(G(X)), num(0)))});
    auto two = action("two", {at_end(ef.make_gt(F(H(X)), num(0)))});
    // A goal has no action parameters to extend, so its nested G(o1) has to survive unchanged.
    Node* goal = ef.make_gt(F(G(ref(o1))), num(0));
    FreeVarParamsCompiler compiler(problem({plain, one, two}, {}, {goal}));
    auto result = compiler.get_result();
    // Compares pointers: an action with nothing to lift must be the input's own object, not an
    // equal copy.
    EXPECT_EQ(result->actions().at("plain"), plain);
    EXPECT_EQ(result->actions().at("one")->parameters().back()->name(), "_p0");
    EXPECT_EQ(result->actions().at("two")->parameters().back()->name(), "_p0");
    // Copies the expressions into a vector so that they can be compared with the goal, node by
    // node as pointers.
    EXPECT_EQ(std::vector<Node*>(result->expressions().begin(), result->expressions().end()),
              std::vector<Node*>{goal});
    // A kept action has no added arguments to strip, so it has to map back to itself.
    auto [instance, back, arguments] = compiler.map_back(nullptr, plain, {ref(o1)});
    EXPECT_EQ(back, plain);
    // A second call must return the same object. Plans hold pointers to the actions of the result,
    // and a rebuilt result would hold different ones.
    EXPECT_EQ(compiler.get_result(), result);
}

// Both refusals come out of get_result; the compilers are constructed outside error_text, so
// construction itself has to succeed.
TEST_F(FreeVarParamsTest, RefusesStructuredProblemsAndMetrics) {
    auto a = action("a", {at_start(ef.make_gt(F(G(ref(x))), num(0)))});
    {
        FreeVarParamsCompiler compiler(problem({a}, {std::make_shared<MinimizeMakespan>()}));
        EXPECT_EQ(error_text([&] { compiler.get_result(); }),
                  "InternalError: The free var params compiler does not support metrics");
    }
    // A fluent declared inside a user type is what makes the problem structured instead of flat.
    auto s = mf.make_user_type("S");
    s->add_fluent(mf.make_fluent("inner", boolean, {"S"}, {}));
    // Carries a metric as well, so two refusals could apply. The message expected below shows that
    // the check for structure has to come first.
    auto structured = mf.make_problem_instance({a}, {f, g}, {}, {}, {s}, {}, {}, {std::make_shared<MinimizeMakespan>()});
    FreeVarParamsCompiler compiler(structured);
    EXPECT_EQ(error_text([&] { compiler.get_result(); }),
              "InternalError: This phase can be only applied to flattened models!");
}

// One lifted and one kept action go through both plan kinds. Mapping back has to cut the arguments
// behind x and y, restore the input's action and leave times, durations, conditions, instances and
// precedences as they were.
TEST_F(FreeVarParamsTest, PlansMapBackWithoutTheAddedArguments) {
    Node* X = ref(x);
    auto lifted = action("lifted", {at_start(ef.make_gt(F(G(X)), num(0)))});
    auto plain = action("plain", {at_start(ef.make_gt(F(X), num(0)))});
    FreeVarParamsCompiler compiler(problem({lifted, plain}));
    auto result = compiler.get_result();
    auto rebuilt = result->actions().at("lifted");
    Node* post = yes();

    auto tt = std::make_shared<TimeTriggeredPlan>(env);
    // The rebuilt action takes three arguments, for x, y and _p0. The last o2 is the value of _p0
    // and must be gone after mapping back, leaving (o1, o2).
    tt->add_step(std::make_shared<TimeTriggeredStep>(rational(1), rebuilt,
                                                     std::vector<Node*>{ref(o1), ref(o2), ref(o2)}, rational(3),
                                                     post, o1));
    // Starts at the same time as the step before, so both end up in one list and their order there
    // is checked too. It is given no duration, which must not turn into a duration of zero.
    tt->add_step(std::make_shared<TimeTriggeredStep>(rational(1), plain, std::vector<Node*>{ref(o2), ref(o1)},
                                                     nullptr, nullptr));
    auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler.map_back(tt));
    ASSERT_TRUE(back);
    const auto& steps = back->steps.at(rational(1));
    ASSERT_EQ(steps.size(), 2U);
    EXPECT_EQ(steps[0]->action, lifted);
    EXPECT_EQ(texts(steps[0]->parameters), (Strings{"o1", "o2"}));
    EXPECT_TRUE(steps[0]->has_duration);
    EXPECT_EQ(steps[0]->duration, rational(3));
    EXPECT_EQ(steps[0]->post_condition, post);
    EXPECT_EQ(steps[0]->instance, o1);
    EXPECT_EQ(steps[1]->action, plain);
    EXPECT_EQ(texts(steps[1]->parameters), (Strings{"o2", "o1"}));
    EXPECT_FALSE(steps[1]->has_duration);

    auto pot = std::make_shared<POTPlan>(env);
    auto s1 = pot->add_step(rational(0), rebuilt, {ref(o1), ref(o1), ref(o2)}, rational(2), nullptr, nullptr);
    auto s2 = pot->add_step(rational(1), plain, {ref(o1), ref(o2)}, nullptr, nullptr);
    // The precedence joins two steps that are both replaced by new ones, so it has to be carried
    // over to the new pair.
    pot->add_precedence(s1, s2);
    auto pot_back = std::dynamic_pointer_cast<POTPlan>(compiler.map_back(pot));
    ASSERT_TRUE(pot_back);
    ASSERT_EQ(pot_back->steps.size(), 2U);
    // Finds the steps by their action, since the order in which a partial-order plan holds its
    // steps is not part of the check.
    for (const auto& s : pot_back->steps) {
        EXPECT_EQ(s->parameters.size(), 2U);
        if (s->action == plain) {
            ASSERT_EQ(pot_back->predecessors(s).size(), 1U);
            EXPECT_EQ((*pot_back->predecessors(s).begin())->action, lifted);
        }
    }

    auto unknown = std::make_shared<TimeTriggeredPlan>(env);
    // Uses the input's lifted action, not the rebuilt one. Mapping back starts from actions of the
    // result, and this one was replaced there, so it is unknown.
    unknown->add_step(std::make_shared<TimeTriggeredStep>(rational(0), lifted, std::vector<Node*>{ref(o1), ref(o1)},
                                                          nullptr, nullptr));
    EXPECT_EQ(error_text([&] { compiler.map_back(unknown); }),
              "InternalError: Found an action that is unknown to the transformer!");
    EXPECT_EQ(error_text([&] { compiler.map_back(std::shared_ptr<Plan>()); }),
              "InternalError: Unknown plan kind to be converted by the transformer");
    // This plan holds a step of the rebuilt action, and the added parameters need values that a
    // forward mapping does not have.
    EXPECT_EQ(error_text([&] { compiler.map_forward(tt); }), "InternalError: Not supported!");
    // Steps of actions the compiler kept map forward to themselves.
    auto kept = std::make_shared<TimeTriggeredPlan>(env);
    kept->add_step(std::make_shared<TimeTriggeredStep>(rational(2), plain, std::vector<Node*>{ref(o2), ref(o1)},
                                                       rational(1), nullptr, nullptr));
    auto forward = compiler.map_forward(kept);
    ASSERT_EQ(forward->steps.at(rational(2)).size(), 1U);
    EXPECT_EQ(forward->steps.at(rational(2))[0]->action, plain);
    EXPECT_EQ(texts(forward->steps.at(rational(2))[0]->parameters), (Strings{"o2", "o1"}));
    // The overload for a single action refuses even plain, which the overload for a plan has just
    // accepted.
    EXPECT_EQ(error_text([&] { compiler.map_forward(nullptr, plain, {}); }), "InternalError: Not supported!");
}

}  // namespace
}  // namespace velko::model
