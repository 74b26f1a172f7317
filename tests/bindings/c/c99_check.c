/* Includes velko.h from C99 and calls through C linkage; exits 0 when the
 * library answers as documented. */
#include <stdio.h>
#include <string.h>

#include "velko.h"

int main(void) {
    velko_env env;
    velko_env missing;
    velko_expr sum;
    int failures = 0;

    if (strcmp(velko_get_version(), "Velko v0.0.1") != 0) ++failures;

    env = velko_env_new();
    if (velko_env_is_error(env)) return 1;
    sum = velko_expr_make_plus(env, velko_expr_make_integer_constant(env, 1), velko_expr_make_integer_constant(env, 2));
    if (velko_expr_get_arity(sum) != 2) ++failures;

    missing.repr = NULL;
    /* Cleared first, so a message found below can only come from the call on the null handle; ||
       makes that call run before the message is read. */
    velko_reset_error_message();
    if (velko_env_get_warnings_num(missing) != -1 || velko_get_last_error_message() == NULL) ++failures;
    velko_reset_error_message();

    /* Expression nodes live until their environment is destroyed, so sum needs no release of its
       own. */
    if (velko_env_destroy(env) != 0) ++failures;
    if (failures != 0) fprintf(stderr, "%d checks failed\n", failures);
    return failures == 0 ? 0 : 1;
}
