// Problems through velko.h only: building, reading, writing, compiling and
// walking them.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "capi_test_util.h"
#include "text_lines.h"

namespace velko_capi_test {
namespace {

// The root folder of the test data is a macro set by the build. It carries no trailing slash that
// the code relies on, so each use appends a path that starts with one, such as kData +
// "/anml/delivery.anml".
const std::string kData = VELKO_TEST_DATA_DIR;

// A file that cannot be opened gives an empty string and no failure here, so a caller notices a
// missing file only by comparing the result with contents it knows, as the dump tests do with "old
// contents".
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The names of what an iterator walks, each element destroyed once read,
// and the iterator after them.
template <typename Iter, typename Next, typename IsError, typename Name, typename Destroy, typename Done>
std::vector<std::string> names_of(Iter it, Next next, IsError is_error, Name name, Destroy destroy, Done done) {
    std::vector<std::string> names;
    // The end of a walk and a failed step look the same: both give an error handle, which stops
    // the loop and is not destroyed. A walk that broke off early would show up as a shorter list,
    // so callers compare the whole vector.
    for (auto element = next(it); !is_error(element); element = next(it)) {
        // The name is copied into a std::string before the element it came from is destroyed, so
        // the result does not depend on how long the element's own text lives.
        names.emplace_back(name(element));
        destroy(element);
    }
    // The iterator is used up here. That lets callers pass one made in the same expression, and it
    // means they must neither step nor destroy it afterwards.
    done(it);
    return names;
}

// This and the next two wrappers bind names_of to one kind of element. The next, name and destroy
// functions must belong to the same kind as the iterator, and the last argument frees the iterator
// itself, not an element.
std::vector<std::string> action_names(velko_action_iter it) {
    return names_of(it, velko_action_iter_next, velko_action_is_error, velko_action_get_name, velko_action_destroy,
                    velko_action_iter_destroy);
}

std::vector<std::string> fluent_names(velko_fluent_iter it) {
    return names_of(it, velko_fluent_iter_next, velko_fluent_is_error, velko_fluent_get_name, velko_fluent_destroy,
                    velko_fluent_iter_destroy);
}

std::vector<std::string> instance_names(velko_instance_iter it) {
    return names_of(it, velko_instance_iter_next, velko_instance_is_error, velko_instance_get_name,
                    velko_instance_destroy, velko_instance_iter_destroy);
}

using velko::test_support::sorted_lines;

// The fixture adds temporary files to CapiTest. A test asks temp_file for a path, the path is
// recorded in files, and TearDown removes it, so tests need no cleanup of their own even when an
// ASSERT ends them early.
class ProblemsTest : public CapiTest {
protected:
    void TearDown() override {
        // The result of remove is ignored, so a path the test has already deleted itself, as the
        // failed PDDL dump test does, causes no trouble. The files go before the base class tears
        // down its part.
        for (const std::string& f : files) std::remove(f.c_str());
        CapiTest::TearDown();
    }
    std::string temp_file(const std::string& contents) {
        // mkstemp writes the chosen name over the six X characters, so this must be a writable
        // array and not a pointer to a literal.
        char name[] = "/tmp/velko_capi_XXXXXX";
        int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        // mkstemp has already created the file and opened it. Only the unique name is wanted, so
        // the descriptor is closed and the contents are written through a stream opened on the
        // path.
        close(fd);
        files.emplace_back(name);
        // The stream is a temporary, destroyed at the end of this statement, which flushes and
        // closes the file. The contents are therefore on disk before the path is handed to a
        // reader.
        std::ofstream(name) << contents;
        return name;
    }
    // The caller owns the problem and must destroy it. The check is an EXPECT because a fatal
    // ASSERT can only be used in a function returning void, so after a failed parse the test goes
    // on with an error handle.
    velko_problem delivery() {
        velko_problem p = velko_parse_anml(env, (kData + "/anml/delivery.anml").c_str());
        EXPECT_FALSE(velko_problem_is_error(p)) << last_error();
        return p;
    }
    // Paths made by temp_file during the current test, in order of creation. GoogleTest makes a
    // new fixture object for each test, so the list starts empty every time.
    std::vector<std::string> files;
};

TEST_F(ProblemsTest, ReadsAnmlAndWalksItsParts) {
    velko_problem p = delivery();
    // Iterators keep the problem alive after its last handle is gone.
    velko_action_iter actions = velko_problem_get_actions(p);
    // Two iterators are taken over the same instances. Stepping first to fetch the depot must not
    // move all, which is still expected to yield the depot as its first name further down.
    velko_instance_iter all = velko_problem_get_instances(p);
    velko_instance_iter first = velko_problem_get_instances(p);
    velko_instance depot = velko_instance_iter_next(first);
    // The element outlives the iterator it came from: depot is still used after this line to find
    // its type, and has to be destroyed on its own.
    velko_instance_iter_destroy(first);
    velko_type location = velko_instance_get_type(depot);
    // The type comes from an instance rather than from a name, so the filter gets the very type
    // the problem uses. It should keep the three places of the seven instances and drop p1, p2, t1
    // and t2.
    velko_instance_iter depots = velko_problem_get_user_type_instances(p, location);
    velko_fluent_iter fluents = velko_problem_get_fluents(p);
    EXPECT_EQ(velko_problem_is_flat(p), 1);
    EXPECT_EQ(velko_problem_has_temporal_uncertainty(p), 0);
    // From here on only the iterators and the two element handles remain. The questions put to p
    // itself had to come earlier.
    velko_problem_destroy(p);

    EXPECT_EQ(action_names(actions), (std::vector<std::string>{"drive", "load", "unload"}));
    EXPECT_EQ(instance_names(all),
              (std::vector<std::string>{"depot", "farm", "market", "p1", "p2", "t1", "t2"}));
    EXPECT_EQ(instance_names(depots), (std::vector<std::string>{"depot", "farm", "market"}));
    int count = 0;
    // The fluents are walked by hand because fluent_names would destroy the iterator, and the
    // check after the count needs it still there.
    for (velko_fluent f = velko_fluent_iter_next(fluents); !velko_fluent_is_error(f);
         f = velko_fluent_iter_next(fluents)) {
        ++count;
        velko_fluent_destroy(f);
    }
    EXPECT_EQ(count, 4);
    // Stepping once more past the end must give an error handle again, not start over or fail in
    // some other way.
    EXPECT_TRUE(velko_fluent_is_error(velko_fluent_iter_next(fluents)));
    velko_fluent_iter_destroy(fluents);
    velko_instance_destroy(depot);
    velko_type_destroy(location);
    // Running off the end of an iterator counts as a normal result, not as a failure: after five
    // walks to the end no error message has been recorded.
    EXPECT_EQ(velko_get_last_error_message(), nullptr);
}

TEST_F(ProblemsTest, BuildsFromObjectsAndKeepsExpressionOrder) {
    // Each list is passed as an array and its count, in the order actions, fluents, constants,
    // instances, types and statements. The counts -1 and -5 with null arrays are there to show
    // that a negative count is taken as an empty list.
    velko_problem empty = velko_problem_new(env, nullptr, -1, nullptr, 0, nullptr, -5, nullptr, 0, nullptr, 0,
                                            nullptr, 0);
    ASSERT_FALSE(velko_problem_is_error(empty)) << last_error();
    EXPECT_EQ(velko_problem_is_flat(empty), 1);
    velko_action_iter none = velko_problem_get_actions(empty);
    // The first step on an empty list already gives the error handle that marks the end, so a
    // caller needs no separate check for emptiness.
    EXPECT_TRUE(velko_action_is_error(velko_action_iter_next(none)));
    velko_action_iter_destroy(none);
    velko_problem_destroy(empty);

    velko_type boolean = velko_boolean_type(env);
    velko_fluent f = velko_fluent_new(env, "f", boolean, nullptr, 0, nullptr, 0);
    velko_fluent g = velko_fluent_new(env, "g", boolean, nullptr, 0, nullptr, 0);
    velko_expr made_first = velko_expr_make_fluent_reference(env, g, nullptr, 0);
    velko_expr made_second = velko_expr_make_fluent_reference(env, f, nullptr, 0);
    velko_fluent fs[] = {g, f};
    // The order is turned round on purpose: the node for g was made first, but the one for f is
    // listed first. If the problem sorted its statements by the age of their nodes, the first
    // comparison below would meet made_first and fail.
    velko_expr es[] = {made_second, made_first};
    velko_problem p = velko_problem_new(env, nullptr, 0, fs, 2, nullptr, 0, nullptr, 0, nullptr, 0, es, 2);
    ASSERT_FALSE(velko_problem_is_error(p)) << last_error();
    // In the order given, whatever order the nodes were made in.
    velko_expr_iter it = velko_problem_get_expressions(p);
    // The repr fields are compared rather than printed text, so the iterator has to hand back the
    // very node that was given, not an equal copy.
    EXPECT_EQ(velko_expr_iter_next(it).repr, made_second.repr);
    EXPECT_EQ(velko_expr_iter_next(it).repr, made_first.repr);
    EXPECT_TRUE(velko_expr_is_error(velko_expr_iter_next(it)));
    velko_expr_iter_destroy(it);
    // The same statements in the other order are another problem.
    velko_expr other_order[] = {made_first, made_second};
    velko_problem q = velko_problem_new(env, nullptr, 0, fs, 2, nullptr, 0, nullptr, 0, nullptr, 0, other_order, 2);
    ASSERT_FALSE(velko_problem_is_error(q)) << last_error();
    it = velko_problem_get_expressions(q);
    EXPECT_EQ(velko_expr_iter_next(it).repr, made_first.repr);
    EXPECT_EQ(velko_expr_iter_next(it).repr, made_second.repr);
    velko_expr_iter_destroy(it);
    // p is walked again after q was built from the same two nodes in the other order. Its first
    // statement must still be made_second, so making q may not reorder what p holds.
    it = velko_problem_get_expressions(p);
    EXPECT_EQ(velko_expr_iter_next(it).repr, made_second.repr);
    velko_expr_iter_destroy(it);
    velko_problem_destroy(q);

    // One name space: a second fluent named f is a redefinition.
    velko_type number = velko_integer_type(env);
    // The second f is an integer while the first is boolean. The clash therefore comes from the
    // name alone, and a difference in type does not make the two names distinct.
    velko_fluent other = velko_fluent_new(env, "f", number, nullptr, 0, nullptr, 0);
    velko_fluent clash[] = {f, other};
    EXPECT_TRUE(velko_problem_is_error(
        velko_problem_new(env, nullptr, 0, clash, 2, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0)));
    EXPECT_EQ(last_error(), "RedefinitionError: Name 'f' already defined in this scope");
    // These handles go while p still lists f and g. Destroying p afterwards relies on a problem
    // not depending on the caller's handles to its parts.
    for (velko_fluent x : {f, g, other}) velko_fluent_destroy(x);
    velko_problem_destroy(p);
    velko_type_destroy(number);
    velko_type_destroy(boolean);
}

// A statement is a condition or an effect: a problem or an action given a
// time, a number or an object as a statement printed it as one ("end;"),
// text the reader refuses. Each is refused by name where the problem or the
// action is made, as the reader refuses it; conditions, effects and foralls
// read from a file are taken.
TEST_F(ProblemsTest, StatementsAreConditionsOrEffects) {
    velko_type boolean = velko_boolean_type(env);
    velko_type number = velko_integer_type(env);
    velko_type room = velko_user_type_new(env, "Room");
    velko_instance hall = velko_instance_new(env, "hall", room);
    velko_fluent p = velko_fluent_new(env, "p", boolean, nullptr, 0, nullptr, 0);
    velko_fluent level = velko_fluent_new(env, "level", number, nullptr, 0, nullptr, 0);
    velko_fluent at = velko_fluent_new(env, "at", room, nullptr, 0, nullptr, 0);
    velko_fluent fluents[] = {p, level, at};
    velko_expr level_ref = velko_expr_make_fluent_reference(env, level, nullptr, 0);
    // text is the statement as the error message prints it and type is its type as the message
    // prints it, so the two are enough to build the whole expected refusal.
    struct Case {
        velko_expr statement;
        const char* text;
        const char* type;
    };
    // A literal has a range holding only its own value as its type, so 3 is reported as "integer
    // [3, 3]" and 1/2 as "float [1/2, 1/2]". A reference to level, or a sum with it, keeps the
    // plain integer type, and an object or a fluent over objects has its user type.
    const Case refused[] = {
        {velko_expr_make_end_anchor(env), "end", "float"},
        {velko_expr_make_start_anchor(env), "start", "float"},
        {velko_expr_make_duration_anchor(env), "duration", "float"},
        {integer(3), "3", "integer [3, 3]"},
        {rational(1, 2), "1/2", "float [1/2, 1/2]"},
        {level_ref, "level", "integer"},
        {velko_expr_make_plus(env, level_ref, integer(1)), "(level + 1)", "integer"},
        {velko_expr_make_fluent_reference(env, at, nullptr, 0), "at", "Room"},
        {velko_expr_make_instance_reference(env, hall), "hall", "Room"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.text);
        // An expression that could not be made would also be turned down by the calls below, so
        // the statement itself is checked first.
        ASSERT_FALSE(velko_expr_is_error(c.statement)) << last_error();
        const std::string refusal = std::string("TypeCheckingError: The expression '") + c.text +
                                    "' should be boolean or void, but it is " + c.type;
        // The cases are const while the functions take a pointer to modifiable handles. The local
        // copy gives them one, and its address serves as an array of one statement.
        velko_expr statement = c.statement;
        // The problem and the action must report the same text. The message is cleared before each
        // call, or the action's check could pass on what the problem's refusal left behind.
        velko_reset_error_message();
        // All three fluents, the object and its type are listed here, so the refusal cannot come
        // from the separate rule that a problem must list every part its statements use.
        EXPECT_TRUE(velko_problem_is_error(
            velko_problem_new(env, nullptr, 0, fluents, 3, nullptr, 0, &hall, 1, &room, 1, &statement, 1)));
        EXPECT_EQ(last_error(), refusal);
        velko_reset_error_message();
        EXPECT_TRUE(velko_action_is_error(
            velko_action_new(env, "act", nullptr, 0, nullptr, 0, &statement, 1, nullptr, 0)));
        EXPECT_EQ(last_error(), refusal);
    }

    velko_expr at_start = velko_expr_make_point_interval(env, velko_expr_make_start_anchor(env));
    // One statement of each accepted kind: a boolean fluent as it stands, a comparison, and an
    // assignment at a time. level is an integer and was refused alone above, but both statements
    // built from it are taken.
    velko_expr taken[] = {
        velko_expr_make_fluent_reference(env, p, nullptr, 0),
        velko_expr_make_ge(env, level_ref, integer(2)),
        velko_expr_make_temporal_expression(env, at_start, velko_expr_make_assign(env, level_ref, integer(0))),
    };
    // The same three statements go into the action here and directly into the problem below, so
    // both ways of giving statements are shown to take them.
    velko_action act = velko_action_new(env, "act", nullptr, 0, nullptr, 0, taken, 3, nullptr, 0);
    ASSERT_FALSE(velko_action_is_error(act)) << last_error();
    velko_problem made = velko_problem_new(env, &act, 1, fluents, 3, nullptr, 0, &hall, 1, &room, 1, taken, 3);
    ASSERT_FALSE(velko_problem_is_error(made)) << last_error();
    const std::string text = take(velko_problem_get_anml(made));
    // The string from temp_file is a temporary that lives to the end of the full expression, so
    // the pointer from c_str stays valid for the whole call. Storing that pointer for later use
    // would leave it dangling.
    velko_problem back = velko_parse_anml(env, temp_file(text).c_str());
    EXPECT_FALSE(velko_problem_is_error(back)) << last_error() << "\n" << text;

    // A forall's statements, read from a file, listed again.
    velko_problem read = velko_parse_anml(
        env, temp_file("fluent boolean q;\ntype Door;\ninstance Door front;\nforall (Door d) { [start] q := true; };\n")
                 .c_str());
    ASSERT_FALSE(velko_problem_is_error(read)) << last_error();
    velko_fluent_iter read_fluents = velko_problem_get_fluents(read);
    // The text declares one fluent, one object and one statement, so the first step of each
    // iterator below gives the only element, and no loop is needed to pick it out.
    velko_fluent q = velko_fluent_iter_next(read_fluents);
    velko_instance_iter read_objects = velko_problem_get_instances(read);
    velko_instance front = velko_instance_iter_next(read_objects);
    velko_type door = velko_instance_get_type(front);
    velko_expr_iter read_statements = velko_problem_get_expressions(read);
    velko_expr forall = velko_expr_iter_next(read_statements);
    // The new problem is put together from handles taken out of the one just read. This requires
    // both to belong to the same environment, and the forall needs q, front and Door listed beside
    // it.
    velko_problem again = velko_problem_new(env, nullptr, 0, &q, 1, nullptr, 0, &front, 1, &door, 1, &forall, 1);
    EXPECT_FALSE(velko_problem_is_error(again)) << last_error();

    velko_problem_destroy(again);
    velko_expr_iter_destroy(read_statements);
    velko_type_destroy(door);
    velko_instance_destroy(front);
    velko_instance_iter_destroy(read_objects);
    velko_fluent_destroy(q);
    velko_fluent_iter_destroy(read_fluents);
    velko_problem_destroy(read);
    velko_problem_destroy(back);
    velko_problem_destroy(made);
    velko_action_destroy(act);
    for (velko_fluent f : fluents) velko_fluent_destroy(f);
    velko_instance_destroy(hall);
    for (velko_type t : {room, number, boolean}) velko_type_destroy(t);
}

// The objects of a type are those of the type and of the types deriving
// from it as they are when asked: a base given to a type of the problem
// after an earlier answer counts in the next one. The PDDL problem's facts
// of a constant over the type are another matter: a parameter ranges over
// the objects declared of its own type, as in every planner, before and
// after the base is given, and the written types carry no bases, so
// (fuelled t1) would not read back.
TEST_F(ProblemsTest, TheObjectsOfATypeFollowBasesGivenLater) {
    // The truck has no base yet. The test asks the same questions before and after it gets one,
    // without making the problem again in between.
    velko_type vehicle = velko_user_type_new(env, "vehicle");
    velko_type truck = velko_user_type_new(env, "truck");
    velko_type boolean = velko_boolean_type(env);
    velko_instance t1 = velko_instance_new(env, "t1", truck);
    velko_instance v1 = velko_instance_new(env, "v1", vehicle);
    velko_instance objects[] = {t1, v1};
    velko_type types[] = {vehicle, truck};
    velko_param v = velko_parameter_new("v", vehicle);
    // The default value makes fuelled true for every argument, so which facts the PDDL text holds
    // depends only on the objects the parameter ranges over, not on the values.
    velko_function_value always = velko_function_value_new_default_value(yes());
    velko_constant fuelled = velko_constant_new(env, "fuelled", boolean, nullptr, 0, &v, 1, always);
    ASSERT_FALSE(velko_constant_is_error(fuelled)) << last_error();
    velko_problem p = velko_problem_new(env, nullptr, 0, nullptr, 0, &fuelled, 1, objects, 2, types, 2, nullptr, 0);
    ASSERT_FALSE(velko_problem_is_error(p)) << last_error();
    // With no link between the two types, a vehicle is only v1. This earlier answer matters: if
    // the problem kept it, the later question would not find t1.
    EXPECT_EQ(instance_names(velko_problem_get_user_type_instances(p, vehicle)), std::vector<std::string>{"v1"});
    const std::string before = take(velko_problem_get_pddl(p));
    EXPECT_NE(before.find("(fuelled v1)"), std::string::npos) << before;
    EXPECT_EQ(before.find("(fuelled t1)"), std::string::npos) << before;
    // The call changes the type, not the problem, and returns 0 on success. p was made before and
    // holds the same type, so it sees the new base.
    ASSERT_EQ(velko_user_type_add_base_type(truck, vehicle), 0) << last_error();
    // The names come in the order in which the objects were listed, t1 before v1, not with the
    // type's own objects first.
    EXPECT_EQ(instance_names(velko_problem_get_user_type_instances(p, vehicle)),
              (std::vector<std::string>{"t1", "v1"}));
    // Bases work in one direction: a truck now counts as a vehicle, but v1 does not become a
    // truck.
    EXPECT_EQ(instance_names(velko_problem_get_user_type_instances(p, truck)), std::vector<std::string>{"t1"});
    const std::string after = take(velko_problem_get_pddl(p));
    // The whole texts are compared, so beyond the missing (fuelled t1) nothing else in the PDDL
    // may change with the base either, the declared types included.
    EXPECT_EQ(after, before);
    velko_problem_destroy(p);
    velko_constant_destroy(fuelled);
    velko_function_value_destroy(always);
    velko_parameter_destroy(v);
    velko_type_destroy(boolean);
    for (velko_instance i : objects) velko_instance_destroy(i);
    for (velko_type t : types) velko_type_destroy(t);
    // None of the questions, before or after the change, may have left an error message behind.
    EXPECT_EQ(velko_get_last_error_message(), nullptr);
}

// A problem made of parts it does not list would print as ANML that names
// what the text never declares. Every part an action, a user type, an
// object or a statement uses must be listed; the refusal names the first
// one missing, and the problem that lists them all prints a text that
// reads back.
TEST_F(ProblemsTest, AProblemListsEveryPartItsPartsUse) {
    // The parts made here are shared by all the cases below. Each case lists a different selection
    // of them, so a single missing part is what sets a refusal apart from the last case.
    velko_type boolean = velko_boolean_type(env);
    velko_type number = velko_integer_type(env);
    velko_type room = velko_user_type_new(env, "Room");
    velko_instance hall = velko_instance_new(env, "hall", room);
    velko_param r = velko_parameter_new("r", room);
    velko_fluent p = velko_fluent_new(env, "p", boolean, nullptr, 0, nullptr, 0);
    velko_fluent lit = velko_fluent_new(env, "lit", boolean, nullptr, 0, &r, 1);
    velko_function_value three = velko_function_value_new_default_value(integer(3));
    velko_constant k = velko_constant_new(env, "k", number, nullptr, 0, nullptr, 0, three);
    velko_expr at_start = velko_expr_make_point_interval(env, velko_expr_make_start_anchor(env));
    velko_expr reads_p = velko_expr_make_temporal_expression(env, at_start, velko_expr_make_fluent_reference(env, p, nullptr, 0));
    // The constant's default is 3, so the condition reads 3 > 2 and holds. What counts for this
    // test is that the action uses k, which makes it depend on the constant as well as on the
    // fluent p.
    velko_expr reads_k = velko_expr_make_temporal_expression(
        env, at_start, velko_expr_make_gt(env, velko_expr_make_constant_reference(env, k, nullptr, 0), integer(2)));
    velko_expr a_expressions[] = {reads_p, reads_k};
    velko_action a = velko_action_new(env, "a", nullptr, 0, nullptr, 0, a_expressions, 2, nullptr, 0);
    velko_expr hall_ref = velko_expr_make_instance_reference(env, hall);
    // This one statement needs a chain of parts: the fluent lit, the object hall as its argument,
    // and through hall the type Room. The two cases that use it each break the chain at a
    // different link.
    velko_expr lights_hall = velko_expr_make_temporal_expression(
        env, at_start, velko_expr_make_assign(env, velko_expr_make_fluent_reference(env, lit, &hall_ref, 1), yes()));
    // A user type whose action reads a fluent of the problem's scope.
    velko_type big = velko_user_type_new(env, "Big");
    // The scope of the action is given as a path of type names with its length. It is also what
    // makes the refusal speak of 'Big.b' and not just of 'b'.
    const char* in_big[] = {"Big"};
    velko_action b = velko_action_new(env, "b", in_big, 1, nullptr, 0, &reads_p, 1, nullptr, 0);
    ASSERT_EQ(velko_user_type_add_action(big, b), 0) << last_error();

    // The vectors follow the order of the lists in velko_problem_new. The refusal is kept without
    // its leading "InvalidParameterError: ", which the loop adds.
    struct Case {
        const char* name;
        std::vector<velko_action> actions;
        std::vector<velko_fluent> fluents;
        std::vector<velko_constant> constants;
        std::vector<velko_instance> instances;
        std::vector<velko_type> types;
        std::vector<velko_expr> statements;
        std::string refusal;  // empty: taken, and its text reads back
    };
    // The third row lists no action at all: p is missed only because the listed type Big holds b,
    // so the search goes into the types. In the fourth, lit and Room are there but hall is not,
    // and in the fifth hall is there but its type is not.
    const std::vector<Case> cases = {
        {"unlisted fluent", {a}, {}, {k}, {}, {}, {},
         "The action 'a' uses the fluent 'p', which the problem does not list"},
        {"unlisted constant", {a}, {p}, {}, {}, {}, {},
         "The action 'a' uses the constant 'k', which the problem does not list"},
        {"user type's action", {}, {}, {}, {}, {big}, {},
         "The action 'Big.b' uses the fluent 'p', which the problem does not list"},
        {"unlisted object", {}, {lit}, {}, {}, {room}, {lights_hall},
         "The problem's statement uses the object 'hall', which the problem does not list"},
        {"unlisted type", {}, {lit}, {}, {hall}, {}, {lights_hall},
         "The object 'hall' uses the type 'Room', which the problem does not list"},
        {"all listed", {a}, {p, lit}, {k}, {hall}, {room, big}, {lights_hall}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A message left by an earlier case is cleared, so the text checked below can only come
        // from this one.
        velko_reset_error_message();
        // The casts are needed because the case is const while the parameters are pointers to
        // modifiable handles. An empty vector may give a null pointer, which goes with a count of
        // 0 and stands for an empty list.
        velko_problem made = velko_problem_new(
            env, const_cast<velko_action*>(c.actions.data()), static_cast<int>(c.actions.size()),
            const_cast<velko_fluent*>(c.fluents.data()), static_cast<int>(c.fluents.size()),
            const_cast<velko_constant*>(c.constants.data()), static_cast<int>(c.constants.size()),
            const_cast<velko_instance*>(c.instances.data()), static_cast<int>(c.instances.size()),
            const_cast<velko_type*>(c.types.data()), static_cast<int>(c.types.size()),
            const_cast<velko_expr*>(c.statements.data()), static_cast<int>(c.statements.size()));
        if (!c.refusal.empty()) {
            EXPECT_TRUE(velko_problem_is_error(made));
            EXPECT_EQ(last_error(), "InvalidParameterError: " + c.refusal);
            velko_problem_destroy(made);
            continue;
        }
        ASSERT_FALSE(velko_problem_is_error(made)) << last_error();
        // Being accepted is not enough for the last case: its text must also be readable, which
        // shows that the parts the rule asks for are the ones the text has to declare.
        const std::string text = take(velko_problem_get_anml(made));
        velko_problem back = velko_parse_anml(env, temp_file(text).c_str());
        EXPECT_FALSE(velko_problem_is_error(back)) << last_error() << "\n" << text;
        velko_problem_destroy(back);
        velko_problem_destroy(made);
    }
    velko_action_destroy(b);
    velko_type_destroy(big);
    velko_action_destroy(a);
    velko_constant_destroy(k);
    velko_function_value_destroy(three);
    velko_fluent_destroy(lit);
    velko_fluent_destroy(p);
    velko_parameter_destroy(r);
    velko_instance_destroy(hall);
    for (velko_type t : {room, number, boolean}) velko_type_destroy(t);
}

// A constant whose value table stays empty would print as a declaration
// without a value, which the ANML reader refuses: the text is refused
// instead, naming the constant, and printed once the table has a value.
TEST_F(ProblemsTest, AConstantWithoutAValueIsNotPrinted) {
    velko_type number = velko_integer_type(env);
    velko_type room = velko_user_type_new(env, "Room");
    velko_type big = velko_user_type_new(env, "Big");
    velko_instance hall = velko_instance_new(env, "hall", room);
    velko_param r = velko_parameter_new("r", room);
    const char* in_big[] = {"Big"};
    // A new function value has neither a default nor any assignment. The test keeps its own
    // handles to these two tables so that it can fill them after the constants and the problem
    // exist.
    velko_function_value empty_k = velko_function_value_new();
    velko_function_value empty_per_room = velko_function_value_new();
    velko_constant k = velko_constant_new(env, "k", number, nullptr, 0, nullptr, 0, empty_k);
    velko_constant per_room = velko_constant_new(env, "per_room", number, nullptr, 0, &r, 1, empty_per_room);
    // The field of a user type gets no function value at all, only a null argument, which is a
    // second way for a constant to end up without a value.
    velko_constant size = velko_constant_field_new(env, "size", number, in_big, 1, nullptr, 0, nullptr, nullptr, 0);
    ASSERT_EQ(velko_user_type_add_constant(big, size), 0) << last_error();
    velko_expr hall_ref = velko_expr_make_instance_reference(env, hall);

    struct Case {
        const char* name;
        std::vector<velko_constant> constants;
        std::vector<velko_type> types;
        // The functions capture the tables and handles by reference, so they act on the test's own
        // variables and are valid only while the test runs.
        std::function<void()> give_a_value;  // none: the test ends at the refusal
        std::string constant;
    };
    // The two fillings differ. k takes a default, while per_room gets one entry for hall, which is
    // the only Room listed, so that single entry covers all its arguments.
    const std::vector<Case> cases = {
        {"without parameters", {k}, {room},
         [&] { EXPECT_EQ(velko_function_value_set_default_value(empty_k, integer(2)), 0) << last_error(); }, "k"},
        {"with a parameter", {per_room}, {room},
         [&] { EXPECT_EQ(velko_function_value_add_assignment(empty_per_room, &hall_ref, 1, integer(4)), 0); },
         "per_room"},
        {"of a user type", {}, {room, big}, nullptr, "Big.size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        velko_problem p = velko_problem_new(
            env, nullptr, 0, nullptr, 0, const_cast<velko_constant*>(c.constants.data()),
            static_cast<int>(c.constants.size()), &hall, 1, const_cast<velko_type*>(c.types.data()),
            static_cast<int>(c.types.size()), nullptr, 0);
        // A constant without a value does not stop the problem from being made. Only printing it
        // is refused, so a caller may build first and set the values later.
        ASSERT_FALSE(velko_problem_is_error(p)) << last_error();
        const std::string refusal = "InvalidParameterError: The constant '" + c.constant +
                                    "' has no value to print: the ANML reader refuses a constant declared without one";
        // The two ways of printing report failure differently: the one returning text gives null,
        // the one writing a file gives -1. Both leave the same message.
        EXPECT_EQ(velko_problem_get_anml(p), nullptr);
        EXPECT_EQ(last_error(), refusal);
        const std::string out = temp_file("old contents");
        EXPECT_EQ(velko_dump_anml(p, out.c_str()), -1);
        EXPECT_EQ(last_error(), refusal);
        // The text has to be made before the file is opened for writing, since opening it would
        // already cut it to nothing. The old contents show that this order is kept.
        EXPECT_EQ(read_file(out), "old contents");
        // An empty std::function tests as false, which is how the Big.size row skips this part.
        if (c.give_a_value) {
            // The value goes into the table after both the constant and the problem were made, and
            // the same p then prints. The constant thus shares its table with the caller's handle,
            // and printing reads it at the time of the call.
            c.give_a_value();
            const std::string text = take(velko_problem_get_anml(p));
            velko_problem back = velko_parse_anml(env, temp_file(text).c_str());
            EXPECT_FALSE(velko_problem_is_error(back)) << last_error() << "\n" << text;
            velko_problem_destroy(back);
        }
        velko_problem_destroy(p);
    }
    for (velko_constant c : {k, per_room, size}) velko_constant_destroy(c);
    for (velko_function_value v : {empty_k, empty_per_room}) velko_function_value_destroy(v);
    velko_parameter_destroy(r);
    velko_instance_destroy(hall);
    for (velko_type t : {big, room, number}) velko_type_destroy(t);
}

TEST_F(ProblemsTest, MissingFilesAreNamed) {
    const std::string missing = "/nonexistent/dir/x.anml";
    EXPECT_TRUE(velko_problem_is_error(velko_parse_anml(env, missing.c_str())));
    EXPECT_EQ(last_error(), "InvalidParameterError: File '" + missing + "' does not exist!");

    // Both files are missing here and the domain is the one named, so it is looked at first. The
    // next call passes a real domain, which lets the reader get as far as the problem file.
    const std::string domain = "/nonexistent/d.pddl", problem = "/nonexistent/p.pddl";
    EXPECT_TRUE(velko_problem_is_error(velko_parse_pddl(env, domain.c_str(), problem.c_str())));
    // Messages of the PDDL reader say "Input file" and end with a newline, while those of the ANML
    // reader do neither. Callers that compare or trim messages meet both forms.
    EXPECT_EQ(last_error(), "InvalidParameterError: Input file '" + domain + "' does not exist!\n");
    const std::string real_domain = kData + "/pddl/transport_domain.pddl";
    EXPECT_TRUE(velko_problem_is_error(velko_parse_pddl(env, real_domain.c_str(), problem.c_str())));
    EXPECT_EQ(last_error(), "InvalidParameterError: Input file '" + problem + "' does not exist!\n");

    // The same domain with its real problem file is read without error, so the refusals above came
    // from the missing paths and not from the domain's contents.
    velko_problem p = velko_parse_pddl(env, real_domain.c_str(), (kData + "/pddl/transport_problem.pddl").c_str());
    EXPECT_FALSE(velko_problem_is_error(p)) << last_error();
    velko_problem_destroy(p);
}

// A folder opens as a stream whose first read fails: every reader names it
// rather than passing on the standard library's text, or reading nothing.
TEST_F(ProblemsTest, FoldersGivenAsFilesAreNamed) {
    const std::string folder = ::testing::TempDir();
    const std::string domain = kData + "/pddl/transport_domain.pddl";
    const std::string problem = kData + "/pddl/transport_problem.pddl";
    EXPECT_TRUE(velko_problem_is_error(velko_parse_anml(env, folder.c_str())));
    EXPECT_EQ(last_error(), "InvalidParameterError: File '" + folder + "' is a folder, not a file");
    // The folder takes the place of the domain first and of the problem next, each time beside a
    // real file, so both positions have a check of their own.
    EXPECT_TRUE(velko_problem_is_error(velko_parse_pddl(env, folder.c_str(), problem.c_str())));
    EXPECT_EQ(last_error(), "InvalidParameterError: Input file '" + folder + "' is a folder, not a file\n");
    EXPECT_TRUE(velko_problem_is_error(velko_parse_pddl(env, domain.c_str(), folder.c_str())));
    EXPECT_EQ(last_error(), "InvalidParameterError: Input file '" + folder + "' is a folder, not a file\n");

    // A plan is read against a problem, so a sound one is needed before the plan reader can get to
    // the path it is given.
    velko_problem p = delivery();
    velko_reset_error_message();
    EXPECT_TRUE(velko_ttplan_is_error(velko_parse_ttplan(p, folder.c_str())));
    EXPECT_EQ(last_error(), "InvalidParameterError: File '" + folder + "' is a folder, not a file");
    velko_problem_destroy(p);
}

TEST_F(ProblemsTest, DumpWritesTheTextAndSparesFilesOnFailure) {
    velko_problem p = delivery();
    const std::string text = take(velko_problem_get_anml(p));
    EXPECT_NE(text.find("drive"), std::string::npos);

    const std::string out = temp_file("old contents");
    EXPECT_EQ(velko_dump_anml(p, out.c_str()), 0) << last_error();
    // The dump adds one newline after the text that velko_problem_get_anml returns. A caller
    // comparing a written file with the text has to allow for it.
    EXPECT_EQ(read_file(out), text + "\n");

    // The written text reads back (the expressions may come out in another
    // order, as their nodes already exist).
    velko_problem again = velko_parse_anml(env, out.c_str());
    ASSERT_FALSE(velko_problem_is_error(again)) << last_error();
    // Only the lengths are compared. Statements in another order move whole pieces of text about
    // without changing the total, while a lost or an added one would change it.
    EXPECT_EQ(take(velko_problem_get_anml(again)).size(), text.size());
    velko_problem_destroy(again);

    const std::string kept = temp_file("old contents");
    // The null handle is noticed before the file is opened, so the file keeps its contents
    // although its path is a good one.
    EXPECT_EQ(velko_dump_anml(velko_problem{nullptr}, kept.c_str()), -1);
    EXPECT_EQ(last_error(), kDerefError);
    EXPECT_EQ(read_file(kept), "old contents");

    // The folder does not exist, so opening for writing fails however the rest of the call went.
    // The problem itself has just been dumped without error.
    const std::string bad = "/nonexistent/dir/out.anml";
    EXPECT_EQ(velko_dump_anml(p, bad.c_str()), -1);
    EXPECT_EQ(last_error(), "InvalidParameterError: Unable to open file '" + bad + "' for writing!");
    velko_problem_destroy(p);
}

// A process printed as an action would read back as an action without a
// duration, which the planners take; printed as a process it reads back as
// the same problem and stays refused.
TEST_F(ProblemsTest, APrintedProcessReadsBackAsAProcess) {
    velko_problem p = velko_parse_anml(env, (kData + "/anml/heater_process.anml").c_str());
    ASSERT_FALSE(velko_problem_is_error(p)) << last_error();
    const std::string text = take(velko_problem_get_anml(p));
    // Both the presence of the process heading and the absence of an action of the same name are
    // checked, so a text that printed it twice in different forms would fail too.
    EXPECT_NE(text.find("process heating() {\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("action heating"), std::string::npos) << text;

    velko_problem back = velko_parse_anml(env, temp_file(text).c_str());
    ASSERT_FALSE(velko_problem_is_error(back)) << last_error();
    EXPECT_EQ(take(velko_problem_get_anml(back)), text);
    // The problem first read and the one read back go through the same two planners. Both must be
    // refused, which would not happen if the printed text had turned the process into an action.
    for (velko_problem problem : {p, back}) {
        velko_reset_error_message();
        EXPECT_TRUE(velko_ttplan_is_error(velko_do_ftp_planning(problem)));
        EXPECT_EQ(last_error(), "InternalError: Processes are not supported!");
        // Both planners give the same text, so it is cleared in between. Otherwise the second
        // check could be met by the first planner's message.
        velko_reset_error_message();
        EXPECT_TRUE(velko_potplan_is_error(velko_do_tsimple_planning(problem)));
        EXPECT_EQ(last_error(), "InternalError: Processes are not supported!");
    }
    velko_problem_destroy(back);
    velko_problem_destroy(p);
}

TEST_F(ProblemsTest, WritesPddlAsTextAndFilesThatReadBack) {
    velko_problem p = velko_parse_anml(env, (kData + "/anml/robot_move.anml").c_str());
    ASSERT_FALSE(velko_problem_is_error(p)) << last_error();
    const std::string text = take(velko_problem_get_pddl(p));
    // With a start position of 0, rfind can match only at the very beginning, which makes this a
    // test for a prefix without searching the rest of the text.
    ASSERT_EQ(text.rfind("Domain:\n(define (domain pddldomain)\n", 0), 0u) << text;
    const std::size_t split = text.find("\nProblem:\n(define (problem pddlproblem)\n");
    ASSERT_NE(split, std::string::npos) << text;
    // The search starts at the problem's heading, so a match has to lie in the second half. It
    // shows that the problem refers to the domain by the name the first half gives it.
    EXPECT_NE(text.find("    (:domain pddldomain)\n", split), std::string::npos);

    const std::string domain = temp_file("old domain");
    const std::string problem = temp_file("old problem");
    EXPECT_EQ(velko_dump_pddl(p, domain.c_str(), problem.c_str()), 0) << last_error();
    // The one text is the two files joined under headings: "Domain:", the domain file, an empty
    // line's newline and "Problem:", the problem file and a last newline. The comparison is exact,
    // so the files hold no headings themselves.
    EXPECT_EQ("Domain:\n" + read_file(domain) + "\nProblem:\n" + read_file(problem) + "\n", text);

    velko_problem back = velko_parse_pddl(env, domain.c_str(), problem.c_str());
    ASSERT_FALSE(velko_problem_is_error(back)) << last_error();
    // The reader puts "action_" in front of the names of actions, while the objects l1, l2 and r1
    // come back under the names they have.
    EXPECT_EQ(action_names(velko_problem_get_actions(back)), std::vector<std::string>{"action_move"});
    EXPECT_EQ(instance_names(velko_problem_get_instances(back)), (std::vector<std::string>{"l1", "l2", "r1"}));
    velko_problem_destroy(back);
    velko_problem_destroy(p);
}

// Every PDDL domain and problem pair of the test data, among them names
// ANML cannot carry as they are (at-curb beside at_curb, the keywords type
// and in, an object true-x): the names the reader gives are names of the
// ANML text and of the plan text. The problem's ANML text reads back (in an
// environment of its own) as itself; the forward planner's plan prints as
// text that the plan reader reads back, for the problem and for its ANML
// text read back, valid for both; the PDDL written of it reads back under
// the same names. (Read back, an action's statements may come in another
// order, as they are printed in the order their nodes were made.)
TEST_F(ProblemsTest, PddlProblemsPrintAnmlAndPlansThatReadBack) {
    std::vector<std::string> domains;
    for (const auto& entry : std::filesystem::directory_iterator(kData + "/pddl")) {
        const std::string path = entry.path().string();
        const std::string suffix = "_domain.pddl";
        // The length is compared first because the sizes are unsigned: for a path shorter than the
        // suffix the subtraction would wrap round to a huge position. The strict comparison also
        // asks for something in front of the suffix.
        if (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
            domains.push_back(path);
        }
    }
    // A directory iterator gives its entries in no fixed order. Sorting makes each run go through
    // the pairs in the same sequence.
    std::sort(domains.begin(), domains.end());
    // Without a lower limit, a wrong or empty folder would give no pairs, the loop would not run,
    // and the test would pass having checked nothing.
    ASSERT_GE(domains.size(), 5u);
    for (const std::string& domain : domains) {
        SCOPED_TRACE(domain);
        // The 12 is the length of "_domain.pddl". For example, "transport_domain.pddl" is cut to
        // "transport" and becomes "transport_problem.pddl", so each domain file needs a problem
        // file named to match.
        const std::string problem_file = domain.substr(0, domain.size() - 12) + "_problem.pddl";
        ASSERT_EQ(velko_env_set_boolean_option(env, "rational-precision", 1), 0);
        velko_problem p = velko_parse_pddl(env, domain.c_str(), problem_file.c_str());
        ASSERT_FALSE(velko_problem_is_error(p)) << last_error();
        const std::string text = take(velko_problem_get_anml(p));

        // The second environment has none of the nodes made while reading the PDDL files. It gets
        // the same option as the first, so that the two problems are read and printed under the
        // same setting.
        velko_env other = velko_env_new();
        ASSERT_EQ(velko_env_set_boolean_option(other, "rational-precision", 1), 0);
        velko_problem back = velko_parse_anml(other, temp_file(text).c_str());
        ASSERT_FALSE(velko_problem_is_error(back)) << last_error() << "\n" << text;
        // Sorting the lines of both texts leaves out the order of the statements and still catches
        // any line that is lost, added or changed.
        EXPECT_EQ(sorted_lines(take(velko_problem_get_anml(back))), sorted_lines(text));
        // So does its bounding over its own objects, which guards every type
        // the reader declares, "object" included.
        velko_problem bounded = velko_problem_bound(p, p);
        ASSERT_FALSE(velko_problem_is_error(bounded)) << last_error();
        const std::string bounded_text = take(velko_problem_get_anml(bounded));
        velko_problem bounded_back = velko_parse_anml(other, temp_file(bounded_text).c_str());
        EXPECT_FALSE(velko_problem_is_error(bounded_back)) << last_error() << "\n" << bounded_text;
        velko_problem_destroy(bounded_back);
        velko_problem_destroy(bounded);

        // The planner runs only once, on p. Its text is then used for both problems, so the names
        // in it must be valid in the problem read back from ANML as well.
        velko_ttplan plan = velko_do_ftp_planning(p);
        ASSERT_FALSE(velko_ttplan_is_error(plan)) << last_error();
        const std::string plan_text = take(velko_ttplan_get_string(plan));
        // The plan reader takes a path and not a string, so the text has to go through a file.
        const std::string plan_file = temp_file(plan_text);
        for (velko_problem q : {p, back}) {
            velko_ttplan again = velko_parse_ttplan(q, plan_file.c_str());
            ASSERT_FALSE(velko_ttplan_is_error(again)) << last_error() << "\n" << plan_text;
            EXPECT_EQ(take(velko_ttplan_get_string(again)), plan_text);
            // The value 1 means the plan is valid for that problem. Reading and printing the same
            // text is not enough, since a plan could be well formed and still not reach the goal.
            EXPECT_EQ(velko_ttplan_validate(q, again), 1) << plan_text;
            velko_ttplan_destroy(again);
        }

        // The writer refuses what PDDL cannot say (an uncertain duration).
        const std::string written_domain = temp_file("");
        const std::string written_problem = temp_file("");
        // Either outcome is checked: a dump that succeeds must read back with the same fluents and
        // objects in the same order, and one that fails is accepted for a single domain only.
        if (velko_dump_pddl(p, written_domain.c_str(), written_problem.c_str()) == 0) {
            velko_problem written = velko_parse_pddl(env, written_domain.c_str(), written_problem.c_str());
            EXPECT_FALSE(velko_problem_is_error(written)) << last_error();
            EXPECT_EQ(fluent_names(velko_problem_get_fluents(written)), fluent_names(velko_problem_get_fluents(p)));
            EXPECT_EQ(instance_names(velko_problem_get_instances(written)),
                      instance_names(velko_problem_get_instances(p)));
            velko_problem_destroy(written);
        } else {
            // Only the transport domain may be refused. If another one is, this comparison fails
            // and shows the writer's own message.
            EXPECT_EQ(domain, kData + "/pddl/transport_domain.pddl") << last_error();
            // The expected refusal left a message, which is cleared so that it does not show up in
            // the checks of the next pair.
            velko_reset_error_message();
        }
        velko_ttplan_destroy(plan);
        velko_problem_destroy(back);
        // The environment goes last, after the problems read into it and the plans made for them
        // have been destroyed, and it must report success with 0.
        EXPECT_EQ(velko_env_destroy(other), 0);
        velko_problem_destroy(p);
    }
}

// Both texts are made and both files opened before either is written, so a
// failure leaves the files as they were.
// The names of a PDDL problem's plan follow the rule velko.h and the README
// give for mapping them back to the files' names: '-' made '_', a keyword
// given '_', a name met again numbered, an action prefixed.
TEST_F(ProblemsTest, PddlNamesFollowTheDocumentedRule) {
    // The domain is built so that each rule applies once: at-curb has a dash, in is a keyword of
    // ANML, and the action has dashes in its name. The problem below adds an object at_curb, which
    // meets the name the first predicate is given.
    const std::string domain = temp_file(
        "(define (domain cars) (:requirements :strips :typing :durative-actions) (:types car)\n"
        "  (:predicates (at-curb ?c - car) (in ?c - car))\n"
        "  (:durative-action move-car-to-car :parameters (?the-car - car) :duration (= ?duration 1)\n"
        "    :condition (at start (in ?the-car)) :effect (at end (at-curb ?the-car))))\n");
    const std::string problem = temp_file(
        "(define (problem p1) (:domain cars) (:objects at_curb - car) (:init (in at_curb))\n"
        "  (:goal (at-curb at_curb)))\n");
    velko_problem p = velko_parse_pddl(env, domain.c_str(), problem.c_str());
    ASSERT_FALSE(velko_problem_is_error(p)) << last_error();
    // Traced through the rule, at-curb becomes at_curb and the keyword in becomes in_. The
    // object's name is then taken already, which is why it shows up as at_curb_2 in the plan.
    EXPECT_EQ(fluent_names(velko_problem_get_fluents(p)), (std::vector<std::string>{"at_curb", "in_"}));
    velko_ttplan plan = velko_do_ftp_planning(p);
    ASSERT_FALSE(velko_ttplan_is_error(plan)) << last_error();
    // The plan is small enough to write out. The car is in at the start and the goal needs
    // at-curb, so one action with duration 1 at time 0 reaches it. The line gives the start, the
    // action with its argument, and the duration in brackets.
    EXPECT_EQ(take(velko_ttplan_get_string(plan)), "0: action_move_car_to_car(at_curb_2) [1]\n");
    velko_ttplan_destroy(plan);
    velko_problem_destroy(p);
}

TEST_F(ProblemsTest, AFailedPddlDumpLeavesTheFilesAsTheyWere) {
    // Two problems are needed to tell the failures apart: the robots can be written as PDDL, so
    // with them only the paths can fail, while the delivery problem cannot be written because its
    // fluent at has places as values.
    velko_problem robots = velko_parse_anml(env, (kData + "/anml/robot_move.anml").c_str());
    velko_problem refused = delivery();
    const std::string domain = temp_file("old domain");
    const std::string problem = temp_file("old problem");
    const std::string bad = "/nonexistent/dir/out.pddl";

    const std::string refusal =
        "InternalError: The type of a fluent has to be boolean or rational only: 'at' is Location";
    // Both paths are good here and the failure is in making the text. It must come before the
    // files are touched, and the function returning text gives the same refusal.
    EXPECT_EQ(velko_dump_pddl(refused, domain.c_str(), problem.c_str()), -1);
    EXPECT_EQ(last_error(), refusal);
    EXPECT_EQ(velko_problem_get_pddl(refused), nullptr);
    EXPECT_EQ(last_error(), refusal);

    // The bad path is tried in the second place and then in the first. The first of the two is the
    // harder one: the domain file can be opened, and must still keep its contents when the problem
    // file cannot.
    EXPECT_EQ(velko_dump_pddl(robots, domain.c_str(), bad.c_str()), -1);
    EXPECT_EQ(last_error(), "InvalidParameterError: Unable to open file '" + bad + "' for writing!");
    EXPECT_EQ(velko_dump_pddl(robots, bad.c_str(), problem.c_str()), -1);
    EXPECT_EQ(last_error(), "InvalidParameterError: Unable to open file '" + bad + "' for writing!");
    EXPECT_EQ(read_file(domain), "old domain");
    EXPECT_EQ(read_file(problem), "old problem");

    // A domain file that did not exist is not left behind.
    const std::string fresh = temp_file("");
    // temp_file is used only to get a name not in use. The file is removed at once, so the dump
    // finds a free path, and TearDown may try to remove it again without harm.
    std::remove(fresh.c_str());
    EXPECT_EQ(velko_dump_pddl(robots, fresh.c_str(), bad.c_str()), -1);
    // Opening for reading does not create a file, so a stream that is not good shows that nothing
    // exists at the path.
    EXPECT_FALSE(std::ifstream(fresh).good());

    EXPECT_EQ(velko_dump_pddl(velko_problem{nullptr}, domain.c_str(), problem.c_str()), -1);
    EXPECT_EQ(last_error(), kDerefError);
    EXPECT_EQ(velko_problem_get_pddl(velko_problem{nullptr}), nullptr);
    EXPECT_EQ(last_error(), kDerefError);
    EXPECT_EQ(read_file(domain), "old domain");
    velko_problem_destroy(refused);
    velko_problem_destroy(robots);
}

TEST_F(ProblemsTest, Compilers) {
    velko_problem p = delivery();
    // The text is kept to show at the end that a compiler builds a new problem and leaves the one
    // it was given as it was.
    const std::string before = take(velko_problem_get_anml(p));

    // The delivery problem is flat already. Flattening it still gives a problem with a handle of
    // its own, destroyed separately below.
    velko_problem flat = velko_problem_flatten(p);
    ASSERT_FALSE(velko_problem_is_error(flat)) << last_error();
    EXPECT_EQ(velko_problem_is_flat(flat), 1);

    // The delivery problem's distances are partial, which the grounder
    // refuses.
    const std::string small = temp_file(
        "type Cake;\ninstance Cake a, b;\nfluent boolean done(Cake c);\n"
        "action bake(Cake c) {\n  duration := 1;\n  [end] done(c) := true;\n};\n"
        "[start] done(a) := false;\n[start] done(b) := false;\n[end] done(a);\n");
    velko_problem oven = velko_parse_anml(env, small.c_str());
    ASSERT_FALSE(velko_problem_is_error(oven)) << last_error();
    // Grounding replaces the parameter c by the objects a and b. The loop below asks that no
    // action that comes out has a parameter left, and does not fix how many there are.
    velko_problem ground = velko_problem_ground(oven, 1, 1);
    ASSERT_FALSE(velko_problem_is_error(ground)) << last_error();
    velko_action_iter it = velko_problem_get_actions(ground);
    int actions = 0;
    for (velko_action a = velko_action_iter_next(it); !velko_action_is_error(a); a = velko_action_iter_next(it)) {
        ++actions;
        velko_param_iter params = velko_action_get_parameters(a);
        // The very first step must give the end marker, which means the action has no parameters.
        // The name is printed on failure to tell which action still has one.
        EXPECT_TRUE(velko_param_is_error(velko_param_iter_next(params))) << velko_action_get_name(a);
        velko_param_iter_destroy(params);
        velko_action_destroy(a);
    }
    velko_action_iter_destroy(it);
    // With no actions at all the loop above would check nothing and pass, so at least one is
    // required.
    EXPECT_GT(actions, 0);
    EXPECT_EQ(take(velko_problem_get_anml(p)), before);

    EXPECT_TRUE(velko_problem_is_error(velko_problem_flatten(velko_problem{nullptr})));
    EXPECT_EQ(last_error(), kDerefError);
    velko_problem_destroy(ground);
    velko_problem_destroy(oven);
    velko_problem_destroy(flat);
    velko_problem_destroy(p);
}

// A plan's text, or the failure; the plan is destroyed.
std::string plan_text(velko_ttplan plan) {
    if (velko_ttplan_is_error(plan)) return "no plan: " + last_error();
    std::string text = take(velko_ttplan_get_string(plan));
    velko_ttplan_destroy(plan);
    return text;
}

// The same for the other kind of plan that planners here return. With two overloads, the table of
// planners further down can treat both kinds alike.
std::string plan_text(velko_potplan plan) {
    if (velko_potplan_is_error(plan)) return "no plan: " + last_error();
    std::string text = take(velko_potplan_get_string(plan));
    velko_potplan_destroy(plan);
    return text;
}

// What the bounder makes reads back: the guard of a type with no
// instances of its own (Vehicle, of which only Trucks are made) has a
// value, and the types of the bounding problem's added instances are
// declared. Before, the readers refused both texts.
TEST_F(ProblemsTest, WhatTheBounderMakesReadsBack) {
    // flatten tells whether both problems are flattened before bounding. It also decides below
    // which handles are the test's own to destroy.
    struct Case {
        const char* name;
        std::string problem;
        std::string bounding;
        bool flatten;
    };
    const std::vector<Case> cases = {
        {"bound by itself", "delivery.anml", "delivery.anml", true},
        {"bound by a problem with other types", "sim_press.anml", "robot_move.anml", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        velko_problem read = velko_parse_anml(env, (kData + "/anml/" + c.problem).c_str());
        velko_problem bounding = velko_parse_anml(env, (kData + "/anml/" + c.bounding).c_str());
        ASSERT_FALSE(velko_problem_is_error(read) || velko_problem_is_error(bounding)) << last_error();
        // Without flattening, p and by are only other names for read and bounding. They are then
        // the same handles, not copies.
        velko_problem p = c.flatten ? velko_problem_flatten(read) : read;
        velko_problem by = c.flatten ? velko_problem_flatten(bounding) : bounding;
        ASSERT_FALSE(velko_problem_is_error(p) || velko_problem_is_error(by)) << last_error();
        // When both file names are equal, p is passed twice, so the problem is bounded by its own
        // instance objects and not by those of the second reading.
        velko_problem bound = velko_problem_bound(p, c.problem == c.bounding ? p : by);
        ASSERT_FALSE(velko_problem_is_error(bound)) << last_error();
        const std::string text = take(velko_problem_get_anml(bound));
        const std::string path = temp_file(text);
        velko_problem back = velko_parse_anml(env, path.c_str());
        EXPECT_FALSE(velko_problem_is_error(back)) << last_error() << "\n" << text;
        // Statements print in the order their nodes were made.
        auto lines = [](const std::string& anml) {
            std::vector<std::string> out;
            std::istringstream in(anml);
            for (std::string line; std::getline(in, line);) out.push_back(line);
            std::sort(out.begin(), out.end());
            return out;
        };
        // The check above does not end the test when it fails, so the text is only asked of a
        // problem that was in fact read.
        if (!velko_problem_is_error(back)) {
            EXPECT_EQ(lines(take(velko_problem_get_anml(back))), lines(text));
        }
        velko_problem_destroy(back);
        velko_problem_destroy(bound);
        // Only flattened problems are handles of their own. Destroying p and by in the other case
        // as well would destroy read and bounding twice.
        if (c.flatten) {
            velko_problem_destroy(by);
            velko_problem_destroy(p);
        }
        velko_problem_destroy(bounding);
        velko_problem_destroy(read);
    }
}

// A second reading of a file has instance and type objects of its own:
// bounding by it gives the problem that bounding by the problem itself
// gives, and every planner and the LTL export treat both alike.
TEST_F(ProblemsTest, BoundByAnotherReadingAsByItself) {
    const std::string lamps = kData + "/anml/lamps.anml";
    velko_problem p = velko_parse_anml(env, lamps.c_str());
    velko_problem again = velko_parse_anml(env, lamps.c_str());
    ASSERT_FALSE(velko_problem_is_error(p) || velko_problem_is_error(again)) << last_error();
    // The problem is bounded by itself first as the reference. The second reading has the same
    // names but other objects, so the bounder has to match instances and types by name for the two
    // results to agree.
    velko_problem by_itself = velko_problem_bound(p, p);
    velko_problem by_copy = velko_problem_bound(p, again);
    ASSERT_FALSE(velko_problem_is_error(by_itself) || velko_problem_is_error(by_copy)) << last_error();
    const std::string text = take(velko_problem_get_anml(by_itself));
    // The guard of a type is set to true for each instance of the bounding problem. Finding the
    // one for the kitchen shows that bounding did take place, before the two texts are compared.
    EXPECT_NE(text.find("_is_active_Room(kitchen) := true;"), std::string::npos) << text;
    EXPECT_EQ(take(velko_problem_get_anml(by_copy)), text);

    // Each planner is reduced to a function from a problem to text. The lambdas capture nothing,
    // so they convert to a plain function pointer.
    struct Planner {
        const char* name;
        std::string (*plan)(velko_problem);
    };
    const Planner planners[] = {
        {"smt", [](velko_problem q) { return plan_text(velko_do_smt_planning(q, 6)); }},
        {"ftp", [](velko_problem q) { return plan_text(velko_do_ftp_planning(q)); }},
        {"tsimple", [](velko_problem q) { return plan_text(velko_do_tsimple_planning(q)); }},
        {"iw", [](velko_problem q) { return plan_text(velko_do_iw_planning(q)); }},
        {"ltl", [](velko_problem q) {
             // The export returns null on failure. That becomes text starting with "no model: ",
             // so the prefix check in the loop covers this row as well as the planners.
             char* model = velko_problem_get_ltl(q);
             return model == nullptr ? "no model: " + last_error() : take(model);
         }},
    };
    for (const Planner& planner : planners) {
        SCOPED_TRACE(planner.name);
        const std::string expected = planner.plan(by_itself);
        // If both problems failed with the same message, the comparison below would be met.
        // Results starting with "no " are turned down first, so equal answers have to be real
        // ones.
        EXPECT_EQ(expected.rfind("no ", 0), std::string::npos) << expected;
        EXPECT_EQ(planner.plan(by_copy), expected);
    }

    // An instance the goal names is not dropped in silence.
    const std::string hall_only = temp_file("type Room;\ninstance Room hall;\n");
    velko_problem small = velko_parse_anml(env, hall_only.c_str());
    ASSERT_FALSE(velko_problem_is_error(small)) << last_error();
    EXPECT_TRUE(velko_problem_is_error(velko_problem_bound(p, small)));
    EXPECT_EQ(last_error(), "InvalidParameterError: The problem uses the instance 'kitchen', which the bounding "
                            "problem lacks");
    velko_problem_destroy(small);
    velko_problem_destroy(by_copy);
    velko_problem_destroy(by_itself);
    velko_problem_destroy(again);
    velko_problem_destroy(p);
}

// What the bounder made holds its guards: bounding it again over the same
// instances gives it back, over more instances is refused with the reason,
// and a guard's name taken by something else is named too. Before, each
// failed with the redefinition of a guard the caller never wrote.
TEST_F(ProblemsTest, BoundingABoundProblem) {
    const std::string lamps = kData + "/anml/lamps.anml";
    velko_problem read = velko_parse_anml(env, lamps.c_str());
    ASSERT_FALSE(velko_problem_is_error(read)) << last_error();
    velko_problem p = velko_problem_flatten(read);
    ASSERT_FALSE(velko_problem_is_error(p)) << last_error();
    velko_problem bound = velko_problem_bound(p, p);
    ASSERT_FALSE(velko_problem_is_error(bound)) << last_error();
    const std::string text = take(velko_problem_get_anml(bound));
    // The two bounding problems hold the same instances, one with the guards and one without. Both
    // must give exactly the same text again, with no second set of guards.
    for (velko_problem by : {bound, p}) {
        velko_problem again = velko_problem_bound(bound, by);
        ASSERT_FALSE(velko_problem_is_error(again)) << last_error();
        EXPECT_EQ(take(velko_problem_get_anml(again)), text);
        velko_problem_destroy(again);
    }

    std::string source = read_file(lamps);
    // The 8 is the length of "kitchen;". The new text keeps the kitchen and declares a cellar
    // after it, so the larger problem differs by one instance. Should the file no longer hold
    // "kitchen;", find gives npos and replace throws out_of_range.
    source.replace(source.find("kitchen;"), 8, "kitchen, cellar;");
    velko_problem larger_read = velko_parse_anml(env, temp_file(source).c_str());
    ASSERT_FALSE(velko_problem_is_error(larger_read)) << last_error();
    velko_problem larger = velko_problem_flatten(larger_read);
    ASSERT_FALSE(velko_problem_is_error(larger)) << last_error();
    // The problem was bounded when there was no cellar. Its guards were made for the smaller set
    // of instances, so the wider one is refused and not added to them.
    EXPECT_TRUE(velko_problem_is_error(velko_problem_bound(bound, larger)));
    // The guard's name is cut out of the text from its first "_is_active_" up to the next bracket.
    // For instance, "_is_active_Room(kitchen)" gives "_is_active_Room". The test thus follows
    // whichever guard is printed first and does not fix the type.
    const std::string guard = text.substr(text.find("_is_active_"), text.find('(', text.find("_is_active_")) -
                                                                         text.find("_is_active_"));
    EXPECT_EQ(last_error(), "InvalidParameterError: The problem is bounded already (it holds the guard '" + guard +
                                "'), and the bounding problem has the instance 'cellar', which it lacks: bound "
                                "the problem it was bounded from");

    // Here the name of the guard belongs to a constant written in the file. The problem is not a
    // bounded one, so it must get a message about the name and not the one about being bounded
    // already.
    const std::string taken = temp_file("type Room;\ninstance Room hall;\nconstant integer _is_active_Room := 1;\n");
    velko_problem clash = velko_parse_anml(env, taken.c_str());
    ASSERT_FALSE(velko_problem_is_error(clash)) << last_error();
    EXPECT_TRUE(velko_problem_is_error(velko_problem_bound(clash, clash)));
    EXPECT_EQ(last_error(), "InvalidParameterError: The problem already uses the name '_is_active_Room', which "
                            "the bounder gives the guard of the type Room");
    // The list runs from the problems made last to the one read first, so each result is destroyed
    // before the problem it was made from.
    for (velko_problem q : {clash, larger, larger_read, bound, p, read}) velko_problem_destroy(q);
}

TEST_F(ProblemsTest, TemporalUncertaintyCompiler) {
    velko_problem p = velko_parse_anml(env, (kData + "/compilers/uncertain_durations.anml").c_str());
    ASSERT_FALSE(velko_problem_is_error(p)) << last_error();
    // This must hold before compiling, or the check for 0 afterwards would say nothing about the
    // compiler.
    ASSERT_EQ(velko_problem_has_temporal_uncertainty(p), 1);
    const std::string before = take(velko_problem_get_anml(p));

    velko_problem fixed = velko_problem_temporal_uncertainty_compiler(p);
    ASSERT_FALSE(velko_problem_is_error(fixed)) << last_error();
    EXPECT_EQ(velko_problem_has_temporal_uncertainty(fixed), 0);
    const std::string text = take(velko_problem_get_anml(fixed));
    // Three things are looked for in the compiled text: a new fluent with the suffix _sigma that
    // keeps the parameter of its kind, a duration set to one value in place of a range, and an
    // effect at a fixed distance from the start.
    EXPECT_NE(text.find("fluent boolean wet_sigma(Item i);"), std::string::npos) << text;
    EXPECT_NE(text.find("(duration := 5);"), std::string::npos) << text;
    EXPECT_NE(text.find("[(start + 1)] (loaded_sigma := 0);"), std::string::npos) << text;
    // The compiler returns a new problem, and the one it was given still prints exactly as before.
    EXPECT_EQ(take(velko_problem_get_anml(p)), before);

    // A user type with its own fluent is not flat.
    const std::string nested = temp_file(
        "type Oven with { fluent boolean hot; };\nfluent boolean done;\n"
        "action bake() {\n  duration :in [1, 2];\n  [end] done := true;\n};\n");
    // The nested problem has an uncertain duration of its own, 1 to 2, and is read without error.
    // It is refused only because hot belongs to the type Oven.
    velko_problem unflat = velko_parse_anml(env, nested.c_str());
    ASSERT_FALSE(velko_problem_is_error(unflat)) << last_error();
    EXPECT_TRUE(velko_problem_is_error(velko_problem_temporal_uncertainty_compiler(unflat)));
    EXPECT_EQ(last_error(),
              "InternalError: The compile away uncertainty phase can be only applied to flattened models!");
    EXPECT_TRUE(velko_problem_is_error(velko_problem_temporal_uncertainty_compiler(velko_problem{nullptr})));
    EXPECT_EQ(last_error(), kDerefError);
    velko_problem_destroy(unflat);
    velko_problem_destroy(fixed);
    velko_problem_destroy(p);
}

TEST_F(ProblemsTest, IntermediateEffectsCompilerReadsPlanEpsilonWhenCalled) {
    const std::string path = temp_file(
        "fluent boolean q;\n"
        "action a() {\n  duration := 10;\n  [start + 3] q := true;\n};\n"
        "[start] q := false;\n");
    velko_problem p = velko_parse_anml(env, path.c_str());
    ASSERT_FALSE(velko_problem_is_error(p)) << last_error();
    const std::string before = take(velko_problem_get_anml(p));

    // junction_duration is what the action a_c must hold. In each row it is twice the epsilon: 1/2
    // gives 1.0 and 0.25 gives 0.5, and the 0.02 of the first row is what the default leads to.
    struct Case {
        const char* epsilon;  // null: the default
        std::string junction_duration;
    };
    // The row for the default has to come first. The option is stored in the environment, so once
    // a later row has set it, the default is no longer in force.
    for (const Case& c : {Case{nullptr, "(duration := 0.02);"}, Case{"1/2", "(duration := 1.0);"},
                          Case{"0.25", "(duration := 0.5);"}}) {
        SCOPED_TRACE(c.epsilon == nullptr ? "default" : c.epsilon);
        if (c.epsilon != nullptr) {
            ASSERT_EQ(velko_env_set_string_option(env, "plan-epsilon", c.epsilon), 0);
        }
        // The same p is compiled in every round and is never read again. A different duration each
        // time shows that the option is looked up at the call and not when the problem is made.
        velko_problem compiled = velko_problem_intermediate_effects_compiler(p);
        ASSERT_FALSE(velko_problem_is_error(compiled)) << last_error();
        // The one action a with an effect in its middle, at start + 3, is split into three
        // actions.
        EXPECT_EQ(action_names(velko_problem_get_actions(compiled)), (std::vector<std::string>{"a_c", "a_e", "a_s"}));
        const std::string text = take(velko_problem_get_anml(compiled));
        // The search is narrowed to the body of a_c, from its heading to the next "};". A duration
        // in a_s or a_e with the same value can therefore not satisfy the check.
        const std::size_t junction = text.find("action a_c() {\n");
        ASSERT_NE(junction, std::string::npos) << text;
        EXPECT_NE(text.substr(junction, text.find("};", junction) - junction).find(c.junction_duration),
                  std::string::npos)
            << text;
        velko_problem_destroy(compiled);
    }
    EXPECT_EQ(take(velko_problem_get_anml(p)), before);

    // The environment takes any string for this option and returns 0. The value is only examined
    // by the compiler, which then names the option and the text it got.
    ASSERT_EQ(velko_env_set_string_option(env, "plan-epsilon", "soon"), 0);
    EXPECT_TRUE(velko_problem_is_error(velko_problem_intermediate_effects_compiler(p)));
    EXPECT_EQ(last_error(), "InvalidParameterError: Option plan-epsilon must be a decimal such as 0.01 or a "
                            "fraction such as 1/100, got 'soon'");
    // A usable value is put back before the next refusals, so that they come from the metric and
    // the null handle and not from "soon".
    ASSERT_EQ(velko_env_set_string_option(env, "plan-epsilon", "0.01"), 0);

    velko_problem timed = velko_parse_anml(env, (kData + "/anml/numeric.anml").c_str());
    ASSERT_FALSE(velko_problem_is_error(timed)) << last_error();
    EXPECT_TRUE(velko_problem_is_error(velko_problem_intermediate_effects_compiler(timed)));
    EXPECT_EQ(last_error(), "InternalError: The intermediate effects compiler does not support metrics");
    EXPECT_TRUE(velko_problem_is_error(velko_problem_intermediate_effects_compiler(velko_problem{nullptr})));
    EXPECT_EQ(last_error(), kDerefError);
    velko_problem_destroy(timed);
    velko_problem_destroy(p);
}

}  // namespace
}  // namespace velko_capi_test
