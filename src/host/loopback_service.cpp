#include "host/loopback_service.h"

#include <httplib.h>

#include "base/error.h"

namespace ks::host {

std::string LoopbackService::Call::param(const std::string& name) const {
    const auto it = query.find(name);
    return it == query.end() ? std::string() : it->second;
}

LoopbackService::LoopbackService() : server_(std::make_unique<httplib::Server>()) {}

LoopbackService::~LoopbackService() { stop(); }

std::string LoopbackService::url(std::string_view pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(pathAndQuery);
}

void LoopbackService::route(const char* path, bool get, bool post) {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
        Call call{req.method, req.path, {}};
        for (const auto& [k, v] : req.params) call.query.emplace(k, v);
        // A service that leaves status untouched answers 200.
        int status = 200;
        std::string body;
        answer(call, status, body);
        res.status = status;
        res.set_content(body, "text/xml; charset=utf-8");
    };
    if (post) server_->Post(path, handler);
    if (get) server_->Get(path, handler);
}

void LoopbackService::listen(const char* failure) {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw Error(failure);
    // The socket listens from the bind on: requests wait until the loop takes them.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

void LoopbackService::stop() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

}  // namespace ks::host
