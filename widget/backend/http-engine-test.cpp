/*
 * Drives the HTTP engine against servers inside the test process and checks both what the servers
 * received and how each transfer ended. Handlers record requests in locals captured by reference,
 * or hold an answer back until the test releases it or ends. performTransfer blocks for the
 * result, while startTransfer reports through a callback on the engine's thread, which the tests
 * turn into a future with a shared promise. Routes are registered before a server starts, and its
 * port and origin are read afterwards. Timing tests rely on the engine looking for stalls about
 * once a second while it has transfers.
 */
#include "widget/backend/http-engine.h"
#include "widget/backend/transfer-group.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <thread>

#include "widget/records/testing/temp-container.h"
#include "widget/backend/testing/test-server.h"
#include "widget/backend/testing/test-tls.h"
#include "testing/loopback-listener.h"

namespace {

using namespace std::chrono_literals;

// An empty optional equals no failure kind, so a transfer that unexpectedly succeeds makes a
// comparison with an expected kind fail.
std::optional<HttpFailure> failureOf(const HttpResult& result) {
    if (result) return std::nullopt;
    return result.error().kind;
}

// An empty cookie means that no Cookie line is sent at all, since the engine adds the line only
// for a non-empty one. Fields not set here keep their defaults.
HttpRequest get(std::string url, std::string cookie = "") {
    HttpRequest request;
    request.url = std::move(url);
    request.cookie = std::move(cookie);
    return request;
}

// The fallback tells an absent header from one sent with an empty value.
std::string headerOr(const httplib::Request& request, const char* name, const char* fallback = "<none>") {
    return request.has_header(name) ? request.get_header_value(name) : fallback;
}

TEST(HttpEngine, SendsHeadersAndReturnsStatusAndBody) {
    HttpEngine engine;
    TestServer server;
    std::string seenCookie, seenAccept;
    server.routes().Get("/a", [&](const httplib::Request& request, httplib::Response& response) {
        seenCookie = headerOr(request, "Cookie");
        seenAccept = headerOr(request, "Accept");
        // A status outside 2xx is still an answer: the engine reports failures for transport,
        // refused redirects and cancels, and hands any status that is not a redirect back as a
        // result.
        response.status = 418;
        response.set_content("body", "text/plain");
    });
    server.start();
    auto request = get(server.origin() + "/a", "sid=1");
    // Each entry is a complete header line, handed to curl as it stands.
    request.headers = {"Accept: application/json"};
    auto result = performTransfer(engine, request);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 418);
    EXPECT_EQ(result->body, "body");
    EXPECT_EQ(seenCookie, "sid=1");
    EXPECT_EQ(seenAccept, "application/json");
}

