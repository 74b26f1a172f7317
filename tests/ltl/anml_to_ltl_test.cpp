// Translation of model expressions into LTL: the kinds shared by both
// languages, the refusals, and the anchors, fluents and instances resolved
// through an encoder's variables.
#include "ltl/anml_to_ltl.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "ltl/ltl_encoder.h"
#include "ltl/ltl_expression_factory.h"
#include "ltl_test_util.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/model_factory.h"
#include "model/model_test_util.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/types.h"
#include "model/user_type.h"
#include "parsers/anml_parser.h"

namespace velko::ltl {
namespace {

using model::testing::error_text;
using testing::smv;

// Fixture for the plain walker, used without an encoder: `w` makes variables on its own as it
// meets references. Boolean fluents p, q, r and integer fluents x, y, z stand ready as operands.
// The members are initialised in the order they are declared, and that order matters, since each
// later one uses earlier ones.
class AnmlToSmvTest : public model::testing::ModelTest {
protected:
    // References hold their fluents weakly: the fixture keeps them.
    Node* fluent(const std::string& name, std::shared_ptr<model::TypeBase> type) {
        // The two empty lists leave the fluent without parameters, so the reference below needs no
        // arguments.
        fluents.push_back(mf.make_fluent(name, std::move(type), {}, {}));
        return ef.make_fluent_reference(fluents.back(), {});
    }

    // Must stay above the Node members: their initialisers call fluent(), which appends here, and
    // would otherwise write to a vector not yet constructed.
    std::vector<std::shared_ptr<model::FluentImpl>> fluents;

