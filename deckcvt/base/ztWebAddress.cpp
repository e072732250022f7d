#include "deckcvt/base/ztWebAddress.h"

#include <strings.h>

namespace {

// The length of the scheme with its "://" when Text is a web address, else 0.
size_t SchemeLength(const std::string& Text)
{
    for (const char* scheme : {"http://", "https://"}) {
        const size_t length = std::char_traits<char>::length(scheme);
        if (Text.size() >= length && strncasecmp(Text.c_str(), scheme, length) == 0)
            return length;
    }
    return 0;
}

} // namespace

bool IsWebAddress(const std::string& Text)
{
    return SchemeLength(Text) != 0;
}

std::string ShownAddress(const std::string& Address)
{
    const size_t start = SchemeLength(Address);
    if (start == 0)
        return Address;
    // The authority ends at the first "/", "?" or "#"; its user information ends at its last "@".
    const size_t end = Address.find_first_of("/?#", start);
    const size_t at = Address.rfind('@', end == std::string::npos ? std::string::npos : end - 1);
    if (at == std::string::npos || at < start)
        return Address;
    return Address.substr(0, start) + Address.substr(at + 1);
}
