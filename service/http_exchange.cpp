/*
 * Looks up request headers by name without regard to case: either the first match alone, or all
 * matches joined in the order they arrived.
 */
#include "service/http_exchange.h"

#include <strings.h>

std::string HttpRequest::header(const std::string& name) const
{
    for (const auto& [key, value] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    }
    return std::string();
}

// Example: two Range lines "a" and "b" give "a, b".
std::string HttpRequest::combinedHeader(const std::string& name) const
{
    std::string combined;
    bool first = true;
    for (const auto& [key, value] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) != 0)
            continue;
        if (!first)
            combined += ", ";
        combined += value;
        first = false;
    }
    return combined;
}