// The engine compares scheme, host and port of each hop with those of the first URL and adds the
// cookie only when they are equal. The cases vary the form of the target, then its host name, then
// its port.
TEST(HttpEngine, CookieFollowsRedirectsOnlyWithinTheOrigin) {
    HttpEngine engine;
    TestServer first, second;
    std::map<std::string, std::string> cookies;  // path -> Cookie seen
    std::mutex mutex;
    // The prefix is copied into the handler because this lambda has returned by the time a request
    // comes; it also keeps the same path on the two servers apart in the map.
    auto record = [&](httplib::Server& routes, std::string prefix) {
        routes.Get(R"(/final.*)", [&, prefix](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock{mutex};
            cookies[prefix + request.path] = headerOr(request, "Cookie");
            response.set_content("{}", "application/json");
        });
    };
    record(first.routes(), "first");
    record(second.routes(), "second");
    // The target comes from the query, so one route serves each case, including those whose port
    // is known only after the servers start.
    first.routes().Get("/to", [&](const httplib::Request& request, httplib::Response& response) {
        response.status = 302;
        response.set_header("Location", request.get_param_value("where"));
    });
    // Servers start before their URLs are known to the routes above.
    first.start();
    second.start();
    struct Case {
        std::string where;  // the redirect's target
        std::string seenAt;
        std::string cookie;
    };
    std::string samePort = std::to_string(first.port());
    // The localhost case reaches the same server on the same port, yet counts as another origin:
    // host names are compared as text, not by the address they resolve to.
    const Case cases[] = {
        {"/final-path", "first/final-path", "sid=1"},
        {first.origin() + "/final-abs", "first/final-abs", "sid=1"},
        {"http://localhost:" + samePort + "/final-host", "first/final-host", "<none>"},
        {second.origin() + "/final-port", "second/final-port", "<none>"},
    };
    for (const auto& c : cases) {
        // Encoding keeps the target, with its colons and slashes, together as one query parameter.
        auto result = performTransfer(
            engine, get(first.origin() + "/to?where=" + httplib::detail::encode_query_param(c.where), "sid=1"));
        ASSERT_TRUE(result) << c.where;
        EXPECT_EQ(result->status, 200) << c.where;
        std::lock_guard lock{mutex};
        EXPECT_EQ(cookies[c.seenAt], c.cookie) << c.where;
    }
    // A request kept on its origin follows only the first two, and fails on the others.
    for (const auto& c : cases) {
        auto request = get(first.origin() + "/to?where=" + httplib::detail::encode_query_param(c.where), "sid=1");
        request.stayOnOrigin = true;
        auto result = performTransfer(engine, request);
        if (c.cookie == "<none>") {
            EXPECT_EQ(failureOf(result), HttpFailure::refusedRedirect) << c.where;
        } else {
            ASSERT_TRUE(result) << c.where;
            EXPECT_EQ(result->status, 200) << c.where;
        }
    }
}

// A 307 repeats the request unchanged, while a 303 turns PATCH into GET and drops the body
// together with its Content-Type header.
TEST(HttpEngine, RedirectMethodRules) {
    HttpEngine engine;
    TestServer server;
    std::string seen;
    server.routes().Patch("/r307", [](const httplib::Request&, httplib::Response& response) {
        response.status = 307;
        response.set_header("Location", "/end");
    });
    server.routes().Patch("/r303", [](const httplib::Request&, httplib::Response& response) {
        response.status = 303;
        response.set_header("Location", "/end");
    });
    // Registered for both methods, so the route answers whichever one arrives and the recorded
    // text shows which it was.
    auto end = [&](const httplib::Request& request, httplib::Response& response) {
        seen = request.method + " " + request.body + " " + headerOr(request, "Content-Type");
        response.set_content("{}", "application/json");
    };
    server.routes().Patch("/end", end);
    server.routes().Get("/end", end);
    server.start();
    for (auto [path, expected] :
         {std::pair{"/r307", "PATCH {\"a\":1} application/json"}, std::pair{"/r303", "GET  <none>"}}) {
        HttpRequest request = get(server.origin() + path);
        request.method = "PATCH";
        request.body = R"({"a":1})";
        request.headers = {"Content-Type: application/json"};
        ASSERT_TRUE(performTransfer(engine, request)) << path;
        EXPECT_EQ(seen, expected) << path;
    }
}

TEST(HttpEngine, RefusesOtherSchemesAndEndlessRedirects) {
    HttpEngine engine;
    TestServer server;
    server.routes().Get("/ftp", [](const httplib::Request&, httplib::Response& response) {
        response.status = 301;
        response.set_header("Location", "ftp://127.0.0.1/x");
    });
    server.routes().Get("/loop", [](const httplib::Request&, httplib::Response& response) {
        response.status = 302;
        response.set_header("Location", "/loop");
    });
    server.start();
    // The first hop succeeds over HTTP; the refusal comes when its Location names a scheme other
    // than http or https.
    EXPECT_EQ(failureOf(performTransfer(engine, get(server.origin() + "/ftp"))), HttpFailure::refusedRedirect);
    EXPECT_EQ(failureOf(performTransfer(engine, get(server.origin() + "/loop"))), HttpFailure::transport);
    // One request for /ftp, the first one for /loop, then one for each redirect allowed. The
    // redirect after that exceeds the limit and fails before another request is sent.
    EXPECT_EQ(server.requestCount(), 1 + 1 + maxRedirects);
    // The same scheme as a starting URL is a transport failure, not a refused redirect, because
    // begin() rejects it before there is any hop.
    EXPECT_EQ(failureOf(performTransfer(engine, get("ftp://127.0.0.1/x"))), HttpFailure::transport);
}

