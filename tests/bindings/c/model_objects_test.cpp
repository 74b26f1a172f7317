// Parameters, fluents, constants, function values, actions, objects and
// their iterators, through velko.h only.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "capi_test_util.h"

namespace velko_capi_test {
namespace {

// Makes model objects through the C handles and checks what each maker shares, accepts and
// refuses. Tests build upwards from types to parameters, fluents, constants and actions, and in
// the second half to whole problems that are printed, read back and planned. Refusals follow one
// pattern: reset the message, make the call, then compare the complete text of the last error.
// This fixture keeps the two types its tests use again and again, while ConstantValueTest below
// works on problems. Expression handles are passed around without being destroyed; the other
// handles belong to whoever obtained them.
class ModelObjectsTest : public CapiTest {
protected:
    void SetUp() override {
        // The base class goes first because both makers below already use env. TearDown runs the
        // other way round and releases the two types before the base class cleans up.
        CapiTest::SetUp();
        robot = velko_user_type_new(env, "robot");
        boolean = velko_boolean_type(env);
    }
    void TearDown() override {
        velko_type_destroy(robot);
        velko_type_destroy(boolean);
        CapiTest::TearDown();
    }

    // Gives an expression that names an object of the robot type. The instance handle is released
    // before the return and the expression stays usable, so the caller has nothing to destroy.
    velko_expr object_ref(const char* name) {
        velko_instance i = velko_instance_new(env, name, robot);
        velko_expr e = velko_expr_make_instance_reference(env, i);
        velko_instance_destroy(i);
        return e;
    }

