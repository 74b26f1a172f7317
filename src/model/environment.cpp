#include "model/environment.h"

#include "model/environment_options.h"
#include "model/model_factory.h"

namespace velko {

// Members are built in declaration order; if one throws, those already built
// are destroyed in reverse order and the exception leaves the constructor.
Environment::Environment()
    : model_factory_(std::make_shared<model::ModelFactory>(*this)), expression_factory_(*this),
      type_checker_(*this) {
    register_environment_options(config_);
}

// Reverse declaration order: configuration, warnings, type checker,
// expression factory (with every node), then the model factory reference.
Environment::~Environment() = default;

}  // namespace velko
