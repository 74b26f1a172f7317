/*
 * Translates model expressions bottom-up into nodes of an LTL expression factory. The base walker
 * takes the translated children from its memo and joins them with the matching LTL maker, or
 * raises an error for a kind it refuses. The derived walker replaces the leaves that depend on SMV
 * variables: anchors, fluents and instances are looked up in the encoder's tables at the moment
 * they are walked. Those tables must therefore be filled before such a leaf is translated, since a
 * missing entry ends the walk with an exception.
 */
#include "ltl/anml_to_ltl.h"

#include <utility>

#include "core/error.h"
#include "ltl/ltl_encoder.h"
#include "ltl/ltl_expression_factory.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/printer.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"

namespace velko::ltl {

// ---- AnmlToSmv ----

AnmlToSmv::AnmlToSmv(Environment& env, LtlExpressionFactory& ltl_factory)
    : model::ExpressionWalker<Node*>(env), ef_(env.get_expression_factory()), lf_(ltl_factory) {}

AnmlToSmv::~AnmlToSmv() = default;

// The message is `what`, a colon and the printed expression. As this never returns, the walkers
// that do nothing but refuse need no return value.
void AnmlToSmv::refuse(Node* n, const char* what) {
    LtlEncoderError e(what);
    e.stream() << ": " << print_expression{n};
    throw e;
}

// Children are read through memoized_value, so the walk must have translated them before it
// reaches n. The loop starts at 1 because child 0 seeds the result.
template <typename Make>
Node* AnmlToSmv::fold(Node* n, Make make, Node* neutral) const {
    if (n->num_children == 0) return neutral;
    Node* result = memoized_value(n->child(0));
    for (std::size_t i = 1; i < n->num_children; ++i) result = make(result, memoized_value(n->child(i)));
    return result;
}

// An empty conjunction asks nothing, hence true as the neutral value.
Node* AnmlToSmv::walk_and(Node* n) const {
    return fold(
        n, [this](Node* a, Node* b) { return lf_.make_and(a, b); }, lf_.make_boolean_constant(true));
}

// The neutral value is false, as a disjunction without operands has nothing that could make it
// hold.
Node* AnmlToSmv::walk_or(Node* n) const {
    return fold(
        n, [this](Node* a, Node* b) { return lf_.make_or(a, b); }, lf_.make_boolean_constant(false));
}

// An empty product counts as 1; a neutral 0 would wipe out a product that this node is a factor
// of.
Node* AnmlToSmv::walk_times(Node* n) const {
    return fold(
        n, [this](Node* a, Node* b) { return lf_.make_times(a, b); }, lf_.make_integer_constant(integer(1)));
}

Node* AnmlToSmv::walk_plus(Node* n) const {
    return fold(
        n, [this](Node* a, Node* b) { return lf_.make_plus(a, b); }, lf_.make_integer_constant(integer(0)));
}

Node* AnmlToSmv::walk_not(Node* n) const { return lf_.make_not(memoized_value(n->child(0))); }

// The binary kinds: the maker of the same name on the two translations.
#define VELKO_LTL_BINARY(kind, maker)                                               \
    Node* AnmlToSmv::walk_##kind(Node* n) const {                                   \
        return lf_.maker(memoized_value(n->child(0)), memoized_value(n->child(1))); \
    }
// The macro reads children 0 and 1, so only kinds with two operands belong in this list. Child 0
// stays on the left, which matters for imply, the comparisons, div and minus.
VELKO_LTL_BINARY(imply, make_imply)
VELKO_LTL_BINARY(iff, make_iff)
VELKO_LTL_BINARY(equals, make_equals)
VELKO_LTL_BINARY(lt, make_lt)
VELKO_LTL_BINARY(le, make_le)
VELKO_LTL_BINARY(gt, make_gt)
VELKO_LTL_BINARY(ge, make_ge)
VELKO_LTL_BINARY(div, make_div)
VELKO_LTL_BINARY(minus, make_minus)
// f := e states f = e.
VELKO_LTL_BINARY(assign, make_equals)
#undef VELKO_LTL_BINARY

