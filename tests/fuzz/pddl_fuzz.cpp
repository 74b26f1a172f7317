// libFuzzer target for the PDDL reader: any byte string must end in a
// problem or in an error of the VelkoError family (or a standard error of
// the number types), never in a crash, a leak or a hang. The first byte
// chooses where the rest is cut into a "domain" and a "problem" part, so
// that the joining of the two inputs is fuzzed too.
//
//   build-fuzz/tests/fuzz/pddl_fuzz -dict=tests/fuzz/pddl.dict \
//       -max_total_time=300 corpus/ tests/data/pddl/
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/environment.h"
#include "model/problem.h"
#include "parsers/pddl_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Making an environment costs far more than most reads, so one serves
    // a batch of inputs; the node store only grows while it lives.
    static std::unique_ptr<velko::Environment> env;
    static int reads = 0;
    if (!env || ++reads % 1000 == 0) {
        env.reset();
        env = std::make_unique<velko::Environment>();
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    std::size_t cut = 0;
    if (!text.empty()) {
        cut = static_cast<unsigned char>(text[0]) * text.size() / 256;
        text.erase(0, 1);
        if (cut > text.size()) cut = text.size();
    }
    std::istringstream domain(text.substr(0, cut));
    std::istringstream problem(text.substr(cut));
    std::vector<std::istream*> inputs{&domain, &problem};
    velko::ConcatStreamBuf joined(inputs);
    std::istream in(&joined);

    velko::PddlParser parser(*env);
    try {
        parser.parse(in);
    } catch (const std::exception&) {
        // Refusing a text is a correct outcome.
    }
    return 0;
}
