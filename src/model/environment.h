// The root of everything a client makes. An environment owns, in this order,
// the model factory (shared: model objects refer to it weakly), the
// expression factory with every expression node, the expression type
// checker, the warning list and the option registry. Every object made from
// an environment keeps a reference to it (EnvObject) and must not outlive it;
// members are destroyed in reverse order, the model factory reference last.
#pragma once

#include <memory>

#include "core/configuration.h"
#include "core/warning_manager.h"
#include "model/env_object.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/type_checker.h"

namespace velko {

namespace model {
class ModelFactory;
}

class Environment {
public:
    // Builds the members in declaration order and registers the environment's
    // options with their defaults.
    Environment();
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    Environment(Environment&&) = delete;
    Environment& operator=(Environment&&) = delete;

    const std::shared_ptr<model::ModelFactory>& get_model_factory() const { return model_factory_; }
    model::ExpressionFactory& get_expression_factory() { return expression_factory_; }
    const model::ExpressionFactory& get_expression_factory() const { return expression_factory_; }
    // Never cleared: every node it accepted keeps its type for the
    // environment's life.
    model::ExpressionTypeChecker& get_type_checker() { return type_checker_; }
    const model::ExpressionTypeChecker& get_type_checker() const { return type_checker_; }
    WarningManager& get_warning_manager() { return warning_manager_; }
    const WarningManager& get_warning_manager() const { return warning_manager_; }
    Configuration& get_configuration() { return config_; }
    const Configuration& get_configuration() const { return config_; }

private:
    std::shared_ptr<model::ModelFactory> model_factory_;
    model::ExpressionFactory expression_factory_;
    model::ExpressionTypeChecker type_checker_;
    WarningManager warning_manager_;
    Configuration config_;
};

}  // namespace velko
