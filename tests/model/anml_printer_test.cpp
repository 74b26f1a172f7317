// The ANML text of problems and model objects: whole problems line for line,
// the smaller printers through tables of cases.
#include "model/anml_printer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/action.h"
#include "model/constant.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/scope.h"
#include "model/types.h"
#include "model/user_type.h"
#include "model_test_util.h"

namespace velko::model {
namespace {

using testing::error_text;

// Streams model objects into strings and compares them with the exact ANML text, down to blank
// lines and final newlines. The static type of the argument selects the printer, so the same
// object can be printed whole or as one of its scopes by converting the pointer first. Most tests
// build objects through the factory, collect pairs of printed and expected text in a table and
// hand it to expect_texts. Parameters, references and fluents do not keep what they point to
// alive, so the tests hold those types and instances in local variables until the text is written.
template <typename T>
std::string text(const T& object) {
    std::ostringstream os;
    os << object;
    return os.str();
}

// Lets two texts be compared where the order of their lines is not fixed. Repeated and empty lines
// are kept, so a line that is missing or printed twice still shows.
std::vector<std::string> sorted_lines(const std::string& s) {
    std::vector<std::string> lines;
    std::istringstream is(s);
    for (std::string line; std::getline(is, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Both sides are finished strings: the printing happens while the table is being built, so an
// exception from a printer ends the test before any case is compared.
struct TextCase {
    std::string got;
    std::string expected;
};

void expect_texts(const std::vector<TextCase>& cases) {
    // The trace gives the position in the table, counted from 0, since the cases carry no names.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].got, cases[i].expected);
    }
}

class AnmlPrinterTest : public testing::ModelTest {
protected:
    std::shared_ptr<ParameterImpl> param(const std::string& name, std::shared_ptr<TypeBase> type) {
        return std::make_shared<ParameterImpl>(name, std::move(type));
    }
    // Holds a default value and no assignments, which is how the constants without parameters
    // below get their value: a default of 5 prints as c := 5.
    std::shared_ptr<FunctionValueImpl> table(Node* default_value) {
        return std::make_shared<FunctionValueImpl>(default_value);
    }
    // Fixes the last two arguments of the factory call as empty, so the text depends on the six
    // lists given here.
    std::shared_ptr<ProblemInstanceImpl> problem(const std::vector<std::shared_ptr<ActionImpl>>& actions,
                                                 const std::vector<std::shared_ptr<FluentImpl>>& fluents,
                                                 const std::vector<std::shared_ptr<ConstantImpl>>& constants,
                                                 const std::vector<std::shared_ptr<InstanceImpl>>& instances,
                                                 const std::vector<std::shared_ptr<UserTypeImpl>>& user_types,
                                                 const std::vector<Node*>& expressions) {
        return mf.make_problem_instance(actions, fluents, constants, instances, user_types, expressions, {}, {});
    }
    Node* at_start(Node* e) { return ef.make_temporal_expression(ef.make_point_interval(ef.make_start_anchor()), e); }
    Node* integer_constant(long v) { return ef.make_integer_constant(integer(v)); }
};

TEST_F(AnmlPrinterTest, SmallProblemPrintsLineForLine) {
    auto integer_type = mf.make_integer_type();
    auto truck = mf.make_user_type("Truck");
    // The path names the enclosing type, and add_fluent puts the fluent into it. It is therefore
    // declared inside the block of Truck, not among the fluents of the problem.
    truck->add_fluent(mf.make_fluent("load", integer_type, {"Truck"}, {}));

    // Values are kept in a map from an object's name to a table. The empty key is the constant's
    // own value and prints without a prefix.
    auto c = mf.make_constant("c", integer_type, {}, {}, {{"", table(integer_constant(5))}});
    auto at = mf.make_fluent("at", mf.make_boolean_type(), {}, {param("t", truck)});

    auto go_t = param("t", truck);
    Node* leave = at_start(ef.make_assign(ef.make_fluent_reference(at, {ef.make_parameter_reference(go_t)}),
                                          ef.make_boolean_constant(false)));
    auto go = mf.make_action("go", {}, false, {go_t}, {leave}, {});

    auto t1 = mf.make_instance("t1", truck);
    auto t2 = mf.make_instance("t2", truck);
    Node* init = ef.make_assign(ef.make_fluent_reference(at, {ef.make_instance_reference(t1)}),
                                ef.make_boolean_constant(true));

    // The instances are handed over as t2, t1 and print as t1, t2, sorted by name. Declarations
    // come first, then the constant's value, and the statements of the problem last.
    auto p = problem({go}, {at}, {c}, {t2, t1}, {truck}, {init});
    EXPECT_EQ(text(p),
              "constant integer c;\n"
              "\n"
              "fluent boolean at(Truck t);\n"
              "\n"
              "type Truck with {\n"
              "fluent integer load;\n"
              "};\n"
              "\n"
              "action go(Truck t) {\n"
              "[start] (at(t) := false);\n"
              "};\n"
              "\n"
              "instance Truck t1;\n"
              "instance Truck t2;\n"
              "\n"
              "c := 5;\n"
              "\n"
              "(at(t1) := true);\n");
}

TEST_F(AnmlPrinterTest, ProblemSectionsAppearOnlyWhenFilled) {
    auto truck = mf.make_user_type("Truck");
    auto f = mf.make_fluent("f", mf.make_boolean_type(), {}, {});
    Node* f_ref = ef.make_fluent_reference(f, {});
    // Made in the opposite order of the list below: the list decides.
    Node* second = ef.make_not(f_ref);
    Node* first = ef.make_assign(f_ref, ef.make_boolean_constant(true));
    // Guards the premise of the case below: if first had the lower id, a printer that sorted by id
    // would pass unnoticed.
    ASSERT_LT(second->id, first->id);

    // A constant without any value still opens the value section.
    auto unset = mf.make_constant("k", mf.make_integer_type(), {}, {}, {});

    // An empty problem is one newline, and a statement brings a second one before its own line.
    // The instance section adds its own blank line, and the statements keep the order of the list,
    // with first before second.
    expect_texts({
        {text(problem({}, {}, {}, {}, {}, {})), "\n"},
        {text(problem({}, {}, {}, {mf.make_instance("t1", truck)}, {}, {first, second})),
         "\ninstance Truck t1;\n\n(f := true);\n(not f);\n"},
        {text(problem({}, {}, {}, {}, {}, {first})), "\n\n(f := true);\n"},
        {text(problem({}, {}, {unset}, {}, {}, {})), "constant integer k;\n\n\n"},
    });
}

TEST_F(AnmlPrinterTest, ScopeSectionsAreSeparatedByOneBlankLineAndSortedByName) {
    auto b = mf.make_boolean_type();
    // The bounds belong to the type's text, so they appear wherever the type is written, for the
    // constant itself as well as for its parameter y.
    auto n = mf.make_integer_type(integer(0), integer(3));
    auto act = [&](const std::string& name) { return mf.make_action(name, {}, false, {}, {}, {}); };
    auto only_actions = problem({act("b"), act("a")}, {}, {}, {}, {}, {});
    auto constants_and_actions =
        problem({act("go")}, {}, {mf.make_constant("c", n, {}, {param("x", b), param("y", n)}, {})}, {}, {}, {});
    // Byte-wise order puts capitals first.
    auto fluents_only = problem({}, {mf.make_fluent("a", b, {}, {}), mf.make_fluent("B", n, {}, {})}, {}, {}, {}, {});

    // Converting to TypeScope selects the printer for declarations: constants, fluents and
    // actions, each followed by a newline. A separator stands between two filled sections only, so
    // a scope with one kind has no blank line and an empty scope prints nothing, unlike the empty
    // problem with its one newline.
    expect_texts({
        {text(std::shared_ptr<TypeScope>(only_actions)), "action a() {\n};\naction b() {\n};\n"},
        {text(std::shared_ptr<TypeScope>(constants_and_actions)),
         "constant integer [0, 3] c(boolean x, integer [0, 3] y);\n\naction go() {\n};\n"},
        {text(std::shared_ptr<TypeScope>(fluents_only)), "fluent integer [0, 3] B;\nfluent boolean a;\n"},
        {text(std::shared_ptr<TypeScope>(problem({}, {}, {}, {}, {}, {}))), ""},
    });
}

TEST_F(AnmlPrinterTest, SignaturesActionsAndMetricKinds) {
    auto b = mf.make_boolean_type();
    auto truck = mf.make_user_type("Truck");
    auto x = param("x", truck);
    // Parameters hold their types weakly: keep the set type alive.
    auto trucks = mf.make_set_type(truck);
    auto y = param("y", trucks);
    auto f = mf.make_fluent("f", b, {}, {});
    auto g = mf.make_fluent("g", mf.make_rational_type(), {}, {x, y});
    auto k = mf.make_constant("k", b, {}, {param("z", b)}, {});

    Node* f_ref = ef.make_fluent_reference(f, {});
    // Listed last but made first: the action prints it where it is listed.
    // (Statements written without a time are held at the start: these are
    // timed so that the order they are made in stays their own.)
    Node* at_start = ef.make_point_interval(ef.make_start_anchor());
    Node* early = ef.make_temporal_expression(at_start, ef.make_not(f_ref));
    Node* late = ef.make_temporal_expression(at_start, ef.make_assign(f_ref, ef.make_boolean_constant(true)));
    auto load = mf.make_action("load", {}, false, {param("t", truck), param("u", truck)}, {late, early}, {});
    // The process flag changes the first word from action to process. Without statements the body
    // is empty, but both braces remain.
    auto empty_process = mf.make_action("flow", {}, true, {}, {}, {});

    // A fluent or constant prints as its signature, and the parentheses vanish when there are no
    // parameters. The action printed as itself ends without a newline, while as an ExpressionScope
    // it loses its header and each statement ends its line. Values of MetricKind outside the four
    // names, here 4 and -1, print nothing and raise no error.
    expect_texts({
        {text(f), "f"},
        {text(g), "g(Truck x, set(Truck) y)"},
        {text(k), "k(boolean z)"},
        {text(mf.make_constant("c", b, {}, {}, {})), "c"},
        {text(std::shared_ptr<TypeBase>(truck)), "Truck"},
        {text(load), "action load(Truck t, Truck u) {\n[start] (f := true);\n[start] (not f);\n};"},
        {text(empty_process), "process flow() {\n};"},
        {text(std::shared_ptr<ExpressionScope>(load)), "[start] (f := true);\n[start] (not f);\n"},
        {text(MINIMIZE_MAKESPAN), "MINIMIZE_MAKESPAN"},
        {text(MINIMIZE_ACTION_COST), "MINIMIZE_ACTION_COST"},
        {text(MINIMIZE_EXPRESSION_ON_FINAL_VALUE), "MINIMIZE_EXPRESSION_ON_FINAL_VALUE"},
        {text(MAXIMIZE_EXPRESSION_ON_FINAL_VALUE), "MAXIMIZE_EXPRESSION_ON_FINAL_VALUE"},
        {text(static_cast<MetricKind>(4)), ""},
        {text(static_cast<MetricKind>(-1)), ""},
    });
}

TEST_F(AnmlPrinterTest, UserTypeDeclarations) {
    auto a = mf.make_user_type("A");
    auto b = mf.make_user_type("B");
    auto plain = mf.make_user_type("Plain");
    auto derived = mf.make_user_type("T");
    derived->add_base_type(a);
    derived->add_base_type(b);
    auto one_base_with_member = mf.make_user_type("U");
    one_base_with_member->add_base_type(a);
    // The type has both a base and a member, so the text needs the "< A" part as well as the
    // "with" block. Plain has neither and ends right after its name.
    one_base_with_member->add_action(mf.make_action("move", {"U"}, false, {}, {}, {}));

    // An unresolved type is declared under the name as written; as a base it
    // shows its reference name.
    std::shared_ptr<UserTypeImpl> unresolved = mf.make_unresolved_type("Later");
    auto over_unresolved = mf.make_user_type("V");
    over_unresolved->add_base_type(unresolved);

    auto outer = mf.make_user_type("Outer");
    auto inner = mf.make_user_type("Inner");
    // The path lists the enclosing types from the outside in. The text shows only the fluent's own
    // name, because the nesting of the blocks already says where it belongs.
    inner->add_fluent(mf.make_fluent("f", mf.make_boolean_type(), {"Outer", "Inner"}, {}));
    outer->add_user_type(inner);
    outer->add_fluent(mf.make_fluent("g", mf.make_integer_type(), {"Outer"}, {}));

    const std::string both_bases = text(derived);
    // Either order of the two bases is accepted, so nothing should rely on the order in which
    // add_base_type was called.
    EXPECT_TRUE(both_bases == "type T < A < B;" || both_bases == "type T < B < A;") << both_bases;
    // Inside a type block the sections follow the same rule as in a problem: the fluent of Outer
    // comes first, then one blank line, then the nested type with a block of its own.
    expect_texts({
        {text(plain), "type Plain;"},
        {text(one_base_with_member), "type U < A with {\naction move() {\n};\n};"},
        {text(unresolved), "type Later;"},
        {text(over_unresolved), "type V < unresolved<Later>;"},
        {text(outer), "type Outer with {\nfluent integer g;\n\ntype Inner with {\nfluent boolean f;\n};\n};"},
    });
}

TEST_F(AnmlPrinterTest, ConstantValues) {
    auto n = mf.make_integer_type();
    auto truck = mf.make_user_type("Truck");
    // References hold their instances weakly: keep them alive.
    auto a_object = mf.make_instance("a", truck);
    auto b_object = mf.make_instance("b", truck);
    Node* a = ef.make_instance_reference(a_object);
    Node* b = ef.make_instance_reference(b_object);
    Node* v = integer_constant(1);
    Node* w = integer_constant(2);

    auto partial = std::make_shared<FunctionValueImpl>(w);
    // The key has one argument although the constant has two parameters. The open place prints as
    // a star, giving c(a, *) := 1, and the default 2 becomes c(*) := 2, one star for all the
    // parameters.
    partial->add_assignment({a}, v);
    // Without a default there is no line with a star: the single assignment d(a, b) := 1 is all
    // that prints for d.
    auto full = std::make_shared<FunctionValueImpl>();
    full->add_assignment({a, b}, v);
    auto c = mf.make_constant("c", n, {}, {param("x", truck), param("y", truck)}, {{"", partial}});
    auto d = mf.make_constant("d", n, {}, {param("x", truck), param("y", truck)}, {{"", full}});
    // A scalar without a default value prints no value line.
    auto e = mf.make_constant("e", n, {}, {}, {{"", std::make_shared<FunctionValueImpl>()}});
    auto p = problem({}, {}, {c, d, e}, {}, {}, {});

    // Compared as sorted lines, so this check fixes which lines appear and how often, but not
    // their order.
    EXPECT_EQ(sorted_lines(text(p)),
              sorted_lines("constant integer c(Truck x, Truck y);\n"
                           "constant integer d(Truck x, Truck y);\n"
                           "constant integer e;\n"
                           "\n"
                           "\n"
                           "c(a, *) := 1;\n"
                           "c(*) := 2;\n"
                           "d(a, b) := 1;\n"));
    // The value section follows the blank line and keeps constants in order.
    const std::string whole = text(p);
    EXPECT_LT(whole.find("\n\n\nc("), whole.find("d(a, b) := 1;\n"));

    // Values of a constant declared inside a user type are kept per object;
    // the own value (empty key) comes first.
    auto inside = mf.make_user_type("Depot");
    // The keys are given as own value, t2, t1 and come out as own value, t1, t2. With v = 1 and w
    // = 2 the lines are k := 0, t1.k := 2 and t2.k := 1, and they follow the closing brace of the
    // type, not its inside.
    auto per_object = mf.make_constant(
        "k", n, {"Depot"}, {}, {{"", table(integer_constant(0))}, {"t2", table(v)}, {"t1", table(w)}});
    inside->add_constant(per_object);
    EXPECT_EQ(text(inside), "type Depot with {\nconstant integer k;\n};\nk := 0;\nt1.k := 2;\nt2.k := 1;\n");

    auto param_inside = mf.make_user_type("Yard");
    // The object's name and the arguments combine: key t1 with the assignment for a prints as
    // t1.m(a) := 2. There is neither an own value nor a default, so no other line appears.
    auto tagged = std::make_shared<FunctionValueImpl>();
    tagged->add_assignment({a}, w);
    param_inside->add_constant(mf.make_constant("m", n, {"Yard"}, {param("x", truck)}, {{"t1", tagged}}));
    EXPECT_EQ(text(param_inside), "type Yard with {\nconstant integer m(Truck x);\n};\nt1.m(a) := 2;\n");
}

TEST_F(AnmlPrinterTest, ExpiredTypeRaisesAndKeepsWhatWasWritten) {
    // Declared outside the block so that the fluent outlives its type. Once gone leaves the block
    // nothing holds the type any more, and the fluent's weak reference is expired.
    std::shared_ptr<FluentImpl> f;
    {
        auto gone = mf.make_user_type("Gone");
        f = mf.make_fluent("f", gone, {}, {});
    }
    // The action is there to show where printing stops: fluents come before actions, so its text
    // must not appear after the error.
    auto p = problem({mf.make_action("go", {}, false, {}, {}, {})}, {f}, {}, {}, {}, {});
    std::ostringstream os;
    EXPECT_EQ(error_text([&] { os << p; }),
              "InternalError: The type of the fluent 'f' no longer exists: everything that held it was released");
    // The keyword is written before the type is looked up, so the stream keeps it when the lookup
    // throws. A caller that catches the error is left with a partial text and has to discard it.
    EXPECT_EQ(os.str(), "fluent ");
}

}  // namespace
}  // namespace velko::model
