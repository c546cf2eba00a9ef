/*
 * Runs an httplib server on a thread of its own, watches the requests that pass and lets waiting
 * handlers be woken. start() returns only when the accept loop is running, and stop() wakes the
 * handlers, ends the loop and joins the thread.
 */
#include "widget/backend/testing/test-server.h"

#include <sys/socket.h>

#include <cstdlib>

namespace {

// Requests from tests go straight to 127.0.0.1, whatever proxies the machine names.
void clearProxies() {
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        ::unsetenv(name);
}

}  // namespace

TestServer::TestServer() : server_(std::make_unique<httplib::Server>()) { clearProxies(); }

TestServer::TestServer(const std::string& certificateFile, const std::string& keyFile)
    : server_(std::make_unique<httplib::SSLServer>(certificateFile.c_str(), keyFile.c_str())), tls_(true) {
    clearProxies();
}

TestServer::~TestServer() { stop(); }

void TestServer::start() {
    server_->new_task_queue = [] { return new httplib::ThreadPool(256); };
    server_->set_keep_alive_max_count(1000);
    server_->set_tcp_nodelay(true);  // headers and body leave at once, not after a delayed ACK
    // Idle keep-alive connections notice stop() only when this runs out.
    server_->set_keep_alive_timeout(1);
    // Setting this callback replaces httplib's default options, hence the explicit call to them.
    // It also catches the listening descriptor during the bind, so that listen() can be repeated
    // below with a longer backlog.
    server_->set_socket_options([this](int fd) {
        httplib::default_socket_options(fd);
        socket_ = fd;
    });
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        observe(request);
        // Unhandled lets the request go on to its route after it has been counted.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0 || socket_ < 0) std::abort();
    ::listen(socket_, 512);
    thread_ = std::thread{[this] { server_->listen_after_bind(); }};
    // stop() is only heard once the accept loop runs.
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds{1});
}

void TestServer::stop() {
    // Waiting handlers must wake first: the serving thread ends only after its pool has finished,
    // so the join would otherwise last as long as the longest wait.
    release();
    // After the first stop the thread is no longer joinable, so a second call, such as the
    // destructor's, does nothing more here.
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

std::string TestServer::origin() const {
    return std::string{tls_ ? "https" : "http"} + "://127.0.0.1:" + std::to_string(port_);
}

bool TestServer::wait(std::chrono::milliseconds duration) {
    std::unique_lock lock{mutex_};
    // wait_for gives the predicate's final value, so a full sleep returns true. If the release
    // came earlier, the call returns false at once.
    return !wake_.wait_for(lock, duration, [this] { return released_; });
}

void TestServer::release() {
    {
        std::lock_guard lock{mutex_};
        released_ = true;
    }
    wake_.notify_all();
}

std::size_t TestServer::connectionCount() const {
    std::lock_guard lock{mutex_};
    return clientPorts_.size();
}

void TestServer::observe(const httplib::Request& request) {
    ++requests_;
    std::lock_guard lock{mutex_};
    clientPorts_.insert(request.remote_port);
}