// The kinds without a counterpart in SMV, each with what the refusal says.
#define VELKO_LTL_REFUSED(kind, what) \
    Node* AnmlToSmv::walk_##kind(Node* n) const { refuse(n, what); }

VELKO_LTL_REFUSED(sqrt, "Square roots are not supported, as SMV has no such operator")

// The encoder compiles sets away before it translates anything.
#define VELKO_LTL_SET(kind) \
    VELKO_LTL_REFUSED(kind, "Set expressions are not supported, as the SMV model has no set variables")
VELKO_LTL_SET(in)
VELKO_LTL_SET(subset)
VELKO_LTL_SET(union)
VELKO_LTL_SET(intersection)
VELKO_LTL_SET(difference)
VELKO_LTL_SET(set_constant)
#undef VELKO_LTL_SET

// Effects become the value their fluent holds once they happen.
#define VELKO_LTL_CHANGE(kind)                                                                       \
    VELKO_LTL_REFUSED(kind,                                                                          \
                      "Increase and decrease effects are not supported, as the SMV model states each " \
                      "effect as the value its fluent takes")
VELKO_LTL_CHANGE(increase)
VELKO_LTL_CHANGE(decrease)
#undef VELKO_LTL_CHANGE
VELKO_LTL_REFUSED(in_assign,
                  "Assignments of a value out of a set are not supported, as the SMV model states each "
                  "effect as the one value its fluent takes")

// The encoder reads the timing of every condition and effect itself and
// translates only what the timing holds.
#define VELKO_LTL_TIMED(kind)                                                                          \
    VELKO_LTL_REFUSED(kind,                                                                            \
                      "Time points and timed expressions are not supported inside a condition or effect, " \
                      "as the SMV model times only whole conditions and effects")
VELKO_LTL_TIMED(interval)
VELKO_LTL_TIMED(temporal_expression)
VELKO_LTL_TIMED(start)
VELKO_LTL_TIMED(end)
VELKO_LTL_TIMED(duration)
VELKO_LTL_TIMED(time)
VELKO_LTL_TIMED(label_reference)
VELKO_LTL_TIMED(contains)
VELKO_LTL_TIMED(action_status_is)
#undef VELKO_LTL_TIMED

// The encoder flattens and grounds the problem before it translates it.
#define VELKO_LTL_LIFTED(kind)                                                                      \
    VELKO_LTL_REFUSED(kind,                                                                         \
                      "Lifted or unresolved expressions are not supported, as the SMV model is written " \
                      "from the flat, ground problem")
VELKO_LTL_LIFTED(dot)
VELKO_LTL_LIFTED(forall)
VELKO_LTL_LIFTED(unresolved_symbol)
VELKO_LTL_LIFTED(parameter_reference)
#undef VELKO_LTL_LIFTED
#undef VELKO_LTL_REFUSED

Node* AnmlToSmv::walk_true(Node*) const { return lf_.make_boolean_constant(true); }
Node* AnmlToSmv::walk_false(Node*) const { return lf_.make_boolean_constant(false); }

// The value is read through the model's factory and built anew in the LTL factory, because the
// formulas are made of that factory's nodes.
Node* AnmlToSmv::walk_rational_constant(Node* n) const {
    return lf_.make_rational_constant(ef_.get_rational_constant(n));
}

Node* AnmlToSmv::walk_integer_constant(Node* n) const { return lf_.make_integer_constant(ef_.get_integer_constant(n)); }

// The variable carries the fluent's own name and type. AnmlToLtl overrides this with a table
// lookup, since its formulas must refer to the very variables the encoder declares, whose names
// may differ from the fluent's to keep them distinct.
Node* AnmlToSmv::walk_fluent_reference(Node* n) const {
    const std::shared_ptr<model::FluentImpl> fluent = ef_.get_fluent_from_reference(n);
    return lf_.make_variable_reference(lf_.make_variable(fluent->name(), fluent->type()));
}

