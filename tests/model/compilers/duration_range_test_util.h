// Shared set-up of the tests of the duration-range compilers: boolean fluents,
// time points and intervals of durative actions, duration comparisons, and
// the copies a compiler made for an action.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "compiler_test_util.h"
#include "model/compilers/duration_range_compiler.h"
#include "model/metric.h"
#include "plans/time_triggered_plan.h"

namespace velko::model::testing {

class DurationRangeTest : public CompilerTest {
protected:
    using Strings = std::vector<std::string>;
    using Metrics = std::vector<std::shared_ptr<PlanQualityMetric>>;

    std::shared_ptr<BooleanTypeBase> boolean = mf.make_boolean_type();
    std::shared_ptr<FluentImpl> p = mf.make_fluent("p", boolean, {}, {});
    std::shared_ptr<FluentImpl> q = mf.make_fluent("q", boolean, {}, {});
    std::shared_ptr<FluentImpl> r = mf.make_fluent("r", boolean, {}, {});
    std::shared_ptr<FluentImpl> s = mf.make_fluent("s", boolean, {}, {});
    std::shared_ptr<FluentImpl> x = mf.make_fluent("x", mf.make_rational_type(), {}, {});

    Node* P() { return ef.make_fluent_reference(p, {}); }
    Node* Q() { return ef.make_fluent_reference(q, {}); }
    Node* R() { return ef.make_fluent_reference(r, {}); }
    Node* S() { return ef.make_fluent_reference(s, {}); }
    Node* X() { return ef.make_fluent_reference(x, {}); }
    Node* set(Node* fluent) { return ef.make_assign(fluent, yes()); }

    // start + c and end - c; start and end themselves for c = 0.
    Node* st(int c = 0) { return c == 0 ? ef.make_start_anchor() : ef.make_plus(ef.make_start_anchor(), num(c)); }
    Node* en(int c = 0) { return c == 0 ? ef.make_end_anchor() : ef.make_minus(ef.make_end_anchor(), num(c)); }
    Node* at(Node* point, Node* e) { return ef.make_temporal_expression(ef.make_point_interval(point), e); }
    Node* closed(Node* lo, Node* hi, Node* e) {
        return ef.make_temporal_expression(ef.make_closed_interval(lo, hi), e);
    }
    Node* left_open(Node* lo, Node* hi, Node* e) {
        return ef.make_temporal_expression(ef.make_left_open_interval(lo, hi), e);
    }
    Node* right_open(Node* lo, Node* hi, Node* e) {
        return ef.make_temporal_expression(ef.make_right_open_interval(lo, hi), e);
    }
    Node* open(Node* lo, Node* hi, Node* e) { return ef.make_temporal_expression(ef.make_open_interval(lo, hi), e); }

    // Duration comparisons; the ints become integer constants, the
    // rationals rational constants (as the compilers write them).
    Node* d() { return ef.make_duration_anchor(); }
    Node* rat(int n, int den = 1) { return ef.make_rational_constant(rational(integer(n), integer(den))); }
    Node* between(int lo, int hi) { return ef.make_and(ef.make_ge(d(), num(lo)), ef.make_le(d(), num(hi))); }

    std::shared_ptr<ActionImpl> action(const std::string& name, const std::vector<Node*>& expressions,
                                       const std::vector<std::shared_ptr<ParameterImpl>>& parameters = {}) {
        return mf.make_action(name, {}, false, parameters, expressions, {});
    }
    std::shared_ptr<ProblemInstanceImpl> problem(const std::vector<std::shared_ptr<ActionImpl>>& actions,
                                                 const Metrics& metrics = {},
                                                 const std::vector<std::shared_ptr<UserTypeImpl>>& types = {}) {
        return mf.make_problem_instance(actions, {p, q, r, s, x}, {}, {}, types, {P()}, {}, metrics);
    }

    // The texts of expressions in the order an action stores them.
    static Strings stored(const std::vector<Node*>& nodes) {
        std::vector<Node*> sorted = nodes;
        std::sort(sorted.begin(), sorted.end(), ExpressionLt{});
        return texts(sorted);
    }

    // A copy as the tests expect it: its name, its expressions and its guard.
    struct Copy {
        std::string name;
        std::vector<Node*> expressions;
        Node* guard;
    };