    // Both handles start as NULL, which the destroy functions accept, so TearDown can run even if
    // SetUp stopped before making the types.
    velko_type robot{nullptr};
    velko_type boolean{nullptr};
};

// Drains the iterator and returns the names in the order of the walk. The end is signalled by an
// error handle, not by a count. Each name is copied into a string before its parameter is
// destroyed, and the iterator itself stays the caller's to destroy.
std::vector<std::string> param_names(velko_param_iter it) {
    std::vector<std::string> names;
    for (velko_param p = velko_param_iter_next(it); !velko_param_is_error(p); p = velko_param_iter_next(it)) {
        names.emplace_back(velko_param_get_name(p));
        velko_parameter_destroy(p);
    }
    return names;
}

// Two fluents made alike are one fluent only if they were given the same parameter objects. A
// parameter of equal name and type made by another call is a different parameter, and it makes a
// different fluent.
TEST_F(ModelObjectsTest, FluentsAreSharedOnlyForTheSameParameterObjects) {
    velko_param r = velko_parameter_new("r", robot);
    velko_param same[] = {r};
    velko_fluent a = velko_fluent_new(env, "on", boolean, nullptr, 0, same, 1);
    // The scope count is -3 here and 0 for the first fluent, both with no path. They compare
    // equal, so a negative count without a path is taken as an empty scope.
    velko_fluent b = velko_fluent_new(env, "on", boolean, nullptr, -3, same, 1);
    ASSERT_FALSE(velko_fluent_is_error(a)) << last_error();
    EXPECT_EQ(velko_fluent_equality(a, b), 1);
    EXPECT_EQ(velko_fluent_get_hash(a), velko_fluent_get_hash(b));

    // Same name and same type as r, but from a second call. The equality of 0 between the two
    // parameters is what makes fluent c differ from a, although their texts would look the same.
    velko_param fresh[] = {velko_parameter_new("r", robot)};
    velko_fluent c = velko_fluent_new(env, "on", boolean, nullptr, 0, fresh, 1);
    EXPECT_EQ(velko_fluent_equality(a, c), 0);
    EXPECT_EQ(velko_param_equality(r, fresh[0]), 0);

    EXPECT_STREQ(velko_fluent_get_name(a), "on");
    EXPECT_EQ(velko_fluent_get_arity(a), 1);
    EXPECT_EQ(take(velko_fluent_get_anml(a)), "on(robot r)");
    velko_param_iter it = velko_fluent_get_parameters(a);
    EXPECT_EQ(param_names(it), std::vector<std::string>{"r"});
    velko_param_iter_destroy(it);

    velko_type t = velko_fluent_get_type(a);
    EXPECT_STREQ(velko_type_get_name(t), "boolean");
    velko_type_destroy(t);
    for (velko_fluent f : {a, b, c}) velko_fluent_destroy(f);
    velko_parameter_destroy(fresh[0]);
    velko_parameter_destroy(r);
    // An equality answer of 0 is a result and not a failure, so the whole test, comparisons
    // included, must leave no message behind.
    EXPECT_EQ(velko_get_last_error_message(), nullptr);
}

// Objects hold their types weakly. Once a user type is released everywhere,
// every call that reads it through one of its objects names what is gone:
// the type of that object; what does not read it still works.
TEST_F(ModelObjectsTest, EveryCallReadingATypeThatIsGoneNamesIt) {
    // This is the only handle on the type cargo. Everything built from it below keeps it weakly,
    // so the single destroy further down is enough to end it.
    velko_type cargo = velko_user_type_new(env, "cargo");
    velko_type number = velko_integer_type(env);
    const char* in_ship[] = {"ship"};
    velko_param x = velko_parameter_new("x", cargo);
    // The scope path becomes part of the name in error messages, 'ship.loaded', while the ANML
    // text of the fluent is only "loaded". Both forms are checked below.
    velko_fluent loaded = velko_fluent_new(env, "loaded", cargo, in_ship, 1, nullptr, 0);
    velko_fluent holds = velko_fluent_new(env, "holds", boolean, nullptr, 0, &x, 1);
    // A table without a default and without entries lets both constants be made with no value, so
    // no expression in it matters to the test. The two constants share it.
    velko_function_value none = velko_function_value_new();
    velko_constant home = velko_constant_new(env, "home", cargo, nullptr, 0, nullptr, 0, none);
    velko_constant weight = velko_constant_new(env, "weight", number, nullptr, 0, &x, 1, none);
    velko_instance box = velko_instance_new(env, "box", cargo);
    ASSERT_EQ(velko_get_last_error_message(), nullptr) << last_error();
    // The order matters: the makers above need a living type, and the cases below need it gone.
    // The check just before makes sure that any message seen later comes from a case and not from
    // the set-up.
    velko_type_destroy(cargo);

    auto gone = [](const std::string& object) {
        return "InternalError: The type of the " + object + " no longer exists: everything that held it was released";
    };
    // One call that has to fail. The call sits in a function because it must run inside the loop,
    // after the message is reset, and not while the table is being built.
    struct Case {
        const char* call;
        std::function<bool()> fails;
        std::string object;
    };
    // The message names the object whose own type is gone, not the object the call was made on.
    // The fluent holds is boolean and the constant weight is an integer, and both types still
    // live, so printing either one fails at its parameter x.
    const std::vector<Case> cases = {
        {"fluent_get_type", [&] { return velko_type_is_error(velko_fluent_get_type(loaded)); }, "fluent 'ship.loaded'"},
        {"constant_get_type", [&] { return velko_type_is_error(velko_constant_get_type(home)); }, "constant 'home'"},
        {"param_get_type", [&] { return velko_type_is_error(velko_param_get_type(x)); }, "parameter 'x'"},
        {"instance_get_type", [&] { return velko_type_is_error(velko_instance_get_type(box)); }, "object 'box'"},
        {"fluent_get_anml", [&] { return velko_fluent_get_anml(holds) == nullptr; }, "parameter 'x'"},
        {"constant_get_anml", [&] { return velko_constant_get_anml(weight) == nullptr; }, "parameter 'x'"},
        {"expr_make_parameter_reference",
         [&] { return velko_expr_is_error(velko_expr_make_parameter_reference(env, x)); }, "parameter 'x'"},
        {"fluent_new", [&] { return velko_fluent_is_error(velko_fluent_new(env, "f", boolean, nullptr, 0, &x, 1)); },
         "parameter 'x'"},
        {"problem_new",
         [&] {
             // The arguments are pairs of array and count: actions, fluents, constants, objects,
             // types, statements. Only the object box is given, so its lost type is the one thing
             // that can be named.
             return velko_problem_is_error(
                 velko_problem_new(env, nullptr, 0, nullptr, 0, nullptr, 0, &box, 1, nullptr, 0, nullptr, 0));
         },
         "object 'box'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        velko_reset_error_message();
        EXPECT_TRUE(c.fails());
        EXPECT_EQ(last_error(), gone(c.object));
    }
    velko_reset_error_message();
    // A fluent without parameters prints no type, so its text needs nothing from cargo. The name
    // of an instance is likewise its own and does not go through the type.
    EXPECT_EQ(take(velko_fluent_get_anml(loaded)), "loaded");
    EXPECT_STREQ(velko_instance_get_name(box), "box");
    EXPECT_EQ(velko_get_last_error_message(), nullptr);

    velko_instance_destroy(box);
    for (velko_constant c : {home, weight}) velko_constant_destroy(c);
    velko_function_value_destroy(none);
    for (velko_fluent f : {loaded, holds}) velko_fluent_destroy(f);
    velko_parameter_destroy(x);
    velko_type_destroy(number);
}

// Covers which instances and actions count as equal, and what the iterators of an action give
// back, in which order and for how long.
TEST_F(ModelObjectsTest, InstancesAndActions) {
    velko_instance a = velko_instance_new(env, "r1", robot);
    velko_instance b = velko_instance_new(env, "r1", robot);
    EXPECT_EQ(velko_instance_equality(a, b), 1);
    velko_type t = velko_instance_get_type(a);
    EXPECT_STREQ(velko_type_get_name(t), "robot");
    velko_type_destroy(t);
    // Objects of a non-user type are refused, not reinterpreted.
    EXPECT_TRUE(velko_instance_is_error(velko_instance_new(env, "x", boolean)));
    EXPECT_NE(last_error().find("A user type was expected"), std::string::npos);
    // The refused instance left a message that later successes would not remove. It is cleared
    // here so that the last line of the test can ask for no message at all.
    velko_reset_error_message();
    velko_instance_destroy(a);
    velko_instance_destroy(b);

    velko_param ps[] = {velko_parameter_new("x", robot), velko_parameter_new("y", robot)};
    velko_fluent on = velko_fluent_new(env, "on", boolean, nullptr, 0, nullptr, 0);
    velko_expr ref = velko_expr_make_fluent_reference(env, on, nullptr, 0);
    // Timed where they are made: given without a time, a statement is held
    // at the start, made when the action is.
    velko_expr start = velko_expr_make_point_interval(env, velko_expr_make_start_anchor(env));
    velko_expr first = velko_expr_make_temporal_expression(env, start, velko_expr_make_assign(env, ref, yes()));
    velko_expr second = velko_expr_make_temporal_expression(env, start, velko_expr_make_assign(env, ref, no()));
    // The order is deliberately not the order of making, and one statement appears twice. The
    // first action takes all three entries, the next one takes two, {second, first}; both hold the
    // same two statements.
    velko_expr given[] = {second, first, second};
    velko_action act = velko_action_new(env, "move", nullptr, 0, ps, 2, given, 3, nullptr, 0);
    ASSERT_FALSE(velko_action_is_error(act)) << last_error();
    // Passing 2 instead of 3 only leaves out the repeated statement. Equality with the first
    // action therefore shows that repeats do not count, and the equal hashes are what equal
    // objects owe to any hash table.
    velko_action again = velko_action_new(env, "move", nullptr, 0, ps, 2, given, 2, nullptr, 0);
    EXPECT_EQ(velko_action_equality(act, again), 1);
    EXPECT_EQ(velko_action_get_hash(act), velko_action_get_hash(again));
    // With a simulated effect it is another action, and the same effect
    // object gives that one back.
    velko_simulated_effect effect = velko_simulated_effect_new(
        velko_expr_make_point_interval(env, velko_expr_make_end_anchor(env)), &ref, 1,
        [](velko_classical_state, velko_interpretation, velko_vector_expr, velko_vector_expr, void*) {}, nullptr);
    // Everything but the last pair of arguments matches the action named again. The simulated
    // effect alone has to keep the two apart.
    velko_action simulating = velko_action_new(env, "move", nullptr, 0, ps, 2, given, 2, &effect, 1);
    velko_action simulating_again = velko_action_new(env, "move", nullptr, 0, ps, 2, given, 2, &effect, 1);
    EXPECT_EQ(velko_action_equality(act, simulating), 0);
    EXPECT_EQ(velko_action_equality(simulating, simulating_again), 1);
    velko_action_destroy(simulating_again);
    velko_action_destroy(simulating);
    velko_simulated_effect_destroy(effect);
    EXPECT_STREQ(velko_action_get_name(act), "move");
    // Nothing in this action assigns its duration from an interval; the test
    // TemporallyUncertainAction shows the statement that turns the answer to 1.
    EXPECT_EQ(velko_action_is_temporally_uncertain(act), 0);

    velko_param_iter pit = velko_action_get_parameters(act);
    // Parameters keep the order in which they were given, unlike the statements, since an argument
    // list is matched to them by position.
    EXPECT_EQ(param_names(pit), (std::vector<std::string>{"x", "y"}));
    // param_names has already run the iterator to its end. Asking once more gives the error handle
    // again instead of starting over.
    EXPECT_TRUE(velko_param_is_error(velko_param_iter_next(pit)));
    velko_param_iter_destroy(pit);

    // Expressions come out in node order, once each, and the walk survives
    // the destruction of every handle of the action.
    velko_expr_iter eit = velko_action_get_expressions(act);
    // Both handles are destroyed while the iterator is still unused, so all it yields below must
    // be kept alive by the iterator or by the environment.
    velko_action_destroy(act);
    velko_action_destroy(again);
    // first was made before second, so it comes out first although the array began with second.
    // After these two the walk is over: the repeated entry does not come out a second time.
    EXPECT_EQ(velko_expr_equality(velko_expr_iter_next(eit), first), 1);
    EXPECT_EQ(velko_expr_equality(velko_expr_iter_next(eit), second), 1);
    EXPECT_TRUE(velko_expr_is_error(velko_expr_iter_next(eit)));
    EXPECT_TRUE(velko_expr_is_error(velko_expr_iter_next(eit)));
    velko_expr_iter_destroy(eit);

    velko_fluent_destroy(on);
    for (velko_param p : ps) velko_parameter_destroy(p);
    EXPECT_EQ(velko_get_last_error_message(), nullptr);
}

// A name is what the ANML reader reads as one. Every maker that takes a
// name refuses any other when the object is made, naming the text and why:
// the ANML text of a problem holding it would not read back, nor would a
// plan naming it.
TEST_F(ModelObjectsTest, MakersRefuseNamesTheTextsCannotCarry) {
    // The ending shared by refusals that concern a single character. An empty name, a leading
    // digit and a keyword have reasons of their own and go without it.
    const std::string only = ", and a name holds only letters, digits and '_'";
    // A name and the two places where the message mentions it. The raw bytes and the shown text
    // differ where a character cannot be printed plainly: a line break appears as a backslash and
    // n, a byte outside ASCII as a hexadecimal escape.
    struct Bad {
        std::string name;
        std::string shown;  // as the message shows it
        std::string why;
    };
    // When several characters are wrong, the reason names the first. The accented name ends in the
    // bytes C3 and A9: both show up escaped in the name, but the reason speaks of C3 only. Quotes
    // are not escaped, which is why the name with an apostrophe gives three quotes in a row.
    const Bad bad[] = {
        {"", "", "it is empty"},
        {"a b", "a b", "it holds ' '" + only},
        {"x;y", "x;y", "it holds ';'" + only},
        {"a\nb", "a\\nb", "it holds '\\n'" + only},
        {"lit(", "lit(", "it holds '('" + only},
        {"a.b", "a.b", "it holds '.'" + only},
        {"a\"b", "a\"b", "it holds '\"'" + only},
        {"it's", "it's", "it holds '''" + only},
        {"at-curb", "at-curb", "it holds '-'" + only},
        {"caf\xc3\xa9", "caf\\xC3\\xA9", "it holds '\\xC3'" + only},
        {"1abc", "1abc", "it starts with a digit"},
        {"start", "start", "it is a keyword of ANML"},
        {"duration", "duration", "it is a keyword of ANML"},
        {"and", "and", "it is a keyword of ANML"},
        {"type", "type", "it is a keyword of ANML"},
    };
    // The label maker needs an interval to attach its label to. The interval [0, 5] is valid by
    // itself, so a refusal can only come from the label.
    velko_expr window = velko_expr_make_closed_interval(env, integer(0), integer(5));
    // Each maker makes its object under the name and destroys it again;
    // whether it failed is what it returns.
    struct Maker {
        // The word the message uses for what is being named. Two makers may share one, as the two
        // constant makers and the two uses of a scope path do.
        const char* kind;
        std::function<bool(const char*)> make;
    };
    // Returns true when the maker refused and destroys the object when it did not, so the accepted
    // names leave no handles behind. It is a generic lambda because each kind of handle is a
    // separate C struct with functions of its own.
    auto made = [](auto handle, auto is_error, auto destroy) {
        const bool failed = is_error(handle);
        if (!failed) destroy(handle);
        return failed;
    };
    const Maker makers[] = {
        {"user type",
         [&](const char* n) { return made(velko_user_type_new(env, n), velko_type_is_error, velko_type_destroy); }},
        {"object",
         [&](const char* n) {
             return made(velko_instance_new(env, n, robot), velko_instance_is_error, velko_instance_destroy);
         }},
        {"parameter",
         [&](const char* n) {
             return made(velko_parameter_new(n, robot), velko_param_is_error, velko_parameter_destroy);
         }},
        {"fluent",
         [&](const char* n) {
             return made(velko_fluent_new(env, n, boolean, nullptr, 0, nullptr, 0), velko_fluent_is_error,
                         velko_fluent_destroy);
         }},
        {"constant",
         [&](const char* n) {
             // The value is a truth value for a boolean constant, so apart from the name there is
             // nothing to refuse. The table handle is released here whether or not the constant
             // was made.
             velko_function_value value = velko_function_value_new_default_value(yes());
             const bool failed = made(velko_constant_new(env, n, boolean, nullptr, 0, nullptr, 0, value),
                                      velko_constant_is_error, velko_constant_destroy);
             velko_function_value_destroy(value);
             return failed;
         }},
        {"constant",
         [&](const char* n) {
             // The field maker is called with no objects and no values, which is allowed. That
             // leaves the name as the only thing it can object to.
             return made(velko_constant_field_new(env, n, boolean, nullptr, 0, nullptr, 0, nullptr, nullptr, 0),
                         velko_constant_is_error, velko_constant_destroy);
         }},
        {"action",
         [&](const char* n) {
             return made(velko_action_new(env, n, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0),
                         velko_action_is_error, velko_action_destroy);
         }},
        {"scope path",
         [&](const char* n) {
             // The bad segment comes after a good one, so the check has to go through the whole
             // path and not stop at its first element.
             const char* path[] = {"robot", n};
             return made(velko_fluent_new(env, "f", boolean, path, 2, nullptr, 0), velko_fluent_is_error,
                         velko_fluent_destroy);
         }},
        {"scope path",
         [&](const char* n) {
             // The address of n serves as a path with one element. Taken together with the fluent
             // above, this covers scope paths for two different makers.
             return made(velko_action_new(env, "go", &n, 1, nullptr, 0, nullptr, 0, nullptr, 0),
                         velko_action_is_error, velko_action_destroy);
         }},
        {"label",
         [&](const char* n) { return velko_expr_is_error(velko_expr_make_contains_with_label(env, window, n)); }},
    };
    // Ten makers meet fifteen bad names, less the one pair that is skipped, which gives 149
    // refusals. A maker added to the list is checked against every name without further code.
    for (const Maker& maker : makers) {
        for (const Bad& b : bad) {
            // The empty label is no label.
            if (std::string(maker.kind) == "label" && b.name.empty()) continue;
            SCOPED_TRACE(std::string(maker.kind) + " '" + b.shown + "'");
            velko_reset_error_message();
            EXPECT_TRUE(maker.make(b.name.c_str()));
            // For the object maker and the name "a b" the expected text is: InvalidParameterError:
            // The object name 'a b' is refused: it holds ' ', and a name holds only letters,
            // digits and '_'.
            EXPECT_EQ(last_error(),
                      "InvalidParameterError: The " + std::string(maker.kind) + " name '" + b.shown + "' is refused: " + b.why);
        }
        // Names close to the refused ones. A digit may stand anywhere but first, as in A_b_9, and
        // a keyword counts only as the whole name: startx is accepted where start is refused.
        for (const char* good : {"a", "_", "_x1", "A_b_9", "startx", "in_", "True", "true_x", "object"}) {
            SCOPED_TRACE(std::string(maker.kind) + " '" + good + "'");
            velko_reset_error_message();
            EXPECT_FALSE(maker.make(good)) << last_error();
        }
    }
    velko_reset_error_message();
}

// In an action the ANML reader reads a name as the action's parameter
// first: `r(r) := true` of go(robot r) over the fluent r(robot x) would read
// back as the parameter assigned. Such an action, and one that uses a
// parameter of another, is refused when it is made; a parameter bound by a
// forall of the expression is its own.
TEST_F(ModelObjectsTest, AnActionRefusesNamesItsTextWouldReadAsOthers) {
    // Sets up clashes between names on purpose: the parameter r meets a fluent and a constant
    // called r, and the parameter other meets an object called other. Each clash is harmless until
    // an action has the parameter and also uses its namesake.
    velko_param x = velko_parameter_new("x", robot);
    velko_param r = velko_parameter_new("r", robot);
    velko_param other = velko_parameter_new("other", robot);
    velko_fluent fluent_r = velko_fluent_new(env, "r", boolean, nullptr, 0, &x, 1);
    velko_function_value yes_value = velko_function_value_new_default_value(yes());
    velko_constant constant_r = velko_constant_new(env, "r", boolean, nullptr, 0, nullptr, 0, yes_value);
    velko_instance object_other = velko_instance_new(env, "other", robot);
    velko_expr end = velko_expr_make_point_interval(env, velko_expr_make_end_anchor(env));
    velko_expr param_r = velko_expr_make_parameter_reference(env, r);
    velko_expr param_other = velko_expr_make_parameter_reference(env, other);
    // Puts a statement at the end of the action. The cases give timed statements, so the only
    // thing under test is the names used inside them.
    auto at_end = [&](velko_expr e) { return velko_expr_make_temporal_expression(env, end, e); };
    // The argument is taken by value because the maker wants the address of an array, and the
    // address of this copy serves as an array of one.
    auto fluent_of = [&](velko_expr argument) { return velko_expr_make_fluent_reference(env, fluent_r, &argument, 1); };

    const std::string lamps = std::string(VELKO_TEST_DATA_DIR) + "/anml/lamps.anml";
    // The case with a forall takes its statement from a problem that was read. Both share one
    // environment, which lets the statement be used in an action made here.
    velko_problem read = velko_parse_anml(env, lamps.c_str());
    ASSERT_FALSE(velko_problem_is_error(read)) << last_error();
    // Starts as an error value, so that if no statement of the file contains a forall, the
    // assertion after the loop stops the test instead of passing a NULL expression on.
    velko_expr forall_statement{nullptr};
    velko_expr_iter statements = velko_problem_get_expressions(read);
    for (velko_expr e = velko_expr_iter_next(statements); !velko_expr_is_error(e); e = velko_expr_iter_next(statements)) {
        // Later matches replace earlier ones, so the last forall in the walk is used. The
        // expression is still used after the iterator is destroyed, so it does not depend on the
        // walk that produced it.
        if (anml(e).find("forall") != std::string::npos) forall_statement = e;
    }
    velko_expr_iter_destroy(statements);
    ASSERT_FALSE(velko_expr_is_error(forall_statement));

    // The action go gets exactly this one parameter and this one statement. An empty refusal means
    // that the action has to be made.
    struct Case {
        const char* name;
        velko_param parameter;
        velko_expr expression;
        std::string refusal;  // empty: made
    };
    // In the object case the namesake is not the fluent but its argument, so the check must look
    // inside expressions. The fourth case has no clash of names at all: other is a parameter, but
    // go was given only x.
    const std::vector<Case> cases = {
        {"fluent", r, at_end(velko_expr_make_assign(env, fluent_of(param_r), yes())),
         "The action 'go' has a parameter named like the fluent 'r' it uses: its ANML text would read the "
         "parameter there"},
        {"constant", r, at_end(velko_expr_make_constant_reference(env, constant_r, nullptr, 0)),
         "The action 'go' has a parameter named like the constant 'r' it uses: its ANML text would read the "
         "parameter there"},
        {"object", other, at_end(fluent_of(velko_expr_make_instance_reference(env, object_other))),
         "The action 'go' has a parameter named like the object 'other' it uses: its ANML text would read the "
         "parameter there"},
        {"parameter of another", x, at_end(fluent_of(param_other)),
         "The action 'go' uses the parameter 'other', which is none of its own"},
        {"own parameter", x, at_end(velko_expr_make_assign(env, fluent_of(velko_expr_make_parameter_reference(env, x)),
                                                            yes())),
         ""},
        {"forall's parameter", x, forall_statement, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(velko_expr_is_error(c.expression)) << last_error();
        // The case is const while the action maker takes addresses of plain handles, so both are
        // copied out first.
        velko_param parameter = c.parameter;
        velko_expr expression = c.expression;
        velko_action action = velko_action_new(env, "go", nullptr, 0, &parameter, 1, &expression, 1, nullptr, 0);
        if (c.refusal.empty()) {
            EXPECT_FALSE(velko_action_is_error(action)) << last_error();
        } else {
            EXPECT_TRUE(velko_action_is_error(action));
            EXPECT_EQ(last_error(), "InvalidParameterError: " + c.refusal);
        }
        // Runs for refused actions as well, which is harmless: destroying a handle with a NULL
        // repr does nothing.
        velko_action_destroy(action);
    }
    velko_problem_destroy(read);
    velko_instance_destroy(object_other);
    velko_constant_destroy(constant_r);
    velko_function_value_destroy(yes_value);
    velko_fluent_destroy(fluent_r);
    for (velko_param p : {x, r, other}) velko_parameter_destroy(p);
}

// An action is temporally uncertain when its duration is taken from an interval instead of being
// fixed to one value. Here the duration lies in [1, 3], and no other statement is present that
// could change the answer.
TEST_F(ModelObjectsTest, TemporallyUncertainAction) {
    velko_expr dur = velko_expr_make_duration_anchor(env);
    velko_expr in = velko_expr_make_in_assign(env, dur, velko_expr_make_closed_interval(env, integer(1), integer(3)));
    ASSERT_FALSE(velko_expr_is_error(in)) << last_error();
    velko_expr timed = velko_expr_make_temporal_expression(
        env, velko_expr_make_point_interval(env, velko_expr_make_start_anchor(env)), in);
    ASSERT_FALSE(velko_expr_is_error(timed)) << last_error();
    velko_expr es[] = {timed};
    velko_action a = velko_action_new(env, "wait", nullptr, 0, nullptr, 0, es, 1, nullptr, 0);
    EXPECT_EQ(velko_action_is_temporally_uncertain(a), 1);
    velko_action_destroy(a);
}

// A function value is a table from argument tuples to values with a default beside it. The test
// follows lookup, replacement, a walk by index, and the failures that have to leave the table as
// it was.
TEST_F(ModelObjectsTest, FunctionValueLookupAndWalk) {
    velko_expr a = object_ref("a"), b = object_ref("b"), c = object_ref("c");
    velko_expr d = integer(0), v = integer(7), w = integer(8);
    velko_function_value fv = velko_function_value_new_default_value(d);
    velko_expr ab[] = {a, b};
    EXPECT_EQ(velko_function_value_add_assignment(fv, ab, 2, v), 0);
    // The same tuple is assigned twice. The second value replaces the first, so (a, b) gives 8,
    // and the walk below finds one entry for the tuple instead of two.
    EXPECT_EQ(velko_function_value_add_assignment(fv, ab, 2, w), 0);

    velko_param x = velko_parameter_new("x", robot);
    velko_expr px = velko_expr_make_parameter_reference(env, x);
    struct Case {
        std::vector<velko_expr> args;
        velko_expr expected;
    };
    // With the default 0, (a, b) gives its own value 8, while (a, c) and the empty tuple fall back
    // to 0. A tuple that contains a parameter gets neither: which entry applies depends on what
    // the parameter will stand for, so the answer is an error value.
    const std::vector<Case> cases = {
        {{a, b}, w}, {{a, c}, d}, {{}, d}, {{a, px}, velko_expr{nullptr}},
    };
    for (const Case& k : cases) {
        std::vector<velko_expr> args = k.args;
        velko_expr got = velko_function_value_get_assignment(fv, args.data(), static_cast<int>(args.size()));
        // Comparing repr is enough for expressions, because equal expressions in one environment
        // are the same node. It also lets the case with no answer be compared as a plain NULL.
        EXPECT_EQ(got.repr, k.expected.repr) << args.size();
    }
    // The lookup with a parameter returned an error value without storing a message. A caller has
    // to test the returned expression and cannot rely on the message alone.
    EXPECT_EQ(velko_get_last_error_message(), nullptr);

    // Two entries: the default's (empty tuple) and (a, b). An index past
    // an entry's tuple is an error, never a read past it.
    int with_args = 0;
    // The test does not depend on which of the two entries comes first. It asks each for its
    // parameter 0 and uses the answer to tell them apart; the counter afterwards makes sure that
    // exactly one had arguments.
    for (unsigned int i = 0; i < 2; ++i) {
        velko_reset_error_message();
        velko_expr first = velko_function_value_get_jth_param_of_ith_assignment(fv, i, 0);
        if (!velko_expr_is_error(first)) {
            ++with_args;
            EXPECT_EQ(first.repr, a.repr);
            EXPECT_EQ(velko_function_value_get_jth_param_of_ith_assignment(fv, i, 1).repr, b.repr);
            EXPECT_EQ(velko_get_last_error_message(), nullptr);
            EXPECT_TRUE(velko_expr_is_error(velko_function_value_get_jth_param_of_ith_assignment(fv, i, 2)));
        }
        // Reached by both entries with the same kind of message: the empty tuple fails already at
        // index 0, the pair (a, b) at index 2. Searching backwards from position 0 makes rfind a
        // test of how the text begins.
        EXPECT_EQ(last_error().rfind("InvalidParameterError: Parameter index", 0), 0u) << last_error();
    }
    EXPECT_EQ(with_args, 1);
    velko_reset_error_message();
    // Entries have the indexes 0 and 1, so 2 is past the table. That ends in an error value with
    // no message, unlike a parameter index past a tuple, so a loop over entries can use it as its
    // stop.
    EXPECT_TRUE(velko_expr_is_error(velko_function_value_get_jth_param_of_ith_assignment(fv, 2, 0)));
    EXPECT_EQ(velko_get_last_error_message(), nullptr);

    // A NULL value is refused with 1 and the usual message. The next lookup still finds 8 for (a,
    // b), so the old entry was not removed before the new value was checked.
    EXPECT_EQ(velko_function_value_add_assignment(fv, ab, 2, velko_expr{nullptr}), 1);
    EXPECT_EQ(last_error(), kDerefError);
    EXPECT_EQ(velko_function_value_get_assignment(fv, ab, 2).repr, w.repr);
    EXPECT_EQ(velko_function_value_set_default_value(fv, v), 0);
    EXPECT_EQ(velko_function_value_get_default_value(fv).repr, v.repr);

    velko_function_value empty = velko_function_value_new();
    // A table without a default has nothing to fall back on, so a lookup that finds no entry gives
    // an error value even for the empty tuple.
    EXPECT_TRUE(velko_expr_is_error(velko_function_value_get_assignment(empty, nullptr, 0)));
    velko_function_value_destroy(empty);
    velko_function_value_destroy(fv);
    velko_parameter_destroy(x);
}

// A constant does not copy the table it is made from. Whoever keeps the handle can change the
// constant's value later, and must be aware of doing so.
TEST_F(ModelObjectsTest, ConstantsShareTheirValueTables) {
    velko_type num = velko_integer_type(env);
    velko_function_value fv = velko_function_value_new_default_value(integer(3));
    velko_constant k = velko_constant_new(env, "k", num, nullptr, 0, nullptr, 0, fv);
    ASSERT_FALSE(velko_constant_is_error(k)) << last_error();
    EXPECT_EQ(take(velko_constant_get_anml(k)), "k");
    EXPECT_EQ(velko_constant_get_arity(k), 0);
    velko_function_value own = velko_constant_get_value(k);
    EXPECT_EQ(velko_function_value_set_default_value(fv, integer(4)), 0);
    // The default was changed from 3 to 4 through fv and is read here through own, the handle the
    // constant gave out. The fresh expression for 4 has the same repr as the one stored, since
    // equal expressions are one node.
    EXPECT_EQ(velko_function_value_get_default_value(own).repr, integer(4).repr);
    velko_function_value_destroy(own);

    velko_instance r1 = velko_instance_new(env, "r1", robot);
    // The same object is listed twice, with the values 1 and 2. The maker takes the repetition
    // without refusing it.
    velko_instance objects[] = {r1, r1};
    velko_function_value values[] = {velko_function_value_new_default_value(integer(1)),
                                     velko_function_value_new_default_value(integer(2))};
    const char* in_robot[] = {"robot"};
    // The scope path ends with robot, which is the type of the object r1. A field needs that match
    // before it may keep a value for an object.
    velko_constant field = velko_constant_field_new(env, "load", num, in_robot, 1, nullptr, 0, objects, values, 2);
    ASSERT_FALSE(velko_constant_is_error(field)) << last_error();
    velko_function_value none = velko_constant_get_value(field);
    EXPECT_FALSE(velko_function_value_is_error(none));
    // The handle of the field's table is valid, but no default was ever set. Asking for it gives
    // an error value and the message for an empty handle, so a valid table does not promise a
    // default.
    EXPECT_TRUE(velko_expr_is_error(velko_function_value_get_default_value(none)));
    EXPECT_EQ(last_error(), kDerefError);
    velko_function_value_destroy(none);

    for (velko_function_value v : values) velko_function_value_destroy(v);
    velko_constant_destroy(field);
    velko_instance_destroy(r1);
    velko_constant_destroy(k);
    velko_function_value_destroy(fv);
    velko_type_destroy(num);
}

// Goes through calls that get a NULL handle and checks the error value each kind of result uses:
// an error handle, a NULL string, or -1 for a count. The first call hides its NULL handle inside
// an array, so the elements are checked too.
TEST_F(ModelObjectsTest, BadHandlesGiveErrorValues) {
    velko_param bad{nullptr};
    EXPECT_TRUE(velko_fluent_is_error(velko_fluent_new(env, "f", boolean, nullptr, 0, &bad, 1)));
    EXPECT_EQ(last_error(), kDerefError);
    velko_reset_error_message();
    EXPECT_EQ(velko_param_get_name(bad), nullptr);
    EXPECT_EQ(velko_fluent_get_arity(velko_fluent{nullptr}), -1);
    EXPECT_TRUE(velko_param_iter_is_error(velko_action_get_parameters(velko_action{nullptr})));
    EXPECT_TRUE(velko_param_is_error(velko_param_iter_next(velko_param_iter{nullptr})));
    EXPECT_EQ(last_error(), kDerefError);
    // A truth value stands where the interval belongs, and there are neither references nor a
    // callback. The maker has to answer with an error handle instead of keeping them for later.
    EXPECT_TRUE(velko_simulated_effect_is_error(velko_simulated_effect_new(yes(), nullptr, 0, nullptr, nullptr)));
}

// A simulated effect assigns the callback's values to its references: one
// that is no fluent reference is refused by the maker, naming it, instead
// of failing each planner its own way once the action runs.
TEST_F(ModelObjectsTest, ASimulatedEffectTakesOnlyFluentReferences) {
    velko_type number = velko_integer_type(env);
    velko_fluent n = velko_fluent_new(env, "n", number, nullptr, 0, nullptr, 0);
    velko_function_value three = velko_function_value_new_default_value(integer(3));
    velko_constant k = velko_constant_new(env, "k", number, nullptr, 0, nullptr, 0, three);
    velko_param p = velko_parameter_new("x", number);
    velko_instance r1 = velko_instance_new(env, "r1", robot);
    velko_expr n_ref = velko_expr_make_fluent_reference(env, n, nullptr, 0);
    velko_expr at_end = velko_expr_make_point_interval(env, velko_expr_make_end_anchor(env));
    // A lambda without captures converts to the plain function pointer the C interface takes. It
    // has nothing to do here, since these effects are made and destroyed but not applied.
    auto ignore = [](velko_classical_state, velko_interpretation, velko_vector_expr, velko_vector_expr, void*) {};
    struct Case {
        velko_expr reference;
        const char* shown;
    };
    // Each entry pairs an expression with the text the message must show for it. The sum matters
    // most: it contains a fluent reference but is not one itself, so looking for a fluent
    // somewhere inside would not be enough.
    const Case cases[] = {
        {integer(3), "3"},
        {velko_expr_make_instance_reference(env, r1), "r1"},
        {velko_expr_make_start_anchor(env), "start"},
        {velko_expr_make_constant_reference(env, k, nullptr, 0), "k"},
        {velko_expr_make_plus(env, n_ref, integer(1)), "(n + 1)"},
        {velko_expr_make_parameter_reference(env, p), "x"},
        {yes(), "true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // Alone, and after a fluent reference that is taken.
        for (int count : {1, 2}) {
            // With a count of 1 the array starts with the bad reference and its second element is
            // not passed on. With 2 it reads {n, bad}, so a check of the first element alone would
            // miss the error.
            velko_expr refs[] = {count == 1 ? c.reference : n_ref, c.reference};
            velko_simulated_effect effect = velko_simulated_effect_new(at_end, refs, count, ignore, nullptr);
            EXPECT_TRUE(velko_simulated_effect_is_error(effect));
            EXPECT_EQ(last_error(), std::string("InvalidParameterError: A simulated effect assigns fluent references, "
                                                "got '") + c.shown + "'");
            velko_reset_error_message();
        }
    }
    // The same interval and callback are accepted with n alone. This shows that the refusals above
    // were caused by the references and not by another argument.
    velko_simulated_effect effect = velko_simulated_effect_new(at_end, &n_ref, 1, ignore, nullptr);
    EXPECT_FALSE(velko_simulated_effect_is_error(effect)) << last_error();
    velko_simulated_effect_destroy(effect);
    velko_instance_destroy(r1);
    velko_parameter_destroy(p);
    velko_constant_destroy(k);
    velko_function_value_destroy(three);
    velko_fluent_destroy(n);
    velko_type_destroy(number);
}

// A value outside a constant's type is refused by every setter of its
// table, as the ANML reader refuses the assignment, and by the constant's
// makers; before, the problem printed ANML that did not read back and the
// simulator read 24.75 from a boolean.
class ConstantValueTest : public ProblemTest {};

// The first element of a problem's walk with that name; the others are
// destroyed.
template <typename Handle, typename Iter>
Handle named(Iter it, Handle (*next)(Iter), int (*is_error)(Handle), const char* (*name_of)(Handle),
             int (*destroy)(Handle), int (*destroy_iter)(Iter), const std::string& name) {
    // Stays an error value if no element has the name, so callers find out through the usual error
    // test.
    Handle found{nullptr};
    for (Handle h = next(it); !is_error(h); h = next(it)) {
        // The loop goes on after a match because each handle the walk gives out has to be
        // destroyed by someone. The test for NULL keeps the first match; a later element of the
        // same name is destroyed like the others.
        if (found.repr == nullptr && name_of(h) == name) {
            found = h;
        } else {
            destroy(h);
        }
    }
    destroy_iter(it);
    return found;
}

velko_constant constant_named(velko_problem p, const std::string& name) {
    // The functions are passed in one by one because the C interface has a separate set for each
    // kind of handle. The caller owns the handle that comes back, while the iterator is already
    // destroyed by then.
    return named(velko_problem_get_constants(p), velko_constant_iter_next, velko_constant_is_error,
                 velko_constant_get_name, velko_constant_destroy, velko_constant_iter_destroy, name);
}

velko_fluent fluent_named(velko_problem p, const std::string& name) {
    return named(velko_problem_get_fluents(p), velko_fluent_iter_next, velko_fluent_is_error, velko_fluent_get_name,
                 velko_fluent_destroy, velko_fluent_iter_destroy, name);
}

velko_instance instance_named(velko_problem p, const std::string& name) {
    return named(velko_problem_get_instances(p), velko_instance_iter_next, velko_instance_is_error,
                 velko_instance_get_name, velko_instance_destroy, velko_instance_iter_destroy, name);
}

// Each bad value is tried by two routes: through the table of a constant that a problem already
// holds, and through the maker with a loose table. Both must give the same message, and the first
// must leave the problem's text unchanged.
TEST_F(ConstantValueTest, EverySetterRefusesAValueOutsideTheConstantsType) {
    velko_problem warehouse = read("warehouse_robots.anml");
    velko_problem lamps = read("sim_lamps.anml");
    velko_instance hall = instance_named(lamps, "hall");
    // Used in two roles: as the argument in watts(hall), and as a value of the wrong type for
    // dock. The second works across the two problems because both were read into the same
    // environment.
    velko_expr at_hall = velko_expr_make_instance_reference(env, hall);
    // There are two reasons for refusal. A value of the wrong type gets this text; an expression
    // that would need a state to be evaluated gets the other one, even if its type fits.
    const std::string head = "TypeCheckingError: Found an constant assign having non-compatible operands: ";
    const std::string no_value = "InvalidParameterError: Found a constant value that is not a number, a truth value "
                                 "or an object: ";
    velko_fluent has_power = fluent_named(lamps, "has_power");
    velko_fluent dial = fluent_named(lamps, "dial");
    velko_expr power_ref = velko_expr_make_fluent_reference(env, has_power, nullptr, 0);
    velko_expr dial_ref = velko_expr_make_fluent_reference(env, dial, nullptr, 0);
    // The references made above stay usable without these handles, as the problem still holds the
    // fluents.
    velko_fluent_destroy(dial);
    velko_fluent_destroy(has_power);
    struct Case {
        velko_problem problem;
        const char* constant;
        // Chooses where the value goes: into the entry for the argument hall, or into the default
        // of a constant without parameters.
        bool at_hall;
        velko_expr value;
        std::string error;
    };
    // 99 and -7 are integers like the 3 that is accepted at the end, so watts is checked against
    // the bounds of its type and not just against its kind.
    const std::vector<Case> cases = {
        {warehouse, "dock", false, rational(5, 2), head + "(dock := 5/2)"},
        {warehouse, "dock", false, yes(), head + "(dock := true)"},
        {lamps, "wired", false, rational(5, 2), head + "(wired := 5/2)"},
        {lamps, "watts", true, integer(99), head + "(watts(hall) := 99)"},
        {lamps, "watts", true, integer(-7), head + "(watts(hall) := -7)"},
        // An object of another type than the constant's.
        {warehouse, "dock", false, at_hall, head + "(dock := hall)"},
        // What reads the state has no value of its own, whatever its type.
        {lamps, "wired", false, power_ref, no_value + "(wired := has_power)"},
        {lamps, "watts", true, dial_ref, no_value + "(watts(hall) := dial)"},
        {lamps, "watts", true, velko_expr_make_plus(env, dial_ref, integer(1)), no_value + "(watts(hall) := (dial + 1))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        velko_constant constant = constant_named(c.problem, c.constant);
        ASSERT_FALSE(velko_constant_is_error(constant));
        // This is the table the constant itself uses and not a copy, so a value accepted here
        // would change the problem at once. That is why the text is recorded before the attempt.
        velko_function_value table = velko_constant_get_value(constant);
        const std::string before = take(velko_problem_get_anml(c.problem));
        velko_reset_error_message();
        if (c.at_hall) {
            EXPECT_EQ(velko_function_value_add_assignment(table, &at_hall, 1, c.value), 1);
        } else {
            EXPECT_EQ(velko_function_value_set_default_value(table, c.value), 1);
        }
        EXPECT_EQ(last_error(), c.error);
        // The setter has to check before it writes. If it wrote first and complained later, the
        // bad value would show up in this text.
        EXPECT_EQ(take(velko_problem_get_anml(c.problem)), before);

        // The maker refuses the same value in a table of its own.
        velko_function_value own = velko_function_value_new();
        if (c.at_hall) {
            // A loose table belongs to no constant and so has no type to check against. What it
            // takes is judged when the maker below receives it.
            velko_function_value_add_assignment(own, &at_hall, 1, c.value);
        } else {
            velko_function_value_set_default_value(own, c.value);
        }
        // Type and parameters are copied from the existing constant, so that the new one differs
        // from it only in the value. Otherwise the maker might refuse for some other reason.
        velko_type type = velko_constant_get_type(constant);
        velko_param_iter params = velko_constant_get_parameters(constant);
        std::vector<velko_param> ps;
        for (velko_param q = velko_param_iter_next(params); !velko_param_is_error(q); q = velko_param_iter_next(params)) {
            ps.push_back(q);
        }
        velko_reset_error_message();
        EXPECT_TRUE(velko_constant_is_error(velko_constant_new(env, c.constant, type, nullptr, 0, ps.data(),
                                                               static_cast<int>(ps.size()), own)));
        EXPECT_EQ(last_error(), c.error);
        // The list was filled by the walk, and each handle in it is the test's to release. This
        // has to wait until the maker has read the array.
        for (velko_param q : ps) velko_parameter_destroy(q);
        velko_param_iter_destroy(params);
        velko_type_destroy(type);
        velko_function_value_destroy(own);
        velko_function_value_destroy(table);
        velko_constant_destroy(constant);
    }

    // Values of the type are taken as before.
    velko_constant watts = constant_named(lamps, "watts");
    velko_function_value table = velko_constant_get_value(watts);
    velko_reset_error_message();
    // Repeats the call that failed for 99 and -7, now with a value inside the type. The refusals
    // above have therefore not left the table unusable.
    EXPECT_EQ(velko_function_value_add_assignment(table, &at_hall, 1, integer(3)), 0);
    EXPECT_EQ(last_error(), "<none>");
    velko_function_value_destroy(table);
    velko_constant_destroy(watts);
    velko_instance_destroy(hall);
}


// The arguments of an entry of a constant are checked as its value is, as
// the ANML reader checks `big(hall) := true;`: each an object of exactly
// its parameter's type, a number or a truth value of its kind, no more of
// them than parameters. Before, every kind below was taken, wherever the
// entry met the constant, and the problem printed text the reader refuses
// ("Found constant assignment having non-compatible parameters"), SMT
// planned with it what the validator rejects or failed on mixed sorts, and
// a parameter gave "InternalError: Found a parameter that belongs to no
// action".
TEST_F(ConstantValueTest, EveryEntryOfAConstantTakesArgumentsOfItsParameters) {
    // Tries each bad argument list at three moments: when a constant or field is made from a table
    // holding it, when it is added to the table of a finished constant, and when a problem already
    // holds that constant. At the end the problem has to plan and read back as if nothing had been
    // tried.
    velko_type place = velko_user_type_new(env, "Place");
    velko_type room = velko_user_type_new(env, "Room");
    // Room derives from Place, so hall could pass as a place under ordinary subtyping. The case
    // with hall shows that an argument must have exactly the type of the parameter.
    ASSERT_EQ(velko_user_type_add_base_type(room, place), 0);
    velko_type thing = velko_user_type_new(env, "Thing");
    velko_type boolean = velko_boolean_type(env);
    velko_instance yard = velko_instance_new(env, "yard", place);
    velko_instance hall = velko_instance_new(env, "hall", room);
    velko_instance box = velko_instance_new(env, "box", thing);
    // p is the parameter of the constant and also of the action go. x has the same type but is
    // used only as a bad argument, so its refusal cannot be put down to its type.
    velko_param p = velko_parameter_new("p", place);
    velko_param x = velko_parameter_new("x", place);
    velko_fluent loc = velko_fluent_new(env, "loc", place, nullptr, 0, nullptr, 0);
    velko_fluent done = velko_fluent_new(env, "done", boolean, nullptr, 0, nullptr, 0);
    velko_expr at_yard = velko_expr_make_instance_reference(env, yard);
    struct Case {
        std::vector<velko_expr> arguments;
        std::string refusal;
    };
    // For arguments that are values but do not fit: wrong type, wrong kind, or too many of them.
    // The other text is for arguments that are not values at all, such as a parameter or a fluent.
    const std::string misfit = "TypeCheckingError: Found constant assignment having non-compatible parameters: ";
    const std::string unground =
        "InvalidParameterError: Found a constant argument that is not a number, a truth value or an object: ";
    const std::vector<Case> cases = {
        // An object of a type deriving from the parameter's, as the reader.
        {{velko_expr_make_instance_reference(env, hall)}, misfit + "(big(hall) := true)"},
        {{velko_expr_make_instance_reference(env, box)}, misfit + "(big(box) := true)"},
        {{integer(2)}, misfit + "(big(2) := true)"},
        {{yes()}, misfit + "(big(true) := true)"},
        {{at_yard, at_yard}, misfit + "(big(yard, yard) := true)"},
        {{velko_expr_make_parameter_reference(env, x)}, unground + "(big(x) := true)"},
        {{velko_expr_make_fluent_reference(env, loc, nullptr, 0)}, unground + "(big(loc) := true)"},
    };
    // A problem that reads big at each step, so a wrong entry is planned on.
    velko_expr at_start = velko_expr_make_point_interval(env, velko_expr_make_start_anchor(env));
    velko_expr at_end = velko_expr_make_point_interval(env, velko_expr_make_end_anchor(env));
    velko_expr done_ref = velko_expr_make_fluent_reference(env, done, nullptr, 0);
    // Builds a problem whose only action go(p) lasts 1, needs big(p) at its start and makes done
    // true at its end, with done as the goal. A plan thus has to use an object for which the
    // constant is true.
    auto problem_with = [&](velko_constant big) {
        velko_expr p_ref = velko_expr_make_parameter_reference(env, p);
        velko_expr body[] = {velko_expr_make_assign(env, velko_expr_make_duration_anchor(env), integer(1)),
                             velko_expr_make_temporal_expression(
                                 env, at_start, velko_expr_make_constant_reference(env, big, &p_ref, 1)),
                             velko_expr_make_temporal_expression(env, at_end,
                                                                 velko_expr_make_assign(env, done_ref, yes()))};
        velko_action go = velko_action_new(env, "go", nullptr, 0, &p, 1, body, 3, nullptr, 0);
        // ASSERT macros return without a value and cannot be used in a lambda that returns a
        // problem, so failures here are recorded and the lambda carries on.
        EXPECT_FALSE(velko_action_is_error(go)) << last_error();
        velko_expr statements[] = {velko_expr_make_temporal_expression(env, at_start,
                                                                       velko_expr_make_assign(env, done_ref, no())),
                                   velko_expr_make_temporal_expression(env, at_end, done_ref)};
        velko_instance objects[] = {yard, hall, box};
        velko_type types[] = {place, room, thing};
        velko_problem made = velko_problem_new(env, &go, 1, &done, 1, &big, 1, objects, 3, types, 3, statements, 2);
        EXPECT_FALSE(velko_problem_is_error(made)) << last_error();
        problems.push_back(made);
        velko_action_destroy(go);
        return made;
    };
    ScratchFiles files("constant_arguments_");
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        // The C interface takes a pointer to plain handles while the case is const, hence the
        // cast.
        velko_expr* arguments = const_cast<velko_expr*>(c.arguments.data());
        const int count = static_cast<int>(c.arguments.size());
        // Given to the makers in a table of its own.
        velko_function_value own = velko_function_value_new();
        // The loose table accepts the bad arguments without complaint, for lack of parameters to
        // compare them with. The refusals have to come from the two makers that follow.
        ASSERT_EQ(velko_function_value_add_assignment(own, arguments, count, yes()), 0) << last_error();
        velko_reset_error_message();
        EXPECT_TRUE(velko_constant_is_error(velko_constant_new(env, "big", boolean, nullptr, 0, &p, 1, own)));
        EXPECT_EQ(last_error(), c.refusal);
        const char* in_place[] = {"Place"};
        velko_reset_error_message();
        EXPECT_TRUE(velko_constant_is_error(
            velko_constant_field_new(env, "big", boolean, in_place, 1, &p, 1, &yard, &own, 1)));
        EXPECT_EQ(last_error(), c.refusal);
        velko_function_value_destroy(own);

        // Given to a table a constant holds, before and after a problem
        // holds the constant: refused, the table and the text unchanged.
        velko_function_value table = velko_function_value_new();
        // The one good entry, big(yard) := true, is there before the bad ones are tried. It is
        // what the plan will rest on, so losing it would be noticed.
        ASSERT_EQ(velko_function_value_add_assignment(table, &at_yard, 1, yes()), 0) << last_error();
        // Each round uses a new name, big0, big1 and so on, because a maker may hand back an equal
        // constant from an earlier round together with its table.
        const std::string name = "big" + std::to_string(index++);
        velko_constant big = velko_constant_new(env, name.c_str(), boolean, nullptr, 0, &p, 1, table);
        ASSERT_FALSE(velko_constant_is_error(big)) << last_error();
        velko_reset_error_message();
        EXPECT_EQ(velko_function_value_add_assignment(table, arguments, count, yes()), 1);
        // The expected texts say "big", so the three letters after the bracket are replaced by the
        // current name. In the first round "(big(hall) := true)" becomes "(big0(hall) := true)".
        EXPECT_EQ(last_error(), std::string(c.refusal).replace(c.refusal.find("(big") + 1, 3, name));
        velko_problem problem = problem_with(big);
        const std::string text = take(velko_problem_get_anml(problem));
        velko_reset_error_message();
        // The same attempt again, now that the constant is part of a problem. The text recorded
        // just before has to stay the same.
        EXPECT_EQ(velko_function_value_add_assignment(table, arguments, count, yes()), 1);
        EXPECT_EQ(last_error(), std::string(c.refusal).replace(c.refusal.find("(big") + 1, 3, name));
        EXPECT_EQ(take(velko_problem_get_anml(problem)), text);
        // What was taken plans, validates and reads back as itself.
        velko_ttplan plan = velko_do_ftp_planning(problem);
        ASSERT_FALSE(velko_ttplan_is_error(plan)) << last_error();
        // Only yard has the value true, so go(yard) is the one useful step: it starts at 0 and
        // lasts 1. Had a refused entry for hall or box got through, another object could have
        // appeared here.
        EXPECT_EQ(take(velko_ttplan_get_string(plan)), "0: go(yard) [1]\n");
        EXPECT_EQ(velko_ttplan_validate(problem, plan), 1) << last_error();
        velko_ttplan_destroy(plan);
        velko_problem again = parse_written(files, name + ".anml", text);
        // Printing, reading and printing again must give the same text, which would catch an entry
        // that prints but is read as something else.
        EXPECT_EQ(take(velko_problem_get_anml(again)), text);
        velko_constant_destroy(big);
        velko_function_value_destroy(table);
    }
    velko_fluent_destroy(done);
    velko_fluent_destroy(loc);
    velko_parameter_destroy(x);
    velko_parameter_destroy(p);
    for (velko_instance o : {yard, hall, box}) velko_instance_destroy(o);
    for (velko_type t : {place, room, thing, boolean}) velko_type_destroy(t);
}

// A division given as the value of a constant is read as the ANML reader
// reads `constant <type> k := (a / b);`: refused with the reader's text, or
// kept as the number the reader makes of it, so that a length that reads
// the constant plans and validates as the text does. A division of
// integers is an integer quotient in a value, though the same division in
// a time is exact.
// What a constant holds when given a division of two numbers, by the maker
// and by the reader alike: the model's rule, an integer quotient rounded
// toward zero when both are integers.
// A field's values print as `<object>.<name> := ...`, which reads back only
// as a field of the object's own type: a path naming another type
// made a constant that printed at the problem's top, read back as nothing
// and had no value for any planner.
TEST_F(ConstantValueTest, AFieldKeepsValuesOnlyForObjectsOfTheTypeItsPathNames) {
    // A field may keep a value for an object only if its scope path ends with that object's own
    // type. Refused fields are checked for their message; the two that are made go on to be added
    // to their type, printed and read back.
    velko_type place = velko_user_type_new(env, "Place");
    velko_type room = velko_user_type_new(env, "Room");
    ASSERT_EQ(velko_user_type_add_base_type(room, place), 0) << last_error();
    velko_type thing = velko_user_type_new(env, "Thing");
    velko_type boolean = velko_boolean_type(env);
    velko_instance yard = velko_instance_new(env, "yard", place);
    velko_instance hall = velko_instance_new(env, "hall", room);
    velko_instance box = velko_instance_new(env, "box", thing);
    // The advice that ends each refusal. The case appends the type of the object, which is the
    // name the path should have ended with.
    const std::string fix = ": make it with a scope path that ends with '";
    struct Case {
        std::vector<const char*> path;
        velko_instance object;
        velko_type declared_in;  // where a field that is made is added
        std::string refusal;
    };
    // Room and Place are tried against each other in both directions, and both are refused:
    // neither the base type nor the derived one can stand in for the object's own type.
    const std::vector<Case> cases = {
        {{}, yard, {nullptr},
         "The constant 'big' keeps a value for the object 'yard' of the type 'Place', but its scope path is empty" +
             fix + "Place' and add it to that type"},
        {{}, box, {nullptr},
         "The constant 'big' keeps a value for the object 'box' of the type 'Thing', but its scope path is empty" +
             fix + "Thing' and add it to that type"},
        {{"Thing"}, yard, {nullptr},
         "The constant 'Thing.big' keeps a value for the object 'yard' of the type 'Place', but its scope path ends "
         "with 'Thing', which is not the object's type" +
             fix + "Place' and add it to that type"},
        {{"Room"}, yard, {nullptr},
         "The constant 'Room.big' keeps a value for the object 'yard' of the type 'Place', but its scope path ends "
         "with 'Room', which is not the object's type" +
             fix + "Place' and add it to that type"},
        // The reader reads a field of the object's own type, not of a base.
        {{"Place"}, hall, {nullptr},
         "The constant 'Place.big' keeps a value for the object 'hall' of the type 'Room', but its scope path ends "
         "with 'Place', which is not the object's type" +
             fix + "Room' and add it to that type"},
        {{"Place"}, yard, place, ""},
        {{"Room"}, hall, room, ""},
    };
    ScratchFiles files("field_");
    int index = 0;
    for (const Case& c : cases) {
        const std::string trace = std::to_string(index++);
        // Refused cases are traced by their message. The accepted ones have none, so their number
        // is used.
        SCOPED_TRACE(c.refusal.empty() ? trace : c.refusal);
        velko_function_value value = velko_function_value_new_default_value(yes());
        velko_instance object = c.object;
        // One type cannot declare two fields of one name.
        const std::string name = c.refusal.empty() ? "big" + trace : "big";
        velko_reset_error_message();
        velko_constant big = velko_constant_field_new(env, name.c_str(), boolean, const_cast<const char**>(c.path.data()),
                                                      static_cast<int>(c.path.size()), nullptr, 0, &object, &value, 1);
        // The field has taken what it needs from the table by now, so the handle can go before it
        // is known whether the field was made.
        velko_function_value_destroy(value);
        if (!c.refusal.empty()) {
            EXPECT_TRUE(velko_constant_is_error(big));
            EXPECT_EQ(last_error(), "InvalidParameterError: " + c.refusal);
            continue;
        }
        ASSERT_FALSE(velko_constant_is_error(big)) << last_error();
        velko_instance objects[] = {yard, hall, box};
        velko_type types[] = {place, room, thing};
        // Listed at the top, where its type is not, it is refused.
        velko_reset_error_message();
        // The field is valid, but its path names a type and it is passed in the list of top-level
        // constants. The problem has to refuse that placement, before the field is added to its
        // type below.
        EXPECT_TRUE(velko_problem_is_error(
            velko_problem_new(env, nullptr, 0, nullptr, 0, &big, 1, objects, 3, types, 3, nullptr, 0)));
        EXPECT_NE(last_error().find("is listed at the problem's top, but its scope path names the type"),
                  std::string::npos)
            << last_error();
        // In its type it prints a text that reads back as itself.
        ASSERT_EQ(velko_user_type_add_constant(c.declared_in, big), 0) << last_error();
        // The list of constants is empty this time. The problem reaches the field through its
        // type, which is in the types array.
        velko_problem made = velko_problem_new(env, nullptr, 0, nullptr, 0, nullptr, 0, objects, 3, types, 3, nullptr, 0);
        ASSERT_FALSE(velko_problem_is_error(made)) << last_error();
        problems.push_back(made);
        const std::string text = take(velko_problem_get_anml(made));
        // For the first accepted field this looks for "yard.big5 := true;", the form in which a
        // field's value is written at the top of the problem.
        EXPECT_NE(text.find(std::string(velko_instance_get_name(object)) + "." + name + " := true;"), std::string::npos) << text;
        velko_problem read = parse_written(files, trace + ".anml", text);
        EXPECT_EQ(take(velko_problem_get_anml(read)), text);
        velko_constant_destroy(big);
    }
    for (velko_instance i : {yard, hall, box}) velko_instance_destroy(i);
    for (velko_type t : {place, room, thing, boolean}) velko_type_destroy(t);
}

// A field's values print as `<object>.<name> := ...` at the problem's top:
// a key that names no object the problem lists, or one of another type, or
// any object of a type declared inside another (the text declares objects
// at its top alone, where that type names nothing) printed a text the
// reader refuses, and the planners failed with an internal error. A problem
// refuses them by name wherever it is taken, also when the field joins a
// type after the problem is made.
TEST_F(ConstantValueTest, AProblemTakesAFieldOnlyWithTheObjectsItKeepsValuesFor) {
    // The cases differ in the order in which types, objects and fields come together. A field can
    // be wrong when the problem is made or become wrong afterwards, and in both situations the
    // refusal has to carry the same text.
    velko_type number = velko_integer_type(env);
    // These three lists own the handles a case makes. The helpers below return handles that are
    // also in a list, so the cases must not destroy what they get.
    std::vector<velko_type> types;
    std::vector<velko_instance> objects;
    std::vector<velko_constant> fields;
    auto type = [&](const char* name) {
        types.push_back(velko_user_type_new(env, name));
        return types.back();
    };
    auto object = [&](const char* name, velko_type of) {
        objects.push_back(velko_instance_new(env, name, of));
        return objects.back();
    };
    // A field `cap` along `path`, 3 in `owner`, added to `declared_in`.
    auto field = [&](velko_type declared_in, std::vector<const char*> path, velko_instance owner) {
        velko_function_value three = velko_function_value_new_default_value(integer(3));
        // A field for one owner: the owner and its table are passed as arrays of length 1. It then
        // joins the type declared_in, which is separate from the path so that a case can name both
        // on its own.
        fields.push_back(velko_constant_field_new(env, "cap", number, path.data(), static_cast<int>(path.size()),
                                                  nullptr, 0, &owner, &three, 1));
        velko_function_value_destroy(three);
        EXPECT_FALSE(velko_constant_is_error(fields.back())) << last_error();
        EXPECT_EQ(velko_user_type_add_constant(declared_in, fields.back()), 0) << last_error();
    };
    auto nest = [&](velko_type outer, velko_type inner) {
        EXPECT_EQ(velko_user_type_add_user_type(outer, inner), 0) << last_error();
    };
    // The lists are taken by value because the maker needs pointers to plain handles. Fields are
    // not passed, since the problem finds them through the types.
    auto problem = [&](std::vector<velko_instance> listed, std::vector<velko_type> listed_types) {
        return velko_problem_new(env, nullptr, 0, nullptr, 0, nullptr, 0, listed.data(),
                                 static_cast<int>(listed.size()), listed_types.data(),
                                 static_cast<int>(listed_types.size()), nullptr, 0);
    };
    // Expected by two cases, one that adds the field before the problem is made and one that adds
    // it after. Sharing the text makes sure that the order does not change the answer.
    const std::string in_site =
        "The constant 'Site.Bay.cap' keeps a value for the object 'bay1', but the type 'Bay' that declares it is "
        "declared in the type 'Site': the ANML text declares objects at the problem's top, where that type names "
        "nothing, so its value would not read back";
    struct Case {
        const char* name;
        // Runs inside the loop and not while the table is built. Several cases use the type name
        // Room, and each needs the handles of the case before it to be gone.
        std::function<velko_problem()> make;
        std::string refusal;  // empty when the problem is taken
    };
    const std::vector<Case> cases = {
        {"inner type, its object not listed",
         [&] {
             // Only Site is listed as a type. Bay is reached through it, and bay1 through the
             // field, so the problem must follow both links to find the object.
             velko_type site = type("Site");
             velko_type bay = type("Bay");
             field(bay, {"Site", "Bay"}, object("bay1", bay));
             nest(site, bay);
             return problem({}, {site});
         },
         in_site},
        // Given after the problem is made, the field joins the type the
        // problem declares inside another.
        {"inner type, field given later",
         [&] {
             velko_type site = type("Site");
             velko_type bay = type("Bay");
             nest(site, bay);
             velko_problem made = problem({}, {site});
             // At this point nothing is wrong yet, and the problem has to be accepted. Only the
             // field on the next line spoils it.
             EXPECT_FALSE(velko_problem_is_error(made)) << last_error();
             field(bay, {"Site", "Bay"}, object("bay1", bay));
             return made;
         },
         in_site},
        {"inner type, its object listed",
         [&] {
             velko_type site = type("Site");
             velko_type bay = type("Bay");
             velko_instance bay1 = object("bay1", bay);
             field(bay, {"Site", "Bay"}, bay1);
             nest(site, bay);
             // Listing bay1 brings another refusal: now the object itself is at the top of the
             // problem, where its type cannot be named, and that is what gets reported.
             return problem({bay1}, {site});
         },
         "The object 'bay1' uses the type 'Bay', which at the problem's top names nothing: its ANML text would not "
         "read back"},
        {"object not listed",
         [&] {
             velko_type room = type("Room");
             field(room, {"Room"}, object("hall", room));
             return problem({}, {room});
         },
         "The constant 'Room.cap' keeps a value for the object 'hall', which the problem does not list"},
        {"object not listed, field given later",
         [&] {
             velko_type room = type("Room");
             // The problem lists an object of the right type, but the field keeps its value for
             // another one. Having some Room in the list is not enough.
             velko_instance kitchen = object("kitchen", room);
             velko_problem made = problem({kitchen}, {room});
             EXPECT_FALSE(velko_problem_is_error(made)) << last_error();
             field(room, {"Room"}, object("hall", room));
             return made;
         },
         "The constant 'Room.cap' keeps a value for the object 'hall', which the problem does not list"},
        {"another object of that name listed",
         [&] {
             velko_type room = type("Room");
             velko_type place = type("Place");
             field(room, {"Room"}, object("hall", room));
             // Both objects are called hall, one a Room and one a Place. Looking the field's
             // object up by name alone would find the wrong one, so its type has to be compared as
             // well.
             return problem({object("hall", place)}, {room, place});
         },
         "The constant 'Room.cap' keeps a value for the object 'hall', but the problem's object 'hall' is of the "
         "type 'Place', not 'Room': its ANML text would read the value in that type"},
        {"its object listed",
         [&] {
             velko_type room = type("Room");
             velko_instance hall = object("hall", room);
             field(room, {"Room"}, hall);
             return problem({hall}, {room});
         },
         ""},
    };
    ScratchFiles files("field_keys_");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        velko_reset_error_message();
        velko_problem p = c.make();
        if (c.refusal.empty()) {
            ASSERT_FALSE(velko_problem_is_error(p)) << last_error();
            const std::string text = take(velko_problem_get_anml(p));
            // The line breaks on both sides make sure that the value stands on a line of its own
            // and is not part of a longer name.
            EXPECT_NE(text.find("\nhall.cap := 3;\n"), std::string::npos) << text;
            velko_problem read = parse_written(files, std::string(c.name) + ".anml", text);
            EXPECT_EQ(take(velko_problem_get_anml(read)), text);
        } else if (velko_problem_is_error(p)) {
            // Some cases fail while the problem is made, others only after it exists. The test
            // lets the returned handle decide which check applies, so it does not fix the moment
            // for a given case.
            EXPECT_EQ(last_error(), "InvalidParameterError: " + c.refusal);
        } else {
            // The planners, the printer and the compilers refuse it alike.
            const std::vector<std::pair<const char*, std::function<bool()>>> takers = {
                {"anml", [&] { return velko_problem_get_anml(p) == nullptr; }},
                {"ftp", [&] { return velko_ttplan_is_error(velko_do_ftp_planning(p)) != 0; }},
                {"tsimple", [&] { return velko_potplan_is_error(velko_do_tsimple_planning(p)) != 0; }},
                {"flatten", [&] { return velko_problem_is_error(velko_problem_flatten(p)) != 0; }},
            };
            for (const auto& [what, refused] : takers) {
                SCOPED_TRACE(what);
                // Without this reset, a call that failed silently would pass with the message left
                // by the call before it.
                velko_reset_error_message();
                EXPECT_TRUE(refused());
                EXPECT_EQ(last_error(), "InvalidParameterError: " + c.refusal);
            }
        }
        // The handle may be an error here, which the destroy function accepts. The whole clean-up
        // has to happen in each round: a type that lived on would already have a field called cap
        // when the next case adds its own.
        velko_problem_destroy(p);
        for (velko_constant k : fields) velko_constant_destroy(k);
        for (velko_instance o : objects) velko_instance_destroy(o);
        for (velko_type t : types) velko_type_destroy(t);
        fields.clear();
        objects.clear();
        types.clear();
    }
    velko_type_destroy(number);
}

// Compares two ways of giving a constant a division: an expression handed to the maker, and the
// same division written as ANML text. Both have to end up with the same number.
TEST_F(ConstantValueTest, AConstantHoldsTheQuotientTheModelsRuleGives) {
    struct Case {
        const char* type;
        long dividend;
        long divisor;
        const char* held;
    };
    // The negative cases fix the direction of rounding: 7 / -2 is -3.5 and is held as -3, where
    // rounding down would give -4. A float constant follows the same rule, so 3 / 2 is held as 1
    // there too.
    const Case cases[] = {{"integer", 3, 2, "1"},  {"integer", 7, -2, "-3"}, {"integer", -7, 2, "-3"},
                          {"integer", 6, 2, "3"},  {"float", 3, 2, "1"},     {"float", 7, -2, "-3"}};
    ScratchFiles files("quotient_");
    int index = 0;
    for (const Case& c : cases) {
        const std::string value = "(" + std::to_string(c.dividend) + " / " + std::to_string(c.divisor) + ")";
        SCOPED_TRACE(std::string(c.type) + " k := " + value);
        velko_type number = std::string(c.type) == "integer" ? velko_integer_type(env) : velko_rational_type(env);
        velko_function_value table =
            velko_function_value_new_default_value(velko_expr_make_div(env, integer(c.dividend), integer(c.divisor)));
        const std::string name = "k" + std::to_string(index++);
        velko_constant k = velko_constant_new(env, name.c_str(), number, nullptr, 0, nullptr, 0, table);
        ASSERT_FALSE(velko_constant_is_error(k)) << last_error();
        // The table is read through the handle the test made itself. It went in holding a division
        // and now holds a number, so making the constant replaced the value in the shared table.
        EXPECT_EQ(anml(velko_function_value_get_default_value(table)), c.held);

        // The text can use the name k in each round because it is read into a problem of its own,
        // where nothing else is called k.
        const std::string text = std::string("constant ") + c.type + " k := " + value + ";\n";
        velko_problem read = velko_parse_anml(env, files.write(name + ".anml", text).c_str());
        ASSERT_FALSE(velko_problem_is_error(read)) << last_error();
        problems.push_back(read);
        velko_constant read_k = constant_named(read, "k");
        velko_function_value read_table = velko_constant_get_value(read_k);
        EXPECT_EQ(anml(velko_function_value_get_default_value(read_table)), c.held);
        velko_function_value_destroy(read_table);
        velko_constant_destroy(read_k);
        velko_constant_destroy(k);
        velko_function_value_destroy(table);
        velko_type_destroy(number);
    }
}

// The reader decides what is right: its refusal, or the plan found for the text, becomes the
// expected answer. The same problem is then built through the C interface, and its answer has to
// be the same string.
TEST_F(ConstantValueTest, ADivisionIsReadAsTheReaderReadsIt) {
    struct Case {
        const char* type;  // ANML name of the constant's type
        long dividend;
        long divisor;
    };
    const Case cases[] = {{"integer", 3, 2}, {"integer", -7, -2}, {"integer", 6, 2}, {"float", 3, 2}, {"float", 7, 2}};
    ScratchFiles files("division_value_");
    int index = 0;
    for (const Case& c : cases) {
        const std::string value = "(" + std::to_string(c.dividend) + " / " + std::to_string(c.divisor) + ")";
        // The constant serves as the duration of the only action, so the number that was kept
        // becomes visible in the plan.
        SCOPED_TRACE(std::string(c.type) + " k := " + value);
        // The reader's answer: its refusal, or the plan the forward planner finds.
        const std::string text = std::string("constant ") + c.type + " k := " + value +
                                 ";\nfluent boolean h;\n"
                                 "action a() { duration := k; [end] h := true; };\n"
                                 "[start] h := false;\n[end] h;\n";
        velko_reset_error_message();
        velko_problem read_back = velko_parse_anml(env, files.write(std::to_string(index++) + ".anml", text).c_str());
        std::string expected;
        if (velko_problem_is_error(read_back)) {
            // A refused text is a valid outcome too. The expected answer is then the reader's
            // message, and the constant made below has to be refused in the same words.
            expected = last_error();
        } else {
            problems.push_back(read_back);
            velko_ttplan plan = velko_do_ftp_planning(read_back);
            ASSERT_FALSE(velko_ttplan_is_error(plan)) << last_error();
            expected = take(velko_ttplan_get_string(plan));
            velko_ttplan_destroy(plan);
        }

        // The division can reach the constant by two routes: in the table given to the maker, or
        // through the setter once the constant exists. Both are compared with the same expected
        // answer.
        for (const bool by_setter : {false, true}) {
            SCOPED_TRACE(by_setter ? "given by the setter" : "given to the maker");
            velko_type boolean = velko_boolean_type(env);
            velko_type number = std::string(c.type) == "integer" ? velko_integer_type(env) : velko_rational_type(env);
            velko_fluent h = velko_fluent_new(env, "h", boolean, nullptr, 0, nullptr, 0);
            velko_expr division = velko_expr_make_div(env, integer(c.dividend), integer(c.divisor));
            // For the setter route the table starts with the harmless value 1, so that the
            // constant can be made and there is something to replace.
            velko_function_value table =
                velko_function_value_new_default_value(by_setter ? integer(1) : division);
            velko_reset_error_message();
            // A name of its own: the factory would hand back an equal
            // constant made for an earlier case, which holds its own table.
            const std::string name = "k" + std::to_string(index++);
            velko_constant k = velko_constant_new(env, name.c_str(), number, nullptr, 0, nullptr, 0, table);
            std::string answer;
            if (velko_constant_is_error(k)) {
                // With the value 1 the maker has no reason to refuse, so a failure at this point
                // belongs to the other route.
                EXPECT_FALSE(by_setter);
                answer = last_error();
            } else if (by_setter && velko_function_value_set_default_value(table, division) != 0) {
                answer = last_error();
            }
            // An empty answer means that the division was accepted. In that case the problem from
            // the text is rebuilt here piece by piece, and its plan becomes the answer.
            if (answer.empty()) {
                velko_expr kref = velko_expr_make_constant_reference(env, k, nullptr, 0);
                velko_expr href = velko_expr_make_fluent_reference(env, h, nullptr, 0);
                auto at = [&](velko_expr time, velko_expr what) {
                    return velko_expr_make_temporal_expression(env, velko_expr_make_point_interval(env, time), what);
                };
                // The same two statements as in the text: the duration is k, and h becomes true at
                // the end.
                velko_expr body[] = {velko_expr_make_assign(env, velko_expr_make_duration_anchor(env), kref),
                                     at(velko_expr_make_end_anchor(env), velko_expr_make_assign(env, href, yes()))};
                velko_action a = velko_action_new(env, "a", nullptr, 0, nullptr, 0, body, 2, nullptr, 0);
                ASSERT_FALSE(velko_action_is_error(a)) << last_error();
                velko_expr statements[] = {at(velko_expr_make_start_anchor(env), velko_expr_make_assign(env, href, no())),
                                           at(velko_expr_make_end_anchor(env), href)};
                velko_problem p = velko_problem_new(env, &a, 1, &h, 1, &k, 1, nullptr, 0, nullptr, 0, statements, 2);
                ASSERT_FALSE(velko_problem_is_error(p)) << last_error();
                problems.push_back(p);
                velko_ttplan plan = velko_do_ftp_planning(p);
                ASSERT_FALSE(velko_ttplan_is_error(plan)) << last_error();
                answer = take(velko_ttplan_get_string(plan));
                EXPECT_EQ(velko_ttplan_validate(p, plan), 1);
                // The value kept is the number the reader makes, and the
                // text written reads back.
                velko_expr kept = velko_function_value_get_default_value(table);
                // The table must hold a finished number here. A division left in place could still
                // print and plan, which is why the kind of expression is checked directly.
                EXPECT_TRUE(velko_expr_is_integer_constant(env, kept) || velko_expr_is_rational_constant(env, kept))
                    << anml(kept);
                velko_problem again =
                    velko_parse_anml(env, files.write(std::to_string(index++) + ".anml",
                                                      take(velko_problem_get_anml(p))).c_str());
                EXPECT_FALSE(velko_problem_is_error(again)) << last_error();
                if (!velko_problem_is_error(again)) {
                    problems.push_back(again);
                    // The plan was found for the problem built here and is validated against the
                    // one read from its text, so the constant must have the same value in both.
                    EXPECT_EQ(velko_ttplan_validate(again, plan), 1);
                }
                velko_ttplan_destroy(plan);
                velko_action_destroy(a);
            }
            // Compares messages with messages or plans with plans. If one side refused and the
            // other planned, the strings differ and the test fails.
            EXPECT_EQ(answer, expected);
            // After a refusal by the maker this is an error handle, and destroying it does
            // nothing. The clean-up therefore needs no branch.
            velko_constant_destroy(k);
            velko_function_value_destroy(table);
            velko_fluent_destroy(h);
            velko_type_destroy(number);
            velko_type_destroy(boolean);
        }
    }
}

}  // namespace
}  // namespace velko_capi_test
