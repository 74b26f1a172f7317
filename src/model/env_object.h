// Base of every object that belongs to an environment (factories, walkers,
// scopes, plans, planners, heuristics, readers, ...). It only holds the
// reference through which the object reaches the factories and the options;
// the environment must outlive the object.
#pragma once

namespace velko {

class Environment;

class EnvObject {
public:
    explicit EnvObject(Environment& env) : env_(env) {}
    virtual ~EnvObject() = default;

    // Public so that code handed an object can reach the environment it
    // belongs to; set once, never changed.
    Environment& env_;
};

}  // namespace velko
