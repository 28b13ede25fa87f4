/*
 * Runs a libmicrohttpd daemon on a socket the caller owns and hands each request to one handler as
 * an HttpRequest. connectionChanged creates a Connection per socket, requestStarted resets it for
 * each request and keeps the raw target, and requestArrived checks the header on its first call,
 * gathers the body on later calls and serves or refuses on the last. Every reply goes through
 * answer(), which queues and logs it. openConnections_ and lastClosed_, written on each open and
 * close, let quietFor() report how long the server has been idle.
 */
#include "service/http_server.h"

#include "service/listen_socket.h"

#include <cstdlib>
#include <microhttpd.h>
#include <stdexcept>
#include <strings.h>

// What the server keeps of a connection: the request being read.
struct HttpServer::Connection
{
    std::string target;
    std::string body;
    bool headerSeen = false;
    // Once set, later body chunks are dropped, and the request is refused with 413 when its body
    // ends.
    bool bodyTooLarge = false;
};

// libmicrohttpd's callbacks, with its exact signatures.
struct HttpServerCallbacks
{
    // The Connection made here lives as the socket context until the socket closes, so all
    // requests on a kept-alive connection share it.
    static void connectionChanged(void* self, MHD_Connection* connection, void** context,
                                  MHD_ConnectionNotificationCode change)
    {
        auto* server = static_cast<HttpServer*>(self);
        if (change == MHD_CONNECTION_NOTIFY_STARTED) {
            ++server->openConnections_;
            *context = new HttpServer::Connection;
            server->deadlines_.add(
                connection,
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)->connect_fd);
        } else {
            server->deadlines_.remove(connection);
            delete static_cast<HttpServer::Connection*>(*context);
            *context = nullptr;
            // The time first: whoever sees no connection open sees when
            // the last one closed.
            server->lastClosed_ = std::chrono::steady_clock::now().time_since_epoch().count();
            --server->openConnections_;
        }
    }

    // Called once the request line is in: the raw target, before the
    // library decodes it, is what the query and the log are made of.
    static void* requestStarted(void*, const char* target, MHD_Connection* connection)
    {
        // The socket's Connection is reset, so no body or too-large mark of an earlier request on
        // this connection carries over. The pointer returned becomes the request context that
        // requestArrived receives.
        auto* state = static_cast<HttpServer::Connection*>(
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT)
                ->socket_context);
        *state = HttpServer::Connection{};
        state->target = target;
        return state;
    }

    // The library calls this several times per request. It calls once when the header is in, with
    // no upload, then once per received body chunk, and a last time with no upload when the body
    // is complete. The first call only checks the header; only the last call serves.
    static MHD_Result requestArrived(void* self, MHD_Connection* connection, const char* path,
                                     const char* method, const char*, const char* upload,
                                     size_t* uploadSize, void** context)
    {
        auto* server = static_cast<HttpServer*>(self);
        auto& state = *static_cast<HttpServer::Connection*>(*context);
        bool ok = true;
        if (!state.headerSeen) {
            state.headerSeen = true;
            const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                                             MHD_HTTP_HEADER_CONTENT_LENGTH);
            // Example: 101 header lines get 431 while 100 pass; a Content-Length above
            // maxBodySize_ gets 413 before any body is read.
            if (MHD_get_connection_values(connection, MHD_HEADER_KIND, nullptr, nullptr) >
                static_cast<int>(HttpServer::maxHeaderLines))
                ok = server->refuse(connection, state, method, 431);
            else if (framingConflict(connection))
                ok = server->refuse(connection, state, method, 400);
            else if (length && std::strtoull(length, nullptr, 10) > server->maxBodySize_)
                ok = server->refuse(connection, state, method, 413);
        } else if (*uploadSize > 0) {
            // A body without a length that grows too large is read to its
            // end (within the request deadline) but not kept.
            if (!state.bodyTooLarge && state.body.size() + *uploadSize <= server->maxBodySize_) {
                state.body.append(upload, *uploadSize);
            } else {
                // Example with maxBodySize_ 1000: after 900 bytes, a 200-byte chunk would make
                // 1100, so the kept body is dropped and every later chunk is discarded. Setting
                // the size to zero tells the library each chunk was consumed.
                state.bodyTooLarge = true;
                state.body.clear();
            }
            *uploadSize = 0;
        } else if (state.bodyTooLarge) {
            ok = server->refuse(connection, state, method, 413);
        } else {
            ok = server->serve(connection, state, path, method);
        }
        return ok ? MHD_YES : MHD_NO;
    }

    static void requestEnded(void* self, MHD_Connection* connection, void**,
                             MHD_RequestTerminationCode)
    {
        // The finished request hands the connection back to deadlines_, which now waits for its
        // next request.
        static_cast<HttpServer*>(self)->deadlines_.awaitRequest(connection);
    }

    // Where the body ends is told twice and maybe two ways: by
    // Content-Length fields that disagree, or by Content-Length beside
    // Transfer-Encoding (a request the connection must not outlive). The
    // same length repeated frames the body as one field would, and is taken.
    static bool framingConflict(MHD_Connection* connection)
    {
        // Example: two Content-Length fields of 5 pass, while 5 and 6 conflict. Content-Length
        // with Transfer-Encoding conflicts in either order, since both are weighed only after the
        // loop.
        std::vector<std::pair<std::string, std::string>> headers;
        MHD_get_connection_values(connection, MHD_HEADER_KIND, &collectHeader, &headers);
        const std::string* length = nullptr;
        bool coded = false;
        for (const auto& [name, value] : headers) {
            if (strcasecmp(name.c_str(), MHD_HTTP_HEADER_TRANSFER_ENCODING) == 0)
                coded = true;
            if (strcasecmp(name.c_str(), MHD_HTTP_HEADER_CONTENT_LENGTH) != 0)
                continue;
            // The values are compared as text, so 5 and 05 disagree.
            if (length && *length != value)
                return true;
            length = &value;
        }
        return length && coded;
    }

    static MHD_Result collectHeader(void* headers, MHD_ValueKind, const char* name,
                                    const char* value)
    {
        static_cast<std::vector<std::pair<std::string, std::string>>*>(headers)->emplace_back(
            name, value ? value : "");
        return MHD_YES;
    }
};

