// Labels of model expression nodes. Every model node's payload is an
// ExpressionPayload whose kind tells what the node means; the subclasses carry
// the data of constants, names and object references. Payloads are made and
// owned by the ExpressionFactory, one object per distinct label, and live as
// long as the factory. References to model objects are weak, so an
// expression never keeps a fluent, constant, parameter, instance or action
// alive; only a forall holds its parameters strongly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/numbers.h"
#include "model/expressions/node.h"

namespace velko::model {

class FluentImpl;
class ConstantImpl;
class ParameterImpl;
class InstanceImpl;
class ActionImpl;

// The 45 kinds of model expression. The numbers are fixed: every dispatch on
// model expressions (tests, printer, walkers) relies on them.
enum class ExpressionOperatorKind : std::int32_t {
    AND = 0,
    OR = 1,
    NOT = 2,
    IMPLY = 3,
    EQUALS = 4,
    IFF = 5,
    LT = 6,
    LE = 7,
    GT = 8,
    GE = 9,
    TIMES = 10,
    PLUS = 11,
    DIV = 12,
    MINUS = 13,
    SQRT = 14,
    ASSIGN = 15,
    INCREASE = 16,
    DECREASE = 17,
    IN_ASSIGN = 18,
    INTERVAL = 19,
    TEMPORAL_EXPRESSION = 20,
    START = 21,
    END = 22,
    DURATION = 23,
    TIME = 24,
    DOT = 25,
    TRUE = 26,
    FALSE = 27,
    RATIONAL_CONSTANT = 28,
    INTEGER_CONSTANT = 29,
    UNRESOLVED_SYMBOL = 30,
    FLUENT_REFERENCE = 31,
    CONSTANT_REFERENCE = 32,
    PARAMETER_REFERENCE = 33,
    INSTANCE_REFERENCE = 34,
    LABEL_REFERENCE = 35,
    ACTION_STATUS_IS = 36,
    CONTAINS = 37,
    IN = 38,
    SUBSET = 39,
    UNION = 40,
    INTERSECTION = 41,
    DIFFERENCE = 42,
    SET_CONSTANT = 43,
    FORALL = 44,
};

inline constexpr std::int32_t NUM_EXPRESSION_KINDS = 45;

class ExpressionPayload : public Payload {
public:
    explicit ExpressionPayload(ExpressionOperatorKind kind) : kind_(kind) {}
    ExpressionOperatorKind kind() const { return kind_; }

private:
    ExpressionOperatorKind kind_;
};

// The kind of a model expression node (the node must carry an
// ExpressionPayload, as every node of the ExpressionFactory does).
inline ExpressionOperatorKind expression_kind(const Node* n) {
    return static_cast<const ExpressionPayload*>(n->payload)->kind();
}

// START, END, DURATION or TIME.
class TemporalAnchorPayload : public ExpressionPayload {
public:
    explicit TemporalAnchorPayload(ExpressionOperatorKind kind) : ExpressionPayload(kind) {}
};

class IntervalPayload : public ExpressionPayload {
public:
    IntervalPayload(bool left_closed, bool right_closed)
        : ExpressionPayload(ExpressionOperatorKind::INTERVAL), left_closed_(left_closed), right_closed_(right_closed) {}
    bool is_left_closed() const { return left_closed_; }
    bool is_right_closed() const { return right_closed_; }

private:
    bool left_closed_;
    bool right_closed_;
};

// A name: of an unresolved symbol (30), a label (35) or a contains label (37).
class IdentifierPayload : public ExpressionPayload {
public:
    IdentifierPayload(ExpressionOperatorKind kind, std::string name) : ExpressionPayload(kind), name_(std::move(name)) {}
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

class RationalPayload : public ExpressionPayload {
public:
    explicit RationalPayload(const rational& value)
        : ExpressionPayload(ExpressionOperatorKind::RATIONAL_CONSTANT), value_(value) {}
    const rational& value() const { return value_; }

private:
    rational value_;
};

class IntegerPayload : public ExpressionPayload {
public:
    explicit IntegerPayload(const integer& value)
        : ExpressionPayload(ExpressionOperatorKind::INTEGER_CONSTANT), value_(value) {}
    const integer& value() const { return value_; }

private:
    integer value_;
};

class ForallPayload : public ExpressionPayload {
public:
    explicit ForallPayload(std::vector<std::shared_ptr<ParameterImpl>> parameters);
    ~ForallPayload() override;
    const std::vector<std::shared_ptr<ParameterImpl>>& parameters() const { return parameters_; }

private:
    std::vector<std::shared_ptr<ParameterImpl>> parameters_;
};

// The object accessors below lock the weak reference; a reference to an
// object that no longer exists raises InternalError "The <kind> '<name>'
// that the expression names no longer exists: everything that held it was
// released" (the name after its scope path; kind fluent, constant,
// parameter, object or action). The payload keeps the name for that text.

class FluentPayload : public ExpressionPayload {
public:
    FluentPayload(std::weak_ptr<FluentImpl> fluent, std::string name);
    ~FluentPayload() override;
    std::shared_ptr<FluentImpl> fluent() const;

private:
    std::weak_ptr<FluentImpl> fluent_;
    std::string name_;
};

class ConstantPayload : public ExpressionPayload {
public:
    ConstantPayload(std::weak_ptr<ConstantImpl> constant, std::string name);
    ~ConstantPayload() override;
    std::shared_ptr<ConstantImpl> constant() const;

private:
    std::weak_ptr<ConstantImpl> constant_;
    std::string name_;
};

class ParameterPayload : public ExpressionPayload {
public:
    ParameterPayload(std::weak_ptr<ParameterImpl> parameter, std::string name);
    ~ParameterPayload() override;
    std::shared_ptr<ParameterImpl> parameter() const;

private:
    std::weak_ptr<ParameterImpl> parameter_;
    std::string name_;
};

class InstancePayload : public ExpressionPayload {
public:
    InstancePayload(std::weak_ptr<InstanceImpl> instance, std::string name);
    ~InstancePayload() override;
    std::shared_ptr<InstanceImpl> instance() const;

private:
    std::weak_ptr<InstanceImpl> instance_;
    std::string name_;
};

class ActionStatusIsPayload : public ExpressionPayload {
public:
    // An empty instance reference with has_instance false means "no instance".
    ActionStatusIsPayload(std::weak_ptr<InstanceImpl> instance, std::weak_ptr<ActionImpl> action,
                          std::string status, bool has_instance, std::string instance_name,
                          std::string action_name);
    ~ActionStatusIsPayload() override;
    // Empty when the payload has no instance; otherwise locks like the others.
    std::shared_ptr<InstanceImpl> instance() const;
    std::shared_ptr<ActionImpl> action() const;
    const std::string& status() const { return status_; }
    bool has_instance() const { return has_instance_; }

private:
    std::weak_ptr<InstanceImpl> instance_;
    std::weak_ptr<ActionImpl> action_;
    std::string status_;
    bool has_instance_;
    std::string instance_name_;
    std::string action_name_;
};

// Key of the action-status table: (instance, action, status).
using ActionStatusIsKey = std::tuple<std::weak_ptr<InstanceImpl>, std::weak_ptr<ActionImpl>, std::string>;

// Orders action-status keys by the owner of the instance reference, then the
// owner of the action reference, then the status text.
struct ActionStatusIsLess {
    bool operator()(const ActionStatusIsKey& a, const ActionStatusIsKey& b) const;
};

}  // namespace velko::model