    LtlExpressionFactory lf;
    // Works on `lf`, which therefore comes first; the tests look up in `lf` the variables that `w`
    // has made.
    AnmlToSmv w{env, lf};
    Node* p = fluent("p", mf.make_boolean_type());
    Node* q = fluent("q", mf.make_boolean_type());
    Node* r = fluent("r", mf.make_boolean_type());
    Node* x = fluent("x", mf.make_integer_type());
    Node* y = fluent("y", mf.make_integer_type());
    Node* z = fluent("z", mf.make_integer_type());
};

TEST_F(AnmlToSmvTest, TranslatesSharedKinds) {
    // Each pair holds an expression and the exact SMV text expected. An operator with one operand
    // collapses to that operand, and one with none gives its neutral element: TRUE for and, FALSE
    // for or, 0 for plus, 1 for times. Iff, equals and assign all come out as "=", so an effect
    // reads as an equation on the value taken; a fractional constant keeps its exact form, 1/2
    // becoming f'1/2.
    const std::vector<std::pair<Node*, std::string>> cases = {
        // n-ary operators become left-nested binary ones.
        {ef.make_and({p, q, r}), "((p & q) & r)"},
        {ef.make_or({p, q, r}), "((p | q) | r)"},
        {ef.make_plus({x, y, z}), "((x + y) + z)"},
        {ef.make_times({x, y, z}), "((x * y) * z)"},
        {ef.make_and(std::vector<Node*>{p}), "p"},
        {ef.make_and(std::vector<Node*>{}), "TRUE"},
        {ef.make_or(std::vector<Node*>{}), "FALSE"},
        {ef.make_plus(std::vector<Node*>{}), "0"},
        {ef.make_times(std::vector<Node*>{}), "1"},
        {ef.make_not(p), "!p"},
        {ef.make_imply(p, q), "(p -> q)"},
        {ef.make_iff(p, q), "(p = q)"},
        {ef.make_equals(x, y), "(x = y)"},
        {ef.make_lt(x, y), "(x < y)"},
        {ef.make_le(x, y), "(x <= y)"},
        {ef.make_gt(x, y), "(x > y)"},
        {ef.make_ge(x, y), "(x >= y)"},
        {ef.make_div(x, y), "(x / y)"},
        {ef.make_minus(x, y), "(x - y)"},
        {ef.make_assign(p, ef.make_boolean_constant(true)), "(p = TRUE)"},
        {ef.make_assign(x, ef.make_rational_constant(rational(integer(1), integer(2)))), "(x = f'1/2)"},
        {ef.make_assign(x, ef.make_integer_constant(integer(-4))), "(x = -4)"},
        {ef.make_boolean_constant(false), "FALSE"},
    };
    for (const auto& [node, expected] : cases) EXPECT_EQ(smv(w(node)), expected) << expected;
}

// Each distinct reference node gets a variable of its own, made once.
TEST_F(AnmlToSmvTest, FluentReferencesBecomeVariables) {
    // The second call must return the same node, not merely one that prints alike; otherwise two
    // uses of x in a formula would be unrelated variables.
    Node* v = w(x);
    EXPECT_EQ(w(x), v);
    Variable* var = lf.get_variable_from_reference(v);
    EXPECT_EQ(var->name(), "x");
    EXPECT_TRUE(var->type()->is_integer());

    auto room = mf.make_user_type("Room");
    auto hall = mf.make_instance("hall", room);
    // A fluent with one Room parameter, to show what becomes of the arguments of a reference.
    auto lit = mf.make_fluent("lit", mf.make_boolean_type(), {}, {std::make_shared<model::ParameterImpl>("r", room)});
    Node* lit_hall = ef.make_fluent_reference(lit, {ef.make_instance_reference(hall)});
    // The argument does not enter the name: lit(hall) prints as plain "lit". What tells variables
    // apart is the reference node, so the reference without arguments below gets a different one.
    EXPECT_EQ(smv(w(lit_hall)), "lit");
    EXPECT_NE(w(lit_hall), w(ef.make_fluent_reference(lit, {})));
    // Here an instance turns into a symbol with its own name, while the walker with an encoder
    // writes a number for it.
    EXPECT_EQ(smv(w(ef.make_instance_reference(hall))), "hall");
}

TEST_F(AnmlToSmvTest, ConstantsTranslateThroughTheirValue) {
    // The value 7 takes the place of the reference, so no variable for k shows up in the result.
    auto value = std::make_shared<model::FunctionValueImpl>(ef.make_integer_constant(integer(7)));
    auto k = mf.make_constant("k", mf.make_integer_type(), {}, {}, {{"", value}});
    EXPECT_EQ(smv(w(ef.make_plus(x, ef.make_constant_reference(k, {})))), "(x + 7)");

    // With no value given there is nothing to put in place of the reference, and the translation
    // throws instead of inventing a variable.
    auto unset = mf.make_constant("unset", mf.make_integer_type(), {}, {}, {});
    EXPECT_EQ(error_text([&] { w(ef.make_constant_reference(unset, {})); }),
              "InvalidParameterError: Found uninitialized constant in the model: "
              "unset");
}

// A refused kind anywhere makes the whole translation fail, naming what SMV
// cannot say, why, and the first refused part met (children before parents).
TEST_F(AnmlToSmvTest, RefusesWhatSmvCannotSay) {
    auto room = mf.make_user_type("Room");
    auto param = std::make_shared<model::ParameterImpl>("r", room);
    // This and the next two strings are the fixed starts of the messages; each case adds the
    // printed form of the part that was refused.
    const std::string change =
        "LtlEncoderError: Increase and decrease effects are not supported, as the SMV model states each effect as "
        "the value its fluent takes: ";
    const std::string lifted =
        "LtlEncoderError: Lifted or unresolved expressions are not supported, as the SMV model is written from the "
        "flat, ground problem: ";
    const std::string timed =
        "LtlEncoderError: Time points and timed expressions are not supported inside a condition or effect, as the "
        "SMV model times only whole conditions and effects: ";
    // The nested cases pin down which part is named. In the conjunction p is fine, and the walk
    // meets the empty set constant before the union around it, so the message ends in {}. The
    // temporal expression is likewise reported by the start anchor in its interval, whereas the
    // forall is named whole, as its body p can be translated.
    const struct {
        Node* expression;
        std::string error;
    } cases[] = {
        {ef.make_increase(x, ef.make_integer_constant(integer(1))), change + "(x :+= 1)"},
        {ef.make_decrease(x, ef.make_integer_constant(integer(1))), change + "(x :-= 1)"},
        {ef.make_and(p, ef.make_union(ef.make_set_constant({}), ef.make_set_constant({}))),
         "LtlEncoderError: Set expressions are not supported, as the SMV model has no set variables: {}"},
        {ef.make_parameter_reference(param), lifted + "r"},
        {ef.make_forall({param}, {p}), lifted + "forall (Room r ) {p;}"},
        {ef.make_start_anchor(), timed + "start"},
        {ef.make_end_anchor(), timed + "end"},
        {ef.make_duration_anchor(), timed + "duration"},
        {ef.make_temporal_expression(ef.make_point_interval(ef.make_start_anchor()), p), timed + "start"},
        {ef.make_label_reference("l"), timed + "start(l)"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_text([&] { w(c.expression); }), c.error);
}

// The set is both read and extended: each name handed out is added to it, which is why three equal
// requests give x, x_0 and x_1.
TEST(FreshVariableNameTest, CountsFromTheFirstClash) {
    std::unordered_set<std::string> used;
    EXPECT_EQ(get_fresh_variable_name("x", used), "x");
    EXPECT_EQ(get_fresh_variable_name("x", used), "x_0");
    EXPECT_EQ(get_fresh_variable_name("x", used), "x_1");
    EXPECT_EQ(used, (std::unordered_set<std::string>{"x", "x_0", "x_1"}));

    // Suffixes already in use are skipped: y is taken, so y_0 is returned and recorded; the next
    // request finds y, y_0 and y_1 taken and gets y_2.
    std::unordered_set<std::string> taken{"y", "y_1"};
    EXPECT_EQ(get_fresh_variable_name("y", taken), "y_0");
    EXPECT_EQ(get_fresh_variable_name("y", taken), "y_2");
}

// The anchors of an action's walker are its own variables; the problem's
// walker reads them as time 0 and the end of time.
class AnmlToLtlTest : public model::testing::ModelTest {
protected:
    std::shared_ptr<model::ProblemInstanceImpl> parse(const std::string& text) {
        std::istringstream in(text);
        AnmlParser parser(env);
        return parser.parse(in);
    }

    // Two actions, so that their anchors can be told apart, and two instances, so that a code
    // other than the first is seen. It must be declared before `encoder`, which is built from it.
    std::shared_ptr<model::ProblemInstanceImpl> problem = parse(R"(
        type Room;
        instance Room hall, kitchen;
        fluent Room at := hall;
        action a() { duration := 2; };
        action b() { duration := 3; };
        [end] at == kitchen;
    )");
    LtlEncoder encoder{env, problem};
};

TEST_F(AnmlToLtlTest, AnchorsDependOnTheAction) {
    // The last argument picks whose anchors are meant; a null action stands for the problem
    // itself.
    AnmlToLtl wa(env, encoder, problem->actions().at("a"));
    AnmlToLtl wb(env, encoder, problem->actions().at("b"));
    AnmlToLtl w0(env, encoder, nullptr);
    Node* start = ef.make_start_anchor();
    Node* end = ef.make_end_anchor();
    EXPECT_EQ(smv(wa(start)), "start_a__");
    EXPECT_EQ(smv(wb(start)), "start_b__");
    // The end of an action is no variable of its own but the sum of its start and duration.
    EXPECT_EQ(smv(wa(end)), "(start_a__ + duration_a__)");
    EXPECT_EQ(smv(wa(ef.make_duration_anchor())), "duration_a__");
    EXPECT_EQ(smv(w0(start)), "f'0/1");
    EXPECT_EQ(smv(w0(end)), "end_of_time__");
    // The same node as the encoder's, so that translated conditions and the encoder's own formulas
    // speak of one variable.
    EXPECT_EQ(wa(start), encoder.start_variable(problem->actions().at("a")));

    EXPECT_EQ(error_text([&] { w0(ef.make_duration_anchor()); }),
              "LtlEncoderError: The duration anchor is used outside an action, "
              "where no duration is defined.");
}

TEST_F(AnmlToLtlTest, FluentsAndInstancesComeFromTheEncoder) {
    AnmlToLtl w0(env, encoder, nullptr);
    auto at = problem->fluents().at("at");
    Node* kitchen = ef.make_instance_reference(problem->instances().at("kitchen"));
    // Kitchen, declared second, is written as its code 1 rather than by name.
    EXPECT_EQ(smv(w0(ef.make_equals(ef.make_fluent_reference(at, {}), kitchen))), "(at = 1)");
    EXPECT_EQ(w0(ef.make_fluent_reference(at, {})), encoder.fluent_variable("at"));

    // A fluent outside the problem: unlike the plain walker, this one makes no variable on demand
    // but throws when the encoder has none. The instance below is refused in the same way for want
    // of a code.
    auto stranger = mf.make_fluent("stranger", mf.make_boolean_type(), {}, {});
    EXPECT_EQ(error_text([&] { w0(ef.make_fluent_reference(stranger, {})); }),
              "LtlEncoderError: No SMV variable for the fluent 'stranger'.");
    auto cellar = mf.make_instance("cellar", mf.make_user_type("Room"));
    EXPECT_EQ(error_text([&] { w0(ef.make_instance_reference(cellar)); }),
              "LtlEncoderError: No code for the instance 'cellar'.");
}

}  // namespace
}  // namespace velko::ltl
