// The expression type checker: a walker that gives every model expression
// its type and refuses expressions whose operands have types the operator
// does not accept (TypeCheckingError; the bounds arithmetic of bounds.h may
// raise InternalError).
//
// Result types are the model factory's interned types, so numeric results
// carry bounds computed from their operands' bounds and type equality stays
// a pointer comparison. Two types exist only inside a checker: the void type
// of statements and the interval type of time intervals. Each checker makes
// its own pair, so the void type of one checker is never equal to that of
// another.
//
// Lifetime: the environment owns one checker and never clears its memo, so
// every node it accepted keeps its type, and the warnings of its bounds
// comparisons are recorded once, for the environment's whole life. Other
// components make a local checker for one computation. A checker must not
// outlive its environment, whose factories, nodes and warning list it uses.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/expressions/bounds.h"
#include "model/expressions/expression_walker.h"
#include "model/types.h"

namespace velko::model {

class ExpressionTypeChecker : public ExpressionWalker<std::shared_ptr<TypeBase>> {
public:
    // The type of every statement: assignments, increases, decreases,
    // foralls; also the element type of the empty set constant.
    class VoidType : public TypeBase {
    public:
        VoidType() : TypeBase(VOID), name_("void") {}
        const std::string& reference_name() const override { return name_; }
        bool is_finite_domain() const override { return false; }

    private:
        std::string name_;
    };

    // The type of every interval and containment window.
    class IntervalType : public TypeBase {
    public:
        IntervalType() : TypeBase(INTERVAL), name_("interval") {}
        const std::string& reference_name() const override { return name_; }
        bool is_finite_domain() const override { return false; }

    private:
        std::string name_;
    };

    explicit ExpressionTypeChecker(Environment& env);
    ExpressionTypeChecker(const ExpressionTypeChecker&) = delete;
    ExpressionTypeChecker& operator=(const ExpressionTypeChecker&) = delete;
    ~ExpressionTypeChecker() override;

    // Whether a value of type `second` may be compared with (`equality`) or
    // stored into (not `equality`) something of type `first`. Numeric bounds
    // that only partly fit record a warning in the environment's list.
    bool compatible_operands(std::shared_ptr<TypeBase> first, std::shared_ptr<TypeBase> second,
                             bool equality) const;

    std::shared_ptr<TypeBase> walk_and(Node* n) const override;
    std::shared_ptr<TypeBase> walk_or(Node* n) const override;
    std::shared_ptr<TypeBase> walk_not(Node* n) const override;
    std::shared_ptr<TypeBase> walk_imply(Node* n) const override;
    std::shared_ptr<TypeBase> walk_iff(Node* n) const override;
    std::shared_ptr<TypeBase> walk_equals(Node* n) const override;
    std::shared_ptr<TypeBase> walk_lt(Node* n) const override;
    std::shared_ptr<TypeBase> walk_le(Node* n) const override;
    std::shared_ptr<TypeBase> walk_gt(Node* n) const override;
    std::shared_ptr<TypeBase> walk_ge(Node* n) const override;
    std::shared_ptr<TypeBase> walk_times(Node* n) const override;
    std::shared_ptr<TypeBase> walk_plus(Node* n) const override;
    std::shared_ptr<TypeBase> walk_div(Node* n) const override;
    std::shared_ptr<TypeBase> walk_minus(Node* n) const override;
    std::shared_ptr<TypeBase> walk_sqrt(Node* n) const override;
    std::shared_ptr<TypeBase> walk_in(Node* n) const override;
    std::shared_ptr<TypeBase> walk_subset(Node* n) const override;
    std::shared_ptr<TypeBase> walk_union(Node* n) const override;
    std::shared_ptr<TypeBase> walk_intersection(Node* n) const override;
    std::shared_ptr<TypeBase> walk_difference(Node* n) const override;
    std::shared_ptr<TypeBase> walk_assign(Node* n) const override;
    std::shared_ptr<TypeBase> walk_increase(Node* n) const override;
    std::shared_ptr<TypeBase> walk_decrease(Node* n) const override;
    std::shared_ptr<TypeBase> walk_in_assign(Node* n) const override;
    std::shared_ptr<TypeBase> walk_interval(Node* n) const override;
    std::shared_ptr<TypeBase> walk_temporal_expression(Node* n) const override;
    std::shared_ptr<TypeBase> walk_start(Node* n) const override;
    std::shared_ptr<TypeBase> walk_end(Node* n) const override;
    std::shared_ptr<TypeBase> walk_duration(Node* n) const override;
    std::shared_ptr<TypeBase> walk_time(Node* n) const override;
    std::shared_ptr<TypeBase> walk_true(Node* n) const override;
    std::shared_ptr<TypeBase> walk_false(Node* n) const override;
    std::shared_ptr<TypeBase> walk_rational_constant(Node* n) const override;
    std::shared_ptr<TypeBase> walk_set_constant(Node* n) const override;
    std::shared_ptr<TypeBase> walk_integer_constant(Node* n) const override;
    std::shared_ptr<TypeBase> walk_dot(Node* n) const override;
    std::shared_ptr<TypeBase> walk_forall(Node* n) const override;
    std::shared_ptr<TypeBase> walk_unresolved_symbol(Node* n) const override;
    std::shared_ptr<TypeBase> walk_fluent_reference(Node* n) const override;
    std::shared_ptr<TypeBase> walk_constant_reference(Node* n) const override;
    std::shared_ptr<TypeBase> walk_parameter_reference(Node* n) const override;
    std::shared_ptr<TypeBase> walk_instance_reference(Node* n) const override;
    std::shared_ptr<TypeBase> walk_label_reference(Node* n) const override;
    std::shared_ptr<TypeBase> walk_contains(Node* n) const override;
    std::shared_ptr<TypeBase> walk_action_status_is(Node* n) const override;

private:
    // Shared by the rules of the kinds that differ only in their messages.
    std::shared_ptr<TypeBase> all_boolean(Node* n, const char* head) const;
    std::shared_ptr<TypeBase> comparison(Node* n, const char* head) const;
    std::shared_ptr<TypeBase> arithmetic(Node* n, ArithmeticRange::Operation operation, const char* head) const;
    std::shared_ptr<TypeBase> assignment(Node* n, const char* head) const;
    std::shared_ptr<TypeBase> set_operation(Node* n) const;
    std::shared_ptr<TypeBase> set_combination(Node* n) const;
    // The arguments of a fluent or constant reference against its parameters.
    void check_arguments(Node* n, const std::vector<std::shared_ptr<ParameterImpl>>& parameters,
                         const char* head) const;

    // Every rule asks the factory for its result type; the environment holds
    // the factory for longer than any checker lives, so no reference count
    // needs to change per node.
    ModelFactory* model_factory_;
    std::shared_ptr<IntervalType> interval_type_;
    std::shared_ptr<VoidType> void_type_;
};

// A statement of a problem or an action is a condition (boolean) or an
// effect (void); so is the statement a temporal expression times and each
// statement of a forall's body, at any depth, which the checker types void
// whatever they are. Raises TypeCheckingError "The expression '<s>' should
// be boolean or void, but it is <type>" for the first that is neither, in
// body order, naming it; the checker's own errors for an ill-typed one.
void require_statement(const ExpressionTypeChecker& checker, Node* statement);

}  // namespace velko::model