// lastClosed_ starts at construction, so a server that never had a connection counts as quiet
// since it started.
HttpServer::HttpServer(const ListenSocket& socket, std::size_t maxBodySize, Handler handler,
                       ErrorPage errorPage, Logger logger)
    : maxBodySize_(maxBodySize), handler_(std::move(handler)), errorPage_(std::move(errorPage)),
      logger_(std::move(logger)), deadlines_(std::chrono::seconds(requestSeconds)),
      lastClosed_(std::chrono::steady_clock::now().time_since_epoch().count())
{
    // The workers pooled threads poll with epoll, and the library enforces the memory, count,
    // per-address and idle limits. The other three callbacks track connections, capture raw
    // targets and mark the ends of requests.
    daemon_ = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC, 0, nullptr, nullptr,
        &HttpServerCallbacks::requestArrived, this, MHD_OPTION_LISTEN_SOCKET,
        static_cast<MHD_socket>(socket.fd()), MHD_OPTION_THREAD_POOL_SIZE, workers,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, connectionMemory, MHD_OPTION_CONNECTION_LIMIT,
        connectionLimit, MHD_OPTION_PER_IP_CONNECTION_LIMIT, connectionsPerAddress,
        MHD_OPTION_CONNECTION_TIMEOUT, idleSeconds, MHD_OPTION_NOTIFY_CONNECTION,
        &HttpServerCallbacks::connectionChanged, this, MHD_OPTION_URI_LOG_CALLBACK,
        &HttpServerCallbacks::requestStarted, this, MHD_OPTION_NOTIFY_COMPLETED,
        &HttpServerCallbacks::requestEnded, this, MHD_OPTION_END);
    if (!daemon_)
        throw std::runtime_error("cannot start the HTTP server");
}

HttpServer::~HttpServer()
{
    // The listening socket belongs to the caller: take it back first.
    MHD_quiesce_daemon(daemon_);
    MHD_stop_daemon(daemon_);
}

std::chrono::steady_clock::duration HttpServer::quietFor() const
{
    // While any connection is open the server is not quiet. At zero, lastClosed_ holds at least
    // the time of the close that brought it there, because that close stored its time before
    // decrementing.
    if (openConnections_ > 0)
        return {};
    const std::chrono::steady_clock::time_point closed{
        std::chrono::steady_clock::duration(lastClosed_.load())};
    return std::chrono::steady_clock::now() - closed;
}

bool HttpServer::serve(MHD_Connection* connection, Connection& state, const char* path,
                       const char* method)
{
    // The query is cut from the raw target after the first question mark, so /a?b=1?c gives b=1?c.
    HttpRequest request;
    request.method = method;
    request.target = state.target;
    request.path = path;
    if (std::size_t mark = state.target.find('?'); mark != std::string::npos)
        request.query = state.target.substr(mark + 1);
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &HttpServerCallbacks::collectHeader,
                              &request.headers);
    request.body = std::move(state.body);

    HttpResponse response;
    try {
        handler_(request, response);
    } catch (const std::exception&) {
        // A fresh response replaces whatever the handler had set, headers included.
        response = HttpResponse{};
        response.setContent(500, "internal error\n", "text/plain; charset=utf-8");
    }
    return answer(connection, request, response);
}

bool HttpServer::refuse(MHD_Connection* connection, const Connection& state, const char* method,
                        int status)
{
    HttpRequest request;
    request.method = method;
    request.target = state.target;
    HttpResponse response;
    errorPage_(status, response);
    // What is left of the request is not read: the connection ends here.
    response.headers.emplace_back(MHD_HTTP_HEADER_CONNECTION, "close");
    return answer(connection, request, response);
}

bool HttpServer::answer(MHD_Connection* connection, const HttpRequest& request,
                        const HttpResponse& response)
{
    deadlines_.requestRead(connection);
    // MUST_COPY gives the library its own bytes, since response.body ends when serve or refuse
    // returns.
    MHD_Response* reply = MHD_create_response_from_buffer(
        response.body.size(), const_cast<char*>(response.body.data()), MHD_RESPMEM_MUST_COPY);
    if (!reply)
        return false;
    if (!response.contentType.empty())
        MHD_add_response_header(reply, MHD_HTTP_HEADER_CONTENT_TYPE, response.contentType.c_str());
    for (const auto& [name, value] : response.headers)
        MHD_add_response_header(reply, name.c_str(), value.c_str());
    bool queued =
        MHD_queue_response(connection, static_cast<unsigned>(response.status), reply) == MHD_YES;
    // This drops only this function's reference; a queued response stays with the connection until
    // it is sent.
    MHD_destroy_response(reply);
    if (queued && logger_)
        logger_(request, response);
    return queued;
}
