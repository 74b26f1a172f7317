/* Reads an ANML problem through the C interface and prints it back in its
 * ANML form, as the reader and name resolution understood it. Planning
 * joins here once a planner exists.
 *
 *     velko_example [problem.anml]
 */
#include <stdio.h>
#include <stdlib.h>

#include "velko.h"

#ifndef VELKO_EXAMPLE_PROBLEM
#define VELKO_EXAMPLE_PROBLEM "rovers.anml"
#endif

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : VELKO_EXAMPLE_PROBLEM;
    int status = 1;

    velko_env env = velko_env_new();
    if (velko_env_is_error(env)) {
        fprintf(stderr, "%s\n", velko_get_last_error_message());
        return 1;
    }
    velko_problem problem = velko_parse_anml(env, path);
    if (velko_problem_is_error(problem)) {
        fprintf(stderr, "%s\n", velko_get_last_error_message());
    } else {
        char *text = velko_problem_get_anml(problem);
        if (text == NULL) {
            fprintf(stderr, "%s\n", velko_get_last_error_message());
        } else {
            printf("// %s: %s\n%s\n", velko_get_version(), path, text);
            free(text);
            status = 0;
        }
        velko_problem_destroy(problem);
    }
    velko_env_destroy(env);
    return status;
}
