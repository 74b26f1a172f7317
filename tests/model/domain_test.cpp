// Finite-domain enumeration.
#include "model/domain.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/instance.h"
#include "model/types.h"
#include "model/user_type.h"
#include "model_test_util.h"

namespace velko::model {
namespace {

using testing::error_text;

// Pins down domain_size, which counts the values of a type, and domain_item, which returns the
// value at a given index as an expression. Both take the instances map because a user type gets
// its values from there, while booleans and numbers are enumerated without it. Callers are
// expected to ask for the size and then walk the indexes below it, since an index past the end is
// reported for user types but not for numbers or booleans.
class DomainTest : public testing::ModelTest {
protected:
    // Ordered by name, which is what gives user-type values a stable index. It starts empty for
    // each test.
    std::map<std::string, std::shared_ptr<InstanceImpl>> instances;
};

TEST_F(DomainTest, NumbersAndBooleans) {
    struct Case {
        std::shared_ptr<TypeBase> type;
        std::uint64_t size;
        std::vector<Node*> items;
    };
    // Items are listed by index. The range -2 to 2 has 2 - (-2) + 1 = 5 values, yet a sixth item
    // is listed: index 5 gives -2 + 5 = 3, as integers are not checked against the upper bound. A
    // rational with equal bounds gives that one value at both indexes tried.
    auto i = [&](long v) { return ef.make_integer_constant(integer(v)); };
    const std::vector<Case> cases = {
        {mf.make_boolean_type(), 2, {ef.make_boolean_constant(true), ef.make_boolean_constant(false)}},
        {mf.make_integer_type(-2, 2), 5, {i(-2), i(-1), i(0), i(1), i(2), i(3)}},
        {mf.make_integer_type(3, 3), 1, {i(3)}},
        // An inverted range holds no value at all.
        {mf.make_integer_type(3, 1), 0, {}},
        {mf.make_rational_type(rational(1, 2), rational(1, 2)), 1,
         {ef.make_rational_constant(rational(1, 2)), ef.make_rational_constant(rational(1, 2))}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type->reference_name());
        EXPECT_EQ(domain_size(instances, c.type), c.size);
        for (std::size_t k = 0; k < c.items.size(); ++k) {
            EXPECT_EQ(domain_item(env, instances, c.type, k), c.items[k]);
        }
    }
    // Index 0 is true and the others tried, 1 and 7, are false.
    EXPECT_EQ(domain_item(env, instances, mf.make_boolean_type(), 7), ef.make_boolean_constant(false));
    // An unbounded rational still counts as one value, so a size of 1 does not promise that the
    // item exists: the lookup below fails for want of a lower bound.
    EXPECT_EQ(domain_size(instances, mf.make_rational_type()), 1u);
    EXPECT_EQ(error_text([&] { domain_item(env, instances, mf.make_rational_type(), 0); }),
              "InvalidParameterError: No lower bound exists.");
    // With both bounds missing, the upper one is reported. The next two cases leave out one bound
    // at a time.
    EXPECT_EQ(error_text([&] { domain_size(instances, mf.make_integer_type()); }),
              "InvalidParameterError: No upper bound exists.");
    EXPECT_EQ(error_text([&] { domain_size(instances, mf.make_integer_type(0, true)); }),
              "InvalidParameterError: No upper bound exists.");
    EXPECT_EQ(error_text([&] { domain_size(instances, mf.make_integer_type(0, false)); }),
              "InvalidParameterError: No lower bound exists.");
}

TEST_F(DomainTest, CountsThatDoNotFitSixtyFourBitsAreRefused) {
    // Where unsigned long has 64 bits, 1 to max holds 2^64 - 1 values, the largest count that
    // fits. Starting at 0 adds one more and is refused instead of wrapping to 0.
    const integer max(std::numeric_limits<unsigned long>::max());
    EXPECT_EQ(domain_size(instances, mf.make_integer_type(integer(1), max)), std::numeric_limits<std::uint64_t>::max());
    EXPECT_THROW(domain_size(instances, mf.make_integer_type(integer(0), max)), InternalError);
    EXPECT_THROW(domain_size(instances, mf.make_integer_type(-max, max)), InternalError);
}

TEST_F(DomainTest, UserTypesEnumerateTheirOwnInstancesByName) {
    auto t = mf.make_user_type("T");
    auto s = mf.make_user_type("S");
    s->add_base_type(t);
    // Inserted out of order to show that indexes follow names. The instance c belongs to the
    // sub-type S and is left out when T is counted.
    for (auto [name, type] : {std::pair{"b", t}, std::pair{"a", t}, std::pair{"c", s}}) {
        instances[name] = mf.make_instance(name, type);
    }
    EXPECT_EQ(domain_size(instances, t), 2u);
    EXPECT_EQ(domain_item(env, instances, t, 0), ef.make_instance_reference(instances["a"]));
    EXPECT_EQ(domain_item(env, instances, t, 1), ef.make_instance_reference(instances["b"]));
    EXPECT_EQ(error_text([&] { domain_item(env, instances, t, 2); }),
              "InternalError: Required element is out-of-bounds!");
    // A user type without instances has size 0 and is not an error.
    EXPECT_EQ(domain_size(instances, mf.make_user_type("Empty")), 0u);
}

TEST_F(DomainTest, OtherKindsAreNotEnumerable) {
    // A set is refused even though its element type, boolean, is itself enumerable.
    const std::vector<std::shared_ptr<TypeBase>> types = {
        mf.make_set_type(mf.make_boolean_type()), mf.make_unresolved_type("T"), std::make_shared<StringTypeBase>()};
    for (const auto& type : types) {
        SCOPED_TRACE(type->reference_name());
        EXPECT_EQ(error_text([&] { domain_size(instances, type); }),
                  "InternalError: Found an undefined finite-domain type");
        EXPECT_EQ(error_text([&] { domain_item(env, instances, type, 0); }),
                  "InternalError: Found an undefined finite-domain type");
    }
}

}  // namespace
}  // namespace velko::model
