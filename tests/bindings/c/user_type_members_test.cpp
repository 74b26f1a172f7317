// Members of user types through velko.h only: members added after a problem
// is made, the scope paths of members, the names their actions read by, and
// what a type keeps alive.
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "capi_test_util.h"

namespace velko_capi_test {
namespace {

// Fixture for tests that drive the library through its C calls. Each test builds types, members
// and problems by hand, then checks what a call returns, the exact text of the last error, or that
// a problem's ANML text parses again. Results pass through the disk, since the readers used here
// take a path: a test writes text with temp_file and hands over the path. Handles are destroyed by
// each test itself; the fixture cleans up only the temporary files, through the list that
// temp_path fills and TearDown walks.
class UserTypeMembersTest : public CapiTest {
protected:
    // googletest runs this even when an ASSERT has left the test body early, so the files go on
    // that path too, although the destroy calls at the end of the body are then skipped. The
    // result of remove is ignored, so a file that is already gone is no failure. The base class is
    // torn down last.
    void TearDown() override {
        for (const std::string& f : files) std::remove(f.c_str());
        CapiTest::TearDown();
    }
    // mkstemp creates the file and replaces the six X's in place, so the name has to be a writable
    // array and not a string literal. The file exists and is empty on return, which suits both the
    // dump calls, which get the bare path, and temp_file, which fills it.
    std::string temp_path() {
        char name[] = "/tmp/velko_members_XXXXXX";
        int fd = mkstemp(name);
        // An EXPECT and not an ASSERT: the ASSERT macros return from the function without a value,
        // so they compile only in functions that return void. The same holds for temp_file and for
        // the lambdas below that return something.
        EXPECT_GE(fd, 0);
        // Callers open the file again by its path, so the descriptor from mkstemp serves only to
        // create it.
        close(fd);
        files.emplace_back(name);
        return name;
    }
    // The file is closed before the path is returned, so the text is flushed and a reader that
    // opens the path sees all of it. Callers often write temp_file(text).c_str() straight into a
    // call: the temporary string lives until that full expression ends, so the pointer holds for
    // the length of the call and no longer.
    std::string temp_file(const std::string& contents) {
        const std::string path = temp_path();
        std::FILE* file = std::fopen(path.c_str(), "w");
        EXPECT_NE(file, nullptr);
        std::fputs(contents.c_str(), file);
        std::fclose(file);
        return path;
    }
    // Puts a condition or an effect at one point of time. The time may be a sum as well as an
    // anchor: the test of x.lo below passes start plus x.lo.
    velko_expr at(velko_expr time, velko_expr what) {
        return velko_expr_make_temporal_expression(env, velko_expr_make_point_interval(env, time), what);
    }
    velko_expr at_start(velko_expr what) { return at(velko_expr_make_start_anchor(env), what); }
    velko_expr at_end(velko_expr what) { return at(velko_expr_make_end_anchor(env), what); }
    // The length statement, duration := 1. An action's body here is an array of such expressions,
    // and the length is simply one of them, placed first by convention of these tests.
    velko_expr lasts_one() { return velko_expr_make_assign(env, velko_expr_make_duration_anchor(env), integer(1)); }
    // Passes no arguments, so it fits only fluents without parameters. A read such as g(x) is
    // built with velko_expr_make_fluent_reference and an argument array.
    velko_expr ref(velko_fluent f) { return velko_expr_make_fluent_reference(env, f, nullptr, 0); }

    // Paths still to be removed. googletest makes a new fixture object for each test, so the list
    // starts empty every time.
    std::vector<std::string> files;
};

// A problem lists T and h; members given to T afterwards use parts the
// problem does not list. Every call that takes the problem refuses it from
// then on with the text velko_problem_new gives, and takes nothing.
TEST_F(UserTypeMembersTest, MembersAddedAfterTheProblemIsMadeCountWhereverItIsTaken) {
    // A scope path is made of names and not of handles. That is why the members below can be made
    // before any type T exists, and why each case can use a fresh type of the same name.
    const char* in_t[] = {"T"};
    velko_type boolean = velko_boolean_type(env);
    velko_fluent h = velko_fluent_new(env, "h", boolean, nullptr, 0, nullptr, 0);
    // Made but left out of the problems until the last part of the test, so that any use of z is a
    // use of something not listed.
    velko_fluent z = velko_fluent_new(env, "z", boolean, nullptr, 0, nullptr, 0);
    velko_type other = velko_user_type_new(env, "U");
    velko_type base = velko_user_type_new(env, "V");
    velko_type inner = velko_user_type_new(env, "W");
    // Lasts 1 and needs z to hold at its start. The condition alone is enough to make the action
    // use z.
    velko_expr reads_z[] = {lasts_one(), at_start(ref(z))};
    velko_action go = velko_action_new(env, "go", in_t, 1, nullptr, 0, reads_z, 2, nullptr, 0);
    // The inner type's action needs the whole path, T then W. With W alone the problem would
    // refuse it for its path, and the refusal about z would not be the one seen.
    const char* in_w[] = {"T", "W"};
    velko_action inner_go = velko_action_new(env, "go", in_w, 2, nullptr, 0, reads_z, 2, nullptr, 0);
    ASSERT_EQ(velko_user_type_add_action(inner, inner_go), 0) << last_error();
    velko_fluent of_u = velko_fluent_new(env, "holder", other, in_t, 1, nullptr, 0);
    velko_constant per_u = velko_constant_field_new(env, "size", other, in_t, 1, nullptr, 0, nullptr, nullptr, 0);
    ASSERT_FALSE(velko_fluent_is_error(of_u) || velko_constant_is_error(per_u)) << last_error();

    // One way of giving T something the problem does not list. `add` gets the T of the current
    // round; `refusal` is the message without its "InvalidParameterError: " prefix, which the loop
    // puts in front.
    struct Case {
        const char* name;
        std::function<int(velko_type)> add;
        std::string refusal;
    };
    // The lambdas capture by reference, so the members they add are the ones made above, shared by
    // all rounds; only T is new each time.
    const std::vector<Case> cases = {
        {"action", [&](velko_type t) { return velko_user_type_add_action(t, go); },
         "The action 'T.go' uses the fluent 'z', which the problem does not list"},
        {"fluent", [&](velko_type t) { return velko_user_type_add_fluent(t, of_u); },
         "The fluent 'T.holder' uses the type 'U', which the problem does not list"},
        {"constant", [&](velko_type t) { return velko_user_type_add_constant(t, per_u); },
         "The constant 'T.size' uses the type 'U', which the problem does not list"},
        {"inner type", [&](velko_type t) { return velko_user_type_add_user_type(t, inner); },
         "The action 'T.W.go' uses the fluent 'z', which the problem does not list"},
        {"base type", [&](velko_type t) { return velko_user_type_add_base_type(t, base); },
         "The type 'T' uses the type 'V', which the problem does not list"},
    };
    // A member stays on a type once added, so every round builds its own T and its own problem.
    // Otherwise the second case would already be refused because of the first one's member.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        velko_type t = velko_user_type_new(env, "T");
        velko_expr statements[] = {at_start(velko_expr_make_assign(env, ref(h), no())), at_end(ref(h))};
        velko_problem p = velko_problem_new(env, nullptr, 0, &h, 1, nullptr, 0, nullptr, 0, &t, 1, statements, 2);
        ASSERT_FALSE(velko_problem_is_error(p)) << last_error();
        // The text is read once before the change. It proves that the problem was taken as it
        // stood, so the refusal below can come only from the member added in between.
        const std::string before = take(velko_problem_get_anml(p));
        ASSERT_NE(before, "<null>") << last_error();
        ASSERT_EQ(c.add(t), 0) << last_error();
        // Clears the message so that the text compared below must have been set by the get_anml
        // call.
        velko_reset_error_message();
        EXPECT_EQ(take(velko_problem_get_anml(p)), "<null>");
        EXPECT_EQ(last_error(), "InvalidParameterError: " + c.refusal);
        velko_problem_destroy(p);
        velko_type_destroy(t);
    }

    // Every call that takes the problem, after the action is added.
    velko_type t = velko_user_type_new(env, "T");
    // No statements are needed: the calls below must refuse the problem for its parts, ahead of
    // any planning or printing.
    velko_problem p = velko_problem_new(env, nullptr, 0, &h, 1, nullptr, 0, nullptr, 0, &t, 1, nullptr, 0);
    ASSERT_FALSE(velko_problem_is_error(p)) << last_error();
    // Made from the environment and not by parsing against p, because parsing a plan takes p and
    // would be refused as well.
    velko_ttplan empty_plan = velko_ttplan_new(env);
    ASSERT_EQ(velko_user_type_add_action(t, go), 0) << last_error();
    const std::string anml_path = temp_path();
    const std::string domain_path = temp_path();
    const std::string problem_path = temp_path();
    // The refusal expected from the plan parser is the problem's own, like that of the other
    // calls, so p is checked before anything in this file can be complained about.
    const std::string plan_path = temp_file("0: go() [1]\n");
    // Each entry is true when its call refused in the manner of its return type: a null string, -1
    // for an int, or an error handle that the matching is_error call recognises. A call that takes
    // a problem and is added to the library belongs in this table.
    const std::vector<std::pair<const char*, std::function<bool()>>> takes = {
        {"get_anml", [&] { return velko_problem_get_anml(p) == nullptr; }},
        {"dump_anml", [&] { return velko_dump_anml(p, anml_path.c_str()) == -1; }},
        {"get_pddl", [&] { return velko_problem_get_pddl(p) == nullptr; }},
        {"dump_pddl", [&] { return velko_dump_pddl(p, domain_path.c_str(), problem_path.c_str()) == -1; }},
        {"flatten", [&] { return velko_problem_is_error(velko_problem_flatten(p)); }},
        {"ground", [&] { return velko_problem_is_error(velko_problem_ground(p, 1, 1)); }},
        {"ftp", [&] { return velko_ttplan_is_error(velko_do_ftp_planning(p)); }},
        {"smt", [&] { return velko_ttplan_is_error(velko_do_smt_planning(p, 4)); }},
        {"tsimple", [&] { return velko_potplan_is_error(velko_do_tsimple_planning(p)); }},
        {"iw", [&] { return velko_potplan_is_error(velko_do_iw_planning(p)); }},
        {"validate", [&] { return velko_ttplan_validate(p, empty_plan) == -1; }},
        {"parse_ttplan", [&] { return velko_ttplan_is_error(velko_parse_ttplan(p, plan_path.c_str())); }},
        {"ltl", [&] { return velko_problem_get_ltl(p) == nullptr; }},
        {"simulator",
         [&] { return velko_simulator_is_error(velko_new_simulator(env, p, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)); }},
        {"actions", [&] { return velko_action_iter_is_error(velko_problem_get_actions(p)); }},
        {"is_flat", [&] { return velko_problem_is_flat(p) == -1; }},
    };
    for (const auto& [name, refused] : takes) {
        SCOPED_TRACE(name);
        // Without the reset the message of the previous call, which is the same text, would
        // satisfy the comparison even if this call set none.
        velko_reset_error_message();
        EXPECT_TRUE(refused());
        EXPECT_EQ(last_error(),
                  "InvalidParameterError: The action 'T.go' uses the fluent 'z', which the problem does not list");
    }
    velko_ttplan_destroy(empty_plan);
    velko_problem_destroy(p);

