// The simulator's heuristic set-up.
#include "tp/ftp/rl_simulator.h"

namespace velko::tp::ftp {

void RLSimulator::initialize_heuristic() { TpPlanner::initialize_heuristic(); }

}  // namespace velko::tp::ftp
