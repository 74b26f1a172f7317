/*
 * Holds the environment for every heuristic and reads the planners' weight from its configuration.
 */
#include "search/heuristic.h"

#include "model/environment.h"

namespace velko {

Heuristic::Heuristic(Environment& env) : EnvObject(env) {}

Heuristic::~Heuristic() = default;

double Heuristic::weight() const { return env_.get_configuration().get_float_value("weight"); }

}  // namespace velko
