// The ANML text of a problem reads back: every checked-in problem, and
// problems built call by call with the forms the reader has its own syntax
// for, print, read back (in an environment of their own) and print the
// same text again.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "anml_files.h"
#include "model/action.h"
#include "model/anml_printer.h"
#include "model/environment.h"
#include "model/problem.h"
#include "model/user_type.h"
#include "model_test_util.h"
#include "parsers/anml_parser.h"

namespace velko::model {
namespace {

using testing::read_text_file;
using Problem = std::shared_ptr<ProblemInstanceImpl>;

Problem read(Environment& env, const std::string& text) {
    std::istringstream in(text);
    in.unsetf(std::ios::skipws);
    return AnmlParser(env).parse(in);
}

std::string printed(const Problem& p) {
    std::ostringstream os;
    os << p;
    return os.str();
}

// The names of the problem's processes: a text that printed them as
// actions would read back alike and still be another problem.
std::set<std::string> process_names(const Problem& p) {
    std::set<std::string> names;
    for (const auto& [name, action] : p->actions()) {
        if (action->is_process()) names.insert(name);
    }
    for (const auto& [type_name, type] : p->user_types()) {
        for (const auto& [name, action] : type->actions()) {
            if (action->is_process()) names.insert(type_name + "." + name);
        }
    }
    return names;
}

// The text `first` reads back and prints as itself; the processes of
// `original` (when given) are processes again.
void expect_reads_back(const std::string& first, const Problem& original = nullptr) {
    Environment again;
    Problem back;
    ASSERT_NO_THROW(back = read(again, first)) << first;
    EXPECT_EQ(printed(back), first);
    if (original) {
        EXPECT_EQ(process_names(back), process_names(original)) << first;
    }
}

TEST(AnmlRoundTrip, EveryCheckedInProblemReadsBack) {
    const auto files = velko::test_support::checked_in_anml_files();
    ASSERT_GE(files.size(), 20u);
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        Environment env;
        Problem problem;
        ASSERT_NO_THROW(problem = read(env, read_text_file(file.string())));
        expect_reads_back(printed(problem), problem);
    }
}

class AnmlRoundTripTest : public testing::ModelTest {};

// Built through the factories, as a client of the C interface would.
TEST_F(AnmlRoundTripTest, ProblemsBuiltCallByCallReadBack) {
    auto b = mf.make_boolean_type();
    auto room = mf.make_user_type("Room");
    auto hall = mf.make_instance("hall", room);
    auto x = std::make_shared<ParameterImpl>("x", room);
    auto lit = mf.make_fluent("lit", b, {}, {x});
    auto level = mf.make_fluent("level", mf.make_rational_type(rational(0), rational(10)), {}, {});
    Node* start = ef.make_start_anchor();
    Node* end = ef.make_end_anchor();
    Node* lit_x = ef.make_fluent_reference(lit, {ef.make_parameter_reference(x)});
    Node* lit_hall = ef.make_fluent_reference(lit, {ef.make_instance_reference(hall)});
    Node* level_ref = ef.make_fluent_reference(level, {});
    auto at = [&](Node* t, Node* e) { return ef.make_temporal_expression(ef.make_point_interval(t), e); };
    auto seconds = [&](long n, long d) { return ef.make_rational_constant(rational(integer(n), integer(d))); };

    // An uncertain duration, a window of the action, a timed effect inside it.
    auto uncertain = mf.make_action(
        "switch_on", {}, false, {x},
        {ef.make_in_assign(ef.make_duration_anchor(), ef.make_closed_interval(seconds(2, 1), seconds(5, 1))),
         ef.make_temporal_expression(ef.make_right_open_interval(start, end), ef.make_not(lit_x)),
         at(ef.make_plus(start, seconds(1, 2)), ef.make_assign(level_ref, seconds(3, 1))),
         at(end, ef.make_assign(lit_x, ef.make_boolean_constant(true)))},
        {});
    auto fixed = mf.make_action("wait", {}, false, {},
                                {ef.make_assign(ef.make_duration_anchor(), ef.make_integer_constant(integer(4)))}, {});
    Problem problem = mf.make_problem_instance(
        {uncertain, fixed}, {lit, level}, {}, {hall}, {room},
        {at(start, ef.make_assign(lit_hall, ef.make_boolean_constant(false))),
         at(seconds(7, 2), ef.make_assign(level_ref, seconds(1, 1))),
         ef.make_temporal_expression(ef.make_closed_interval(seconds(1, 1), seconds(9, 1)), ef.make_ge(level_ref, seconds(0, 1))),
         at(end, lit_hall), at(end, ef.make_le(level_ref, seconds(10, 3)))},
        {}, {});
    const std::string text = printed(problem);
    for (const char* line : {"\nduration :in [2.0, 5.0];\n", "\n[start, end) (not lit(x));\n",
                             "\n[(start + 0.5)] (level := 3.0);\n", "\n[3.5] (level := 1.0);\n",
                             "\n[end] (level <= (10.0 / 3.0));\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    }
    expect_reads_back(text);
}

}  // namespace
}  // namespace velko::model
