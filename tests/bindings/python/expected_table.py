"""The module's method table as it must stand: 458 entries, in order, with
their calling-convention flags. Tests compare the entries the module has
against this list."""

NOARGS = "METH_NOARGS"
O = "METH_O"
VARARGS = "METH_VARARGS"

HANDLE_TYPES = [
    "velko_env", "velko_expr", "velko_vector_expr", "velko_action", "velko_type",
    "velko_problem", "velko_fluent", "velko_constant", "velko_function_value",
    "velko_param", "velko_instance", "velko_simulated_effect",
    "velko_interpretation", "velko_ttplan", "velko_ttplan_step", "velko_potplan",
    "velko_simulator", "velko_state", "velko_classical_state",
    "velko_potplan_step", "velko_action_iter", "velko_fluent_iter",
    "velko_constant_iter", "velko_param_iter", "velko_instance_iter",
    "velko_expr_iter", "velko_ttplan_step_iter", "velko_potplan_step_iter",
]

# The kinds that have an error test, in table order.
ERROR_TEST_KINDS = [
    "env", "problem", "type", "fluent", "constant", "function_value", "action",
    "simulated_effect", "instance", "param", "expr", "ttplan", "ttplan_step",
    "potplan", "potplan_step", "state", "simulator", "fluent_iter",
    "constant_iter", "action_iter", "instance_iter", "param_iter", "expr_iter",
    "ttplan_step_iter", "potplan_step_iter",
]

EXPR_KINDS = [
    "or", "and", "not", "imply", "iff", "equals", "lt", "le", "gt", "ge", "times",
    "plus", "div", "minus", "assign", "in_assign", "open_interval",
    "closed_interval", "left_open_interval", "right_open_interval",
    "point_interval", "temporal_expression", "start_anchor", "end_anchor",
    "duration_anchor",
]

BINARY_MAKERS = [
    "or", "and", "imply", "iff", "equals", "lt", "le", "gt", "ge", "times",
    "plus", "div", "minus", "assign", "in_assign", "open_interval",
    "closed_interval", "left_open_interval", "right_open_interval",
    "temporal_expression", "contains_with_duration", "scoping",
]


