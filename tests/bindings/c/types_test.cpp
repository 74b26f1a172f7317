// Type makers, user type scopes and questions about types, through velko.h
// only.
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "capi_test_util.h"

namespace velko_capi_test {
namespace {

// The type of the problem's object `name` (a null handle when there is none).
velko_type type_of_object(velko_problem problem, const std::string& name) {
    // The walk runs to the iterator's end even after a match, so each object handle it takes is
    // given back. The caller owns the type handle returned and must destroy it.
    velko_instance_iter objects = velko_problem_get_instances(problem);
    velko_type type{nullptr};
    // An error handle marks the end of the iterator, so the error test is the loop's normal exit.
    for (velko_instance o = velko_instance_iter_next(objects); !velko_instance_is_error(o);
         o = velko_instance_iter_next(objects)) {
        // The type handle is taken before the object's handle goes; callers use it long after
        // that, so it must not depend on the object handle staying open.
        if (velko_instance_get_name(o) == name) type = velko_instance_get_type(o);
        velko_instance_destroy(o);
    }
    velko_instance_iter_destroy(objects);
    return type;
}

using TypesTest = CapiTest;

// Each row makes one type and asks it every question, so a kind flag that is right for one type
// but also set for another shows up. The makers are lambdas, which lets the loop make and destroy
// one type at a time.
TEST_F(TypesTest, NamesKindsAndBoundFlags) {
    struct Case {
        std::function<velko_type()> make;
        const char* name;
        int boolean, integer, rational, user, finite, lower, upper;
    };
    // Finite does not simply mean bounded on both sides. Every integer range is finite, even [5,
    // 1], whose bounds are out of order and are still accepted. The float range [1/2, 2] is not
    // finite, while [2, 2] is, since it holds a single value. Float bounds are named as reduced
    // fractions, so -1.5f reads -3/2. Boolean and user types are finite without having bounds.
    const std::vector<Case> cases = {
        {[&] { return velko_boolean_type(env); }, "boolean", 1, 0, 0, 0, 1, 0, 0},
        {[&] { return velko_integer_type(env); }, "integer", 0, 1, 0, 0, 0, 0, 0},
        {[&] { return velko_integer_type_lub(env, 0, 10); }, "integer [0, 10]", 0, 1, 0, 0, 1, 1, 1},
        {[&] { return velko_integer_type_lub(env, 5, 1); }, "integer [5, 1]", 0, 1, 0, 0, 1, 1, 1},
        {[&] { return velko_integer_type_lb(env, 3); }, "integer [3, infinity]", 0, 1, 0, 0, 0, 1, 0},
        {[&] { return velko_integer_type_ub(env, 0); }, "integer [-infinity, 0]", 0, 1, 0, 0, 0, 0, 1},
        {[&] { return velko_rational_type(env); }, "float", 0, 0, 1, 0, 0, 0, 0},
        {[&] { return velko_rational_type_lub(env, 0.5f, 2.0f); }, "float [1/2, 2]", 0, 0, 1, 0, 0, 1, 1},
        {[&] { return velko_rational_type_lub(env, 2.0f, 2.0f); }, "float [2, 2]", 0, 0, 1, 0, 1, 1, 1},
        {[&] { return velko_rational_type_lb(env, -1.5f); }, "float [-3/2, infinity]", 0, 0, 1, 0, 0, 1, 0},
        {[&] { return velko_rational_type_ub(env, 0.25f); }, "float [-infinity, 1/4]", 0, 0, 1, 0, 0, 0, 1},
        {[&] { return velko_user_type_new(env, "truck"); }, "truck", 0, 0, 0, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        velko_type t = c.make();
        // Stops the test here, because the questions below make sense only on a type that was
        // really made.
        ASSERT_FALSE(velko_type_is_error(t)) << c.name << ": " << last_error();
        EXPECT_STREQ(velko_type_get_name(t), c.name);
        EXPECT_EQ(velko_type_is_boolean(t), c.boolean) << c.name;
        EXPECT_EQ(velko_type_is_integer(t), c.integer) << c.name;
        EXPECT_EQ(velko_type_is_rational(t), c.rational) << c.name;
        EXPECT_EQ(velko_type_is_user(t), c.user) << c.name;
        EXPECT_EQ(velko_type_is_finite_domain(t), c.finite) << c.name;
        EXPECT_EQ(velko_type_has_lower_bound(t), c.lower) << c.name;
        EXPECT_EQ(velko_type_has_upper_bound(t), c.upper) << c.name;
        velko_type_destroy(t);
    }
    // None of the makers or questions above may leave a message behind, not even a question
    // answered with 0. With no error pending the getter gives a null pointer, not an empty string.
    EXPECT_EQ(velko_get_last_error_message(), nullptr);
}

// Equal requests give one type object; the families never share types.
TEST_F(TypesTest, IdentityOfTypes) {
    // Every bound is 1, so the makers differ only in family and in which side is bounded. Integer
    // [1, 1] and float [1, 1] hold the same single number and must still be two types.
    const std::vector<std::function<velko_type()>> makers = {
        [&] { return velko_boolean_type(env); },
        [&] { return velko_integer_type(env); },
        [&] { return velko_integer_type_lub(env, 1, 1); },
        [&] { return velko_integer_type_lb(env, 1); },
        [&] { return velko_integer_type_ub(env, 1); },
        [&] { return velko_rational_type(env); },
        [&] { return velko_rational_type_lub(env, 1.0f, 1.0f); },
        [&] { return velko_rational_type_lb(env, 1.0f); },
        [&] { return velko_rational_type_ub(env, 1.0f); },
        [&] { return velko_user_type_new(env, "t1"); },
    };
    // Both rounds of handles stay open until the end of the test, so that each type is alive when
    // the second request for it comes and through all the comparisons.
    std::vector<velko_type> first, second;
    for (const auto& make : makers) {
        first.push_back(make());
        second.push_back(make());
    }
    for (std::size_t i = 0; i < makers.size(); ++i) {
        // Compares all 10 by 10 pairs: the diagonal must be equal, and the other 90 pairs must
        // differ.
        for (std::size_t j = 0; j < makers.size(); ++j) {
            EXPECT_EQ(velko_type_equality(first[i], second[j]), i == j ? 1 : 0) << i << " " << j;
        }
        // Equal types must hash alike. Different types are not required to hash differently here,
        // since a collision is legal.
        EXPECT_EQ(velko_type_get_hash(first[i]), velko_type_get_hash(second[i])) << i;
    }
    // Handles that hold no type neither fail nor crash.
    velko_reset_error_message();
    // These two questions treat a null handle as a value: it hashes to 0, equals another null
    // handle and differs from any type. The kind and bound questions in QuestionsOnNullHandles
    // answer -1 and set an error instead.
    EXPECT_EQ(velko_type_get_hash({nullptr}), 0u);
    EXPECT_EQ(velko_type_equality({nullptr}, {nullptr}), 1);
    EXPECT_EQ(velko_type_equality(first[0], {nullptr}), 0);
    EXPECT_EQ(velko_get_last_error_message(), nullptr);
    for (std::size_t i = 0; i < makers.size(); ++i) {
        velko_type_destroy(first[i]);
        velko_type_destroy(second[i]);
    }
}

// The getters return a status and write the bound through the pointer: 0 means written, -1 means
// refused with a message. The bound itself cannot carry the status, because -1 is a valid bound.
TEST_F(TypesTest, IntegerBounds) {
    velko_type t = velko_integer_type_lub(env, -7, 10);
    long value = 42;
    EXPECT_EQ(velko_type_get_integer_lower_bound(t, &value), 0);
    EXPECT_EQ(value, -7);
    EXPECT_EQ(velko_type_get_integer_upper_bound(t, &value), 0);
    EXPECT_EQ(value, 10);
    velko_type_destroy(t);

    t = velko_integer_type_lb(env, 3);
    // 42 is neither the bound of this type nor one read before, so finding it again after the
    // refused call shows that nothing was written.
    value = 42;
    EXPECT_EQ(velko_type_get_integer_upper_bound(t, &value), -1);
    EXPECT_EQ(last_error(), "InvalidParameterError: No upper bound exists.");
    EXPECT_EQ(value, 42);
    // The refusal of the missing upper bound must not spoil the type: its lower bound can still be
    // read afterwards.
    EXPECT_EQ(velko_type_get_integer_lower_bound(t, &value), 0);
    EXPECT_EQ(value, 3);
    velko_type_destroy(t);

    // The mirror case, with only an upper bound. The type is bounded by 3 on the side not asked
    // for, and that value must not be given as a lower bound.
    t = velko_integer_type_ub(env, 3);
    EXPECT_EQ(velko_type_get_integer_lower_bound(t, &value), -1);
    EXPECT_EQ(last_error(), "InvalidParameterError: No lower bound exists.");
    velko_type_destroy(t);
}

// A bound is given as a float and read back as a numerator and denominator without rounding to a
// nicer decimal. 0.1f is not 1/10 but the nearest binary float, 13421773 / 134217728, where the
// denominator is 2 to the power 27.
TEST_F(TypesTest, RationalBoundsAreExactBinaryValues) {
    struct Case {
        float lower, upper;
        long ln, ld, un, ud;
    };
    // The fractions are in lowest terms with the sign on the numerator: -0.75f gives -3 and 4.
    // Whole numbers have denominator 1, and so does zero, which reads 0 / 1.
    const std::vector<Case> cases = {
        {0.5f, 2.0f, 1, 2, 2, 1},
        {0.1f, 3.0f, 13421773, 134217728, 3, 1},
        {-0.75f, 0.0f, -3, 4, 0, 1},
    };
    for (const Case& c : cases) {
        velko_type t = velko_rational_type_lub(env, c.lower, c.upper);
        long n = 0, d = 0;
        EXPECT_EQ(velko_type_get_rational_lower_bound(t, &n, &d), 0);
        EXPECT_EQ(n, c.ln);
        EXPECT_EQ(d, c.ld);
        EXPECT_EQ(velko_type_get_rational_upper_bound(t, &n, &d), 0);
        EXPECT_EQ(n, c.un);
        EXPECT_EQ(d, c.ud);
        velko_type_destroy(t);
    }
    // The same inexact value through the one-sided maker, which must convert it just as the
    // two-sided one does.
    velko_type t = velko_rational_type_lb(env, 0.1f);
    long n = 0, d = 0;
    EXPECT_EQ(velko_type_get_rational_lower_bound(t, &n, &d), 0);
    EXPECT_EQ(n, 13421773);
    EXPECT_EQ(d, 134217728);
    // Both outputs start at 9, so a refused call that wrote only one of them would still be
    // caught.
    n = d = 9;
    EXPECT_EQ(velko_type_get_rational_upper_bound(t, &n, &d), -1);
    EXPECT_EQ(last_error(), "InvalidParameterError: No upper bound exists.");
    EXPECT_EQ(n, 9);
    EXPECT_EQ(d, 9);
    velko_type_destroy(t);
}

// A bound getter checks the kind of type before anything else about its bounds: a boolean, which
// has none, is refused as the wrong kind and not with "No lower bound exists".
TEST_F(TypesTest, BoundGettersRefuseOtherKinds) {
    velko_type integer = velko_integer_type_lub(env, 0, 1);
    velko_type rational = velko_rational_type_lub(env, 0.0f, 1.0f);
    velko_type boolean = velko_boolean_type(env);
    // All rows share these two outputs. No bound of the types above is 7, so any write by a
    // refused call stays visible until the check after the loop.
    long n = 7, d = 7;
    struct Case {
        std::function<int()> call;
        const char* message;
    };
    // In the row with a null denominator the numerator pointer is good. The lower bound is 0 / 1,
    // so a getter that wrote the numerator before checking the other pointer would turn n from 7
    // into 0.
    const std::vector<Case> cases = {
        {[&] { return velko_type_get_integer_lower_bound(rational, &n); },
         "InvalidParameterError: The given type is not an integer!"},
        {[&] { return velko_type_get_integer_upper_bound(boolean, &n); },
         "InvalidParameterError: The given type is not an integer!"},
        {[&] { return velko_type_get_rational_lower_bound(integer, &n, &d); },
         "InvalidParameterError: The given type is not an rational!"},
        {[&] { return velko_type_get_rational_upper_bound(boolean, &n, &d); },
         "InvalidParameterError: The given type is not an rational!"},
        {[&] { return velko_type_get_integer_lower_bound(integer, nullptr); },
         "InvalidParameterError: A pointer was expected as bound value, got a null pointer"},
        {[&] { return velko_type_get_rational_lower_bound(rational, &n, nullptr); },
         "InvalidParameterError: A pointer was expected as bound denominator, got a null pointer"},
        {[&] { return velko_type_get_integer_lower_bound({nullptr}, &n); }, kDerefError},
    };
    for (const Case& c : cases) {
        // Neighbouring rows expect the same text, so without this reset a call that set no message
        // could pass on the one left by the row before.
        velko_reset_error_message();
        EXPECT_EQ(c.call(), -1) << c.message;
        EXPECT_EQ(last_error(), c.message);
    }
    EXPECT_EQ(n, 7);
    EXPECT_EQ(d, 7);
    // The types are destroyed only after the loop, because the lambdas refer to them by reference
    // and run inside it.
    velko_type_destroy(integer);
    velko_type_destroy(rational);
    velko_type_destroy(boolean);
}

// An open side is asked for with the _lb or _ub maker, not by passing an infinity. Infinity and
// NaN are refused on either side, and the message names the side and the value.
TEST_F(TypesTest, NonFiniteRationalBoundsAreRefused) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::pair<std::function<velko_type()>, std::string>> makers = {
        {[&] { return velko_rational_type_lb(env, nan); },
         "InvalidParameterError: The rational type's lower bound nan is not a finite number"},
        {[&] { return velko_rational_type_ub(env, inf); },
         "InvalidParameterError: The rational type's upper bound inf is not a finite number"},
        {[&] { return velko_rational_type_lub(env, 0.0f, -inf); },
         "InvalidParameterError: The rational type's upper bound -inf is not a finite number"},
        {[&] { return velko_rational_type_lub(env, inf, 1.0f); },
         "InvalidParameterError: The rational type's lower bound inf is not a finite number"},
    };
    // The message is compared whole. In the two-sided rows the other bound is finite, so the text
    // also shows that the right side was blamed.
    for (const auto& [make, message] : makers) {
        velko_reset_error_message();
        EXPECT_EQ(velko_type_is_error(make()), 1);
        EXPECT_EQ(last_error(), message);
    }
}

// Asking twice for a name gives the same type while a handle to it is open. Case counts, so
// "robot" and "Robot" are two types that live side by side.
TEST_F(TypesTest, UserTypesAreFoundByNameWhileTheyLive) {
    velko_type a = velko_user_type_new(env, "robot");
    velko_type b = velko_user_type_new(env, "robot");
    velko_type c = velko_user_type_new(env, "Robot");
    EXPECT_EQ(velko_type_equality(a, b), 1);
    EXPECT_EQ(velko_type_equality(a, c), 0);
    EXPECT_STREQ(velko_type_get_name(b), "robot");
    // A name that is not there is refused, not read.
    velko_reset_error_message();
    EXPECT_EQ(velko_type_is_error(velko_user_type_new(env, nullptr)), 1);
    EXPECT_EQ(last_error(), "InvalidParameterError: A string was expected as user type name, got a null pointer");
    // a and b stand for one type but are separate handles, and each needs its own destroy.
    velko_type_destroy(a);
    velko_type_destroy(b);
    velko_type_destroy(c);
}

// A reader gives the problem it reads types of its own: the name of one
// gives another type here, and a problem cannot list both.
TEST_F(ProblemTest, AReadTypeIsNotHandedOutByName) {
    velko_problem read_problem = read("robot_move.anml");
    velko_type robot = type_of_object(read_problem, "r1");
    // If the file had no object r1, the handle would be null and its name a null pointer, which
    // ends the test here and not in the comparisons below.
    ASSERT_STREQ(velko_type_get_name(robot), "robot");
    velko_type made = velko_user_type_new(env, "robot");
    EXPECT_EQ(velko_type_equality(robot, made), 0);
    // Two distinct types with one name: equality tells them apart, but in a problem's scope names
    // must be unique, so listing both has to fail.
    velko_type both[] = {robot, made};
    velko_reset_error_message();
    EXPECT_TRUE(velko_problem_is_error(
        velko_problem_new(env, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, both, 2, nullptr, 0)));
    EXPECT_EQ(last_error(), "RedefinitionError: Name 'robot' already defined in this scope");
    velko_type_destroy(made);
    velko_type_destroy(robot);
}

// A scope refuses a name it already holds, even when the very same type is given again. The rule
// is per scope: inner may still be declared in other after outer has it.
TEST_F(TypesTest, InnerUserTypesShareTheScopeNameSpace) {
    velko_type outer = velko_user_type_new(env, "outer");
    velko_type other = velko_user_type_new(env, "other");
    velko_type inner = velko_user_type_new(env, "inner");
    EXPECT_EQ(velko_user_type_add_user_type(outer, inner), 0);
    velko_reset_error_message();
    EXPECT_EQ(velko_user_type_add_user_type(outer, inner), -1);
    EXPECT_EQ(last_error(), "RedefinitionError: Name 'inner' already defined in this scope");
    velko_reset_error_message();
    EXPECT_EQ(velko_user_type_add_user_type(other, inner), 0);
    EXPECT_EQ(velko_get_last_error_message(), nullptr);

    // The scope keeps its inner type alive.
    velko_type_destroy(inner);
    // Both requests are made after the test's own inner handle is gone. The refused add below
    // shows that the name is still taken in outer.
    velko_type again = velko_user_type_new(env, "inner");
    velko_type probe = velko_user_type_new(env, "inner");
    EXPECT_EQ(velko_type_equality(again, probe), 1);
    EXPECT_EQ(velko_user_type_add_user_type(outer, again), -1);
    velko_type_destroy(again);
    velko_type_destroy(probe);
    velko_type_destroy(outer);
    velko_type_destroy(other);
}

// A type declared inside a type it derives from, directly or through a base
// declared elsewhere, held that type through its bases while the type held
// it through its scope: neither was ever freed (the leak checker of the
// sanitizer build names them; here, the names stay taken). Whichever of the
// two is given first, the base stays while the types live, the problem
// prints text that reads back, and both are freed with the last handle.
TEST_F(ProblemTest, ATypeDeclaredInsideItsBaseIsFreedWithIt) {
    // The two flags give four combinations: base_first picks which of the two links is made first,
    // and through_middle makes Room derive from Middle, which derives from Place, in place of
    // deriving from Place directly.
    struct Case {
        const char* name;
        bool base_first;
        bool through_middle;
    };
    const Case cases[] = {{"scope, then base", false, false},
                          {"base, then scope", true, false},
                          {"through a base declared at the top", false, true},
                          {"through a base declared at the top, base first", true, true}};
    ScratchFiles files("types_");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        velko_type place = velko_user_type_new(env, "Place");
        velko_type room = velko_user_type_new(env, "Room");
        velko_type middle = velko_user_type_new(env, "Middle");
        // In both shapes Place is an ancestor of Room and also the scope that declares it, which
        // is what closes the ring.
        velko_type base = c.through_middle ? middle : place;
        if (c.through_middle) {
            ASSERT_EQ(velko_user_type_add_base_type(middle, place), 0);
        }
        // The base link is made either here or inside the check two lines down, never in both.
        // With base_first the result is kept in derived and checked later; otherwise derived is
        // just 0 and the call comes after the scope link.
        const int derived = c.base_first ? velko_user_type_add_base_type(room, base) : 0;
        ASSERT_EQ(velko_user_type_add_user_type(place, room), 0) << last_error();
        ASSERT_EQ(c.base_first ? derived : velko_user_type_add_base_type(room, base), 0) << last_error();
        // Room is left out because Place declares it. Middle counts only in the rows that use it:
        // the length passed is 2 there and 1 otherwise, which cuts it off the end of the array.
        velko_type listed[] = {place, middle};
        velko_problem problem = velko_problem_new(env, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, listed,
                                                  c.through_middle ? 2 : 1, nullptr, 0);
        ASSERT_FALSE(velko_problem_is_error(problem)) << last_error();
        const std::string text = take(velko_problem_get_anml(problem));
        // The base must appear in the printed text in either order of links, so adding Room to the
        // scope must not drop a base it already had.
        EXPECT_NE(text.find(c.through_middle ? "type Room < Middle;" : "type Room < Place;"), std::string::npos)
            << text;
        velko_problem back = parse_written(files, "nested_base.anml", text);
        EXPECT_FALSE(velko_problem_is_error(back)) << last_error() << "\n" << text;
        // From here on every holder of this row's types is released, the written problem and the
        // one read back included. One handle left open would keep Place alive and make the check
        // below fail.
        velko_problem_destroy(problem);
        velko_type_destroy(middle);
        velko_type_destroy(room);
        velko_type_destroy(place);
        // Clearing the list matters as much as destroying its problems: the next row runs this
        // loop again and would otherwise destroy the same handles twice.
        for (velko_problem p : problems) velko_problem_destroy(p);
        problems.clear();

        // A Place still alive would be handed out again, Room inside it.
        velko_type new_place = velko_user_type_new(env, "Place");
        velko_type new_room = velko_user_type_new(env, "Room");
        // With the old Place gone this is a first declaration and gives 0. In a surviving Place
        // the name Room would be taken and the add would give -1.
        EXPECT_EQ(velko_user_type_add_user_type(new_place, new_room), 0) << last_error();
        velko_type_destroy(new_room);
        velko_type_destroy(new_place);
    }
    // The reader's own types: the same declarations read from text.
    parse_written(files, "read_nested_base.anml", "type Place with { type Room < Place; };\ninstance Place hall;\n");
    // Here Middle names Place as its base before Place is declared, and Room inside Place leads
    // back to it through Middle.
    parse_written(files, "read_middle_base.anml",
                  "type Middle < Place;\ntype Place with { type Room < Middle; };\ninstance Place hall;\n");
}

// A type inside itself, directly or through a type it declares, made the
// problem's printer and the forward planner descend for ever; such an inner
// type is refused as a base is, and the problem reads and plans as before.
TEST_F(ProblemTest, AUserTypeIsNeverDeclaredInsideItself) {
    velko_problem problem = read("robot_move.anml");
    velko_type robot = type_of_object(problem, "r1");
    ASSERT_STREQ(velko_type_get_name(robot), "robot");
    velko_type house = velko_user_type_new(env, "house");
    velko_type room = velko_user_type_new(env, "room");
    velko_type hall = velko_user_type_new(env, "hall");
    // Builds the chain house, room, hall, each declared inside the one before, for the indirect
    // cases below.
    ASSERT_EQ(velko_user_type_add_user_type(house, room), 0);
    ASSERT_EQ(velko_user_type_add_user_type(room, hall), 0);
    // The text and the planner's result are recorded before the refused calls, as the baseline for
    // the comparison at the end.
    const std::string before = take(velko_problem_get_anml(problem));
    // Whether the forward planner plans the problem, and its message.
    auto plan = [&] {
        // The message is cleared first so that the pair returned describes this run alone and two
        // runs can be compared.
        velko_reset_error_message();
        velko_ttplan p = velko_do_ftp_planning(problem);
        const bool planned = !velko_ttplan_is_error(p);
        velko_ttplan_destroy(p);
        return std::make_pair(planned, last_error());
    };
    // The first result is only recorded, not required to be a success: what counts is that the
    // second run gives the same pair.
    const auto planned = plan();

    struct Case {
        velko_type scope;
        velko_type inner;
        const char* error;
    };
    // The first row closes the ring in one step, on a type the problem itself uses. Putting house
    // into room closes it in two, as house already holds room. Putting house into hall takes
    // three, through room, which shows that the search goes deeper than one level; the message
    // names only the inner type that was given.
    const Case cases[] = {
        {robot, robot, "InvalidParameterError: The type 'robot' contains itself"},
        {room, house, "InvalidParameterError: The type 'room' contains itself through its inner type 'house'"},
        {hall, house, "InvalidParameterError: The type 'hall' contains itself through its inner type 'house'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        velko_reset_error_message();
        EXPECT_EQ(velko_user_type_add_user_type(c.scope, c.inner), -1);
        EXPECT_EQ(last_error(), c.error);
    }
    // robot belongs to this problem, so an inner type entered before the refusal would change the
    // text or the plan.
    EXPECT_EQ(take(velko_problem_get_anml(problem)), before);
    EXPECT_EQ(plan(), planned);
    velko_type_destroy(hall);
    velko_type_destroy(room);
    velko_type_destroy(house);
    velko_type_destroy(robot);
}

// The set type of a fluent read from a file: no maker of the interface
// makes one.
velko_type set_type_of_lit_rooms(velko_env env, velko_problem& problem) {
    // The problem is handed out through the reference because the caller has to destroy it; the
    // type handle returned needs a destroy of its own.
    problem = velko_parse_anml(env, (std::string(VELKO_TEST_DATA_DIR) + "/anml/lamps_set.anml").c_str());
    velko_fluent_iter it = velko_problem_get_fluents(problem);
    velko_type type{nullptr};
    for (velko_fluent f = velko_fluent_iter_next(it); !velko_fluent_is_error(f); f = velko_fluent_iter_next(it)) {
        if (std::string(velko_fluent_get_name(f)) == "lit_rooms") type = velko_fluent_get_type(f);
        velko_fluent_destroy(f);
    }
    velko_fluent_iter_destroy(it);
    return type;
}

// Adding a base that is already there succeeds without a message, unlike adding an inner type
// twice, which is a redefinition.
TEST_F(TypesTest, BaseTypes) {
    velko_type vehicle = velko_user_type_new(env, "vehicle");
    velko_type truck = velko_user_type_new(env, "truck");
    EXPECT_EQ(velko_user_type_add_base_type(truck, vehicle), 0);
    EXPECT_EQ(velko_user_type_add_base_type(truck, vehicle), 0);
    EXPECT_EQ(velko_get_last_error_message(), nullptr);
    // The ANML text names a base by its name alone, which reads back only
    // as a user type: "type truck < integer [0, 3]" is no declaration the
    // reader takes. Every other kind of base is refused by name, and the
    // type keeps the bases it had.
    velko_problem lamps{nullptr};
    // List elements are evaluated in order, and the last one also fills lamps, which has to be
    // destroyed separately after the loop.
    const std::vector<velko_type> builtins = {
        velko_boolean_type(env),          velko_integer_type(env),
        velko_integer_type_lub(env, 0, 3), velko_integer_type_lb(env, 1),
        velko_rational_type(env),         velko_rational_type_lub(env, 0.5f, 2.0f),
        set_type_of_lit_rooms(env, lamps),
    };
    for (velko_type base : builtins) {
        ASSERT_FALSE(velko_type_is_error(base)) << last_error();
        // The name is copied into a string, since the expected message is built from it and the
        // base's handle is destroyed at the end of each round.
        const std::string name = velko_type_get_name(base);
        SCOPED_TRACE(name);
        velko_reset_error_message();
        EXPECT_EQ(velko_user_type_add_base_type(truck, base), -1);
        EXPECT_EQ(last_error(), "InvalidParameterError: The type 'truck' cannot derive from the type '" + name +
                                    "': a user type's base must be a user type");
        velko_type_destroy(base);
    }
    velko_problem_destroy(lamps);
    velko_type both[] = {vehicle, truck};
    velko_problem problem = velko_problem_new(env, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, both, 2, nullptr, 0);
    const std::string text = take(velko_problem_get_anml(problem));
    // The semicolon right after vehicle is part of the check: it shows that the base is listed
    // once despite the repeated add, and that none of the refused types was kept.
    EXPECT_NE(text.find("type truck < vehicle;"), std::string::npos) << text;
    ScratchFiles files("types_");
    velko_problem back = velko_parse_anml(env, files.write("bases.anml", text).c_str());
    EXPECT_FALSE(velko_problem_is_error(back)) << last_error() << "\n" << text;
    velko_problem_destroy(back);
    velko_problem_destroy(problem);
    velko_reset_error_message();
    // A type deriving from itself would hold itself and never be freed.
    EXPECT_EQ(velko_user_type_add_base_type(vehicle, vehicle), -1);
    EXPECT_EQ(last_error(), "InvalidParameterError: The type 'vehicle' derives from itself");
    // truck already derives from vehicle, so this link would close a ring of two. The message
    // names the base through which the type comes back to itself.
    EXPECT_EQ(velko_user_type_add_base_type(vehicle, truck), -1);
    EXPECT_EQ(last_error(), "InvalidParameterError: The type 'vehicle' derives from itself through its base type "
                            "'truck'");
    velko_type_destroy(vehicle);
    velko_type_destroy(truck);
}

// A constant of a user type has one value per object: one with a value of
// its own is refused (and not entered), a field constant is taken.
TEST_F(TypesTest, MemberConstantsTakeOneValuePerObject) {
    velko_type room = velko_user_type_new(env, "Room");
    velko_type boolean = velko_boolean_type(env);
    const char* path[] = {"Room"};
    // One value serves both constants below, as the constant's own value in the first and as the
    // value for hall in the second, so it is destroyed only at the end.
    velko_function_value yes_value = velko_function_value_new_default_value(velko_expr_make_true(env));
    velko_constant own = velko_constant_new(env, "big", boolean, path, 1, nullptr, 0, yes_value);
    ASSERT_FALSE(velko_constant_is_error(own)) << last_error();
    velko_reset_error_message();
    EXPECT_EQ(velko_user_type_add_constant(room, own), -1);
    EXPECT_EQ(last_error(), "InvalidParameterError: The constant 'big' has a value of its own, but a constant of a "
                            "user type takes one value per object (velko_constant_field_new)");

    velko_instance hall = velko_instance_new(env, "hall", room);
    // The objects and values are parallel arrays of the given length, here 1: hall is paired with
    // yes_value.
    velko_constant field =
        velko_constant_field_new(env, "big", boolean, path, 1, nullptr, 0, &hall, &yes_value, 1);
    ASSERT_FALSE(velko_constant_is_error(field)) << last_error();
    velko_reset_error_message();
    // This constant is also called "big". Its success shows that the refused one did not take the
    // name.
    EXPECT_EQ(velko_user_type_add_constant(room, field), 0);
    EXPECT_EQ(velko_get_last_error_message(), nullptr);

    velko_constant_destroy(field);
    velko_instance_destroy(hall);
    velko_constant_destroy(own);
    velko_function_value_destroy(yes_value);
    velko_type_destroy(boolean);
    velko_type_destroy(room);
}

// The scope functions take the user type behind a type handle; any other
// type is refused rather than reinterpreted.
TEST_F(TypesTest, ScopeFunctionsNeedUserTypes) {
    // One user type and two of other kinds are enough to put a wrong type in the scope position
    // and, in the third row, in the inner position.
    velko_type user = velko_user_type_new(env, "depot");
    velko_type number = velko_integer_type_lub(env, 0, 3);
    velko_type boolean = velko_boolean_type(env);
    struct Case {
        std::function<int()> call;
        std::string message;
    };
    // Three rows pass a null object together with a wrong type and still expect the complaint
    // about the type, which fixes the order of the checks. Once the type is good, the same null
    // objects give the dereference error.
    const std::vector<Case> cases = {
        {[&] { return velko_user_type_add_base_type(number, user); },
         "InvalidParameterError: A user type was expected, got integer [0, 3]"},
        {[&] { return velko_user_type_add_user_type(boolean, user); },
         "InvalidParameterError: A user type was expected, got boolean"},
        {[&] { return velko_user_type_add_user_type(user, number); },
         "InvalidParameterError: A user type was expected, got integer [0, 3]"},
        {[&] { return velko_user_type_add_fluent(number, {nullptr}); },
         "InvalidParameterError: A user type was expected, got integer [0, 3]"},
        {[&] { return velko_user_type_add_action(boolean, {nullptr}); },
         "InvalidParameterError: A user type was expected, got boolean"},
        {[&] { return velko_user_type_add_constant(number, {nullptr}); },
         "InvalidParameterError: A user type was expected, got integer [0, 3]"},
        // The user type comes first, then the object.
        {[&] { return velko_user_type_add_fluent(user, {nullptr}); }, kDerefError},
        {[&] { return velko_user_type_add_action(user, {nullptr}); }, kDerefError},
        {[&] { return velko_user_type_add_constant(user, {nullptr}); }, kDerefError},
        {[&] { return velko_user_type_add_base_type(user, {nullptr}); }, kDerefError},
        {[&] { return velko_user_type_add_base_type({nullptr}, user); }, kDerefError},
    };
    for (const Case& c : cases) {
        velko_reset_error_message();
        EXPECT_EQ(c.call(), -1) << c.message;
        EXPECT_EQ(last_error(), c.message);
    }
    velko_type_destroy(user);
    velko_type_destroy(number);
    velko_type_destroy(boolean);
}

TEST_F(TypesTest, QuestionsOnNullHandles) {
    // A null handle answers -1, so a caller can tell failure from the plain "no" of 0. Code that
    // treats any nonzero answer as "yes" would take the failure for one.
    const velko_type none{nullptr};
    // Each lambda compares its own result and returns a bool, which lets the string getter and the
    // integer questions share one list.
    const std::vector<std::function<bool()>> calls = {
        [&] { return velko_type_get_name(none) == nullptr; },
        [&] { return velko_type_is_boolean(none) == -1; },
        [&] { return velko_type_is_integer(none) == -1; },
        [&] { return velko_type_is_rational(none) == -1; },
        [&] { return velko_type_is_user(none) == -1; },
        [&] { return velko_type_is_finite_domain(none) == -1; },
        [&] { return velko_type_has_lower_bound(none) == -1; },
        [&] { return velko_type_has_upper_bound(none) == -1; },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        velko_reset_error_message();
        EXPECT_TRUE(calls[i]()) << i;
        EXPECT_EQ(last_error(), kDerefError) << i;
    }
}

}  // namespace
}  // namespace velko_capi_test
