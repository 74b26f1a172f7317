// The reader of time-triggered plan text. One step per line:
//
//     start : [object.]action(arguments) [duration]
//
// A step without a duration (an action of uncertain length) has no
// bracketed part, as the plan printer leaves it out. Blank lines and lines starting with ";" are skipped (and counted). Times
// and durations are decimal numerals, exact decimals ("1.5") or fractions
// ("3/4"); arguments are numbers (negative ones with a "-"), true, false or names of the problem's
// instances. A step of an action declared in a user type names the object
// it acts on. The reader names actions and objects of a problem that is
// already resolved and keeps nothing between reads.
#pragma once

#include <iosfwd>
#include <memory>

#include "model/env_object.h"

namespace velko {

class TimeTriggeredPlan;

namespace model {
class ProblemInstanceImpl;
}  // namespace model

class TTPParser : public EnvObject {
public:
    TTPParser(Environment& env, std::shared_ptr<model::ProblemInstanceImpl>& problem);
    ~TTPParser() override;

    // Reads the whole stream; the first error ends the read with a
    // ParserError saying what is wrong and naming the line (a negative
    // time, a zero denominator, a name not found, a wrong number of
    // arguments, an argument beyond 32 bits). The lines are read by a hand-written
    // matcher that takes time and stack independent of how a line looks.
    std::shared_ptr<TimeTriggeredPlan> parse(std::istream& in);

private:
    std::shared_ptr<model::ProblemInstanceImpl> problem_;
};

}  // namespace velko
