// The options an environment registers into its configuration, beyond the
// two (version, function) the configuration registers itself. Each is filled
// with its default here; components read them by name later.
//
// The setters store any value. A planner checks the options it reads when
// planning starts, through the readers below: a value that cannot mean
// anything raises InvalidParameterError naming the option and the value,
// rather than a search without guidance or without end.
#pragma once

#include "core/configuration.h"
#include "core/numbers.h"

namespace velko {

// Registers the environment's 53 options in their fixed order. Called once
// per configuration: the command-line parser refuses a name added twice.
void register_environment_options(Configuration& config);

// "plan-epsilon", the separation of two happenings, read exactly as plan
// text writes a time (read_time_text: "0.01", "1/100", "2"; no sign,
// exponent or hexadecimal), at least 0.00001 (the validator reads plan
// times to five decimal places).
rational plan_epsilon(const Configuration& config);

// "weight" of f = h * w + g * (1 - w): a finite number, not below 0.
void check_weight(const Configuration& config);

// "ftp-heuristic" for the forward planner: every name one it registers, the
// learned ones ("rlvalue", "rldistance") only with a model file in
// "rlftp-model", and, unless the client gives a heuristic of its own, at
// least one name ("blind" for no guidance).
void check_ftp_heuristics(const Configuration& config, bool custom_heuristic);

// "tsimple-heuristic": one of the names it registers.
void check_tsimple_heuristic(const Configuration& config);

}  // namespace velko
