// Helpers of the C interface tests. Like the tests themselves, they use
// velko.h alone.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>

#include "velko.h"

namespace velko_capi_test {

// The stored message, or "<none>" when there is none.
inline std::string last_error() {
    const char* m = velko_get_last_error_message();
    return m == nullptr ? "<none>" : std::string(m);
}

inline const char* const kDerefError = "InternalError: Error-object passed to deref function";

// Takes ownership of a string the interface handed over.
inline std::string take(char* text) {
    if (text == nullptr) return "<null>";
    std::string s(text);
    std::free(text);
    return s;
}

inline std::string anml(velko_expr e) { return take(velko_expr_get_anml(e)); }

// Files a test writes, removed when it ends. ctest runs the tests of one
// file side by side, so each test's files carry its own name; two checkouts
// may run one test at once, so they carry the process too.
class ScratchFiles {
public:
    explicit ScratchFiles(std::string prefix) : prefix_(std::move(prefix)) {}
    ~ScratchFiles() {
        for (const std::string& f : paths_) std::remove(f.c_str());
    }
    ScratchFiles(const ScratchFiles&) = delete;
    ScratchFiles& operator=(const ScratchFiles&) = delete;

    std::string write(const std::string& name, const std::string& text) {
        const std::string path = ::testing::TempDir() + prefix_ +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                                 std::to_string(::getpid()) + "_" + name;
        std::ofstream(path) << text;
        paths_.push_back(path);
        return path;
    }
    std::size_t size() const { return paths_.size(); }

private:
    std::string prefix_;
    std::vector<std::string> paths_;
};

// One environment per test; each test starts without a stored message.
class CapiTest : public ::testing::Test {
protected:
    void SetUp() override {
        velko_reset_error_message();
        env = velko_env_new();
        ASSERT_FALSE(velko_env_is_error(env));
    }
    void TearDown() override {
        EXPECT_EQ(velko_env_destroy(env), 0);
        velko_reset_error_message();
    }

    velko_expr integer(long v) { return velko_expr_make_integer_constant(env, v); }
    velko_expr rational(long n, long d) { return velko_expr_make_rational_constant(env, n, d); }
    velko_expr yes() { return velko_expr_make_true(env); }
    velko_expr no() { return velko_expr_make_false(env); }

    velko_env env{nullptr};
};

// Tests that plan problems read from tests/data/anml; each problem read is
// destroyed with the test, before the environment.
class ProblemTest : public CapiTest {
protected:
    void TearDown() override {
        for (velko_problem p : problems) velko_problem_destroy(p);
        CapiTest::TearDown();
    }
    velko_problem read(const std::string& name) {
        const std::string path = std::string(VELKO_TEST_DATA_DIR) + "/anml/" + name;
        velko_problem p = velko_parse_anml(env, path.c_str());
        EXPECT_FALSE(velko_problem_is_error(p)) << last_error();
        problems.push_back(p);
        return p;
    }
    // Writes `text` as the scratch file `name` and reads it.
    velko_problem parse_written(ScratchFiles& files, const std::string& name, const std::string& text) {
        velko_problem p = velko_parse_anml(env, files.write(name, text).c_str());
        EXPECT_FALSE(velko_problem_is_error(p)) << last_error();
        problems.push_back(p);
        return p;
    }

    std::vector<velko_problem> problems;
};

}  // namespace velko_capi_test
