// The simulator's recorded memory of a search run, as text.
#include <cstddef>

#include "bindings/c/handles.h"
#include "tp/ftp/rl_simulator.h"

using namespace velko::capi;

extern "C" {

char* velko_simulator_get_memory_from_a_ftp_run(velko_simulator simulator, size_t expansion_limit,
                                                size_t goal_limit) {
    return guarded<char*>([&] {
        return copy_for_caller(to_cxx_ptr(simulator)->dump_memory_from_a_ftp_run(expansion_limit, goal_limit));
    });
}

}  // extern "C"