// Covers the step down from TLS to plain HTTP, which is refused even without stayOnOrigin, and a
// redirect within the TLS origin, which is followed with its cookie.
TEST(HttpEngine, HttpsNeverContinuesOverHttp) {
    HttpEngine engine;
    TempContainer folder;
    auto certificate = makeTestCertificate(folder.root);
    TestServer plain;
    plain.routes().Get("/landing", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("{}", "application/json");
    });
    plain.start();
    TestServer secure{certificate.certificateFile, certificate.keyFile};
    std::string cookieOverTls;
    secure.routes().Get("/down", [&](const httplib::Request&, httplib::Response& response) {
        response.status = 302;
        response.set_header("Location", plain.origin() + "/landing");
    });
    secure.routes().Get("/same", [&](const httplib::Request&, httplib::Response& response) {
        response.status = 308;
        response.set_header("Location", "/landing");
    });
    secure.routes().Get("/landing", [&](const httplib::Request& request, httplib::Response& response) {
        cookieOverTls = headerOr(request, "Cookie");
        response.set_content("{}", "application/json");
    });
    secure.start();

    auto request = get(secure.origin() + "/down", "sid=1");
    request.trustedCertificatesFile = certificate.certificateFile;
    EXPECT_EQ(failureOf(performTransfer(engine, request)), HttpFailure::refusedRedirect);
    // The refusal has to come before the next hop starts: the plain server must not see even a
    // request without the cookie.
    EXPECT_EQ(plain.requestCount(), 0);

    // The request keeps its cookie and its trust file from above; only the URL changes.
    request.url = secure.origin() + "/same";
    auto result = performTransfer(engine, request);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(cookieOverTls, "sid=1");

    // Without the test certificate in the trust bundle the TLS handshake fails.
    request.trustedCertificatesFile.clear();
    // A connection verified with the test certificate may still be open from the request before;
    // it must not serve a request whose trust settings differ.
    EXPECT_EQ(failureOf(performTransfer(engine, request)), HttpFailure::transport);
}

TEST(HttpEngine, CancelEndsARunningTransferAtOnce) {
    HttpEngine engine;
    TestServer server;
    // A promise can be set once, so this handler is made for exactly one request.
    std::promise<void> arrived;
    server.routes().Get("/slow", [&](const httplib::Request&, httplib::Response& response) {
        arrived.set_value();
        server.wait(120s);  // released when the test ends
        response.set_content("late", "text/plain");
    });
    server.start();
    // Shared with the callback, which runs on the engine's thread and so must not depend on this
    // function's locals.
    auto done = std::make_shared<std::promise<HttpResult>>();
    auto id = startTransfer(engine, get(server.origin() + "/slow"),
                            [done](HttpResult result) { done->set_value(std::move(result)); });
    // Waiting for the handler makes sure that the cancel meets a transfer already under way on the
    // server, not one still in the engine's queue.
    arrived.get_future().wait();
    cancelTransfer(engine, id);
    // Answers while the handler still holds the request: the transfer was removed, not timed out.
    EXPECT_EQ(failureOf(done->get_future().get()), HttpFailure::cancelled);
    // end() looks the id up and returns when it is gone, so the callback does not run again; a
    // second set_value on the promise would throw.
    cancelTransfer(engine, id);  // a second cancel finds nothing
}

TEST(HttpEngine, StopTokenCancels) {
    HttpEngine engine;
    TestServer server;
    std::promise<void> arrived;
    server.routes().Get("/slow", [&](const httplib::Request&, httplib::Response&) {
        arrived.set_value();
        server.wait(120s);
    });
    server.start();
    std::stop_source stop;
    // performTransfer blocks its caller, so it runs on another thread while this one requests the
    // stop.
    auto pending = std::async(
        std::launch::async, [&] { return performTransfer(engine, get(server.origin() + "/slow"), stop.get_token()); });
    arrived.get_future().wait();
    stop.request_stop();
    EXPECT_EQ(failureOf(pending.get()), HttpFailure::cancelled);
}

