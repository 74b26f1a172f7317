// Shared set-up of the compiler tests: problems built through the model and
// expression factories, printing, and capture of log lines.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../model_test_util.h"
#include "core/log.h"
#include "model/action.h"
#include "model/constant.h"
#include "model/expressions/printer.h"
#include "model/fluent.h"
#include "model/instance.h"
#include "model/parameter.h"
#include "model/problem.h"
#include "model/types.h"
#include "model/user_type.h"

namespace velko::model::testing {

inline std::string text(Node* n) {
    std::ostringstream os;
    os << print_expression{n};
    return os.str();
}

inline std::vector<std::string> texts(const std::vector<Node*>& nodes) {
    std::vector<std::string> out;
    for (Node* n : nodes) out.push_back(text(n));
    return out;
}

inline std::vector<std::string> sorted(std::vector<std::string> s) {
    std::sort(s.begin(), s.end());
    return s;
}

// A scope's expressions printed, in text order.
inline std::vector<std::string> printed_sorted(const ExpressionSet& expressions) {
    return sorted(texts(std::vector<Node*>(expressions.begin(), expressions.end())));
}
inline std::vector<std::string> printed_sorted(const std::vector<Node*>& expressions) {
    return sorted(texts(expressions));
}

// Sends log lines of level DEBUG and below into a buffer while it lives and
// hands back their messages (the part after the level).
class LogCapture {
public:
    explicit LogCapture(int level = 4) : old_level_(Log::reporting_level_), old_stream_(Log::stream_) {
        Log::reporting_level_ = level;
        Log::stream_ = &buffer_;
    }
    ~LogCapture() {
        Log::reporting_level_ = old_level_;
        Log::stream_ = old_stream_;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        std::istringstream lines(buffer_.str());
        for (std::string line; std::getline(lines, line);) {
            const auto at = line.find(": ");
            out.push_back(at == std::string::npos ? line : line.substr(at + 2));
        }
        return out;
    }

private:
    int old_level_;
    std::ostream* old_stream_;
    std::ostringstream buffer_;
};

class CompilerTest : public ModelTest {
protected:
    std::shared_ptr<ParameterImpl> param(const std::string& name, std::shared_ptr<TypeBase> type) {
        return std::make_shared<ParameterImpl>(name, std::move(type));
    }
    Node* ref(const std::shared_ptr<ParameterImpl>& p) { return ef.make_parameter_reference(p); }
    Node* ref(const std::shared_ptr<InstanceImpl>& i) { return ef.make_instance_reference(i); }
    Node* at_start(Node* e) { return ef.make_temporal_expression(ef.make_point_interval(ef.make_start_anchor()), e); }
    Node* at_end(Node* e) { return ef.make_temporal_expression(ef.make_point_interval(ef.make_end_anchor()), e); }
    Node* yes() { return ef.make_boolean_constant(true); }
    Node* no() { return ef.make_boolean_constant(false); }
    Node* num(int v) { return ef.make_integer_constant(integer(v)); }

    // The action names of a problem, in name order.
    static std::vector<std::string> action_names(const ProblemInstanceImpl& p) {
        std::vector<std::string> out;
        for (const auto& [name, a] : p.actions()) out.push_back(name);
        return out;
    }
    static std::vector<std::string> fluent_names(const ProblemInstanceImpl& p) {
        std::vector<std::string> out;
        for (const auto& [name, f] : p.fluents()) out.push_back(name);
        return out;
    }
    // An action's expressions printed, in their stored order.
    static std::vector<std::string> printed(const ActionImpl& a) {
        return texts(std::vector<Node*>(a.expressions().begin(), a.expressions().end()));
    }
};

}  // namespace velko::model::testing
