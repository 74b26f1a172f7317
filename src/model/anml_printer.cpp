#include "model/anml_printer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "model/action.h"
#include "model/constant.h"
#include "model/expressions/expression_payload.h"
#include "model/expressions/printer.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/scope.h"
#include "model/user_type.h"

namespace velko::model {

namespace {

// Everything below works on references; the operators only unwrap the
// shared pointers, so nesting (a problem's scope, a user type's scope) costs
// no reference counting.

void print_parameters(std::ostream& os, const std::vector<std::shared_ptr<ParameterImpl>>& parameters) {
    bool first = true;
    for (const auto& p : parameters) {
        if (!first) os << ", ";
        first = false;
        os << p->type()->reference_name() << ' ' << p->name();
    }
}

template <typename Object>
void print_signature(std::ostream& os, const Object& object) {
    os << object.name();
    if (object.has_parameters()) {
        os << '(';
        print_parameters(os, object.parameters());
        os << ')';
    }
}

template <typename Object>
void print_declaration(std::ostream& os, const char* keyword, const Object& object) {
    os << keyword << object.type()->reference_name() << ' ';
    print_signature(os, object);
    os << ";\n";
}

void print_expressions(std::ostream& os, const ExpressionScope& scope) {
    for (Node* e : scope.statements()) {
        // The reader takes an uncertain duration only as a statement of its
        // own, without the parentheses of the expression form.
        if (expression_kind(e) == ExpressionOperatorKind::IN_ASSIGN) {
            Node* range = e->child(1);
            os << print_anml_expression{e->child(0)} << " :in ";
            // The reader takes a range by its two bounds: one point is
            // written as a range from it to itself.
            if (expression_kind(range) == ExpressionOperatorKind::INTERVAL && range->num_children == 1) {
                os << '[' << print_anml_expression{range->child(0)} << ", " << print_anml_expression{range->child(0)}
                   << ']';
            } else {
                os << print_anml_expression{range};
            }
            os << ';' << std::endl;
            continue;
        }
        os << print_anml_expression{e} << ';' << std::endl;
    }
}

void print_action(std::ostream& os, const ActionImpl& action) {
    // The parentheses stay even without parameters: the reader needs them.
    // A process keeps its keyword, or it would read back as an action.
    os << (action.is_process() ? "process " : "action ") << action.name() << '(';
    print_parameters(os, action.parameters());
    os << ") {\n";
    print_expressions(os, action);
    os << "};";
}

// One line per stored value. A table entry without a value node, or a key
// without a table, means "no value" to every reader of the tables, so it
// prints nothing rather than dereferencing null.
void print_constant_values(std::ostream& os, const TypeScope::ConstantTable& constants) {
    for (const auto& entry : constants) {
        const ConstantImpl& constant = *entry.second;
        const std::uint64_t arity = constant.arity();
        for (const auto& [key, table] : constant.all_values()) {
            if (!table) continue;
            if (arity == 0) {
                Node* value = table->default_value();
                if (value == nullptr) continue;
                if (!key.empty()) os << key << '.';
                os << constant.name() << " := " << print_anml_expression{value} << ';' << std::endl;
                continue;
            }
            // The table is hashed on node addresses: its lines are sorted,
            // so that a problem prints alike whatever the addresses.
            std::vector<std::string> lines;
            for (const auto& [args, value] : table->assignments()) {
                if (value == nullptr) continue;
                std::ostringstream line;
                if (!key.empty()) line << key << '.';
                line << constant.name() << '(';
                for (std::size_t i = 0; i < args.size(); ++i) {
                    if (i != 0) line << ", ";
                    line << print_anml_expression{args[i]};
                }
                // A short tuple is a prefix entry: it covers every completion.
                if (args.size() < arity) {
                    if (!args.empty()) line << ", ";
                    line << '*';
                }
                line << ") := " << print_anml_expression{value} << ';';
                lines.push_back(line.str());
            }
            std::sort(lines.begin(), lines.end());
            for (const std::string& line : lines) os << line << std::endl;
        }
    }
}

void print_user_type(std::ostream& os, const UserTypeImpl& type);

void print_type_scope(std::ostream& os, const TypeScope& scope) {
    bool printed_a_section = false;
    // True when the section has members; separates it from an earlier one.
    auto open_section = [&](bool has_members) {
        if (!has_members) return false;
        if (printed_a_section) os << '\n';
        printed_a_section = true;
        return true;
    };

    if (open_section(!scope.constants().empty())) {
        for (const auto& entry : scope.constants()) print_declaration(os, "constant ", *entry.second);
    }
    if (open_section(!scope.fluents().empty())) {
        for (const auto& entry : scope.fluents()) print_declaration(os, "fluent ", *entry.second);
    }
    if (open_section(!scope.user_types().empty())) {
        for (const auto& entry : scope.user_types()) {
            print_user_type(os, *entry.second);
            os << '\n';
        }
    }
    if (open_section(!scope.actions().empty())) {
        for (const auto& entry : scope.actions()) {
            print_action(os, *entry.second);
            os << '\n';
        }
    }
}

void print_user_type(std::ostream& os, const UserTypeImpl& type) {
    // name(), not reference_name(): an unresolved type is declared under the
    // name as written.
    os << "type " << type.name();
    for (const auto& base : type.base_types()) {
        os << " < " << base->reference_name();
    }
    const bool has_members = !type.fluents().empty() || !type.constants().empty() ||
                             !type.user_types().empty() || !type.actions().empty();
    if (has_members) {
        os << " with {\n";
        print_type_scope(os, type);
        os << '}';
    }
    os << ';';
    if (!type.constants().empty()) {
        os << '\n';
        print_constant_values(os, type.constants());
    }
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const std::shared_ptr<ProblemInstanceImpl>& problem) {
    print_type_scope(os, *problem);
    os << std::endl;
    for (const auto& entry : problem->instances()) {
        const InstanceImpl& instance = *entry.second;
        os << "instance " << instance.type()->name() << ' ' << instance.name() << ';' << std::endl;
    }
    if (!problem->constants().empty()) {
        os << '\n';
        print_constant_values(os, problem->constants());
    }
    if (!problem->expressions().empty()) {
        os << std::endl;
        print_expressions(os, *problem);
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, const std::shared_ptr<TypeScope>& scope) {
    print_type_scope(os, *scope);
    return os;
}

std::ostream& operator<<(std::ostream& os, const std::shared_ptr<UserTypeImpl>& type) {
    print_user_type(os, *type);
    return os;
}

std::ostream& operator<<(std::ostream& os, const std::shared_ptr<ActionImpl>& action) {
    print_action(os, *action);
    return os;
}

std::ostream& operator<<(std::ostream& os, const std::shared_ptr<ExpressionScope>& scope) {
    print_expressions(os, *scope);
    return os;
}

std::ostream& operator<<(std::ostream& os, const std::shared_ptr<FluentImpl>& fluent) {
    print_signature(os, *fluent);
    return os;
}

std::ostream& operator<<(std::ostream& os, const std::shared_ptr<ConstantImpl>& constant) {
    print_signature(os, *constant);
    return os;
}

std::ostream& operator<<(std::ostream& os, MetricKind kind) {
    switch (kind) {
        case MINIMIZE_MAKESPAN:
            return os << "MINIMIZE_MAKESPAN";
        case MINIMIZE_ACTION_COST:
            return os << "MINIMIZE_ACTION_COST";
        case MINIMIZE_EXPRESSION_ON_FINAL_VALUE:
            return os << "MINIMIZE_EXPRESSION_ON_FINAL_VALUE";
        case MAXIMIZE_EXPRESSION_ON_FINAL_VALUE:
            return os << "MAXIMIZE_EXPRESSION_ON_FINAL_VALUE";
    }
    // A value outside the enumeration (read from a handle) prints nothing.
    return os;
}

}  // namespace velko::model
