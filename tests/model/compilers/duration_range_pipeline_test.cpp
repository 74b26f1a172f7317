// The forward planner's last two compilers on a problem read from a file:
// empty conditions, then partial-order splitting, and plans through both.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compiler_test_util.h"
#include "model/compilers/empty_conditions_compiler.h"
#include "model/compilers/partial_order_compiler.h"
#include "parsers/anml_parser.h"
#include "plans/time_triggered_plan.h"

namespace velko::model {
namespace {

class DurationRangePipelineTest : public testing::CompilerTest {
protected:
    void SetUp() override {
        std::ifstream in(std::filesystem::path(VELKO_TEST_DATA_DIR) / "anml" / "ferry.anml");
        input = AnmlParser(env).parse(in);
        empty_conditions = std::make_unique<EmptyConditionsCompiler>(input);
        partial_order = std::make_unique<PartialOrderCompiler>(empty_conditions->get_result());
        output = partial_order->get_result();
    }

    // A plan of the input with one load step of `duration`, through both
    // compilers: the name of the action it becomes ("" when left out), and
    // whether that step maps back to a step of load with the same duration.
    std::string through(const rational& duration) {
        auto plan = std::make_shared<TimeTriggeredPlan>(env);
        plan->add_step(std::make_shared<TimeTriggeredStep>(rational(0), input->actions().at("load"),
                                                           std::vector<Node*>{}, duration, nullptr, nullptr));
        auto forward = partial_order->map_forward(empty_conditions->map_forward(plan));
        if (forward->size() == 0) return "";
        auto back = std::dynamic_pointer_cast<TimeTriggeredPlan>(
            empty_conditions->map_back(partial_order->map_back(forward)));
        const auto& step = back->steps.at(rational(0)).at(0);
        EXPECT_EQ(step->action, input->actions().at("load"));
        EXPECT_EQ(step->duration, duration);
        return forward->steps.at(rational(0)).at(0)->action->name();
    }

    std::shared_ptr<ProblemInstanceImpl> input;
    std::unique_ptr<EmptyConditionsCompiler> empty_conditions;
    std::unique_ptr<PartialOrderCompiler> partial_order;
    std::shared_ptr<ProblemInstanceImpl> output;
};

TEST_F(DurationRangePipelineTest, ActionsEndWithFixedOrdersAndNonEmptyConditions) {
    // Below 3 the ramp condition is empty; at 1 the horn meets the start, at
    // 2 and 3 it meets the green light and the ramp's start.
    const std::map<std::string, std::string> constraints{
        {"load00", "(duration == 1.0)"},
        {"load01", "((duration > 1.0) and (duration < 2.0))"},
        {"load02", "(duration == 2.0)"},
        {"load03", "((duration > 2.0) and (duration < 3.0))"},
        {"load13", "(duration == 3.0)"},
        {"load14", "((duration > 3.0) and (duration <= 8.0))"},
    };
    std::map<std::string, std::string> found;
    for (const auto& [name, action] : output->actions()) {
        const auto statements = printed(*action);
        ASSERT_FALSE(statements.empty());
        found[name] = statements.back();
        const bool ramp = std::find(statements.begin(), statements.end(), "[(start + 2), (end - 1)] ramp_down") !=
                          statements.end();
        EXPECT_EQ(ramp, name.rfind("load1", 0) == 0) << name;
    }
    EXPECT_EQ(found, constraints);
    // The rest of the problem passes through both.
    EXPECT_EQ(output->expressions(), input->expressions());
    EXPECT_EQ(fluent_names(*output), fluent_names(*input));
}

TEST_F(DurationRangePipelineTest, PlansGoToTheCopyOfTheirDurationAndBack) {
    EXPECT_EQ(through(rational(1)), "load00");
    EXPECT_EQ(through(rational(integer(3), integer(2))), "load01");
    EXPECT_EQ(through(rational(2)), "load02");
    EXPECT_EQ(through(rational(integer(5), integer(2))), "load03");
    EXPECT_EQ(through(rational(3)), "load13");
    EXPECT_EQ(through(rational(4)), "load14");
    EXPECT_EQ(through(rational(8)), "load14");
    EXPECT_EQ(through(rational(integer(1), integer(2))), "");
    EXPECT_EQ(through(rational(9)), "");
}

}  // namespace
}  // namespace velko::model
