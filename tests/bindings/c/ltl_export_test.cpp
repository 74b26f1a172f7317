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

    // Refused while the formula is printed, after the declarations.
    EXPECT_EQ(velko_problem_get_ltl(read("numeric.anml")), nullptr);
    EXPECT_EQ(last_error(), "InternalError: ");
}

}  // namespace
}  // namespace velko_capi_test
