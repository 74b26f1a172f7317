/*
 * Counts the values of a finite type and gives the value at a position, so that a caller can run
 * through a domain with indexes from 0 up to the count. Both functions switch over the same kinds
 * and must agree on which values belong and, for user types, on the instance map they are given.
 */
#include "model/domain.h"

#include <limits>

#include "core/error.h"
#include "model/environment.h"
#include "model/instance.h"
#include "model/types.h"
#include "model/user_type.h"

namespace velko::model {

namespace {

[[noreturn]] void throw_not_finite() { throw InternalError("Found an undefined finite-domain type"); }

}  // namespace

std::uint64_t domain_size(const std::map<std::string, std::shared_ptr<InstanceImpl>>& instances,
                          const std::shared_ptr<TypeBase>& type) {
    switch (type->kind()) {
        case TypeBase::BOOLEAN:
            return 2;
        case TypeBase::INTEGER: {
            const auto& t = static_cast<const IntegerTypeBase&>(*type);
            const integer& upper = t.upper_bound();
            const integer& lower = t.lower_bound();
            // An inverted range is empty, not a huge count.
            if (upper < lower) return 0;
            // Both bounds belong to the range: [3, 5] gives 3 and [5, 5] gives 1. The count is
            // compared with the limit before it is narrowed, so a larger one raises an error
            // instead of wrapping.
            const integer size = upper - lower + integer(1);
            if (size > integer(std::numeric_limits<unsigned long>::max())) {
                InternalError e("The domain of type '");
                e.stream() << type->reference_name() << "' has more values than a 64-bit count holds";
                throw e;
            }
            return static_cast<std::uint64_t>(static_cast<unsigned long>(size));
        }
        case TypeBase::RATIONAL:
            // Stands for the single value domain_item gives for a rational type, its lower bound.
            return 1;
        case TypeBase::USER_DEFINED: {
            std::uint64_t count = 0;
            for (const auto& [name, instance] : instances) {
                // Only instances of exactly this type object count; domain_item applies the same
                // test, which keeps count and positions in line.
                if (instance->type().get() == type.get()) ++count;
            }
            return count;
        }
        default:
            throw_not_finite();
    }
}

// `index` must be below domain_size for the same type and instances; only the user-type case
// checks this itself.
Node* domain_item(Environment& env, const std::map<std::string, std::shared_ptr<InstanceImpl>>& instances,
                  const std::shared_ptr<TypeBase>& type, unsigned long index) {
    ExpressionFactory& ef = env.get_expression_factory();
    switch (type->kind()) {
        case TypeBase::BOOLEAN:
            // Index 0 is true and index 1 is false.
            return ef.make_boolean_constant(index == 0);
        case TypeBase::INTEGER: {
            const auto& t = static_cast<const IntegerTypeBase&>(*type);
            // For [3, 5], index 0 gives 3 and index 2 gives 5.
            return ef.make_integer_constant(t.lower_bound() + integer(index));
        }
        case TypeBase::RATIONAL:
            return ef.make_rational_constant(static_cast<const RationalTypeBase&>(*type).lower_bound());
        case TypeBase::USER_DEFINED: {
            // Positions follow the map's name order and skip instances of other types, so adding
            // an instance may shift those after it.
            unsigned long position = 0;
            for (const auto& [name, instance] : instances) {
                if (instance->type().get() != type.get()) continue;
                if (position == index) return ef.make_instance_reference(instance);
                ++position;
            }
            throw InternalError("Required element is out-of-bounds!");
        }
        default:
            throw_not_finite();
    }
}

}  // namespace velko::model
