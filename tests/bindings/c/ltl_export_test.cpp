// The SMV model of a problem through the C interface.
#include <fstream>
#include <sstream>
#include <string>

#include "capi_test_util.h"

namespace velko_capi_test {
namespace {

using LtlExportTest = ProblemTest;

TEST_F(LtlExportTest, ReturnsTheModelText) {
    velko_problem p = velko_parse_anml(env, (std::string(VELKO_TEST_DATA_DIR) + "/ltl/one_action.anml").c_str());
    problems.push_back(p);
    ASSERT_FALSE(velko_problem_is_error(p)) << last_error();
    std::ifstream in(std::string(VELKO_TEST_DATA_DIR) + "/ltl/one_action.smv");
    std::ostringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(take(velko_problem_get_ltl(p)), expected.str());
    EXPECT_EQ(last_error(), "<none>");

    // A lifted problem is ground first.
    const std::string lamps = take(velko_problem_get_ltl(read("lamps.anml")));
    EXPECT_EQ(lamps.rfind("MODULE main\nVAR\n", 0), 0U);
    EXPECT_NE(lamps.find("LTLSPEC\n!("), std::string::npos);
}

// Refusals arrive with their kind; a partly written text is not handed out.
TEST_F(LtlExportTest, RefusalsAreLastErrors) {
    EXPECT_EQ(velko_problem_get_ltl(velko_problem{nullptr}), nullptr);
    EXPECT_EQ(last_error(), kDerefError);

    EXPECT_EQ(velko_problem_get_ltl(read("heater_process.anml")), nullptr);
    EXPECT_EQ(last_error(), "InternalError: Processes are not supported!");

    // Refused while the formula is printed, after the declarations; the
    // refusal names what is refused and why, as read and once compiled.
    const std::string change =
        "LtlEncoderError: Increase and decrease effects are not supported, as the SMV model states each effect as "
        "the value its fluent takes: ";
    const struct {
        const char* file;
        bool flattened;
        std::string error;
    } cases[] = {
        {"numeric.anml", false, change + "(level :-= 20)"},
        {"numeric.anml", true, change + "(level :-= 20)"},
        {"oven.anml", false, change + "(energy :+= 5)"},
        {"oven.anml", true, change + "(energy :+= 5)"},
        {"warehouse_robots.anml", false, change + "(_Robot_battery_0 :-= 10)"},
        {"warehouse_robots.anml", true, change + "(_Robot_battery_0 :-= 10)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.flattened ? " flattened" : ""));
        velko_problem p = read(c.file);
        if (c.flattened) {
            p = velko_problem_flatten(p);
            ASSERT_FALSE(velko_problem_is_error(p)) << last_error();
            problems.push_back(p);
        }
        EXPECT_EQ(velko_problem_get_ltl(p), nullptr);
        EXPECT_EQ(last_error(), c.error);
    }
}

}  // namespace
}  // namespace velko_capi_test