    // Compares the copies recorded for `source` (in the order made) and
    // checks that each maps back to it.
    static void expect_copies(const DurationRangeCompiler& compiler, const std::shared_ptr<ActionImpl>& source,
                              const std::vector<Copy>& expected) {
        const auto& copies = compiler.get_action_copies().at(source);
        ASSERT_EQ(copies.size(), expected.size());
        for (std::size_t i = 0; i < copies.size(); ++i) {
            const auto& [copy, guard] = copies[i];
            SCOPED_TRACE(expected[i].name);
            EXPECT_EQ(copy->name(), expected[i].name);
            // Texts for the reader, nodes because an integer and a rational
            // constant print alike.
            EXPECT_EQ(printed(*copy), stored(expected[i].expressions));
            EXPECT_EQ(copy->expressions(),
                      ExpressionSet(expected[i].expressions.begin(), expected[i].expressions.end()));
            EXPECT_EQ(text(guard), text(expected[i].guard));
            EXPECT_EQ(guard, expected[i].guard);
            EXPECT_EQ(compiler.get_copy_sources().at(copy), source);
        }
    }

    // The result holds `source` itself, guarded by true.
    void expect_unchanged(const DurationRangeCompiler& compiler, const std::shared_ptr<ActionImpl>& source) {
        const auto& copies = compiler.get_action_copies().at(source);
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(copies[0].first, source);
        EXPECT_EQ(copies[0].second, yes());
        EXPECT_EQ(compiler.get_copy_sources().at(source), source);
    }

    // Refusals before any action is looked at: a user type that declares a
    // fluent, and two cost metrics (each compiler has its own text).
    template <typename Compiler>
    void expect_refuses_structure(const std::string& multiple_costs) {
        auto harmless = action("h", {at(st(), P())});
        auto nested = mf.make_user_type("N");
        nested->add_fluent(mf.make_fluent("inner", boolean, {"N"}, {}));
        Compiler structured(problem({harmless}, {}, {nested}));
        EXPECT_EQ(error_text([&] { structured.get_result(); }),
                  "InternalError: This phase can be only applied to flattened models!");
        Metrics two{std::make_shared<MinimizeActionCost>(), std::make_shared<MinimizeActionCost>()};
        Compiler twice(problem({harmless}, two));
        EXPECT_EQ(error_text([&] { twice.get_result(); }), "InternalError: " + multiple_costs);
    }

    // Steps of `action` lasting each duration, mapped forward one at a time:
    // the name of the copy each goes to, or "" when it is left out. A mapped
    // step must keep its start and duration and map back to `action`.
    struct Forward {
        rational duration;
        std::string copy;
    };
    void expect_forward(const DurationRangeCompiler& compiler, const std::shared_ptr<ActionImpl>& action,
                        const std::vector<Forward>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.duration.str());
            EXPECT_EQ(forward_copy(compiler, action, c.duration), c.copy);
        }
    }
    std::string forward_copy(const DurationRangeCompiler& compiler, const std::shared_ptr<ActionImpl>& action,
                             const rational& duration) {
        auto plan = std::make_shared<TimeTriggeredPlan>(env);
        plan->add_step(
            std::make_shared<TimeTriggeredStep>(rational(1), action, std::vector<Node*>{}, duration, nullptr, nullptr));
        auto forward = compiler.map_forward(plan);
        if (forward->size() == 0) return "";
        const auto& step = forward->steps.at(rational(1)).at(0);
        EXPECT_EQ(step->duration, duration);
        auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(compiler.map_back(forward));
        EXPECT_EQ(back->steps.at(rational(1)).at(0)->action, action);
        return step->action->name();
    }

    // `expressions` followed by `last`.
    static std::vector<Node*> and_then(std::vector<Node*> expressions, Node* last) {
        expressions.push_back(last);
        return expressions;
    }

    static std::shared_ptr<MinimizeActionCost> last_cost_metric(const ProblemInstanceImpl& result) {
        if (result.metrics().empty() || result.metrics().back()->kind != MINIMIZE_ACTION_COST) return nullptr;
        return std::static_pointer_cast<MinimizeActionCost>(result.metrics().back());
    }
};

}  // namespace velko::model::testing
