// libFuzzer target for the time-triggered plan reader: any byte string read
// as plan text for a fixed problem must end in a plan or in an error
// (the reader's ParserError or a number conversion's standard error), never
// in a crash or a stack overflow.
//
//   build-fuzz/tests/fuzz/plan_reader_fuzz -dict=tests/fuzz/plan.dict -max_total_time=300 corpus/
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <sstream>
#include <string>

#include "model/environment.h"
#include "model/problem.h"
#include "parsers/anml_parser.h"
#include "parsers/plan_reader.h"
#include "plans/time_triggered_plan.h"

namespace {

const char* const kProblem = R"(
type Location;
type Robot with {
    action b(Location l, integer n, float r, boolean f) { duration := 1; };
};
instance Location x, y;
instance Robot obj;
action a() { duration := 1; };
action c(Location l) { duration := 1; };
)";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static velko::Environment env;
    static std::shared_ptr<velko::model::ProblemInstanceImpl> problem = [] {
        std::istringstream in(kProblem);
        velko::AnmlParser parser(env);
        return parser.parse(in);
    }();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    velko::TTPParser reader(env, problem);
    try {
        auto plan = reader.parse(in);
        std::ostringstream out;
        plan->print(out);
    } catch (const std::exception&) {
        // Refusing a text is a correct outcome.
    }
    return 0;
}
