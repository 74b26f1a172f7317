// An SMV variable: a name and a model type (boolean, integer or rational;
// the encoder declares it as boolean, integer or real). Variables are made
// and owned by the LtlExpressionFactory; formulas refer to them through
// VARIABLE_REFERENCE nodes. Names are not unique by themselves: the encoder
// keeps the names it declares distinct.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>

namespace velko::model {
class TypeBase;
}

namespace velko::ltl {

class Variable {
public:
    Variable(const std::string& name, std::shared_ptr<model::TypeBase> type);
    // The copy shares the type.
    Variable(const Variable& other);
    Variable& operator=(const Variable&) = delete;
    virtual ~Variable();

    const std::string& name() const { return name_; }
    std::shared_ptr<model::TypeBase> type() const { return type_; }
    std::shared_ptr<model::TypeBase> type() { return type_; }
    void change_type(std::shared_ptr<model::TypeBase> type);

private:
    std::string name_;
    std::shared_ptr<model::TypeBase> type_;
};

// Writes the name and nothing else.
std::ostream& operator<<(std::ostream& os, const Variable& v);

}  // namespace velko::ltl