TEST(HttpEngine, ReusesConnectionsAndKeepsNoCookies) {
    HttpEngine engine;
    TestServer server;
    // The requests follow one another, and each is recorded before its answer is sent, so the
    // vector holds them in the order they were made.
    std::vector<std::string> cookies;
    server.routes().Get("/c", [&](const httplib::Request& request, httplib::Response& response) {
        cookies.push_back(headerOr(request, "Cookie"));
        response.set_header("Set-Cookie", "tracker=1; Path=/");
        response.set_content("{}", "application/json");
    });
    server.start();
    ASSERT_TRUE(performTransfer(engine, get(server.origin() + "/c", "sid=1")));
    ASSERT_TRUE(performTransfer(engine, get(server.origin() + "/c")));
    ASSERT_TRUE(performTransfer(engine, get(server.origin() + "/c", "sid=2")));
    EXPECT_EQ(cookies, (std::vector<std::string>{"sid=1", "<none>", "sid=2"}));
    // Each transfer has its own easy handle, but the connections belong to the shared multi
    // handle, so three transfers in a row can use one.
    EXPECT_EQ(server.connectionCount(), 1u);
}

TEST(HttpEngine, TransportFailures) {
    HttpEngine engine;
    int closedPort;
    {
        // A server started and destroyed at once yields a port that was just free to use and on
        // which nobody listens any more.
        TestServer server;
        server.start();
        closedPort = server.port();
    }
    EXPECT_EQ(failureOf(performTransfer(engine, get("http://127.0.0.1:" + std::to_string(closedPort) + "/"))),
              HttpFailure::transport);
    // Without a scheme, originOf finds no origin and the transfer ends before any connection is
    // tried.
    EXPECT_EQ(failureOf(performTransfer(engine, get("not a url"))), HttpFailure::transport);

    TestServer server;
    server.routes().Get("/huge", [](const httplib::Request&, httplib::Response& response) {
        // One byte over the limit: collectBody refuses the piece that would pass it, and a body of
        // exactly the limit would still fit. Returning 0 from that callback makes curl fail the
        // transfer.
        response.set_content(std::string(maxResponseBytes + 1, 'x'), "text/plain");
    });
    server.start();
    EXPECT_EQ(failureOf(performTransfer(engine, get(server.origin() + "/huge"))), HttpFailure::transport);
}

}  // namespace

namespace {

// Two separate limits are at work: one on the time without data, and one on the whole request
// however steadily data arrives.
TEST(HttpEngine, StalledAndEndlessAnswersTimeOut) {
    HttpEngine engine;
    TestServer server;
    server.routes().Get("/stall", [&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/json", [&](std::size_t, httplib::DataSink& sink) {
            // One byte goes out first, so the stall happens in the middle of a body and not while
            // waiting for the headers.
            sink.write("{", 1);
            server.wait(std::chrono::hours{1});  // nothing more until the test ends
            return false;
        });
    });
    server.routes().Get("/trickle", [&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/json", [&](std::size_t, httplib::DataSink& sink) {
            // A byte every 100 ms, for as long as the client listens.
            return sink.write(" ", 1) && server.wait(std::chrono::milliseconds{100});
        });
    });
    server.start();
    // Short limits stand in for the 15 s without data and the 60 s per request.
    auto stalled = get(server.origin() + "/stall");
    stalled.stallSeconds = 1;
    EXPECT_EQ(failureOf(performTransfer(engine, stalled)), HttpFailure::transport);
    auto endless = get(server.origin() + "/trickle");
    // About ten bytes a second are above curl's low speed limit of 1 byte per second and keep
    // renewing the watch, so it is the total limit that ends this request.
    endless.totalSeconds = 1;
    EXPECT_EQ(failureOf(performTransfer(engine, endless)), HttpFailure::transport);
}

}  // namespace

