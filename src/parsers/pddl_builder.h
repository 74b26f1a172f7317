// What the PDDL grammar's productions build (pddl_grammar.y). Each function
// is the whole action of one production or a family of them. Names are not
// looked up here: every name in a formula becomes an unresolved symbol and
// every type name a placeholder type; name resolution binds them later.
//
// Every list the grammar passes around is right-recursive and so holds its
// elements from the last written to the first. Lists, names and entries are
// allocated in the driver's parse arena and live until the parse ends.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/expressions/node.h"

namespace velko {

class PddlParser;

namespace model {
class ParameterImpl;
class TypeBase;
class UnresolvedType;
}  // namespace model

namespace pddl {

// One element of a typed-name list: a name (no type), or the type marker
// "- T" (the placeholder of T, no name).
struct TypedName {
    std::string name;
    std::shared_ptr<model::UnresolvedType> type;
};

using NodeList = std::vector<Node*>;
using NameList = std::vector<std::string>;
using ParameterList = std::vector<std::shared_ptr<model::ParameterImpl>>;
using TypeList = std::vector<std::shared_ptr<model::UnresolvedType>>;
using TypedNameList = std::vector<TypedName>;

// ---- Lists ----
NodeList* new_node_list(PddlParser& p);
NodeList* append_node(NodeList* rest, Node* element);
NameList* new_name_list(PddlParser& p, const std::string* name);
NameList* append_name(NameList* rest, const std::string* name);
ParameterList* new_parameter_list(PddlParser& p);
TypeList* new_type_list(PddlParser& p);
TypeList* append_either_member(PddlParser& p, TypeList* rest, const std::string* name);
TypedNameList* new_typed_name_list(PddlParser& p);
TypedNameList* append_typed_name(TypedNameList* rest, const std::string* name);
TypedNameList* append_type_marker(PddlParser& p, TypedNameList* rest, const std::string* type_name);

// A group "?p1 ... ?pk - T": appended so that reversing the whole list
// gives the declaration's text order.
ParameterList* add_parameter_group(PddlParser& p, ParameterList* rest, const NameList* names,
                                   const std::string* type_name);
// A group "?p1 ... ?pk - (either a b ...)": the parameters get the union
// type, added to the problem once and shared by every group naming the same
// members.
ParameterList* add_either_parameter_group(PddlParser& p, ParameterList* rest, const NameList* names,
                                          const TypeList* members);

// ---- Formulas ----
// TK_NATURAL: a rational constant of the decimal numeral.
Node* natural(PddlParser& p, const std::string* text);
// TK_RATIONAL: digits "." digits, exactly.
Node* decimal(PddlParser& p, const std::string* text);
Node* symbol(PddlParser& p, const std::string* name);
// (name args...): the arguments come in reverse text order.
Node* application(PddlParser& p, const std::string* name, const NodeList* arguments);
Node* conjunction(PddlParser& p, const NodeList* operands);
// "()" in place of a duration, condition or effect: the conjunction of
// nothing, which adds no expression to the action.
Node* empty_conjunction(PddlParser& p);
Node* disjunction(PddlParser& p, const NodeList* operands);
Node* sum(PddlParser& p, const NodeList* operands);
Node* product(PddlParser& p, const NodeList* operands);
Node* at_start(PddlParser& p, Node* formula);
Node* at_end(PddlParser& p, Node* formula);
Node* over_all(PddlParser& p, Node* formula);
// (at t formula) of :init.
Node* at_time(PddlParser& p, Node* time, Node* formula);

// ---- Declarations ----
void declare_types(PddlParser& p, const TypedNameList* names);
void declare_objects(PddlParser& p, const TypedNameList* names);
void declare_predicate(PddlParser& p, const std::string* name, const ParameterList* parameters);
void declare_function(PddlParser& p, const std::string* name, const ParameterList* parameters);
void declare_action(PddlParser& p, const std::string* name, const ParameterList* parameters, Node* duration,
                    Node* condition, Node* effect, bool uncontrollable);
void add_init(PddlParser& p, const NodeList* entries);
void add_goal(PddlParser& p, Node* goal);

}  // namespace pddl
}  // namespace velko