    // Listing z mends it: the text declares z and reads back.
    velko_fluent both[] = {h, z};
    // The same t as above, still holding go. Only the fluent list has changed, from h to h and z,
    // which shows that the refusal belonged to the problem's list and left no mark on the type.
    velko_problem listed = velko_problem_new(env, nullptr, 0, both, 2, nullptr, 0, nullptr, 0, &t, 1, nullptr, 0);
    ASSERT_FALSE(velko_problem_is_error(listed)) << last_error();
    const std::string text = take(velko_problem_get_anml(listed));
    velko_problem back = velko_parse_anml(env, temp_file(text).c_str());
    EXPECT_FALSE(velko_problem_is_error(back)) << last_error() << "\n" << text;
    velko_problem_destroy(back);
    velko_problem_destroy(listed);

    velko_type_destroy(t);
    velko_constant_destroy(per_u);
    velko_fluent_destroy(of_u);
    velko_action_destroy(inner_go);
    velko_action_destroy(go);
    // `inner` still holds inner_go although that action's handle is already destroyed; dropping a
    // handle and dropping the part are separate things, as the test of what a type keeps alive
    // shows in full.
    for (velko_type x : {inner, base, other, boolean}) velko_type_destroy(x);
    velko_fluent_destroy(z);
    velko_fluent_destroy(h);
}

// The text declares a type in each scope that lists it, and the reader
// makes one type of each declaration: a type listed in two scopes is
// refused by name wherever the problem is taken, whether the second scope
// got it before the problem was made or after.
TEST_F(UserTypeMembersTest, ATypeIsDeclaredInOneScopeOnly) {
    velko_type place = velko_user_type_new(env, "Place");
    velko_type hall_type = velko_user_type_new(env, "Hall");
    velko_type mid = velko_user_type_new(env, "Mid");
    velko_type room = velko_user_type_new(env, "Room");
    // One object of each type: hall is a Room and yard is a Place. Room itself is the type that
    // moves between scopes below, so hall can be listed only where Room is also known at the top.
    velko_instance hall = velko_instance_new(env, "hall", room);
    velko_instance yard = velko_instance_new(env, "yard", place);
    const char* in_place[] = {"Place"};
    // Place's own fluent has the type Room, so the text of Place mentions Room by name. With Room
    // declared inside Place that name still has to read back, which the problem `alone` checks.
    velko_fluent nxt = velko_fluent_new(env, "nxt", room, in_place, 1, nullptr, 0);
    ASSERT_EQ(velko_user_type_add_fluent(place, nxt), 0) << last_error();
    // Takes the list by value because velko_problem_new wants a pointer to elements that are not
    // const. Both objects are passed every time; only the listed types differ.
    auto problem = [&](std::vector<velko_type> listed) {
        velko_instance objects[] = {hall, yard};
        return velko_problem_new(env, nullptr, 0, nullptr, 0, nullptr, 0, objects, 2, listed.data(),
                                 static_cast<int>(listed.size()), nullptr, 0);
    };
    const std::string twice = ": its ANML text would declare it twice, which reads back as two types";
    // When one of the scopes is the problem itself, the message names it first and the type
    // second, whatever the order of the listed types.
    const std::string at_top_and_place =
        "InvalidParameterError: The type 'Room' is declared at the problem's top and in the type 'Place'" + twice;

    // Listed in the problem and declared in Place before it is made.
    ASSERT_EQ(velko_user_type_add_user_type(place, room), 0) << last_error();
    // Room sits in two scopes here: in Place, by the line above, and in the problem's own list.
    EXPECT_TRUE(velko_problem_is_error(problem({place, room})));
    EXPECT_EQ(last_error(), at_top_and_place);
    velko_reset_error_message();

    // Declared in two types, and two deep.
    ASSERT_EQ(velko_user_type_add_user_type(hall_type, room), 0) << last_error();
    EXPECT_TRUE(velko_problem_is_error(problem({place, hall_type})));
    EXPECT_EQ(last_error(),
              "InvalidParameterError: The type 'Room' is declared in the type 'Hall' and in the type 'Place'" + twice);
    velko_reset_error_message();
    // Room now stands three times in the next problem: at the top, directly in Hall, and in Mid,
    // which is itself in Hall. The message reports two of them, the top and Hall.
    ASSERT_EQ(velko_user_type_add_user_type(mid, room), 0) << last_error();
    ASSERT_EQ(velko_user_type_add_user_type(hall_type, mid), 0) << last_error();
    EXPECT_TRUE(velko_problem_is_error(problem({hall_type, room})));
    EXPECT_EQ(last_error(),
              "InvalidParameterError: The type 'Room' is declared at the problem's top and in the type 'Hall'" + twice);
    velko_reset_error_message();

    // Declared in Place alone, the problem is taken and its text reads back.
    velko_problem alone = velko_problem_new(env, nullptr, 0, nullptr, 0, nullptr, 0, &yard, 1, &place, 1, nullptr, 0);
    ASSERT_FALSE(velko_problem_is_error(alone)) << last_error();
    const std::string text = take(velko_problem_get_anml(alone));
    velko_problem back = velko_parse_anml(env, temp_file(text).c_str());
    EXPECT_FALSE(velko_problem_is_error(back)) << last_error() << "\n" << text;
    velko_problem_destroy(back);
    velko_problem_destroy(alone);

    // Listed at the top first, declared in Place after the problem is made:
    // every call that takes the problem refuses it from then on.
    velko_type shed = velko_user_type_new(env, "Shed");
    // Room is already declared inside Place, Hall and Mid, yet the problem is taken: none of them
    // is listed. Shed does not hold Room until after the problem is made.
    velko_type top[] = {shed, room};
    velko_problem later = velko_problem_new(env, nullptr, 0, nullptr, 0, nullptr, 0, &hall, 1, top, 2, nullptr, 0);
    ASSERT_FALSE(velko_problem_is_error(later)) << last_error();
    ASSERT_EQ(velko_user_type_add_user_type(shed, room), 0) << last_error();
    EXPECT_EQ(take(velko_problem_get_anml(later)), "<null>");
    EXPECT_EQ(last_error(),
              "InvalidParameterError: The type 'Room' is declared at the problem's top and in the type 'Shed'" + twice);
    velko_reset_error_message();
    // A compiler call refuses too, and not just the calls that print. Only the middle of the
    // message is compared, so its wording around that part is left open.
    EXPECT_TRUE(velko_problem_is_error(velko_problem_usertype_fluents_compiler(later)));
    EXPECT_NE(last_error().find("is declared at the problem's top and in the type 'Shed'"), std::string::npos);
    velko_reset_error_message();
    velko_problem_destroy(later);

    velko_fluent_destroy(nxt);
    velko_instance_destroy(yard);
    velko_instance_destroy(hall);
    for (velko_type t : {shed, place, hall_type, mid, room}) velko_type_destroy(t);
}

// The readers take "object" for the root of every type, whose objects have
// no fluents or constants of their own: a type made under that name is
// given none, while its actions and inner types read back.
TEST_F(UserTypeMembersTest, TheTypeNamedObjectIsGivenNoFluentsOrConstants) {
    velko_type object = velko_user_type_new(env, "object");
    velko_type boolean = velko_boolean_type(env);
    velko_type inner = velko_user_type_new(env, "In");
    // The path ends with the type's name, as a member's must. The refusals below are therefore
    // about the name object itself and not about the path.
    const char* in_object[] = {"object"};
    velko_fluent lit = velko_fluent_new(env, "lit", boolean, in_object, 1, nullptr, 0);
    velko_function_value none = velko_function_value_new();
    velko_constant size = velko_constant_field_new(env, "size", boolean, in_object, 1, nullptr, 0, nullptr, nullptr, 0);
    velko_expr body[] = {lasts_one()};
    velko_action go = velko_action_new(env, "go", in_object, 1, nullptr, 0, body, 1, nullptr, 0);
    ASSERT_FALSE(velko_fluent_is_error(lit) || velko_constant_is_error(size) || velko_action_is_error(go))
        << last_error();
    // The tail shared by both messages. It starts with the closing quote because the loop builds
    // the message as "The fluent 'object.lit" followed by this text.
    const std::string refused = "' is added to the type 'object', which the readers take for the root of every type, "
                                "without fluents or constants: its ANML text would not read back";
    // `kind` and `member` serve only to build the expected message; the type is always `object`,
    // so `add` takes no argument.
    struct Case {
        const char* kind;
        std::function<int()> add;
        const char* member;
    };
    const Case cases[] = {
        {"fluent", [&] { return velko_user_type_add_fluent(object, lit); }, "object.lit"},
        {"constant", [&] { return velko_user_type_add_constant(object, size); }, "object.size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The member itself was made without error; the refusal comes only when it is given to the
        // type.
        EXPECT_EQ(c.add(), -1);
        EXPECT_EQ(last_error(), std::string("InvalidParameterError: The ") + c.kind + " '" + c.member + refused);
        velko_reset_error_message();
    }
    // The same type goes on to take an action and an inner type, so a refused add leaves it
    // usable. The problem below is built from it and its text parses, which it could not do with
    // the two refused members in it.
    ASSERT_EQ(velko_user_type_add_action(object, go), 0) << last_error();
    ASSERT_EQ(velko_user_type_add_user_type(object, inner), 0) << last_error();
    // Its objects, actions and inner types read back.
    velko_instance o1 = velko_instance_new(env, "o1", object);
    velko_problem p = velko_problem_new(env, nullptr, 0, nullptr, 0, nullptr, 0, &o1, 1, &object, 1, nullptr, 0);
    ASSERT_FALSE(velko_problem_is_error(p)) << last_error();
    const std::string text = take(velko_problem_get_anml(p));
    velko_problem back = velko_parse_anml(env, temp_file(text).c_str());
    EXPECT_FALSE(velko_problem_is_error(back)) << last_error() << "\n" << text;
    velko_problem_destroy(back);
    velko_problem_destroy(p);
    velko_instance_destroy(o1);
    velko_action_destroy(go);
    velko_constant_destroy(size);
    velko_function_value_destroy(none);
    velko_fluent_destroy(lit);
    for (velko_type t : {object, boolean, inner}) velko_type_destroy(t);
}

// A problem is checked once and again only when something it holds has
// changed, however deep: a type declared in a type declared in one of its
// types, a constant's table, the table of a constant of one of its types.
// Every problem holding the changed part refuses from then on; a change to
// a part no problem holds refuses none.
TEST_F(UserTypeMembersTest, AChangeDeepInAProblemIsSeenByTheNextCall) {
    velko_type boolean = velko_boolean_type(env);
    velko_fluent h = velko_fluent_new(env, "h", boolean, nullptr, 0, nullptr, 0);
    velko_fluent z = velko_fluent_new(env, "z", boolean, nullptr, 0, nullptr, 0);
    // T holds W and W holds X. The first case adds the action to X, two types below the one the
    // problem lists.
    const char* in_x[] = {"T", "W", "X"};
    velko_expr reads_z[] = {lasts_one(), at_start(ref(z))};
    velko_action go = velko_action_new(env, "go", in_x, 3, nullptr, 0, reads_z, 2, nullptr, 0);
    ASSERT_FALSE(velko_action_is_error(go)) << last_error();

    // `change` gets every part that any case might touch and uses just one of them, so the loop
    // can call all cases alike with the parts of its own round.
    struct Case {
        const char* name;
        // Given the innermost type, the two tables and an object no problem lists.
        std::function<int(velko_type, velko_function_value, velko_function_value, velko_expr)> change;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"a type two types in",
         [&](velko_type x, velko_function_value, velko_function_value, velko_expr) {
             // The problems reach X only through T and W, so noticing this takes a look at types
             // they do not list themselves.
             return velko_user_type_add_action(x, go);
         },
         "The action 'T.W.X.go' uses the fluent 'z', which the problem does not list"},
        {"a constant's table",
         [&](velko_type, velko_function_value own, velko_function_value, velko_expr den) {
             // Nothing is done to the constant k itself. The refusal names k all the same, so k
             // reads the table through the caller's handle and not from a copy taken when k was
             // made.
             return velko_function_value_set_default_value(own, den);
         },
         "The constant 'k' uses the object 'den', which the problem does not list"},
        {"the table of a type's constant",
         [&](velko_type, velko_function_value, velko_function_value per_object, velko_expr den) {
             // This table holds the value of one object, `one`, in a constant that only the type T
             // holds: from the problem it is reached through T, then size, then the table.
             return velko_function_value_set_default_value(per_object, den);
         },
         "The constant 'T.size' uses the object 'den', which the problem does not list"},
    };
    // Everything the changes can reach is built anew in each round, because an added member or a
    // changed default would carry over to the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        velko_type room = velko_user_type_new(env, "Room");
        velko_instance hall = velko_instance_new(env, "hall", room);
        // Made but listed in no problem. Its type Room is listed, so any refusal is about the
        // object alone.
        velko_instance den = velko_instance_new(env, "den", room);
        velko_expr hall_ref = velko_expr_make_instance_reference(env, hall);
        velko_expr den_ref = velko_expr_make_instance_reference(env, den);
        velko_type t = velko_user_type_new(env, "T");
        velko_type w = velko_user_type_new(env, "W");
        velko_type x = velko_user_type_new(env, "X");
        // X goes into W before W goes into T. The changes come later still, after the problems are
        // made, so the nesting is fixed while the contents of X are not.
        ASSERT_EQ(velko_user_type_add_user_type(w, x), 0) << last_error();
        ASSERT_EQ(velko_user_type_add_user_type(t, w), 0) << last_error();
        // Both tables start with hall as their default. hall is listed, so the problems are taken
        // until a case replaces it with den.
        velko_function_value own = velko_function_value_new_default_value(hall_ref);
        velko_function_value per_object = velko_function_value_new_default_value(hall_ref);
        velko_constant k = velko_constant_new(env, "k", room, nullptr, 0, nullptr, 0, own);
        const char* in_t[] = {"T"};
        // A field of T keeps its values for T's objects.
        velko_instance one = velko_instance_new(env, "one", t);
        // Objects and tables run in parallel: the single object `one` gets the table per_object,
        // and the count 1 covers both arrays.
        velko_constant size = velko_constant_field_new(env, "size", room, in_t, 1, nullptr, 0, &one, &per_object, 1);
        ASSERT_EQ(velko_user_type_add_constant(t, size), 0) << last_error();
        velko_type types[] = {room, t};
        velko_instance listed[] = {hall, one};
        // p and q share the constant, the objects and the types, and differ only in that p lists
        // h. Both must notice a change to a shared part.
        velko_problem p = velko_problem_new(env, nullptr, 0, &h, 1, &k, 1, listed, 2, types, 2, nullptr, 0);
        velko_problem q = velko_problem_new(env, nullptr, 0, nullptr, 0, &k, 1, listed, 2, types, 2, nullptr, 0);
        ASSERT_FALSE(velko_problem_is_error(p) || velko_problem_is_error(q)) << last_error();
        // Makes sure that these are two problems and not one handed out twice; otherwise the
        // checks on q would say nothing that those on p do not.
        ASSERT_NE(p.repr, q.repr);

        // Taken, then taken again after a change to a type neither holds.
        velko_type elsewhere = velko_user_type_new(env, "U");
        // The first check of each problem. 0 is a real answer, not flat, while a refused problem
        // gives -1.
        for (velko_problem taken : {p, q}) EXPECT_EQ(velko_problem_is_flat(taken), 0) << last_error();
        const char* in_u[] = {"U"};
        // A change of the first kind, a member added to a type, but on a type that neither problem
        // holds.
        velko_fluent of_u = velko_fluent_new(env, "of_u", boolean, in_u, 1, nullptr, 0);
        ASSERT_EQ(velko_user_type_add_fluent(elsewhere, of_u), 0) << last_error();
        // A change of the second kind, on a table that no constant holds. It even names den, the
        // object that the last two cases are refused for: what matters is whether a problem can
        // reach the table.
        velko_function_value loose = velko_function_value_new();
        ASSERT_EQ(velko_function_value_set_default_value(loose, den_ref), 0) << last_error();
        velko_function_value_destroy(loose);
        // Both still answer after the unrelated changes.
        for (velko_problem taken : {p, q}) {
            EXPECT_EQ(velko_problem_is_flat(taken), 0) << last_error();
            EXPECT_NE(take(velko_problem_get_anml(taken)), "<null>") << last_error();
        }

        // From here on both problems hold something that they do not list.
        ASSERT_EQ(c.change(x, own, per_object, den_ref), 0) << last_error();
        for (velko_problem taken : {p, q}) {
            // The second round shows that a refusal does not count as a finished check: a problem
            // that has been refused once is refused again with the same text. The string call
            // after the int call shows the same across two kinds of calls.
            for (int call = 0; call < 2; ++call) {
                velko_reset_error_message();
                EXPECT_EQ(velko_problem_is_flat(taken), -1);
                EXPECT_EQ(last_error(), "InvalidParameterError: " + c.refusal);
                EXPECT_EQ(take(velko_problem_get_anml(taken)), "<null>");
                EXPECT_EQ(last_error(), "InvalidParameterError: " + c.refusal);
            }
        }
        velko_reset_error_message();
        for (velko_problem taken : {p, q}) velko_problem_destroy(taken);
        velko_fluent_destroy(of_u);
        for (velko_constant constant : {k, size}) velko_constant_destroy(constant);
        // The tables are destroyed after the constants made from them and before the objects their
        // values name.
        for (velko_function_value table : {own, per_object}) velko_function_value_destroy(table);
        for (velko_instance object : {hall, den, one}) velko_instance_destroy(object);
        for (velko_type type : {elsewhere, x, w, t, room}) velko_type_destroy(type);
    }
    velko_action_destroy(go);
    velko_fluent_destroy(z);
    velko_fluent_destroy(h);
    velko_type_destroy(boolean);
}

