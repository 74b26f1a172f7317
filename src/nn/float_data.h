// Float data of a network model file: weights and test tensors are written
// either as base64 text of little-endian 32-bit floats, possibly cut into
// several chunks, or as plain lists of numbers. Internal to this folder.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace velko::nn {

// A fault in the data; the model loader adds which file and where.
class FloatDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Appends the floats that one base64 chunk encodes. The chunk must be whole
// base64 (padding included) and decode to a multiple of four bytes.
void append_base64_floats(const std::string& chunk, std::vector<float>& out);

}  // namespace velko::nn
