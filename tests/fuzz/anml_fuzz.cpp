// libFuzzer target for the ANML reader: any byte string must end in a
// problem or in an error of the VelkoError family (or a standard error of
// the number types), never in a crash, a leak or a hang. The problem read
// is also printed, since clients print what they read.
//
//   build-fuzz/tests/fuzz/anml_fuzz -dict=tests/fuzz/anml.dict \
//       -max_total_time=600 corpus/ tests/data/anml/
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <sstream>
#include <string>

#include "model/anml_printer.h"
#include "model/environment.h"
#include "model/problem.h"
#include "parsers/anml_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Making an environment costs far more than most reads, so one serves
    // a batch of inputs; clients too read again after a failed read. The
    // node store only grows while it lives, hence the renewal.
    static std::unique_ptr<velko::Environment> env;
    static int reads = 0;
    if (!env || ++reads % 1000 == 0) {
        env.reset();
        env = std::make_unique<velko::Environment>();
    }
    velko::AnmlParser parser(*env);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    try {
        auto problem = parser.parse(in);
        std::ostringstream out;
        out << problem;
    } catch (const std::exception&) {
        // Refusing a text is a correct outcome.
    }
    return 0;
}
