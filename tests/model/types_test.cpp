/*
 * Checks the built-in types on their own, mostly built directly instead of through a factory:
 * printed name, finiteness, bounds, kind code, identity and lifetime. Names and bounds describe a
 * type's content, but equality goes by object, so two types with the same name can still differ.
 * Set types build on that rule, since their hash and equality depend on which element object they
 * hold. The last test covers ownership, where a set type keeps its element alive and may itself
 * outlive the environment it was made with.
 */
#include "model/types.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.h"
#include "model/environment.h"

namespace velko::model {
namespace {

using velko::integer;
using velko::rational;

// One row of the table below. `name` is the expected text and also labels the row in failure
// output.
struct NameCase {
    std::shared_ptr<TypeBase> type;
    std::string name;
    bool finite;
};

// A one-sided type takes a bound and a flag: true makes it the lower bound, false the upper. A
// rational range is finite only when both bounds are equal, so [1/2, 2/4] reduces to [1/2, 1/2]
// and counts as finite while [0, 1] does not. A set is finite when its element type is, at any
// depth shown here.
TEST(Types, ReferenceNamesAndFiniteDomains) {
    Environment env;
    auto boolean = std::make_shared<BooleanTypeBase>();
    auto unbounded_int = std::make_shared<IntegerTypeBase>();
    const std::vector<NameCase> cases = {
        {boolean, "boolean", true},
        {std::make_shared<StringTypeBase>(), "string", false},
        {unbounded_int, "integer", false},
        {std::make_shared<IntegerTypeBase>(integer(0), integer(10)), "integer [0, 10]", true},
        {std::make_shared<IntegerTypeBase>(integer(-3), integer(3)), "integer [-3, 3]", true},
        // Bounds are taken as given; reversed ones still count as finite.
        {std::make_shared<IntegerTypeBase>(integer(3), integer(1)), "integer [3, 1]", true},
        {std::make_shared<IntegerTypeBase>(integer(5), true), "integer [5, infinity]", false},
        {std::make_shared<IntegerTypeBase>(integer(5), false), "integer [-infinity, 5]", false},
        {std::make_shared<IntegerTypeBase>(integer("123456789012345678901234567890"), true),
         "integer [123456789012345678901234567890, infinity]", false},
        {std::make_shared<RationalTypeBase>(), "float", false},
        {std::make_shared<RationalTypeBase>(rational(1, 2), rational(2)), "float [1/2, 2]", false},
        {std::make_shared<RationalTypeBase>(rational(1, 2), rational(2, 4)), "float [1/2, 1/2]", true},
        {std::make_shared<RationalTypeBase>(rational(0), rational(1)), "float [0, 1]", false},
        {std::make_shared<RationalTypeBase>(rational(-5, 2), false), "float [-infinity, -5/2]", false},
        {std::make_shared<RationalTypeBase>(rational(4, 2), true), "float [2, infinity]", false},
        {std::make_shared<SetTypeBase>(env, boolean), "set(boolean)", true},
        {std::make_shared<SetTypeBase>(env, unbounded_int), "set(integer)", false},
        {std::make_shared<SetTypeBase>(env, std::make_shared<SetTypeBase>(env, boolean)), "set(set(boolean))", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.type->reference_name(), c.name);
        EXPECT_EQ(c.type->is_finite_domain(), c.finite);
        std::ostringstream os;
        // The pointer itself is streamed, and the type's name is expected instead of an address.
        os << c.type;
        EXPECT_EQ(os.str(), c.name);
        // Computed once: later calls hand out the same stored text.
        EXPECT_EQ(&c.type->reference_name(), &c.type->reference_name());
    }
}

// These pointers are to the derived classes, not to TypeBase. If the type printer did not accept
// them, the standard operator for shared_ptr would print an address and still compile.
TEST(Types, PointersToConcreteTypesPrintTheirNames) {
    std::ostringstream os;
    os << std::make_shared<IntegerTypeBase>(integer(0), integer(10)) << " " << std::make_shared<BooleanTypeBase>();
    EXPECT_EQ(os.str(), "integer [0, 10] boolean");
}

TEST(Types, TwoIntegerArgumentsGiveBothBounds) {
    // (0, 10) must not be taken for a single bound with an is_lower flag.
    IntegerTypeBase i(0, 10);
    EXPECT_TRUE(i.has_lower_bound());
    // Read as a bound and a flag, the 10 would turn into true and give [0, infinity], with no
    // upper bound.
    EXPECT_TRUE(i.has_upper_bound());
    EXPECT_EQ(i.upper_bound(), integer(10));
    // With the second 1 read as a flag this would be [1, infinity]. As two equal bounds it is a
    // single value, and so finite.
    RationalTypeBase r(1, 1);
    EXPECT_EQ(r.reference_name(), "float [1, 1]");
    EXPECT_TRUE(r.is_finite_domain());
}

// Serves integer and rational types alike. `lo` and `up` are compared only when their flag is
// true, so callers pass zero as a filler for a missing bound.
template <typename T, typename N>
void check_bounds(const T& t, bool lower, bool upper, const N& lo, const N& up) {
    EXPECT_EQ(t.has_lower_bound(), lower);
    EXPECT_EQ(t.has_upper_bound(), upper);
    if (lower) {
        EXPECT_EQ(t.lower_bound(), lo);
    } else {
        // A plain try block lets the message be checked along with the exception type. The failure
        // line is reached only when nothing was thrown.
        try {
            (void)t.lower_bound();
            ADD_FAILURE() << "lower_bound() did not raise";
        } catch (const InvalidParameterError& e) {
            EXPECT_STREQ(e.what(), "InvalidParameterError: No lower bound exists.");
        }
    }
    if (upper) {
        EXPECT_EQ(t.upper_bound(), up);
    } else {
        try {
            (void)t.upper_bound();
            ADD_FAILURE() << "upper_bound() did not raise";
        } catch (const InvalidParameterError& e) {
            EXPECT_STREQ(e.what(), "InvalidParameterError: No upper bound exists.");
        }
    }
}

TEST(Types, BoundsAndMissingBoundErrors) {
    check_bounds(IntegerTypeBase(), false, false, integer(0), integer(0));
    check_bounds(IntegerTypeBase(integer(2), integer(7)), true, true, integer(2), integer(7));
    check_bounds(IntegerTypeBase(integer(5), true), true, false, integer(5), integer(0));
    check_bounds(IntegerTypeBase(integer(5), false), false, true, integer(0), integer(5));
    check_bounds(RationalTypeBase(), false, false, rational(0), rational(0));
    check_bounds(RationalTypeBase(rational(1, 3), rational(2)), true, true, rational(1, 3), rational(2));
    check_bounds(RationalTypeBase(rational(1, 3), true), true, false, rational(1, 3), rational(0));
    check_bounds(RationalTypeBase(rational(1, 3), false), false, true, rational(0), rational(1, 3));
}

// Each type must answer true to the one test that matches its code and false to the rest. The
// codes are written as numbers, so reordering the enumerators breaks this test.
TEST(Types, KindTestsFollowTheCode) {
    Environment env;
    auto boolean = std::make_shared<BooleanTypeBase>();
    const std::vector<std::shared_ptr<TypeBase>> types = {
        boolean,
        std::make_shared<IntegerTypeBase>(),
        std::make_shared<RationalTypeBase>(),
        std::make_shared<StringTypeBase>(),
        std::make_shared<SetTypeBase>(env, boolean),
    };
    // Matched to `types` by index, so both lists must keep the same order and length.
    const std::vector<TypeBase::TypeCode> codes = {TypeBase::BOOLEAN, TypeBase::INTEGER, TypeBase::RATIONAL,
                                                   TypeBase::STRING, TypeBase::SET};
    for (std::size_t i = 0; i < types.size(); ++i) {
        const auto& t = *types[i];
        SCOPED_TRACE(t.reference_name());
        EXPECT_EQ(t.kind(), codes[i]);
        const int code = static_cast<int>(t.kind());
        EXPECT_EQ(t.is_boolean(), code == 0);
        EXPECT_EQ(t.is_integer(), code == 1);
        EXPECT_EQ(t.is_rational(), code == 2);
        EXPECT_EQ(t.is_string(), code == 3);
        EXPECT_EQ(t.is_user_defined(), code == 4);
        EXPECT_EQ(t.is_set(), code == 5);
        EXPECT_EQ(t.is_unresolved(), code == 6);
        EXPECT_EQ(t.is_interval(), code == 7);
        EXPECT_EQ(t.is_void(), code == 8);
    }
    // No void type is among the objects above, so its code is pinned here directly.
    EXPECT_EQ(static_cast<int>(TypeBase::VOID), 8);
}

TEST(Types, IdentityNotContent) {
    Environment env;
    auto a = std::make_shared<IntegerTypeBase>(integer(0), integer(3));
    auto b = std::make_shared<IntegerTypeBase>(integer(0), integer(3));
    EXPECT_EQ(a->reference_name(), b->reference_name());
    EXPECT_TRUE(a->is_equal(a));
    // Same bounds and same name, but a separate object, so not equal.
    EXPECT_FALSE(a->is_equal(b));
    EXPECT_FALSE(a->is_equal(nullptr));

    // Two set objects over one element are one set type for the factory's
    // table; over equal-looking but distinct elements they are not.
    SetTypeBase s1(env, a);
    SetTypeBase s2(env, a);
    SetTypeBase s3(env, b);
    EXPECT_TRUE(SetTypeEquality()(&s1, &s2));
    // Types that compare equal must hash alike, or a hash table would store both. The hash is that
    // of the element pointer, which is why `s1` and `s2` agree.
    EXPECT_EQ(SetTypeHash()(&s1), SetTypeHash()(&s2));
    EXPECT_EQ(SetTypeHash()(&s1), std::hash<std::shared_ptr<TypeBase>>()(a));
    EXPECT_FALSE(SetTypeEquality()(&s1, &s3));
    EXPECT_EQ(s1.type().get(), a.get());
}

TEST(Types, SetTypeKeepsElementAndOutlivesItsFactory) {
    auto env = std::make_unique<Environment>();
    std::weak_ptr<TypeBase> element_watch;
    std::shared_ptr<SetTypeBase> set;
    {
        // The block drops the test's own reference to the element, so the check after it can pass
        // only if the set type holds one.
        auto element = std::make_shared<BooleanTypeBase>();
        element_watch = element;
        set = std::make_shared<SetTypeBase>(*env, element);
    }
    EXPECT_FALSE(element_watch.expired());
    // A registered set type destroyed after its environment (and so its
    // factory) is gone must not reach back into the dead factory.
    set->set_shared();
    // The order matters: the environment has to go first, so that the set type's destructor runs
    // with its factory already gone.
    env.reset();
    set.reset();
    // The set type was the last owner, so the element goes with it and nothing else keeps it
    // alive.
    EXPECT_TRUE(element_watch.expired());
}

}  // namespace
}  // namespace velko::model
