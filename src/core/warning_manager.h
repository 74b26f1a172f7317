// The environment's list of warning texts, in the order given; every
// warning is also logged at WARNING when the log level allows it.
#pragma once

#include <string>
#include <vector>

namespace velko {

class WarningManager {
public:
    void warn(const std::string& text);
    const std::vector<std::string>& get_warnings() const { return warnings_; }

private:
    std::vector<std::string> warnings_;
};

}  // namespace velko
