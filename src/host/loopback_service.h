#pragma once
// The common part of the simulated outside services that listen on a loopback
// HTTP port: the server, its routes, the bind to a free port on 127.0.0.1, the
// listener thread and its stop. A service names its routes, answers each call
// in answer() (on the listener thread) and starts listening when it is built.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace httplib {
class Server;
}

namespace ks::host {

class LoopbackService {
public:
    struct Call {
        std::string method;
        std::string path;
        std::map<std::string, std::string> query;  // decoded values

        // A query value; empty when the request has none.
        std::string param(const std::string& name) const;
    };

    LoopbackService(const LoopbackService&) = delete;
    LoopbackService& operator=(const LoopbackService&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" followed by pathAndQuery.
    std::string url(std::string_view pathAndQuery) const;

protected:
    LoopbackService();
    // Stops listening when the service has not done so itself.
    virtual ~LoopbackService();

    // Routes GET and/or POST requests to `path` to answer(); before listen().
    void route(const char* path, bool get, bool post);
    // Binds a free loopback port and answers requests from a thread of its own
    // from now on; a port that cannot be bound fails with `failure`. A service
    // calls it last in its constructor, when answer() may run.
    void listen(const char* failure);
    // Stops the listener and waits for the call it is answering. A service
    // calls it first in its destructor: its answers use its own members.
    void stop();

    // One request, on the listener thread; `body` is sent as UTF-8 XML.
    virtual void answer(const Call& call, int& status, std::string& body) = 0;

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace ks::host
