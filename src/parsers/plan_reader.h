// The reader of time-triggered plan text. One step per line:
//
//     start : [object.]action(arguments) [duration]
//
// A step without a duration (an action of uncertain length) has no
// bracketed part, as the plan printer leaves it out. Blank lines and lines starting with ";" are skipped (and counted). Times
// and durations are decimal numerals, exact decimals ("1.5") or fractions
// ("3/4"); arguments are numbers (negative ones with a "-"), true, false or names of the problem's
// instances. The reader names actions and objects of a problem that is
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
    // ParserError naming the line. The lines are read by a hand-written
    // matcher that takes time and stack independent of how a line looks.
    std::shared_ptr<TimeTriggeredPlan> parse(std::istream& in);

private:
    std::shared_ptr<model::ProblemInstanceImpl> problem_;
};

}  // namespace velko
