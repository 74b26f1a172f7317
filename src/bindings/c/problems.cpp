// Problems: building, reading ANML and PDDL, the ANML text and file, the
// PDDL texts and files, the compilers, questions, and the iterator getters.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bindings/c/handles.h"
#include "core/numbers.h"
#include "model/action.h"
#include "model/action_times.h"
#include "model/anml_printer.h"
#include "model/compilers/bounder.h"
#include "model/compilers/flattener.h"
#include "model/compilers/grounder.h"
#include "model/compilers/intermediate_effects_compiler.h"
#include "model/compilers/temporal_uncertainty_compiler.h"
#include "model/compilers/usertype_fluents_compiler.h"
#include "model/constant.h"
#include "model/environment.h"
#include "model/environment_options.h"
#include "model/expressions/expression_factory.h"
#include "model/expressions/type_checker.h"
#include "model/fluent.h"
#include "model/function_value.h"
#include "model/instance.h"
#include "model/metric.h"
#include "model/model_factory.h"
#include "model/problem.h"
#include "model/simulated_effect.h"
#include "model/types.h"
#include "model/user_type.h"
#include "parsers/anml_parser.h"
#include "parsers/pddl_parser.h"
#include "pddl/pddl_printer.h"

using namespace velko::capi;
using velko::Node;
using velko::model::ProblemInstanceImpl;
using velko::model::UserTypeImpl;

namespace velko::capi {
// Iterator makers (iterators.cpp). The owner is kept alive by the iterator.
velko_action_iter new_action_iter(std::shared_ptr<const void> owner, const ByName<model::ActionImpl>& table);
velko_fluent_iter new_fluent_iter(std::shared_ptr<const void> owner, const ByName<model::FluentImpl>& table);
velko_constant_iter new_constant_iter(std::shared_ptr<const void> owner, const ByName<model::ConstantImpl>& table);
// The table comes by reference and may be a local of the caller, as in
// velko_problem_get_user_type_instances. The owner does not cover such a table, so a maker must
// take what it needs from it before returning.
velko_instance_iter new_instance_iter(std::shared_ptr<const void> owner, const ByName<model::InstanceImpl>& table);
velko_expr_iter new_expr_iter(std::shared_ptr<const void> owner, const std::vector<Node*>& exprs);
}  // namespace velko::capi

namespace {

namespace model = velko::model;

// A count of 0 or less gives an empty list without touching items, so the array may then be null.
// Order and duplicates are passed on as they came.
template <typename Handle>
std::vector<Box<Handle>> objects(Handle* items, int count) {
    std::vector<Box<Handle>> out;
    for (int i = 0; i < count; ++i) out.push_back(to_cxx_ptr(items[i]));
    return out;
}

// Whether the ANML printer writes a value line for the constant: the
// default of one without parameters, an entry of one with them.
bool prints_a_value(const model::ConstantImpl& constant) {
    for (const auto& [key, table] : constant.all_values()) {
        if (!table) continue;
        // Without parameters only the default counts, and any entries are ignored. With parameters
        // it is the reverse: a table that has a default but no entry with a value does not count
        // as printed.
        if (constant.arity() == 0) {
            if (table->default_value() != nullptr) return true;
            continue;
        }
        for (const auto& [arguments, value] : table->assignments()) {
            if (value != nullptr) return true;
        }
    }
    // Also the answer for a constant with no tables at all.
    return false;
}

// The reader refuses a constant declared without a value, so a text that
// declares one would not read back.
void refuse_constants_without_values(const model::TypeScope& scope) {
    for (const auto& [name, constant] : scope.constants()) {
        // The first constant without a value ends the walk, so the message names one constant even
        // when several lack a value.
        if (prints_a_value(*constant)) continue;
        velko::InvalidParameterError e("The constant '");
        // The qualified name is used because the constant may sit in a nested user type, where the
        // bare name would not tell the caller which one is meant.
        e.stream() << qualified(*constant)
                   << "' has no value to print: the ANML reader refuses a constant declared without one";
        throw e;
    }
    // User types are scopes too and can hold further user types, so the walk goes down through
    // every level.
    for (const auto& [name, user] : scope.user_types()) refuse_constants_without_values(*user);
}

// The entries of the problem's constants, here and in its user types, as
// the reader takes them back; the makers of constants and of their tables'
// entries check them as they meet.
void require_fitting_entries_of(velko::Environment& env, const model::TypeScope& scope) {
    for (const auto& [name, constant] : scope.constants()) require_fitting_entries(env, *constant);
    // The same environment is handed down unchanged: the nested types are checked against the one
    // the problem is made in.
    for (const auto& [name, user] : scope.user_types()) require_fitting_entries_of(env, *user);
}

std::string anml_text(const std::shared_ptr<ProblemInstanceImpl>& problem) {
    refuse_constants_without_values(*problem);
    std::ostringstream os;
    // The shared pointer itself is streamed, not the problem it points to. This needs the
    // printer's own overload in view: with only the standard one for shared pointers, the text
    // would be a memory address.
    os << problem;
    return os.str();
}

// The PDDL domain and problem texts, each printed in full before anything
// is written anywhere.
struct PddlTexts {
    std::string domain;
    std::string problem;
};

// One printer makes both texts. Printing into strings means that a failure halfway through the
// problem text has not yet touched any file.
PddlTexts pddl_texts(const std::shared_ptr<ProblemInstanceImpl>& problem) {
    // Both names are fixed, so the texts carry the same domain and problem names whatever the
    // problem is.
    velko::PddlPrinter printer(problem, "pddldomain", "pddlproblem");
    std::ostringstream domain;
    printer.print_domain(domain);
    std::ostringstream text;
    printer.print_problem(text);
    // Filled by position: the order must follow the fields of PddlTexts, and as both are strings a
    // swap would still compile.
    return {domain.str(), text.str()};
}

// Replaces the file's contents with the text.
void write_file(const std::string& path, const std::string& text) {
    // Opening already empties the file, so callers must have the whole text ready before they come
    // here.
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out) fail("Unable to open file '" + path + "' for writing!");
    out << text;
    // Small writes may sit in the stream's buffer. Flushing here brings an error such as a full
    // disk to light for the test below; left to the destructor, it would go unnoticed.
    out.flush();
    if (!out) fail("Unable to write file '" + path + "'!");
}

