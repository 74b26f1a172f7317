// The SMV model and LTL property of a problem.
#include <sstream>

#include "bindings/c/handles.h"
#include "ltl/ltl_encoder.h"
#include "model/environment.h"
#include "model/problem.h"

using namespace velko::capi;

extern "C" {

char* velko_problem_get_ltl(velko_problem h) {
    return guarded<char*>([&] {
        const auto problem = to_cxx_ptr(h);
        velko::ltl::LtlEncoder encoder(problem->env_, problem);
        std::ostringstream text;
        encoder.print_smv_planning_model(text);
        return copy_for_caller(text.str());
    });
}

}  // extern "C"
