// The ANML problems checked in with the sources: every file of tests/data
// (in all its folders) and of examples/, in path order, so that a problem
// added there is covered by the tests that walk them all.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace velko::test_support {

inline std::vector<std::filesystem::path> checked_in_anml_files() {
    std::vector<std::filesystem::path> files;
    for (const char* root : {VELKO_TEST_DATA_DIR, VELKO_EXAMPLES_DIR}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (entry.is_regular_file() && entry.path().extension() == ".anml") files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The path below the checked-in roots, for messages and tables.
inline std::string short_name(const std::filesystem::path& file) {
    return (file.parent_path().filename() / file.filename()).generic_string();
}

}  // namespace velko::test_support