namespace {

TEST(HttpEngine, RequestsOfOneRefreshShareOneStallLimit) {
    HttpEngine engine;
    LoopbackListener silent;  // a TLS handshake that stalls
    ASSERT_NE(silent.port, 0);
    // Both requests hold the same watch, so progress by either one restarts the stall clock for
    // both; here neither makes any.
    auto watch = makeTransferWatch();
    auto started = std::chrono::steady_clock::now();
    std::vector<std::future<std::chrono::steady_clock::duration>> ended;
    for (const char* path : {"/api/users/me/timer", "/api/workspaces"}) {
        auto request = get("https://127.0.0.1:" + std::to_string(silent.port) + path);
        request.stallSeconds = 2;
        request.watch = watch;
        auto done = std::make_shared<std::promise<std::chrono::steady_clock::duration>>();
        ended.push_back(done->get_future());
        // The time is taken in the callback, on the engine's thread, so a delay in this thread
        // before it collects the futures does not count.
        startTransfer(engine, std::move(request), [done, started](HttpResult result) {
            EXPECT_EQ(failureOf(result), HttpFailure::transport);
            done->set_value(std::chrono::steady_clock::now() - started);
        });
    }
    auto first = ended[0].get(), second = ended[1].get();
    // Both give up together, at the one limit, rather than one limit after the other.
    EXPECT_LT(std::max(first, second), 3500ms);
    EXPECT_LT(std::max(first, second) - std::min(first, second), 1s);
}

// Returns at once, unlike performTransfer, so one thread can have many transfers under way and
// collect them later.
[[nodiscard]] std::future<HttpResult> startAndKeep(HttpEngine& engine, HttpRequest request) {
    auto done = std::make_shared<std::promise<HttpResult>>();
    auto result = done->get_future();
    startTransfer(engine, std::move(request), [done](HttpResult answer) { done->set_value(std::move(answer)); });
    return result;
}

TEST(HttpEngine, AWatchLeftIdleStartsAfreshWithItsNextRequest) {
    HttpEngine engine;
    // A client used again after a pause longer than its stall limit. Its next request first waits
    // for a connection (all of them are held), so it makes no progress for a while: that wait is
    // not a stall carried over from before the pause.
    TestServer busy, other;
    busy.routes().Get("/hold", [&](const httplib::Request&, httplib::Response& response) {
        busy.wait(std::chrono::minutes{1});
        response.set_content("{}", "application/json");
    });
    for (auto* server : {&busy, &other})
        server->routes().Get("/now", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("{}", "application/json");
        });
    busy.start();
    other.start();
    auto watch = makeTransferWatch();
    // Sets the short limit and the shared watch only on requests built here. The held requests
    // below do not use it, so their silence has no effect on this watch.
    auto onWatch = [&watch](std::string url) {
        auto request = get(std::move(url));
        request.stallSeconds = 2;
        request.watch = watch;
        return request;
    };
    // Leaves the watch with an old time of last progress and no running request, the state a
    // client is in between two refreshes.
    ASSERT_TRUE(performTransfer(engine, onWatch(busy.origin() + "/now")));
    auto idleFrom = std::chrono::steady_clock::now();

    std::vector<std::future<HttpResult>> held;
    // Takes up every slot the engine allows for this origin, so that a further request to it must
    // queue.
    for (int i = 0; i < maxConnectionsPerOrigin; ++i)
        held.push_back(startAndKeep(engine, get(busy.origin() + "/hold")));
    while (busy.requestCount() < 1 + maxConnectionsPerOrigin) std::this_thread::sleep_for(10ms);
    // 2.5 s exceeds the 2 s limit: if begin() did not restart the clock for an idle watch, the
    // next look for stalls would end the new request at once.
    std::this_thread::sleep_until(idleFrom + 2500ms);  // idle past the limit

    auto later = startAndKeep(engine, onWatch(busy.origin() + "/now"));
    // Two requests elsewhere, one after the other: the engine has looked for stalls at least once
    // since the queued request started.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(performTransfer(engine, get(other.origin() + "/now")));
    // The held answers now go out, their slots are freed, and the queued request gets its turn.
    busy.release();
    auto answer = later.get();
    ASSERT_TRUE(answer) << "ended as stalled while it waited for a connection";
    EXPECT_EQ(answer->status, 200);
    for (auto& request : held) EXPECT_TRUE(request.get());
}

