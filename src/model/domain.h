// Finite-domain enumeration: the one counted sequence of the values of a
// finite type. Every enumeration of ground objects in the system (ground
// fluents, grounding, quantifier and set compilation, the search's tables,
// the SMT encoding) goes through these two functions, so the position of a
// value here fixes the order of ground objects everywhere:
//   boolean: true, false; integer: lower .. upper; rational (equal bounds):
//   the bound; user type: its own instances (not its subtypes') by name.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace velko {
class Environment;
struct Node;
}  // namespace velko

namespace velko::model {

class InstanceImpl;
class TypeBase;

// The number of values. An inverted integer range has none; a count that
// does not fit 64 bits raises InternalError.
std::uint64_t domain_size(const std::map<std::string, std::shared_ptr<InstanceImpl>>& instances,
                          const std::shared_ptr<TypeBase>& type);

// The value at `index` (from 0) as an interned node.
Node* domain_item(Environment& env, const std::map<std::string, std::shared_ptr<InstanceImpl>>& instances,
                  const std::shared_ptr<TypeBase>& type, unsigned long index);

}  // namespace velko::model
