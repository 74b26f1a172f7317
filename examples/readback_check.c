/* Reads a plan file back against its problem with the plan reader and
 * validates it, through the C interface alone: the check that a printed
 * plan is the plan.
 *
 *     readback_check problem.anml plan.txt
 *
 * Exit status: 0 when the plan reads back and is valid, 1 otherwise (the
 * reason goes to standard error).
 */
#include <stdio.h>

#include "velko.h"

int main(int argc, char **argv) {
    velko_env env;
    velko_problem problem;
    velko_ttplan plan;
    int valid = -1;

    if (argc != 3) {
        fprintf(stderr, "usage: %s problem.anml plan.txt\n", argv[0]);
        return 1;
    }
    env = velko_env_new();
    if (velko_env_is_error(env)) return 1;
    problem = velko_parse_anml(env, argv[1]);
    if (!velko_problem_is_error(problem)) {
        plan = velko_parse_ttplan(problem, argv[2]);
        if (!velko_ttplan_is_error(plan)) {
            valid = velko_ttplan_validate(problem, plan);
            velko_ttplan_destroy(plan);
        }
        velko_problem_destroy(problem);
    }
    if (valid < 0) {
        const char *message = velko_get_last_error_message();
        fprintf(stderr, "%s\n", message != NULL ? message : "unknown error");
    }
    if (valid == 0) fprintf(stderr, "the plan is not valid\n");
    velko_env_destroy(env);
    return valid == 1 ? 0 : 1;
}
