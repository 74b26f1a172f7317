// The options an environment registers into its configuration, beyond the
// two (version, function) the configuration registers itself. Each is filled
// with its default here; components read them by name later.
#pragma once

#include "core/configuration.h"

namespace velko {

// Registers the environment's 53 options in their fixed order. Called once
// per configuration: the command-line parser refuses a name added twice.
void register_environment_options(Configuration& config);

}  // namespace velko
