// Plans: the answers of the planners. Two concrete kinds derive from Plan:
// TimeTriggeredPlan (actions at absolute start times) and POTPlan (steps
// with delays and precedences). Plans only grow; their steps are immutable,
// held by shared pointers and may be shared between plans. Expressions in a
// step are node pointers owned by the environment's node store, so a plan
// must not outlive its environment.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "model/env_object.h"

namespace velko {

class Plan : public EnvObject {
public:
    explicit Plan(Environment& env) : EnvObject(env) {}
    ~Plan() override = default;

    virtual std::uint64_t size() const = 0;
    virtual std::string kind() const = 0;
    virtual std::ostream& print(std::ostream& os) const = 0;
};

}  // namespace velko
