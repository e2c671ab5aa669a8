#pragma once
// MD5 message digest (RFC 1321).

#include <string>
#include <string_view>

namespace engine {

// The digest of the bytes as 32 lower-case hexadecimal digits.
std::string md5Hex(std::string_view bytes);

} // namespace engine
