#pragma once

#include <string>

// A form POST to the service exactly as the client sends it (HTTP/1.0, its
// header fields in its order), for the tests and benchmarks that talk to a
// real service without the client. Plain C++, so that the service
// benchmark stays free of Qt.
inline std::string ClientFormPost(const std::string& path, const std::string& body, int port)
{
    return "POST " + path +
           " HTTP/1.0\r\n"
           "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\n"
           "User-Agent: vexa-client-http\r\n"
           "Host: 127.0.0.1:" +
           std::to_string(port) + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}
