#pragma once
// SHA-256 of a byte string, as lower-case hex (the form sha256sum prints).
#include <cstdint>
#include <string>
#include <vector>

namespace karovel::testing {

std::string Sha256Hex(const std::vector<uint8_t>& bytes);

}  // namespace karovel::testing