// SMV gets no symbol for the constant: its default value is translated in place of the reference.
// A constant without a value raises InvalidParameterError, whereas the refused kinds raise
// LtlEncoderError.
Node* AnmlToSmv::walk_constant_reference(Node* n) const {
    const std::shared_ptr<model::ConstantImpl> constant = ef_.get_constant_from_reference(n);
    const std::shared_ptr<model::FunctionValueImpl> value = constant->value();
    // A constant without a value table or default would otherwise be read
    // through a null pointer.
    if (!value || value->default_value() == nullptr) {
        InvalidParameterError e("Found uninitialized constant in the model: ");
        e.stream() << print_expression{n};
        throw e;
    }
    // A nested walk on this walker: the value is memoised like any node.
    return (*this)(value->default_value());
}

// Here the instance is known by its name. AnmlToLtl overrides this with an integer code, to match
// the integer variables the encoder gives to fluents of user types.
Node* AnmlToSmv::walk_instance_reference(Node* n) const {
    return lf_.make_instance_constant(ef_.get_instance_from_reference(n)->name());
}

// ---- AnmlToLtl ----

AnmlToLtl::AnmlToLtl(Environment& env, LtlEncoder& encoder, std::shared_ptr<model::ActionImpl> action)
    : AnmlToSmv(env, encoder.ltl_factory()), encoder_(encoder), action_(std::move(action)) {}

AnmlToLtl::~AnmlToLtl() = default;

// The encoder makes both variables for every action of its problem; an
// action from elsewhere has none.
std::pair<Node*, Node*> AnmlToLtl::action_variables() const {
    // Callers must have ruled out an empty action_, whose name the error message reads.
    Node* start = encoder_.start_variable(action_);
    Node* duration = encoder_.duration_variable(action_);
    if (start == nullptr || duration == nullptr) {
        LtlEncoderError e("");
        e.stream() << "No SMV variables for the action '" << action_->name() << "'.";
        throw e;
    }
    return {start, duration};
}

// The encoder sets time to 0 in the first state, so START in an expression of the problem means
// the time of that state.
Node* AnmlToLtl::walk_start(Node*) const {
    if (!action_) return lf_.make_rational_constant(rational(0));
    return action_variables().first;
}

// The sum is a formula, not a number: in a state where start is 2 and duration is 3 it stands for
// 5. The encoder keeps both variables constant while the action runs, so the end does not move
// during a run.
Node* AnmlToLtl::walk_end(Node*) const {
    if (!action_) return encoder_.end_of_time();
    const auto [start, duration] = action_variables();
    return lf_.make_plus(start, duration);
}

Node* AnmlToLtl::walk_duration(Node*) const {
    if (!action_) {
        throw LtlEncoderError(
            "The duration anchor is used outside an action, "
            "where no duration is defined.");
    }
    return action_variables().second;
}

// The lookup goes by the fluent's name, and the arguments of the reference play no part in it.
// This relies on the encoder having grounded the problem first.
Node* AnmlToLtl::walk_fluent_reference(Node* n) const {
    const std::shared_ptr<model::FluentImpl> fluent = ef_.get_fluent_from_reference(n);
    Node* v = encoder_.fluent_variable(fluent->name());
    if (v == nullptr) {
        LtlEncoderError e("");
        e.stream() << "No SMV variable for the fluent '" << fluent->name() << "'.";
        throw e;
    }
    return v;
}

// One numbering covers the instances of all user types, so two references get the same code only
// when they name the same instance.
Node* AnmlToLtl::walk_instance_reference(Node* n) const {
    const std::shared_ptr<model::InstanceImpl> instance = ef_.get_instance_from_reference(n);
    Node* code = encoder_.instance_code(instance);
    if (code == nullptr) {
        LtlEncoderError e("");
        e.stream() << "No code for the instance '" << instance->name() << "'.";
        throw e;
    }
    return code;
}

}  // namespace velko::ltl
