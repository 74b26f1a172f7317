// Prints the version banner and the defaults of a few key options of a
// fresh configuration.
#include <iostream>

#include "core/configuration.h"
#include "model/environment_options.h"

int main() {
    velko::Configuration config;
    velko::register_environment_options(config);

    std::cout << velko::velko_version_string() << '\n';
    std::cout << "algorithm: " << config.get_string_value("algorithm") << '\n';
    std::cout << "plan-epsilon: " << config.get_string_value("plan-epsilon") << '\n';
    std::cout << "ftp-heuristic:";
    for (const std::string& h : config.get_vector_string_value("ftp-heuristic")) std::cout << ' ' << h;
    std::cout << '\n';
    std::cout << "smt-max-horizon: " << config.get_integer_value("smt-max-horizon") << '\n';
    return 0;
}
