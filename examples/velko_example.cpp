// Reads an ANML problem and prints it back in its ANML form, as the reader
// and name resolution understood it. Planning joins here once a planner
// exists.
//
//     velko_example [problem.anml]
#include <filesystem>
#include <fstream>
#include <iostream>

#include "core/configuration.h"
#include "model/anml_printer.h"
#include "model/environment.h"
#include "model/problem.h"
#include "parsers/anml_parser.h"

#ifndef VELKO_EXAMPLE_PROBLEM
#define VELKO_EXAMPLE_PROBLEM "rovers.anml"
#endif

int main(int argc, char** argv) {
    const std::filesystem::path path = argc > 1 ? argv[1] : VELKO_EXAMPLE_PROBLEM;
    std::ifstream in(path);
    if (!in) {
        std::cerr << "File '" << path.string() << "' does not exist!\n";
        return 1;
    }
    try {
        velko::Environment env;
        velko::AnmlParser reader(env);
        const std::shared_ptr<velko::model::ProblemInstanceImpl> problem = reader.parse(in);
        std::cout << "// " << velko::velko_version_string() << ": " << path.filename().string() << '\n';
        std::cout << problem << '\n';
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