def _wrappers():
    w = []
    add = lambda name, flag: w.append((name, flag))
    # version
    add("velko_get_version", NOARGS)
    # error tests
    for k in ERROR_TEST_KINDS:
        add("velko_%s_is_error" % k, O)
    # environment and logging
    add("velko_env_new", NOARGS)
    add("velko_set_logging_level", O)
    # options
    for k in ("boolean", "integer", "float", "string"):
        add("velko_env_set_%s_option" % k, VARARGS)
    add("_velko_env_set_vector_string_option", VARARGS)
    # problems
    for name, flag in [
        ("_velko_problem_new", VARARGS), ("velko_parse_anml", VARARGS),
        ("velko_parse_pddl", VARARGS), ("velko_dump_anml", VARARGS),
        ("velko_dump_pddl", VARARGS),
        ("velko_problem_has_temporal_uncertainty", O),
        ("velko_problem_get_anml", O), ("velko_problem_get_pddl", O),
        ("velko_problem_get_ltl", O), ("velko_problem_ground", VARARGS),
        ("velko_problem_flatten", O), ("velko_problem_bound", VARARGS),
        ("velko_problem_temporal_uncertainty_compiler", O),
        ("velko_problem_intermediate_effects_compiler", O),
        ("velko_problem_usertype_fluents_compiler", O),
    ]:
        add(name, flag)
    # types
    add("velko_boolean_type", O)
    add("velko_integer_type", O)
    for s in ("lb", "ub", "lub"):
        add("velko_integer_type_" + s, VARARGS)
    add("velko_rational_type", O)
    for s in ("lb", "ub", "lub"):
        add("velko_rational_type_" + s, VARARGS)
    add("velko_user_type_new", VARARGS)
    for s in ("action", "fluent", "constant", "user_type", "base_type"):
        add("velko_user_type_add_" + s, VARARGS)
    # model-object makers
    for name, flag in [
        ("velko_parameter_new", VARARGS), ("_velko_fluent_new", VARARGS),
        ("_velko_constant_new", VARARGS), ("_velko_constant_field_new", VARARGS),
        ("velko_function_value_new", NOARGS),
        ("velko_function_value_new_default_value", O),
        ("_velko_function_value_add_assignment", VARARGS),
        ("velko_function_value_set_default_value", VARARGS),
        ("_velko_action_new", VARARGS), ("velko_instance_new", VARARGS),
    ]:
        add(name, flag)
    # expression makers
    makers = ["or", "and", "not", "imply", "iff", "equals", "lt", "le", "gt",
              "ge", "times", "plus", "div", "minus", "assign", "in_assign",
              "open_interval", "closed_interval", "left_open_interval",
              "right_open_interval", "point_interval", "temporal_expression",
              "start_anchor", "end_anchor", "duration_anchor", "true", "false",
              "integer_constant", "rational_constant",
              "rational_constant_from_float", "fluent_reference",
              "constant_reference", "parameter_reference", "instance_reference",
              "contains", "contains_with_label", "contains_with_duration",
              "scoping"]
    env_only = {"start_anchor", "end_anchor", "duration_anchor", "true", "false"}
    for m in makers:
        name = ("_" if m == "fluent_reference" else "") + "velko_expr_make_" + m
        add(name, O if m in env_only else VARARGS)
    # warnings, names, types and values of model objects
    for name, flag in [
        ("velko_env_get_warnings_num", O), ("velko_env_get_warning", VARARGS),
        ("velko_action_get_name", O), ("velko_fluent_get_name", O),
        ("velko_constant_get_name", O), ("velko_type_get_name", O),
        ("velko_type_is_finite_domain", O), ("velko_type_is_boolean", O),
        ("velko_type_is_integer", O), ("velko_type_is_rational", O),
        ("velko_type_is_user", O), ("velko_type_has_lower_bound", O),
        ("velko_type_has_upper_bound", O),
        ("_velko_type_get_integer_lower_bound", O),
        ("_velko_type_get_integer_upper_bound", O),
        ("_velko_type_get_rational_lower_bound", O),
        ("_velko_type_get_rational_upper_bound", O),
        ("velko_param_get_name", O), ("velko_instance_get_name", O),
        ("velko_fluent_get_type", O), ("velko_fluent_get_arity", O),
        ("velko_constant_get_type", O), ("velko_constant_get_arity", O),
        ("velko_constant_get_value", O),
        ("velko_function_value_get_jth_param_of_ith_assignment", VARARGS),
        ("velko_function_value_get_assignment", VARARGS),
        ("velko_function_value_get_default_value", O),
        ("velko_param_get_type", O), ("velko_instance_get_type", O),
    ]:
        add(name, flag)
    # flatness and iterator getters
    add("velko_problem_is_flat", O)
    for s in ("actions", "expressions", "fluents", "constants", "instances"):
        add("_velko_problem_get_" + s, O)
    add("_velko_problem_get_user_type_instances", VARARGS)
    for name in ("_velko_action_get_expressions", "_velko_action_get_parameters",
                 "_velko_fluent_get_parameters", "_velko_constant_get_parameters"):
        add(name, O)
    # expression tests and readers
    tests = EXPR_KINDS + ["boolean_constant", "rational_constant",
                          "integer_constant", "fluent_reference",
                          "constant_reference", "parameter_reference",
                          "instance_reference", "contains"]
    for k in tests:
        add("velko_expr_is_" + k, VARARGS)
    for name in ("velko_expr_get_fluent", "velko_expr_get_constant",
                 "velko_expr_get_parameter", "velko_expr_get_instance",
                 "velko_expr_get_boolean_constant",
                 "_velko_expr_get_rational_constant",
                 "_velko_expr_get_integer_constant"):
        add(name, VARARGS)
    # text, hash and equality of model objects
    for name, flag in [
        ("velko_expr_get_anml", O), ("velko_expr_get_hash", O),
        ("velko_expr_equality", VARARGS), ("velko_fluent_get_anml", O),
        ("velko_fluent_get_hash", O), ("velko_fluent_equality", VARARGS),
        ("velko_constant_get_anml", O), ("velko_constant_get_hash", O),
        ("velko_constant_equality", VARARGS), ("velko_action_get_hash", O),
        ("velko_action_equality", VARARGS),
        ("velko_action_is_temporally_uncertain", O),
        ("velko_instance_get_hash", O), ("velko_instance_equality", VARARGS),
        ("velko_param_get_hash", O), ("velko_param_equality", VARARGS),
        ("velko_type_get_hash", O), ("velko_type_equality", VARARGS),
    ]:
        add(name, flag)
    # expression children, callback vectors, state values, simulated effects
    for name, flag in [
        ("velko_expr_get_arity", O), ("velko_expr_get_child", VARARGS),
        ("velko_vector_add_expr", VARARGS), ("velko_vector_get_expr", VARARGS),
        ("velko_state_get_value", VARARGS),
        ("_velko_simulated_effect_new", VARARGS),
    ]:
        add(name, flag)
    # plans and steps
    for name, flag in [
        ("velko_parse_ttplan", VARARGS), ("velko_ttplan_new", O),
        ("_velko_ttplan_step_new", VARARGS),
        ("_velko_ttplan_step_new_object_action", VARARGS),
        ("velko_ttplan_add_step", VARARGS), ("velko_ttplan_get_size", O),
        ("velko_ttplan_get_string", O), ("_velko_ttplan_get_steps", O),
        ("velko_ttplan_step_get_start_time", O),
        ("velko_ttplan_step_get_duration", O),
        ("velko_ttplan_step_get_action", O),
        ("velko_ttplan_step_get_num_parameters", O),
        ("velko_ttplan_step_get_parameter", VARARGS),
        ("velko_ttplan_step_get_instance", O),
        ("velko_ttplan_step_get_post_condition", O),
        ("velko_potplan_new", O), ("_velko_potplan_add_step", VARARGS),
        ("_velko_potplan_add_step_object_action", VARARGS),
        ("velko_potplan_get_size", O), ("velko_potplan_get_string", O),
        ("velko_potplan_get_steps", O),
        ("velko_potplan_get_predecessors", VARARGS),
        ("velko_potplan_step_get_delay_time", O),
        ("velko_potplan_step_get_id", O),
        ("velko_potplan_step_get_duration", O),
        ("velko_potplan_step_get_action", O),
        ("velko_potplan_step_get_num_parameters", O),
        ("velko_potplan_step_get_parameter", VARARGS),
        ("velko_potplan_step_get_instance", O),
        ("velko_potplan_step_get_post_condition", O),
    ]:
        add(name, flag)
    # plan conversions
    add("velko_potplan_from_ttplan", O)
    add("velko_ttplan_from_potplan", O)
    # planning and validation
    for name, flag in [
        ("velko_do_smt_planning", VARARGS), ("_velko_do_tsimple_planning", O),
        ("velko_do_tsimple_planning_with_custom_heuristic", VARARGS),
        ("velko_do_iw_planning", O), ("_velko_do_ftp_planning", O),
        ("velko_do_ftp_planning_with_custom_heuristic", VARARGS),
        ("velko_ttplan_validate", VARARGS),
    ]:
        add(name, flag)
    # simulator
    add("velko_new_simulator", VARARGS)
    add("velko_get_initial_state", O)
    add("velko_do_step", VARARGS)
    add("velko_simulator_get_goal_index", VARARGS)
    add("velko_simulator_get_constant_index", VARARGS)
    for s in ("fluent", "action", "is_applicable", "was_applied",
              "will_be_applicable", "constant", "goal"):
        add("velko_get_%s_number" % s, O)
    add("velko_get_tn_vec_size", O)
    add("velko_get_state_size", O)
    add("velko_get_state_values", VARARGS)
    add("velko_simulation_done", VARARGS)
    add("velko_state_goal_eval", O)
    add("velko_simulation_reward", VARARGS)
    add("velko_get_heuristic_value", VARARGS)
    add("velko_simulation_is_action_applicable", VARARGS)
    add("velko_simulation_is_action_never_applicable", VARARGS)
    add("velko_simulation_is_action_running", VARARGS)
    add("velko_simulator_reset", O)
    add("velko_simulator_get_memory_from_a_ftp_run", VARARGS)
    # iterator steps
    for k in ("action", "fluent", "constant", "expr", "param", "instance",
              "ttplan_step", "potplan_step"):
        add("velko_%s_iter_next" % k, O)
    return w


def table():
    """(name, flag) for all 458 entries, in table order."""
    t = [("SWIG_PyInstanceMethod_New", O)]
    for h in HANDLE_TYPES:
        t += [(h + "_repr_set", VARARGS), (h + "_repr_get", O),
              ("new_" + h, NOARGS), ("delete_" + h, O),
              (h + "_swigregister", O), (h + "_swiginit", VARARGS)]
    t += _wrappers()
    t += [("py_velko_simulated_effect_new", VARARGS),
          ("py_velko_do_ftp_planning_with_custom_heuristic", VARARGS),
          ("py_velko_do_tsimple_planning_with_custom_heuristic", VARARGS)]
    return t