// A member's scope path ends with its type: without it, the planners ran
// the action on an object and the validator refused every such plan. With
// it, the plans of every planner validate.
TEST_F(UserTypeMembersTest, AMemberIsMadeWithItsTypeInItsScopePath) {
    velko_type room = velko_user_type_new(env, "Room");
    velko_type boolean = velko_boolean_type(env);
    const char* in_room[] = {"Room"};
    // No type named Hall is ever made in this test. An action is made from names alone, so it
    // comes into being without complaint and the mismatch shows only when it is given to Room.
    const char* in_hall[] = {"Hall"};
    velko_fluent ticked = velko_fluent_new(env, "ticked", boolean, in_room, 1, nullptr, 0);
    ASSERT_EQ(velko_user_type_add_fluent(room, ticked), 0) << last_error();
    // Lasts 1 and sets ticked at its end. The body names ticked without an object; which object is
    // meant follows from the one the action runs on.
    velko_expr body[] = {lasts_one(), at_end(velko_expr_make_assign(env, ref(ticked), yes()))};

    struct Case {
        const char* name;
        std::function<int()> add;
        std::string refusal;
    };
    // This action and the next have the same body and name as the good `tick` below. Only the path
    // differs, so the path is what they are refused for.
    velko_action bare = velko_action_new(env, "tick", nullptr, 0, nullptr, 0, body, 2, nullptr, 0);
    velko_action elsewhere = velko_action_new(env, "tick", in_hall, 1, nullptr, 0, body, 2, nullptr, 0);
    velko_fluent bare_fluent = velko_fluent_new(env, "busy", boolean, nullptr, 0, nullptr, 0);
    velko_constant bare_constant =
        velko_constant_field_new(env, "big", boolean, nullptr, 0, nullptr, 0, nullptr, nullptr, 0);
    // Two forms of message: an empty path is reported as empty, a wrong one with its last name.
    // Both end with the path that would be taken.
    const std::vector<Case> cases = {
        {"action without a path", [&] { return velko_user_type_add_action(room, bare); },
         "The action 'tick' is added to the type 'Room', but its scope path is empty: make it with a scope path "
         "that ends with 'Room'"},
        {"action of another path", [&] { return velko_user_type_add_action(room, elsewhere); },
         "The action 'Hall.tick' is added to the type 'Room', but its scope path ends with 'Hall': make it with a "
         "scope path that ends with 'Room'"},
        {"fluent without a path", [&] { return velko_user_type_add_fluent(room, bare_fluent); },
         "The fluent 'busy' is added to the type 'Room', but its scope path is empty: make it with a scope path "
         "that ends with 'Room'"},
        {"constant without a path", [&] { return velko_user_type_add_constant(room, bare_constant); },
         "The constant 'big' is added to the type 'Room', but its scope path is empty: make it with a scope path "
         "that ends with 'Room'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        velko_reset_error_message();
        // Room is used again below for planning. Its plans hold the one step hall.tick(), so the
        // refused members have left nothing in it.
        EXPECT_EQ(c.add(), -1);
        EXPECT_EQ(last_error(), "InvalidParameterError: " + c.refusal);
    }

    velko_action tick = velko_action_new(env, "tick", in_room, 1, nullptr, 0, body, 2, nullptr, 0);
    ASSERT_EQ(velko_user_type_add_action(room, tick), 0) << last_error();
    velko_instance hall = velko_instance_new(env, "hall", room);
    // Reads hall.ticked: the object goes in as the scope, the plain reference as what is read in
    // it. Inside the action's body the same fluent needs no scope.
    velko_expr hall_ticked = velko_expr_make_scoping(env, velko_expr_make_instance_reference(env, hall), ref(ticked));
    // hall.ticked is false at the start and must be true at the end, so a plan needs one tick on
    // hall and nothing else.
    velko_expr statements[] = {at_start(velko_expr_make_assign(env, hall_ticked, no())), at_end(hall_ticked)};

    // The same action listed at the problem's top is refused: its steps
    // would run on no object.
    velko_reset_error_message();
    // The action is passed here in the problem's own list. Room already holds it too, but the
    // refusal is about the top listing, as the message says.
    EXPECT_TRUE(velko_problem_is_error(
        velko_problem_new(env, &tick, 1, nullptr, 0, nullptr, 0, &hall, 1, &room, 1, statements, 2)));
    EXPECT_EQ(last_error(), "InvalidParameterError: The action 'Room.tick' is listed at the problem's top, but its "
                            "scope path names the type 'Room'");

    // The action is now reached only through Room. The list of actions is empty, and still the
    // planners find a step, hall.tick().
    velko_problem p = velko_problem_new(env, nullptr, 0, nullptr, 0, nullptr, 0, &hall, 1, &room, 1, statements, 2);
    ASSERT_FALSE(velko_problem_is_error(p)) << last_error();
    const std::vector<std::pair<const char*, std::function<velko_ttplan()>>> planners = {
        {"ftp", [&] { return velko_do_ftp_planning(p); }},
        {"smt", [&] { return velko_do_smt_planning(p, 8); }},
    };
    for (const auto& [name, plan_it] : planners) {
        SCOPED_TRACE(name);
        velko_ttplan plan = plan_it();
        ASSERT_FALSE(velko_ttplan_is_error(plan)) << last_error();
        const std::string text = take(velko_ttplan_get_string(plan));
        // Cuts off the start time and compares the rest. For "0: hall.tick() [1]\n" the first
        // space is at 2, so the text from 3 on is "hall.tick() [1]\n". As the whole remainder is
        // compared, a second step would fail the test.
        EXPECT_EQ(text.substr(text.find(' ') + 1), "hall.tick() [1]\n");  // the start is the planner's
        // 1 means that the plan is valid, 0 that it is not, and -1 that the call was refused.
        // Comparing with 1 rather than testing for non-zero keeps a refusal from passing as a
        // valid plan.
        EXPECT_EQ(velko_ttplan_validate(p, plan), 1) << last_error();
        velko_ttplan_destroy(plan);
    }
    // Both planners run while the list is built, before the loop body sees the first plan. Their
    // plans carry no times, so each is turned into a timed plan before the validator can take it.
    // The text is not compared here, only its validity.
    for (velko_potplan plan : {velko_do_tsimple_planning(p), velko_do_iw_planning(p)}) {
        ASSERT_FALSE(velko_potplan_is_error(plan)) << last_error();
        velko_ttplan scheduled = velko_ttplan_from_potplan(plan);
        ASSERT_FALSE(velko_ttplan_is_error(scheduled)) << last_error();
        EXPECT_EQ(velko_ttplan_validate(p, scheduled), 1) << last_error();
        velko_ttplan_destroy(scheduled);
        velko_potplan_destroy(plan);
    }
    velko_problem_destroy(p);

    velko_instance_destroy(hall);
    for (velko_action a : {tick, bare, elsewhere}) velko_action_destroy(a);
    velko_constant_destroy(bare_constant);
    velko_fluent_destroy(bare_fluent);
    velko_fluent_destroy(ticked);
    velko_type_destroy(boolean);
    velko_type_destroy(room);
}

// In the type's ANML text a bare name reads the type's own fluent or
// constant first: an action that reads the problem's lit while its type
// declares a lit of its own would read back as reading the type's. Refused
// whichever comes first, and at the problem wherever the clash stands.
TEST_F(UserTypeMembersTest, AMemberActionReadsNothingItsTypeHides) {
    const char* in_room[] = {"Room"};
    // The path for the inner type, used by the third block only. The first two blocks have no type
    // around Room.
    const char* in_attic[] = {"Room", "Attic"};
    velko_type boolean = velko_boolean_type(env);
    // Two fluents may share the name lit because their scope paths differ: this one has none, the
    // next belongs to Room. An expression holds the fluent itself, so built by hand the two never
    // mix; the clash arises only in text, where both are written as lit.
    velko_fluent top_lit = velko_fluent_new(env, "lit", boolean, nullptr, 0, nullptr, 0);
    velko_fluent own_lit = velko_fluent_new(env, "lit", boolean, in_room, 1, nullptr, 0);
    // Reads the problem's lit. Both actions below share this body, so they differ only in the type
    // they belong to.
    velko_expr reads_top[] = {lasts_one(), at_start(ref(top_lit))};
    velko_action tick = velko_action_new(env, "tick", in_room, 1, nullptr, 0, reads_top, 2, nullptr, 0);
    velko_action attic_tick = velko_action_new(env, "tick", in_attic, 2, nullptr, 0, reads_top, 2, nullptr, 0);
    const std::string reads_hidden =
        "InvalidParameterError: The action 'Room.tick' reads the fluent 'lit' by the name 'lit', which in the type "
        "'Room' names the type's own member: its ANML text would read that one";

    {
        SCOPED_TRACE("the action after the fluent");
        // Each block makes a Room of its own, since what was added in the block before would stay
        // on the type. The fluents and actions are shared between the blocks.
        velko_type room = velko_user_type_new(env, "Room");
        ASSERT_EQ(velko_user_type_add_fluent(room, own_lit), 0) << last_error();
        velko_reset_error_message();
        // lit is already Room's own when the action arrives, so the action is the one refused, and
        // the message speaks of what it reads.
        EXPECT_EQ(velko_user_type_add_action(room, tick), -1);
        EXPECT_EQ(last_error(), reads_hidden);
        velko_type_destroy(room);
    }
    {
        SCOPED_TRACE("the fluent after the action");
        velko_type room = velko_user_type_new(env, "Room");
        ASSERT_EQ(velko_user_type_add_action(room, tick), 0) << last_error();
        velko_reset_error_message();
        // The same clash in the other order. Now the fluent is the newcomer and is refused, and
        // the message names it along with the action whose read it would hide.
        EXPECT_EQ(velko_user_type_add_fluent(room, own_lit), -1);
        EXPECT_EQ(last_error(),
                  "InvalidParameterError: The fluent 'Room.lit' would hide the fluent 'lit' that the action "
                  "'Room.tick' of the type 'Room' reads by that name: its ANML text would read the new member");
        // Without the clash the problem prints as it was built.
        velko_problem p =
            velko_problem_new(env, nullptr, 0, &top_lit, 1, nullptr, 0, nullptr, 0, &room, 1, nullptr, 0);
        ASSERT_FALSE(velko_problem_is_error(p)) << last_error();
        // Had the refused fluent stayed on Room, this problem would hold the clash. It is taken
        // and its text parses, so the failed add changed nothing.
        const std::string text = take(velko_problem_get_anml(p));
        velko_problem back = velko_parse_anml(env, temp_file(text).c_str());
        EXPECT_FALSE(velko_problem_is_error(back)) << last_error() << "\n" << text;
        velko_problem_destroy(back);
        velko_problem_destroy(p);
        velko_type_destroy(room);
    }
    {
        // The enclosing type's lit hides the problem's in an inner type:
        // only the problem knows where the inner type stands.
        SCOPED_TRACE("an inner type");
        velko_type room = velko_user_type_new(env, "Room");
        velko_type attic = velko_user_type_new(env, "Attic");
        ASSERT_EQ(velko_user_type_add_fluent(room, own_lit), 0) << last_error();
        ASSERT_EQ(velko_user_type_add_action(attic, attic_tick), 0) << last_error();
        // All three adds return 0. Attic has no lit of its own, and the clash exists only between
        // an action in Attic and a fluent in Room, two steps that each look fine alone.
        ASSERT_EQ(velko_user_type_add_user_type(room, attic), 0) << last_error();
        velko_reset_error_message();
        EXPECT_TRUE(velko_problem_is_error(
            velko_problem_new(env, nullptr, 0, &top_lit, 1, nullptr, 0, nullptr, 0, &room, 1, nullptr, 0)));
        // The message names Attic, the type in which the name is read, and speaks of another part
        // and not of the type's own member: the lit that hides the problem's belongs to Room.
        EXPECT_EQ(last_error(),
                  "InvalidParameterError: The action 'Room.Attic.tick' reads the fluent 'lit' by the name 'lit', "
                  "which in the type 'Attic' names another part: its ANML text would read that one");
        velko_type_destroy(attic);
        velko_type_destroy(room);
    }
    velko_action_destroy(attic_tick);
    velko_action_destroy(tick);
    velko_fluent_destroy(own_lit);
    velko_fluent_destroy(top_lit);
    velko_type_destroy(boolean);
}

// The ANML text names a type by its name alone, and a type declared inside
// another is known only there and in the types declared inside it. A type
// used anywhere else is refused where the problem is made; every use the
// reader can resolve is taken, and the text of the problem, and of what
// the compilers make of it, reads back.
TEST_F(UserTypeMembersTest, ATypeDeclaredInsideAnotherIsUsedOnlyWhereItsNameReads) {
    velko_type boolean = velko_boolean_type(env);
    velko_type number = velko_integer_type_lub(env, 0, 3);
    // What one case made, destroyed when the case ends.
    std::vector<velko_type> types;
    std::vector<velko_fluent> fluents;
    std::vector<velko_action> actions;
    std::vector<velko_instance> objects;
    std::vector<velko_constant> constants;
    // Also makes the new type the last in the list. Several cases rely on that: they nest
    // type("Room") in place and then use types.back() for Room in the next statement.
    auto type = [&](const char* name) {
        types.push_back(velko_user_type_new(env, name));
        return types.back();
    };
    // Declares `inner` inside `outer`. It says nothing of the paths of members, which have to be
    // written out where a member is made.
    auto nest = [&](velko_type outer, velko_type inner) {
        EXPECT_EQ(velko_user_type_add_user_type(outer, inner), 0) << last_error();
    };
    // Makes `base` a base of `derived`, which is a use of the name and not a declaration of it:
    // where the base is declared is up to nest or to the problem's list.
    auto derive = [&](velko_type derived, velko_type base) {
        EXPECT_EQ(velko_user_type_add_base_type(derived, base), 0) << last_error();
    };
    // A fluent named `name` of type `of`, declared along `path` (at the
    // top when empty) and, when `over` is given, with one parameter of it.
    auto fluent = [&](const char* name, velko_type of, std::vector<const char*> path, velko_type over = {nullptr}) {
        // A null handle for `over` stands for no parameter. The count passed with p is then 0,
        // otherwise 1, so one call serves both kinds of fluent.
        velko_param p = velko_parameter_new("x", over);
        fluents.push_back(velko_fluent_new(env, name, of, path.data(), static_cast<int>(path.size()), &p,
                                           over.repr == nullptr ? 0 : 1));
        velko_parameter_destroy(p);
        EXPECT_FALSE(velko_fluent_is_error(fluents.back())) << last_error();
        return fluents.back();
    };
    auto action = [&](const char* name, velko_type over, std::vector<const char*> path) {
        // Unlike the fluent lambda this one always has its parameter, since the parameter's type
        // is what the cases are about. The body is the least that makes an action: its length.
        velko_param p = velko_parameter_new("x", over);
        velko_expr body[] = {lasts_one()};
        actions.push_back(
            velko_action_new(env, name, path.data(), static_cast<int>(path.size()), &p, 1, body, 1, nullptr, 0));
        // The handle of the parameter can go as soon as the action is made, and the action is used
        // long after.
        velko_parameter_destroy(p);
        EXPECT_FALSE(velko_action_is_error(actions.back())) << last_error();
        return actions.back();
    };
    auto member = [&](velko_type scope, velko_fluent f) {
        EXPECT_EQ(velko_user_type_add_fluent(scope, f), 0) << last_error();
    };
    // The arguments come in the order the cases need them: types, fluents, objects, actions,
    // constants. That is not the order of velko_problem_new, so an empty {} in a case stands for a
    // list it skips. An empty vector passes a count of 0.
    auto problem = [&](std::vector<velko_type> listed, std::vector<velko_fluent> top_fluents = {},
                       std::vector<velko_instance> top_objects = {}, std::vector<velko_action> top_actions = {},
                       std::vector<velko_constant> top_constants = {}) {
        return velko_problem_new(env, top_actions.data(), static_cast<int>(top_actions.size()), top_fluents.data(),
                                 static_cast<int>(top_fluents.size()), top_constants.data(),
                                 static_cast<int>(top_constants.size()), top_objects.data(),
                                 static_cast<int>(top_objects.size()), listed.data(), static_cast<int>(listed.size()),
                                 nullptr, 0);
    };

    // `make` builds the case's types and members and returns whatever velko_problem_new gave, an
    // error handle included, so that the loop judges both outcomes.
    struct Case {
        const char* name;
        std::function<velko_problem()> make;
        // Empty when the problem is taken.
        std::string refusal;
    };
    // Starts with the closing quote of the type's name: each message is written up to 'Room or
    // 'Place and then continued with this text.
    const std::string nothing_at_top = "', which at the problem's top names nothing: its ANML text would not read back";
    const std::vector<Case> cases = {
        {"object",
         [&] {
             // The pattern of most refused cases: the problem lists Place, Place declares Room,
             // and something at the top uses Room. Here it is an object.
             velko_type place = type("Place");
             velko_type room = type("Room");
             nest(place, room);
             objects.push_back(velko_instance_new(env, "hall", room));
             return problem({place}, {}, {objects.back()});
         },
         "The object 'hall' uses the type 'Room" + nothing_at_top},
        {"fluent type",
         [&] {
             // Room is made and nested in one statement, and types.back() in the next is still
             // Room, because making a fluent adds nothing to the list of types.
             velko_type place = type("Place");
             nest(place, type("Room"));
             return problem({place}, {fluent("focus", types.back(), {})});
         },
         "The fluent 'focus' uses the type 'Room" + nothing_at_top},
        {"fluent parameter",
         [&] {
             // The fluent's own type is boolean and would do anywhere. Only the type of its
             // parameter is out of reach, so parameters are checked apart from the value type.
             velko_type place = type("Place");
             nest(place, type("Room"));
             return problem({place}, {fluent("lit", boolean, {}, types.back())});
         },
         "The fluent 'lit' uses the type 'Room" + nothing_at_top},
        {"action parameter",
         [&] {
             velko_type place = type("Place");
             nest(place, type("Room"));
             return problem({place}, {}, {}, {action("visit", types.back(), {})});
         },
         "The action 'visit' uses the type 'Room" + nothing_at_top},
        {"constant parameter",
         [&] {
             velko_type place = type("Place");
             velko_type room = type("Room");
             nest(place, room);
             velko_param p = velko_parameter_new("x", room);
             // An empty table is enough: the problem is refused for the parameter's type before
             // any value matters.
             velko_function_value none = velko_function_value_new();
             constants.push_back(velko_constant_new(env, "size", number, nullptr, 0, &p, 1, none));
             velko_function_value_destroy(none);
             velko_parameter_destroy(p);
             return problem({place}, {}, {}, {}, {constants.back()});
         },
         "The constant 'size' uses the type 'Room" + nothing_at_top},
        {"base declared in the derived type",
         [&] {
             // Place stands inside the very type that derives from it. The base is named in the
             // heading of Room, which is read in the scope around Room, and there Place is not
             // known.
             velko_type room = type("Room");
             velko_type place = type("Place");
             nest(room, place);
             derive(room, place);
             return problem({room});
         },
         "The type 'Room' uses the type 'Place" + nothing_at_top},
        {"base declared in a third type",
         [&] {
             // Outer and Room are both at the top. Room has no part in Outer, so it cannot name
             // the type Outer declares.
             velko_type outer = type("Outer");
             velko_type place = type("Place");
             velko_type room = type("Room");
             nest(outer, place);
             derive(room, place);
             return problem({outer, room});
         },
         "The type 'Room' uses the type 'Place" + nothing_at_top},
        {"a sibling type's inner type",
         [&] {
             // Being inside some type does not help: Hall and Place stand side by side, and names
             // declared in Place are not known in Hall. The message names Hall, the scope in which
             // the name was looked up.
             velko_type place = type("Place");
             velko_type hall = type("Hall");
             nest(place, type("Room"));
             member(hall, fluent("focus", types.back(), {"Hall"}));
             return problem({place, hall});
         },
         "The fluent 'Hall.focus' uses the type 'Room', which in the type 'Hall' names nothing: its ANML text "
         "would not read back"},
        {"two deep, used one level up",
         [&] {
             // Names are known from outside in and not the other way. Deep belongs to Mid, so
             // Outer, one level up, cannot use it although it holds Mid.
             velko_type outer = type("Outer");
             velko_type mid = type("Mid");
             velko_type deep = type("Deep");
             nest(mid, deep);
             nest(outer, mid);
             member(outer, fluent("spot", deep, {"Outer"}));
             return problem({outer});
         },
         "The fluent 'Outer.spot' uses the type 'Deep', which in the type 'Outer' names nothing: its ANML text "
         "would not read back"},
        {"two deep, a base one level up",
         [&] {
             // Room and Mid are both in Outer, and Room wants Deep from within Mid. The message
             // gives Outer as the scope, the type that declares Room, because a base is read where
             // the derived type is declared.
             velko_type outer = type("Outer");
             velko_type mid = type("Mid");
             velko_type deep = type("Deep");
             velko_type room = type("Room");
             nest(mid, deep);
             nest(outer, mid);
             nest(outer, room);
             derive(room, deep);
             return problem({outer});
         },
         "The type 'Room' uses the type 'Deep', which in the type 'Outer' names nothing: its ANML text would not "
         "read back"},
        {"used where it is declared",
         [&] {
             // The first case that is taken. Room is used in Place, its own scope, in all three
             // ways refused at the top above: as a fluent's type, a fluent's parameter and an
             // action's parameter.
             velko_type place = type("Place");
             velko_type room = type("Room");
             nest(place, room);
             member(place, fluent("focus", room, {"Place"}));
             member(place, fluent("lit", boolean, {"Place"}, room));
             EXPECT_EQ(velko_user_type_add_action(place, action("visit", room, {"Place"})), 0) << last_error();
             return problem({place});
         },
         ""},
        {"a sibling as base, and a type of the top",
         [&] {
             // Hall's base is its neighbour in Place, and Room's base is Lobby from the top, known
             // in every type below it. Place is listed before Lobby, so the problem's list need
             // not put a base ahead of its use.
             velko_type place = type("Place");
             velko_type room = type("Room");
             velko_type hall = type("Hall");
             velko_type lobby = type("Lobby");
             nest(place, room);
             nest(place, hall);
             derive(hall, room);
             derive(room, lobby);
             return problem({place, lobby});
         },
         ""},
        {"two deep, used inside",
         [&] {
             // Every use here looks outward or sideways. spot, in Deep, uses the types around it,
             // Mid as its type and Outer for its parameter; inside, in Mid, uses Deep, declared
             // right there; and Room takes its neighbour Deep as base.
             velko_type outer = type("Outer");
             velko_type mid = type("Mid");
             velko_type deep = type("Deep");
             velko_type room = type("Room");
             nest(mid, deep);
             nest(outer, mid);
             nest(mid, room);
             derive(room, deep);
             member(deep, fluent("spot", mid, {"Outer", "Mid", "Deep"}, outer));
             member(mid, fluent("inside", deep, {"Outer", "Mid"}));
             return problem({outer});
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before make and not after, since making the problem is itself the call whose
        // message is compared.
        velko_reset_error_message();
        velko_problem p = c.make();
        if (!c.refusal.empty()) {
            EXPECT_TRUE(velko_problem_is_error(p));
            EXPECT_EQ(last_error(), "InvalidParameterError: " + c.refusal);
        } else {
            ASSERT_FALSE(velko_problem_is_error(p)) << last_error();
            // The problem and what the compilers make of it read back.
            const std::pair<const char*, velko_problem> made[] = {
                {"problem", p},
                {"flattened", velko_problem_flatten(p)},
            };
            // The flattened problem was already made when the array was built, but its error is
            // looked at only here, when its turn comes.
            for (const auto& [what, q] : made) {
                SCOPED_TRACE(what);
                ASSERT_FALSE(velko_problem_is_error(q)) << last_error();
                const std::string text = take(velko_problem_get_anml(q));
                velko_problem back = velko_parse_anml(env, temp_file(text).c_str());
                EXPECT_FALSE(velko_problem_is_error(back)) << last_error() << "\n" << text;
                velko_problem_destroy(back);
                // Destroys the flattened problem and spares p, which is destroyed after the branch
                // whether it was taken or refused.
                if (q.repr != p.repr) velko_problem_destroy(q);
            }
        }
        velko_problem_destroy(p);
        // What uses other parts goes first and the types go last. This is the caller's order only;
        // the members that a type holds are also destroyed here ahead of that type.
        for (velko_constant k : constants) velko_constant_destroy(k);
        for (velko_instance o : objects) velko_instance_destroy(o);
        for (velko_action a : actions) velko_action_destroy(a);
        for (velko_fluent f : fluents) velko_fluent_destroy(f);
        for (velko_type t : types) velko_type_destroy(t);
        // The lists must be empty before the next round: its loops would otherwise destroy the
        // same handles a second time.
        constants.clear();
        objects.clear();
        actions.clear();
        fluents.clear();
        types.clear();
    }
    velko_type_destroy(number);
    velko_type_destroy(boolean);
}

// A member's scope path names the types that declare it, outermost first:
// the maker takes any names, and the type checks only the last, so a path
// naming no type, the type twice, or skipping the type around it was taken
// and read back with another path. A problem refuses it by name.
TEST_F(UserTypeMembersTest, AMemberHasTheScopePathOfTheTypesThatDeclareIt) {
    velko_type boolean = velko_boolean_type(env);
    std::vector<velko_type> types;
    std::vector<velko_fluent> fluents;
    std::vector<velko_action> actions;
    std::vector<velko_constant> constants;
    auto type = [&](const char* name) {
        types.push_back(velko_user_type_new(env, name));
        return types.back();
    };
    auto nest = [&](velko_type outer, velko_type inner) {
        EXPECT_EQ(velko_user_type_add_user_type(outer, inner), 0) << last_error();
    };
    // Makes the fluent and gives it to its type in one step. The add must return 0 even for the
    // wrong paths below, because a type looks only at the last name, which is right in every case.
    auto fluent = [&](velko_type in, std::vector<const char*> path) {
        fluents.push_back(velko_fluent_new(env, "lit", boolean, path.data(), static_cast<int>(path.size()), nullptr, 0));
        EXPECT_EQ(velko_user_type_add_fluent(in, fluents.back()), 0) << last_error();
    };
    // Like the fluent lambda, for an action called tick. The name is fixed, so the expected
    // messages differ only in the path in front of it.
    auto action = [&](velko_type in, std::vector<const char*> path) {
        velko_expr body[] = {lasts_one()};
        actions.push_back(
            velko_action_new(env, "tick", path.data(), static_cast<int>(path.size()), nullptr, 0, body, 1, nullptr, 0));
        EXPECT_EQ(velko_user_type_add_action(in, actions.back()), 0) << last_error();
    };
    // Without objects: a field of a type declared inside another keeps none.
    auto constant = [&](velko_type in, std::vector<const char*> path) {
        constants.push_back(velko_constant_field_new(env, "cap", boolean, path.data(), static_cast<int>(path.size()),
                                                     nullptr, 0, nullptr, nullptr, 0));
        EXPECT_EQ(velko_user_type_add_constant(in, constants.back()), 0) << last_error();
    };
    // Here `make` returns a type and not a problem: the loop builds the problem, which lists that
    // single type.
    struct Case {
        const char* name;
        std::function<velko_type()> make;  // the type the problem lists
        std::string refusal;               // empty when the problem is taken
    };
    // Continues a message that ended in 'Room and leads up to the path that was found. It is for
    // types at the top; the nested cases spell out which type surrounds the member's own.
    const std::string at_top = "', which is declared at the problem's top, but its scope path is '";
    const std::vector<Case> cases = {
        {"a name of no type first",
         [&] {
             // X is the name of no type. The last name is Room, so Room takes the fluent, and only
             // the problem sees that nothing called X surrounds it.
             velko_type room = type("Room");
             fluent(room, {"X", "Room"});
             return room;
         },
         "The fluent 'X.Room.lit' is declared in the type 'Room" + at_top +
             "X.Room': make it with the scope path 'Room' (the types it is declared in, outermost first)"},
        {"the type twice",
         [&] {
             // The last name is right again, but the path claims a Room inside a Room, and there
             // is one Room at the top.
             velko_type room = type("Room");
             action(room, {"Room", "Room"});
             return room;
         },
         "The action 'Room.Room.tick' is declared in the type 'Room" + at_top +
             "Room.Room': make it with the scope path 'Room' (the types it is declared in, outermost first)"},
        {"without the type around it",
         [&] {
             // For Bay alone the path Bay would be right. It becomes wrong when Bay is nested in
             // Site, after the constant was added, and the path of a member does not follow.
             velko_type site = type("Site");
             velko_type bay = type("Bay");
             constant(bay, {"Bay"});
             nest(site, bay);
             return site;
         },
         "The constant 'Bay.cap' is declared in the type 'Bay', which is declared in the type 'Site', but its scope "
         "path is 'Bay': make it with the scope path 'Site.Bay' (the types it is declared in, outermost first)"},
        {"skipping a type between",
         [&] {
             // The path starts and ends correctly and leaves out Mid. The message names Mid as the
             // type around Deep, then gives the whole path that is needed, Outer.Mid.Deep.
             velko_type outer = type("Outer");
             velko_type mid = type("Mid");
             velko_type deep = type("Deep");
             fluent(deep, {"Outer", "Deep"});
             nest(mid, deep);
             nest(outer, mid);
             return outer;
         },
         "The fluent 'Outer.Deep.lit' is declared in the type 'Deep', which is declared in the type 'Mid', but its "
         "scope path is 'Outer.Deep': make it with the scope path 'Outer.Mid.Deep' (the types it is declared in, "
         "outermost first)"},
        {"a type given to another after its members",
         [&] {
             velko_type site = type("Site");
             velko_type bay = type("Bay");
             action(bay, {"Bay"});
             nest(site, bay);
             return site;
         },
         "The action 'Bay.tick' is declared in the type 'Bay', which is declared in the type 'Site', but its scope "
         "path is 'Bay': make it with the scope path 'Site.Bay' (the types it is declared in, outermost first)"},
        {"the types that declare it",
         [&] {
             // The members get their full paths before the types are nested, so at the time of the
             // adds the paths name types that do not yet hold each other. That is fine: the paths
             // have to agree with the nesting when the problem is made.
             velko_type outer = type("Outer");
             velko_type mid = type("Mid");
             velko_type deep = type("Deep");
             fluent(deep, {"Outer", "Mid", "Deep"});
             action(mid, {"Outer", "Mid"});
             fluent(outer, {"Outer"});
             nest(mid, deep);
             nest(outer, mid);
             return outer;
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        velko_reset_error_message();
        velko_type listed = c.make();
        velko_problem p = velko_problem_new(env, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, &listed, 1, nullptr, 0);
        if (!c.refusal.empty()) {
            EXPECT_TRUE(velko_problem_is_error(p));
            EXPECT_EQ(last_error(), "InvalidParameterError: " + c.refusal);
        } else {
            ASSERT_FALSE(velko_problem_is_error(p)) << last_error();
            // Read back, each member keeps its path: the text is the same.
            const std::string text = take(velko_problem_get_anml(p));
            velko_problem back = velko_parse_anml(env, temp_file(text).c_str());
            ASSERT_FALSE(velko_problem_is_error(back)) << last_error() << "\n" << text;
            // Comparing the two texts asks for more than a text that merely parses: a member that
            // came back under another path or in another type would change the second text.
            EXPECT_EQ(take(velko_problem_get_anml(back)), text);
            velko_problem_destroy(back);
        }
        velko_problem_destroy(p);
        for (velko_constant k : constants) velko_constant_destroy(k);
        for (velko_action a : actions) velko_action_destroy(a);
        for (velko_fluent f : fluents) velko_fluent_destroy(f);
        for (velko_type t : types) velko_type_destroy(t);
        constants.clear();
        actions.clear();
        fluents.clear();
        types.clear();
    }
    velko_type_destroy(boolean);
}

// A type keeps alive what its actions read: once the first problem and
// every handle of z are gone, a later problem listing the type finds z as
// it was (velko_fluent_new gives the live z back) and plans. An expression
// naming an object that is gone says which one.
TEST_F(UserTypeMembersTest, ATypeKeepsAliveWhatItsActionsRead) {
    const char* in_t[] = {"T"};
    // The only handle that lives through the whole test. Everything else made in the block below
    // is released at its end.
    velko_type t = velko_user_type_new(env, "T");
    {
        velko_type boolean = velko_boolean_type(env);
        velko_fluent z = velko_fluent_new(env, "z", boolean, nullptr, 0, nullptr, 0);
        // Assigns z at its end, so the later goal on z can be reached only by running this action.
        velko_expr body[] = {lasts_one(), at_end(velko_expr_make_assign(env, ref(z), yes()))};
        velko_action go = velko_action_new(env, "go", in_t, 1, nullptr, 0, body, 2, nullptr, 0);
        ASSERT_EQ(velko_user_type_add_action(t, go), 0) << last_error();
        velko_problem first = velko_problem_new(env, nullptr, 0, &z, 1, nullptr, 0, nullptr, 0, &t, 1, nullptr, 0);
        ASSERT_FALSE(velko_problem_is_error(first)) << last_error();
        // After this line and the three below it, the one thing left of them is what t holds: the
        // action go, and through it z.
        velko_problem_destroy(first);
        velko_action_destroy(go);
        velko_fluent_destroy(z);
        velko_type_destroy(boolean);
    }
    velko_type boolean = velko_boolean_type(env);
    velko_fluent z = velko_fluent_new(env, "z", boolean, nullptr, 0, nullptr, 0);
    // The first problem had no object of T. This one needs hall, because an action of a type runs
    // on an object of that type.
    velko_instance hall = velko_instance_new(env, "hall", t);
    // z is false at the start and must be true at the end, so the plan has to run go, made in the
    // block above and released there by its own handle.
    velko_expr statements[] = {at_start(velko_expr_make_assign(env, ref(z), no())), at_end(ref(z))};
    velko_problem later = velko_problem_new(env, nullptr, 0, &z, 1, nullptr, 0, &hall, 1, &t, 1, statements, 2);
    ASSERT_FALSE(velko_problem_is_error(later)) << last_error();
    velko_ttplan plan = velko_do_ftp_planning(later);
    ASSERT_FALSE(velko_ttplan_is_error(plan)) << last_error();
    // Starts at 0, runs on hall and lasts 1, the length given in the block above. The action has
    // survived whole, not just its name.
    EXPECT_EQ(take(velko_ttplan_get_string(plan)), "0: hall.go() [1]\n");
    EXPECT_EQ(velko_ttplan_validate(later, plan), 1) << last_error();
    velko_ttplan_destroy(plan);
    velko_problem_destroy(later);

    // Nothing keeps a fluent alive that only an expression names.
    velko_fluent gone = velko_fluent_new(env, "gone", boolean, in_t, 1, nullptr, 0);
    // The expression is made while the fluent exists. The next line releases the one handle, which
    // ends the fluent and leaves the expression behind.
    velko_expr names_gone = ref(gone);
    velko_fluent_destroy(gone);
    velko_reset_error_message();
    // Asking for the fluent and printing the expression both fail, and both messages still give
    // the full name T.gone, so the expression can tell what it named after that is gone.
    EXPECT_TRUE(velko_fluent_is_error(velko_expr_get_fluent(env, names_gone)));
    EXPECT_EQ(last_error(), "InternalError: The fluent 'T.gone' that the expression names no longer exists: "
                            "everything that held it was released");
    EXPECT_EQ(take(velko_expr_get_anml(names_gone)), "<null>");
    EXPECT_EQ(last_error(), "InternalError: The fluent 'T.gone' that the expression names no longer exists: "
                            "everything that held it was released");

    velko_instance_destroy(hall);
    velko_fluent_destroy(z);
    velko_type_destroy(boolean);
    velko_type_destroy(t);
}

// A problem made call by call whose action reads a member of the object its
// parameter names in its length and a time (x.lo): every planner, the
// validator, the ANML text and the SMV export read it per object, as they
// read lo(x); the PDDL writer refuses it by name as it refuses lo(x). Every
// call refused it as reading a constant without a value; now only one whose
// object gives it none is, by name, where lo(x) leaves that object's steps
// out.
TEST_F(UserTypeMembersTest, AMemberReadThroughAParameterTimesEachStepByItsObject) {
    velko_type u = velko_user_type_new(env, "U");
    velko_type boolean = velko_boolean_type(env);
    velko_type number = velko_integer_type(env);
    velko_instance u1 = velko_instance_new(env, "u1", u);
    velko_instance u2 = velko_instance_new(env, "u2", u);
    // Runs in parallel with `values`: u1 gets lo = 2 and u2 gets lo = 1. The two differ on
    // purpose, so that reading the wrong object's value shows up in a step's length.
    velko_instance objects[] = {u1, u2};
    velko_function_value values[] = {velko_function_value_new_default_value(integer(2)),
                                     velko_function_value_new_default_value(integer(1))};
    const char* in_u[] = {"U"};
    velko_constant lo = velko_constant_field_new(env, "lo", number, in_u, 1, nullptr, 0, objects, values, 2);
    ASSERT_EQ(velko_user_type_add_constant(u, lo), 0) << last_error();
    velko_param x = velko_parameter_new("x", u);
    velko_param of_g = velko_parameter_new("o", u);
    velko_fluent g = velko_fluent_new(env, "g", boolean, nullptr, 0, &of_g, 1);
    velko_expr xref = velko_expr_make_parameter_reference(env, x);
    // x.lo, with the parameter as the scope. The value is not known until x is bound to an object,
    // so both the length and the time below depend on the step.
    velko_expr x_lo = velko_expr_make_scoping(env, xref, velko_expr_make_constant_reference(env, lo, nullptr, 0));
    velko_expr g_x = velko_expr_make_fluent_reference(env, g, &xref, 1);
    // The length is x.lo and g(x) becomes true at start + x.lo, which is the step's end. For u1
    // that is a step of 2 with its effect at 2, for u2 a step of 1 with its effect at 1, when both
    // start at 0.
    velko_expr body[] = {velko_expr_make_assign(env, velko_expr_make_duration_anchor(env), x_lo),
                         at(velko_expr_make_plus(env, velko_expr_make_start_anchor(env), x_lo),
                            velko_expr_make_assign(env, g_x, yes()))};
    // The action belongs to the problem and not to U, so it has no scope path and must read lo
    // through its parameter.
    velko_action a = velko_action_new(env, "a", nullptr, 0, &x, 1, body, 2, nullptr, 0);
    ASSERT_FALSE(velko_action_is_error(a)) << last_error();
    std::vector<velko_expr> statements;
    // g starts out false for both objects, while the goal below asks only for g(u1). One step
    // a(u1) is therefore enough.
    for (velko_instance object : objects) {
        velko_expr o = velko_expr_make_instance_reference(env, object);
        velko_expr g_o = velko_expr_make_fluent_reference(env, g, &o, 1);
        statements.push_back(at_start(velko_expr_make_assign(env, g_o, no())));
    }
    velko_expr u1_ref = velko_expr_make_instance_reference(env, u1);
    statements.push_back(at_end(velko_expr_make_fluent_reference(env, g, &u1_ref, 1)));
    velko_problem p = velko_problem_new(env, &a, 1, &g, 1, nullptr, 0, objects, 2, &u, 1, statements.data(),
                                        static_cast<int>(statements.size()));
    ASSERT_FALSE(velko_problem_is_error(p)) << last_error();

    // Runs all four planners on a problem, validates each plan and returns the texts. A planner
    // that fails is reported and skipped, which leaves fewer than four texts, so the comparison at
    // the caller fails as well.
    auto planned = [&](velko_problem problem) {
        std::vector<std::string> texts;
        std::vector<velko_ttplan> plans = {velko_do_ftp_planning(problem), velko_do_smt_planning(problem, 6)};
        // The two planners share one signature, so their addresses can stand in one list. Their
        // plans are turned into timed plans and join the other two for the common checks.
        for (auto planner : {&velko_do_tsimple_planning, &velko_do_iw_planning}) {
            velko_potplan plan = planner(problem);
            EXPECT_FALSE(velko_potplan_is_error(plan)) << last_error();
            if (velko_potplan_is_error(plan)) continue;
            plans.push_back(velko_ttplan_from_potplan(plan));
            velko_potplan_destroy(plan);
        }
        for (velko_ttplan plan : plans) {
            EXPECT_FALSE(velko_ttplan_is_error(plan)) << last_error();
            if (velko_ttplan_is_error(plan)) continue;
            texts.push_back(take(velko_ttplan_get_string(plan)));
            EXPECT_EQ(velko_ttplan_validate(problem, plan), 1) << texts.back();
            velko_ttplan_destroy(plan);
        }
        return texts;
    };
    // The four planners must give the same text: one step from 0 of length 2, which is u1.lo.
    const std::vector<std::string> a_of_u1(4, "0: a(u1) [2]\n");
    EXPECT_EQ(planned(p), a_of_u1);
    // The validator reads u2's length as 1.
    velko_ttplan hand = velko_parse_ttplan(p, temp_file("0: a(u2) [1]\n0: a(u1) [2]\n").c_str());
    EXPECT_EQ(velko_ttplan_validate(p, hand), 1) << last_error();
    velko_ttplan_destroy(hand);
    // The right object with u2's length. The text parses, and the validator answers 0, not valid,
    // instead of refusing the call.
    hand = velko_parse_ttplan(p, temp_file("0: a(u1) [1]\n").c_str());
    EXPECT_EQ(velko_ttplan_validate(p, hand), 0) << last_error();
    velko_ttplan_destroy(hand);

    // The text writes the member as it reads it, and reads back.
    const std::string text = take(velko_problem_get_anml(p));
    EXPECT_NE(text.find("(duration := x.lo);"), std::string::npos) << text;
    velko_problem back = velko_parse_anml(env, temp_file(text).c_str());
    ASSERT_FALSE(velko_problem_is_error(back)) << last_error() << "\n" << text;
    // The problem read from the text must plan exactly like the one made by hand, so x.lo kept
    // both its meaning and its values.
    EXPECT_EQ(planned(back), a_of_u1);
    velko_problem_destroy(back);

    EXPECT_NE(take(velko_problem_get_ltl(p)), "<null>") << last_error();
    velko_reset_error_message();
    // This refusal is about what the PDDL writer can express, not about the problem: p has just
    // been planned and printed, and goes on being used below.
    EXPECT_EQ(take(velko_problem_get_pddl(p)), "<null>");
    EXPECT_EQ(last_error(), "InternalError: Found a forbidden expression '(duration := x.lo)' in action 'a': the "
                            "PDDL writer writes a duration only as one fixed number");
    velko_reset_error_message();
    // The compiler takes a length that depends on the object. Its result is only checked for an
    // error and released.
    velko_problem compiled = velko_problem_temporal_uncertainty_compiler(p);
    EXPECT_FALSE(velko_problem_is_error(compiled)) << last_error();
    if (!velko_problem_is_error(compiled)) velko_problem_destroy(compiled);

    // u3, listed too, gives lo no value: every call that takes the problem
    // refuses it by name, where lo(x) would leave the steps on u3 out.
    velko_instance u3 = velko_instance_new(env, "u3", u);
    velko_instance three[] = {u1, u2, u3};
    velko_expr u3_ref = velko_expr_make_instance_reference(env, u3);
    // The statements now also set g(u3) to false at the start, so that u3 is an ordinary object of
    // the new problem in everything but its value of lo.
    statements.push_back(
        at_start(velko_expr_make_assign(env, velko_expr_make_fluent_reference(env, g, &u3_ref, 1), no())));
    velko_problem without = velko_problem_new(env, &a, 1, &g, 1, nullptr, 0, three, 3, &u, 1, statements.data(),
                                              static_cast<int>(statements.size()));
    // Making the problem succeeds. The lack of a value is found by the calls that have to evaluate
    // or translate lo, not here.
    ASSERT_FALSE(velko_problem_is_error(without)) << last_error();
    const std::string refused = "InvalidParameterError: Found uninitialized constant in the model: lo";
    const std::string plan_path = temp_file("0: a(u1) [2]\n");
    // Parsed against p, which gives every object a value, so that the plan exists and the
    // validator's refusal below is about `without` and not about the plan. Its only step is on u1,
    // whose value is known, and it is refused even so.
    velko_ttplan u1_plan = velko_parse_ttplan(p, plan_path.c_str());
    ASSERT_FALSE(velko_ttplan_is_error(u1_plan)) << last_error();
    // Of the calls made on this problem, writing its text is the one that still succeeds: it
    // prints x.lo as a name and needs no value. Reading that text back is refused, as the last
    // entry of the table shows.
    const std::string written = take(velko_problem_get_anml(without));
    EXPECT_NE(written.find("(duration := x.lo);"), std::string::npos) << written;
    // Every entry must fail with one and the same message. The PDDL writer is among them, so the
    // lack of a value is reported ahead of its own complaint about the length.
    const std::vector<std::pair<const char*, std::function<bool()>>> takes = {
        {"ftp", [&] { return velko_ttplan_is_error(velko_do_ftp_planning(without)); }},
        {"smt", [&] { return velko_ttplan_is_error(velko_do_smt_planning(without, 6)); }},
        {"tsimple", [&] { return velko_potplan_is_error(velko_do_tsimple_planning(without)); }},
        {"iw", [&] { return velko_potplan_is_error(velko_do_iw_planning(without)); }},
        {"validate", [&] { return velko_ttplan_validate(without, u1_plan) == -1; }},
        {"ltl", [&] { return velko_problem_get_ltl(without) == nullptr; }},
        {"pddl", [&] { return velko_problem_get_pddl(without) == nullptr; }},
        {"compiler", [&] { return velko_problem_is_error(velko_problem_temporal_uncertainty_compiler(without)); }},
        {"text read back", [&] { return velko_problem_is_error(velko_parse_anml(env, temp_file(written).c_str())); }},
    };
    for (const auto& [name, refuses] : takes) {
        SCOPED_TRACE(name);
        velko_reset_error_message();
        EXPECT_TRUE(refuses());
        EXPECT_EQ(last_error(), refused);
    }
    velko_ttplan_destroy(u1_plan);
    velko_problem_destroy(without);

    velko_problem_destroy(p);
    velko_action_destroy(a);
    velko_fluent_destroy(g);
    for (velko_param param : {x, of_g}) velko_parameter_destroy(param);
    velko_constant_destroy(lo);
    for (velko_function_value table : values) velko_function_value_destroy(table);
    // Covers u1 and u2 as well, since the array `objects` holds the same two handles.
    for (velko_instance object : three) velko_instance_destroy(object);
    for (velko_type type : {number, boolean, u}) velko_type_destroy(type);
}


// A flat problem that reads a constant of a user type through an object
// (x.lo, a type holding only constants) plans as read. The grounder read
// each combination's member as no value and left every step that reads it
// out, so the ground problem had no plan; it refuses it as it refuses a
// problem that is not flat, and flattened first it grounds and plans.
TEST_F(UserTypeMembersTest, GroundingRefusesAMemberReadUntilTheProblemIsFlattened) {
    // The part that all texts share: g is false for both objects at the start and g(u1) is wanted
    // at the end. It needs U, u1 and u2, which `with` puts in front of it.
    const std::string tail =
        "fluent boolean g(U x);\n"
        "[start] g(u1) := false;\n[start] g(u2) := false;\ngoal [end] g(u1);\n";
    // Builds a whole ANML text from a type part and the start condition of the one action. The
    // type part comes first and already gives values to u1 and u2, ahead of the line that declares
    // them; the texts depend on the reader taking that order.
    auto with = [&](const std::string& head, const std::string& condition) {
        return head + "instance U u1, u2;\n" + tail + "action a(U x) { duration := 3; [start] " + condition +
               "; [end] g(x) := true; };\n";
    };
    // With x.lo == 2 as the condition, u1 passes because its lo is 2 and u2 does not because its
    // lo is 1. So a(u1) is the only step there is, and it also reaches the goal.
    const std::string only_constants = "type U with { constant integer lo; };\nu1.lo := 2;\nu2.lo := 1;\n";
    // `flat` is what velko_problem_is_flat must say before flattening, `refused` whether grounding
    // must then fail. They are kept apart because most cases are flat and are refused all the
    // same.
    struct Case {
        const char* what;
        std::string text;
        int flat;
        bool refused;
    };
    // In every text the action can run on u1 at the start, so all of them have the same plan,
    // a(u1) with length 3. They differ in how a member is read: directly, with an argument,
    // through another member, on a named object, by the problem itself, or not at all. A type with
    // a fluent makes the one problem that is not flat.
    const std::vector<Case> cases = {
        {"a type of constants", with(only_constants, "x.lo == 2"), 1, true},
        {"a member constant with parameters",
         with("type V;\ninstance V v1;\ntype U with { constant integer lo(V v); };\nu1.lo(v1) := 2;\n"
              "u2.lo(v1) := 1;\n",
              "x.lo(v1) == 2"),
         1, true},
        {"a member read through a member", with("type W with { constant integer lo; };\ninstance W w1, w2;\n"
                                                "w1.lo := 2;\nw2.lo := 1;\ntype U with { constant W w; };\n"
                                                "u1.w := w1;\nu2.w := w2;\n",
                                                "x.w.lo == 2"),
         1, true},
        {"a member of a named object", with(only_constants, "u1.lo == 2"), 1, true},
        {"a member read by the problem", with(only_constants, "g(x) == false") + "[start] u1.lo == 2;\n", 1, true},
        {"a type with a fluent too",
         with("type U with { constant integer lo; fluent boolean on; };\nu1.lo := 2;\nu2.lo := 1;\n",
              "x.lo == 2"),
         0, true},
        // No step can lose what nothing reads.
        {"a member nothing reads", with(only_constants, "g(x) == false"), 1, false},
    };
    const std::string refusal = "InternalError: The grounding phase can be only applied to flattened models!";
    // The forward planner's plan of `problem`, validated against it, or the
    // error.
    auto planned = [&](velko_problem problem) -> std::string {
        // Returns the error text in place of a plan when planning fails, so the caller's single
        // comparison covers both and a failure prints its reason.
        velko_ttplan plan = velko_do_ftp_planning(problem);
        if (velko_ttplan_is_error(plan)) return last_error();
        std::string text = take(velko_ttplan_get_string(plan));
        EXPECT_EQ(velko_ttplan_validate(problem, plan), 1) << text << last_error();
        velko_ttplan_destroy(plan);
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        velko_problem p = velko_parse_anml(env, temp_file(c.text).c_str());
        ASSERT_FALSE(velko_problem_is_error(p)) << last_error() << "\n" << c.text;
        EXPECT_EQ(velko_problem_is_flat(p), c.flat);
        // The problem is planned as it is, before any grounding. This shows that the text has a
        // solution, which the ground problem must not lose.
        EXPECT_EQ(planned(p), "0: a(u1) [3]\n");
        // All four settings of the two flags. The outcome must depend on the problem alone and not
        // on them.
        for (int fluents : {0, 1}) {
            for (int prune : {0, 1}) {
                velko_reset_error_message();
                velko_problem ground = velko_problem_ground(p, fluents, prune);
                EXPECT_EQ(velko_problem_is_error(ground), c.refused ? 1 : 0) << fluents << prune;
                EXPECT_EQ(last_error(), c.refused ? refusal : "<none>") << fluents << prune;
                if (!velko_problem_is_error(ground)) velko_problem_destroy(ground);
            }
        }
        // Done for every case, also for those that already count as flat: that is how their member
        // reads are turned into something the grounder takes.
        velko_problem flat = velko_problem_flatten(p);
        ASSERT_FALSE(velko_problem_is_error(flat)) << last_error();
        velko_problem ground = velko_problem_ground(flat, 0, 1);
        ASSERT_FALSE(velko_problem_is_error(ground)) << last_error();
        // The ground action has no parameters left and keeps the length 3. Getting a plan at all
        // is the point, for it shows that the step on u1 was not dropped.
        EXPECT_EQ(planned(ground), "0: a_0() [3]\n");
        velko_problem_destroy(ground);
        velko_problem_destroy(flat);
        velko_problem_destroy(p);
    }
}
}  // namespace
}  // namespace velko_capi_test
