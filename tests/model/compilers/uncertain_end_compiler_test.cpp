// Statements timed from the end where steps whose length is a range may put
// the end earlier than their longest lengths: widened over every place of
// the end, or refused by name; actions and plans are left as they are.
#include "model/compilers/uncertain_end_compiler.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "compiler_test_util.h"
#include "model/compilers/temporal_uncertainty_compiler.h"
#include "model/environment.h"
#include "model/problem.h"
#include "parsers/anml_parser.h"

namespace velko::model {
namespace {

using testing::error_text;
using testing::printed_sorted;

const char* const kProblem = R"(
type T;
instance T o1, o2;
constant integer k(T x);
k(o1) := 2; k(o2) := 4;
fluent boolean d := false;
fluent boolean p := false;
action u() { duration :in [1, 2]; [end] d := true; };
action ob(T x) { duration :in [1, k(x)]; [start] p := true; };
)";

// The problem's statements after both compilers, sorted as printed; or the
// refusal.
std::string compiled(const std::string& statements) {
    Environment env;
    std::istringstream in(std::string(kProblem) + statements + "\n");
    std::shared_ptr<ProblemInstanceImpl> problem = AnmlParser(env).parse(in);
    std::string out;
    const std::string error = error_text([&] {
        auto uncertainty = std::make_shared<TemporalUncertaintyCompiler>(problem);
        std::shared_ptr<ProblemInstanceImpl> result = uncertainty->get_result();
        if (!has_statement_before_uncertain_end(*result)) {
            out = "unchanged";
            return;
        }
        // ob(o2) may end 3 units early.
        const rational spread = widest_length_range(*uncertainty, *result, "Planner");
        EXPECT_EQ(spread, rational(3));
        UncertainEndCompiler widening(result, spread, "Planner");
        for (const std::string& s : printed_sorted(widening.get_result()->expressions())) {
            if (s.find("end") != std::string::npos) out += (out.empty() ? "" : "; ") + s;
        }
        for (const auto& [name, action] : result->actions()) {
            EXPECT_EQ(widening.get_result()->actions().at(name), action) << name;
        }
    });
    return error.empty() ? out : error;
}

TEST(UncertainEndCompilerTest, WidensStatementsFromTheEndOverTheWidestRange) {
    const std::string refused =
        "InternalError: Planner does not support containment windows timed from the end where steps of "
        "uncertain length may place the end: ";
    const struct {
        const char* statements;
        std::string expected;
    } cases[] = {
        {"[end - 2] p;", "[(end - 5), (end - 2)] p"},
        // Over the copy of d as well, as every statement on d.
        {"[end - 1] not d;", "[(end - 4), (end - 1)] (not d); [(end - 4), (end - 1)] (not d_sigma)"},
        {"(end - 3, end - 2] p;", "((end - 6), (end - 2)] p"},
        {"[end - 2, end] p;", "[(end - 5), end] p"},
        // After the latest happening wherever the end falls, or not timed
        // from the end below.
        {"[end] d;", "unchanged"},
        {"[end - 1/2] p;", "unchanged"},
        {"[end - 1/2, end] p;", "unchanged"},
        {"[1, end - 2] p;", "unchanged"},
        {"[end - 1/2, end] contains p;", "unchanged"},
        {"[2] p;", "unchanged"},
        // Containments: the part every window shares.
        {"[end - 6, end - 1] contains p;", "[(end - 6), (end - 4)] contains p"},
        {"[end - 6, end] contains [1] p;", "[(end - 6), (end - 3)] contains [1] p"},
        {"[end - 4, end - 1] contains p;", "[(end - 4), (end - 4)] contains p"},
        {"[end - 2, end - 2] contains p;", "[(end - 5), (end - 2)] p"},
        {"(end - 4, end - 1) contains p;", refused + "((end - 4), (end - 1)) contains p"},
        {"[end - 3, end - 1] contains p;", refused + "[(end - 3), (end - 1)] contains p"},
        {"[1, end - 1] contains p;", refused + "[1.0, (end - 1)] contains p"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compiled(c.statements), c.expected) << c.statements;
    }
}

TEST(UncertainEndCompilerTest, ARangeThatIsNoNumberIsRefusedByName) {
    Environment env;
    std::istringstream in(R"(
fluent integer [0, 9] n := 3;
fluent boolean p := false;
action v() { duration :in [1, n]; [end] p := true; };
[end - 2] p;
)");
    std::shared_ptr<ProblemInstanceImpl> problem = AnmlParser(env).parse(in);
    auto uncertainty = std::make_shared<TemporalUncertaintyCompiler>(problem);
    std::shared_ptr<ProblemInstanceImpl> result = uncertainty->get_result();
    EXPECT_EQ(error_text([&] { widest_length_range(*uncertainty, *result, "Planner"); }),
              "InternalError: Planner does not support statements timed from the end with a range of lengths that is "
              "not a number: in action v duration (duration :in [1, n])");
}

// Only a step some plan may hold can place the plan's end: the range of an
// action whose condition reads a value nothing ever gives counts for
// nothing. Beside u() and ob(x) of the problem above (3 at most), big()
// may end 9 units early.
TEST(UncertainEndCompilerTest, WidensOnlyByTheRangesOfActionsSomePlanMayHold) {
    const char* const more = R"(
fluent boolean z := false;
fluent boolean zz := false;
fluent integer [0, 9] n := 3;
fluent boolean zt(T x);
[start] zt(o1) := false; [start] zt(o2) := false;
type E;
)";
    const struct {
        const char* actions;
        std::string spread;
    } cases[] = {
        {"action big() { duration :in [1, 10]; };", "9"},
        {"action big() { duration :in [1, 10]; [start] false; };", "3"},
        {"action big() { duration :in [1, 10]; [start] z; };", "3"},
        {"action big() { duration :in [1, 10]; [start + 1] z; };", "3"},
        {"action big() { duration :in [1, 10]; [start, end] z; };", "3"},
        {"action big() { duration :in [1, 10]; [start] d and z; };", "3"},
        // The analysis is coarse: an action's own writes count for its own
        // conditions, whenever they are (`[start] p := true; [start + 1] p`
        // holds), so this one is kept.
        {"action big() { duration :in [1, 10]; [start] z; [end] z := true; };", "9"},
        // d is made true by u(), and z by a step or a timed value.
        {"action big() { duration :in [1, 10]; [start] d or z; };", "9"},
        {"action big() { duration :in [1, 10]; [start] not z; };", "9"},
        {"action big() { duration :in [1, 10]; [start] z; };\n"
         "action mk() { duration := 1; [start] d; [end] z := true; };",
         "9"},
        {"action big() { duration :in [1, 10]; [start] z; };\n[5] z := true;", "9"},
        // z is made true only by a step no plan can hold either.
        {"action big() { duration :in [1, 10]; [start] z; };\n"
         "action mk() { duration := 1; [start] zz; [end] z := true; };",
         "3"},
        // An interval or containment window that holds a point at every
        // length the step may take asks its condition, open or closed at
        // its edges, as written or under a forall, for every object.
        {"action big() { duration :in [1, 10]; (start, end) z; };", "3"},
        {"action big() { duration :in [1, 10]; (start, end] z; };", "3"},
        {"action big() { duration :in [1, 10]; [start, end) z; };", "3"},
        {"action big() { duration :in [1, 10]; [start + 1/2, end - 1/2] z; };", "3"},
        {"action big() { duration :in [1, 10]; [start + 1, end] z; };", "3"},
        {"action big() { duration :in [1, 10]; [start, end] contains z; };", "3"},
        {"action big() { duration :in [1, 10]; (start, end - 1/2) contains z; };", "3"},
        {"action big() { duration :in [1, 10]; forall (T x) { (start, end] zt(x); }; };", "3"},
        {"action big() { duration :in [1, 10]; (start, end] forall (T x) { zt(x); }; };", "3"},
        {"action big(T x) { duration :in [1, 10]; (start, end] zt(x); };", "3"},
        // Lengths read through the arguments, for each object: at k(o1) =
        // 2 the window holds a point.
        {"action big(T x) { duration :in [k(x), 10]; (start + 1, end] z; };", "3"},
        {"action big() { duration :in [k(o1), 10]; (start + 1, end] z; };", "3"},
        // A step that asks nothing over an empty type may still be taken.
        {"action big() { duration :in [1, 10]; forall (E e) { (start, end] z; }; };", "9"},
        // z is made true only by a step no plan can hold either, whose
        // length is its own to choose.
        {"action big() { duration :in [1, 10]; [start] z; };\n"
         "action mk() { duration >= 1 and duration <= 2; (start, end] zz; [end] z := true; };",
         "3"},
        // A window that holds no point at some length asks nothing there:
        // the action is kept.
        {"action big() { duration :in [1, 10]; [start + 1/2, end - 1/2) z; };", "9"},
        {"action big() { duration :in [1, 10]; (start + 1, end] z; };", "9"},
        {"action big() { duration :in [1, 10]; [start + 2, end] contains z; };", "9"},
        {"action big(T x) { duration :in [k(x) - 1, 10]; (start + 1, end] z; };", "9"},
        {"action big() { duration :in [1, 10]; [start] z; };\n"
         "action mk() { duration >= 1 and duration <= 2; (start + 1, end] zz; [end] z := true; };",
         "9"},
        // A range that is no number counts for nothing where no plan holds
        // its action.
        {"action big() { duration :in [1, n]; [start] false; };", "3"},
    };
    for (const auto& c : cases) {
        Environment env;
        std::istringstream in(std::string(kProblem) + more + c.actions + "\n[end - 2] p;\n");
        std::shared_ptr<ProblemInstanceImpl> problem = AnmlParser(env).parse(in);
        std::ostringstream spread;
        const std::string error = error_text([&] {
            auto uncertainty = std::make_shared<TemporalUncertaintyCompiler>(problem);
            std::shared_ptr<ProblemInstanceImpl> result = uncertainty->get_result();
            spread << widest_length_range(*uncertainty, *result, "Planner");
        });
        EXPECT_EQ(error.empty() ? spread.str() : error, c.spread) << c.actions;
    }
}

}  // namespace
}  // namespace velko::model