TEST(HttpEngine, QueuedRequestsWaitWhileTheirRefreshMovesOn) {
    HttpEngine engine;
    // Twenty-four answers over six connections, one leaving 0.1 s after the one before (however
    // slowly the requests come in): the last ones wait for a connection for more than the stall
    // limit, yet the refresh makes progress ten times within every limit, and no request waits on
    // the server for more than 0.6 s (six answers ahead of it), within curl's own limit of 1 s.
    TestServer server;
    std::mutex mutex;
    auto lastAnswer = std::chrono::steady_clock::now();
    server.routes().Get("/paced", [&](const httplib::Request&, httplib::Response& response) {
        std::chrono::steady_clock::time_point slot;
        {
            std::lock_guard lock{mutex};
            // With the last slot at 1.0 s, a request coming at 0.95 s gets 1.1 s, and one coming
            // at 1.3 s gets 1.3 s. Storing the slot at once makes the next handler count from it.
            slot = lastAnswer = std::max(std::chrono::steady_clock::now(), lastAnswer + 100ms);
        }
        // Waits with the mutex released, so other handlers can take their slots meanwhile; holding
        // it would make them wait in turn before they had one.
        server.wait(std::chrono::duration_cast<std::chrono::milliseconds>(slot - std::chrono::steady_clock::now()));
        response.set_content("{}", "application/json");
    });
    server.start();
    auto watch = makeTransferWatch();
    std::vector<std::future<HttpResult>> results;
    // 24 answers 0.1 s apart take about 2.4 s, more than twice the limit of 1 s. Each finished
    // answer renews the shared watch, which keeps the queued requests from counting as stalled.
    for (int i = 0; i < 24; ++i) {
        auto request = get(server.origin() + "/paced");
        request.stallSeconds = 1;
        request.watch = watch;
        auto done = std::make_shared<std::promise<HttpResult>>();
        results.push_back(done->get_future());
        startTransfer(engine, std::move(request), [done](HttpResult result) { done->set_value(std::move(result)); });
    }
    for (auto& result : results) {
        auto answer = result.get();
        ASSERT_TRUE(answer) << answer.error().cause;
        EXPECT_EQ(answer->status, 200);
    }
}

}  // namespace

namespace {

// Stopping the engine ends what runs and what waits for a connection, joins its thread, and ends
// every later transfer at once.
TEST(HttpEngine, ShutDownEndsEveryTransferAndJoinsTheThread) {
    TestServer server;
    server.routes().Get("/held", [&server](const httplib::Request&, httplib::Response& response) {
        server.wait(1h);
        response.set_content("late", "text/plain");
    });
    server.start();
    // Declared after the server, so it is destroyed first, while the server is still there.
    HttpEngine engine;
    constexpr int count = maxConnectionsPerOrigin + 3;  // some run, the others wait
    std::vector<std::future<HttpResult>> pending;
    // Each blocking call needs its own thread, since none of them returns before the engine is
    // stopped.
    for (int i = 0; i < count; ++i)
        pending.push_back(std::async(std::launch::async, [&server, &engine] {
            return performTransfer(engine, get(server.origin() + "/held"));
        }));
    while (server.requestCount() < maxConnectionsPerOrigin) std::this_thread::sleep_for(5ms);
    // Of the remaining requests, some may wait for a slot, some may sit in the command queue, and
    // some may not have been posted yet. Each of these paths ends as cancelled, so the test need
    // not know which one was taken.
    shutDownTransfers(engine);
    for (auto& result : pending) EXPECT_EQ(failureOf(result.get()), HttpFailure::cancelled);
    // post() finds the engine no longer running and completes the transfer on the calling thread;
    // queued instead, it would wait forever for a thread that has ended.
    EXPECT_EQ(failureOf(performTransfer(engine, get(server.origin() + "/held"))), HttpFailure::cancelled);
    // The thread is no longer joinable, so shutDown() returns before it posts or joins anything.
    shutDownTransfers(engine);  // again: nothing to do
}

}  // namespace
