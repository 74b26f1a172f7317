/*
 * Passes a warning's text to the log, then to the list.
 */
#include "core/warning_manager.h"

#include "core/log.h"

namespace velko {

void WarningManager::warn(const std::string& text) {
    VELKO_LOG(WARNING) << text;
    warnings_.push_back(text);
}

}  // namespace velko
