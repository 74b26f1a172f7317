#include "model/expressions/node.h"

namespace velko {

Payload::~Payload() = default;

}  // namespace velko