// Frame shared by the compiler entry points: unwrap the problem, refuse what cannot be compiled,
// run the given compiler and box its result. The callable runs inside guarded, so it may throw.
template <typename Compile>
velko_problem compiled(velko_problem h, Compile&& compile) {
    return guarded<velko_problem>([&] {
        std::shared_ptr<ProblemInstanceImpl> problem = to_cxx_ptr(h);
        // Done before any compiler starts, so all of them refuse the same problems in the same
        // way.
        velko::model::refuse_what_no_action_takes(*problem);
        return make_handle<velko_problem>(compile(problem));
    });
}

}  // namespace

extern "C" {

velko_problem velko_problem_new(velko_env env, velko_action* actions, int action_count, velko_fluent* fluents,
                                int fluent_count, velko_constant* constants, int constant_count,
                                velko_instance* instances, int instance_count, velko_type* user_types,
                                int user_type_count, velko_expr* expressions, int expression_count) {
    return guarded<velko_problem>([&] {
        // All handles are unwrapped first, then environments are compared, then statements are
        // checked, and only then is the problem built. A call with several mistakes therefore
        // reports the earliest stage.
        auto as = objects(actions, action_count);
        auto fs = objects(fluents, fluent_count);
        auto cs = objects(constants, constant_count);
        auto is = objects(instances, instance_count);
        std::vector<std::shared_ptr<UserTypeImpl>> us;
        for (int i = 0; i < user_type_count; ++i) {
            // Refused rather than reinterpreted when it is no user type.
            auto user = std::dynamic_pointer_cast<UserTypeImpl>(to_cxx_ptr(user_types[i]));
            if (!user) throw velko::InvalidParameterError("A user type was expected in the user type list");
            us.push_back(std::move(user));
        }
        std::vector<Node*> es;
        for (int i = 0; i < expression_count; ++i) es.push_back(to_cxx(expressions[i]));
        velko::Environment& e = to_cxx(env);
        // These must pass before anything is used together: the type checker and the factory below
        // belong to this environment. The word in each call names the kind of item for the
        // message.
        require_env(e, as, "action");
        require_env(e, fs, "fluent");
        require_env(e, cs, "constant");
        require_env(e, is, "object");
        require_env(e, us, "user type");
        require_env(e, es, "expression");
        // The reader takes no other statement back.
        for (Node* s : es) velko::model::require_statement(e.get_type_checker(), s);
        auto& factory = *e.get_model_factory();
        // The C call has no parameters for the last two arguments, so they are left empty.
        auto problem = factory.make_problem_instance(as, fs, cs, is, us, es, {}, {});
        // These two checks need the finished problem, since they look at how its parts fit
        // together. If one throws, no handle has been made yet and the caller never sees the
        // problem.
        require_checked(*problem);
        require_fitting_entries_of(e, *problem);
        return make_handle<velko_problem>(problem);
    });
}

velko_problem velko_parse_anml(velko_env env, const char* path) {
    return guarded<velko_problem>([&] {
        velko::AnmlParser parser(to_cxx(env));
        std::string file = text_argument(path, "file path");
        std::ifstream in;
        open_input_file(in, file);
        // As for plans, white space is left in the input for the parser to deal with.
        in.unsetf(std::ios::skipws);
        return make_handle<velko_problem>(parser.parse(in));
    });
}

velko_problem velko_parse_pddl(velko_env env, const char* domain_path, const char* problem_path) {
    return guarded<velko_problem>([&] {
        velko::PddlParser parser(to_cxx(env));
        // The domain must come first, because the two files are joined in this order and parsed as
        // one input. Braces also fix the order of evaluation, so a bad domain path is reported
        // before a bad problem path.
        std::vector<std::string> paths{text_argument(domain_path, "domain file path"),
                                       text_argument(problem_path, "problem file path")};
        velko::ConcatIfStream files(paths);
        // The flag is cleared on the inner stream, which is the one that does the reading.
        files.stream_->unsetf(std::ios::skipws);
        return make_handle<velko_problem>(parser.parse(files));
    });
}

int velko_dump_anml(velko_problem h, const char* path) {
    return guarded<int>([&] {
        // The text is made before the file is opened, so that a bad problem
        // leaves an existing file as it was.
        std::string text = anml_text(to_cxx_ptr(h));
        // The file ends in a line break that velko_problem_get_anml does not add to its text. The
        // path is looked at only now, so a problem that cannot be printed is reported before a bad
        // path.
        write_file(text_argument(path, "file path"), text + '\n');
        return 0;
    });
}

char* velko_problem_get_anml(velko_problem h) {
    return guarded<char*>([&] { return copy_for_caller(anml_text(to_cxx_ptr(h))); });
}

int velko_dump_pddl(velko_problem h, const char* domain_path, const char* problem_path) {
    return guarded<int>([&] {
        const std::string domain_file = text_argument(domain_path, "domain file path");
        const std::string problem_file = text_argument(problem_path, "problem file path");
        // Both texts are complete before any file is opened, so a problem that cannot be printed
        // leaves both files alone.
        const PddlTexts texts = pddl_texts(to_cxx_ptr(h));
        // Both files are opened without truncation first, so that a file
        // that cannot be opened leaves the other one as it was; a domain
        // file made by that test alone is removed again.
        std::error_code ignored;
        // Asked before the opening below, which creates a missing file and would make the answer
        // true every time.
        const bool domain_existed = std::filesystem::exists(domain_file, ignored);
        {
            // Append mode creates a missing file but keeps the contents of an existing one, which
            // makes it fit for a trial opening.
            std::ofstream domain(domain_file, std::ios::app);
            if (!domain) fail("Unable to open file '" + domain_file + "' for writing!");
            std::ofstream problem(problem_file, std::ios::app);
            if (!problem) {
                // Closed before removal because some systems, Windows among them, refuse to delete
                // a file that is still open.
                domain.close();
                // Say the domain file is new and the problem path lies in a folder that does not
                // exist: the trial has just created an empty domain file, and it is removed here.
                // A domain file that was there before stays.
                if (!domain_existed) std::filesystem::remove(domain_file, ignored);
                fail("Unable to open file '" + problem_file + "' for writing!");
            }
        }
        // The block above has closed both trial streams, so each file is opened afresh. Old
        // contents are given up only from here on.
        write_file(domain_file, texts.domain);
        write_file(problem_file, texts.problem);
        return 0;
    });
}

char* velko_problem_get_pddl(velko_problem h) {
    return guarded<char*>([&] {
        const PddlTexts texts = pddl_texts(to_cxx_ptr(h));
        // The headings serve a reader of the combined text; the files written by velko_dump_pddl
        // do not have them.
        return copy_for_caller("Domain:\n" + texts.domain + "\nProblem:\n" + texts.problem + "\n");
    });
}

velko_problem velko_problem_ground(velko_problem h, int ground_fluents, int prune_actions) {
    return compiled(h, [&](const std::shared_ptr<ProblemInstanceImpl>& p) {
        // Only the value 1 switches an option on. Any other number, 2 or -1 included, counts as
        // off.
        return velko::model::Grounder(p, ground_fluents == 1, prune_actions == 1).get_result();
    });
}

velko_problem velko_problem_flatten(velko_problem h) {
    return compiled(
        h, [](const std::shared_ptr<ProblemInstanceImpl>& p) { return velko::model::Flattener(p).get_result(); });
}

velko_problem velko_problem_bound(velko_problem h, velko_problem bounding) {
    return compiled(h, [&](const std::shared_ptr<ProblemInstanceImpl>& p) {
        // The second problem is unwrapped inside the callable, so its errors also pass through
        // guarded. It is checked against the first one's environment, and only after the first has
        // been accepted.
        return velko::model::Bounder(p, to_cxx_ptr(p->env_, bounding, "bounding problem")).get_result();
    });
}

velko_problem velko_problem_usertype_fluents_compiler(velko_problem h) {
    return compiled(h, [](const std::shared_ptr<ProblemInstanceImpl>& p) {
        return velko::model::UserTypeFluentsCompiler(p).get_result();
    });
}

velko_problem velko_problem_intermediate_effects_compiler(velko_problem h) {
    return compiled(h, [](const std::shared_ptr<ProblemInstanceImpl>& p) {
        // Read from the environment's configuration at each call, so a changed setting takes
        // effect at the next compilation.
        const velko::rational epsilon = velko::plan_epsilon(p->env_.get_configuration());
        return velko::model::IntermediateEffectsCompiler(p, epsilon).get_result();
    });
}

velko_problem velko_problem_temporal_uncertainty_compiler(velko_problem h) {
    return compiled(h, [](const std::shared_ptr<ProblemInstanceImpl>& p) {
        return velko::model::TemporalUncertaintyCompiler(p).get_result();
    });
}

int velko_problem_is_flat(velko_problem h) {
    return guarded<int>([&] {
        for (const auto& [name, user] : to_cxx_ptr(h)->user_types()) {
            // One level is enough: a user type nested in another already makes the answer 0, so
            // there is no need to look inside it. Constants and objects in a user type do not
            // count against flatness.
            if (!user->user_types().empty() || !user->fluents().empty() || !user->actions().empty()) return 0;
        }
        // A problem without user types never enters the loop and is flat.
        return 1;
    });
}

int velko_problem_has_temporal_uncertainty(velko_problem h) {
    return guarded<int>([&] { return to_cxx_ptr(h)->has_temporal_uncertainty() ? 1 : 0; });
}

velko_action_iter velko_problem_get_actions(velko_problem h) {
    return guarded<velko_action_iter>([&] {
        auto p = to_cxx_ptr(h);
        // The table belongs to the problem, so the problem is passed as owner; the caller may
        // release its own handle while still iterating. The getters below follow the same pattern.
        return new_action_iter(p, p->actions());
    });
}

velko_fluent_iter velko_problem_get_fluents(velko_problem h) {
    return guarded<velko_fluent_iter>([&] {
        auto p = to_cxx_ptr(h);
        return new_fluent_iter(p, p->fluents());
    });
}

velko_constant_iter velko_problem_get_constants(velko_problem h) {
    return guarded<velko_constant_iter>([&] {
        auto p = to_cxx_ptr(h);
        return new_constant_iter(p, p->constants());
    });
}

velko_instance_iter velko_problem_get_instances(velko_problem h) {
    return guarded<velko_instance_iter>([&] {
        auto p = to_cxx_ptr(h);
        return new_instance_iter(p, p->instances());
    });
}

velko_instance_iter velko_problem_get_user_type_instances(velko_problem h, velko_type type) {
    return guarded<velko_instance_iter>([&] {
        auto p = to_cxx_ptr(h);
        // Any type of the environment is accepted, not just a user type. If no object's type
        // matches or derives from it, the iterator is simply empty.
        std::shared_ptr<velko::model::TypeBase> wanted = to_cxx_ptr(p->env_, type, "type");
        // Asked of the types as they are now, not of the problem's answer
        // kept from an earlier call: a type of the problem may have been
        // given a base since (velko_user_type_add_base_type).
        ByName<velko::model::InstanceImpl> of_type;
        for (const auto& [name, instance] : p->instances()) {
            std::shared_ptr<UserTypeImpl> t = instance->type();
            // Equality is tested separately so that objects of exactly the wanted type are
            // included along with those of types derived from it.
            if (t == wanted || t->is_derived_from(wanted, true)) of_type.emplace(name, instance);
        }
        // Unlike the tables in the other getters, this one is a local that ends with the call;
        // passing the problem as owner keeps the objects' problem alive, not this table.
        return new_instance_iter(p, of_type);
    });
}

velko_expr_iter velko_problem_get_expressions(velko_problem h) {
    return guarded<velko_expr_iter>([&] {
        auto p = to_cxx_ptr(h);
        return new_expr_iter(p, p->expressions());
    });
}

}  // extern "C"
