/*
 * Feeds the bytes to the MD5 library in one go and spells the digest out in hexadecimal.
 */
#include "engine/core/md5.hpp"

#include <md5.h>

#include <cstdint>

namespace engine {

std::string md5Hex(std::string_view bytes) {
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    std::uint8_t digest[MD5_DIGEST_LENGTH];
    MD5Final(digest, &context);

    static constexpr char hex[] = "0123456789abcdef";
    std::string text(2 * MD5_DIGEST_LENGTH, '0');
    for (std::size_t i = 0; i < MD5_DIGEST_LENGTH; ++i) {
        // The high half of the byte comes first: 0x3f becomes 3, then f.
        text[2 * i] = hex[digest[i] >> 4];
        text[2 * i + 1] = hex[digest[i] & 0x0f];
    }
    return text;
}

} // namespace engine
