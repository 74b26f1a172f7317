// The competition problems beside the repository (../shared/bench), read for
// the planning benchmarks. A target that includes this defines
// VELKO_SHARED_BENCH_DIR as that folder.
#pragma once

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "model/problem.h"
#include "parsers/pddl_parser.h"

namespace velko::bench {

// The domain and the first instance of a temporal problem folder; a missing
// file raises std::runtime_error.
inline std::shared_ptr<model::ProblemInstanceImpl> read_competition_problem(Environment& env,
                                                                              const std::string& folder) {
    const std::string dir = VELKO_SHARED_BENCH_DIR "/temporal/" + folder;
    const std::string domain = dir + "/domain.pddl";
    const std::string instance = dir + "/instance-1.pddl";
    if (!std::ifstream(domain) || !std::ifstream(instance)) throw std::runtime_error("missing " + instance);
    ConcatIfStream input({domain, instance});
    return PddlParser(env).parse(*input.stream_);
}

}  // namespace velko::bench
