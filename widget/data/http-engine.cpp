/*
 * Carries out HTTP requests for callers on other threads by handing them to one thread that drives
 * a curl multi handle. Starting, cancelling and shutting down each queue a command and wake that
 * thread, whose loop applies the commands in order, lets curl move data, and then deals with
 * finished and stalled transfers. A transfer goes through one hop per URL: a finished hop either
 * leads to the next one or ends the transfer. The map of running transfers owns each of them from
 * its beginning to its end, where the completion is called.
 */
#include "widget/data/http-engine.h"

#include <curl/curl.h>

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Compared as plain text, which works because originOf lowers the case of scheme and host and
// fills in the port: an https URL without a port equals the same one with port 443.
struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
    friend bool operator==(const Origin&, const Origin&) = default;
};

// Gives nothing for a URL that curl cannot parse or that lacks one of the parts. The three
// pointers start as null, so the frees below hold on every path.
[[nodiscard]] std::optional<Origin> originOf(const std::string& url) {
    CURLU* handle = curl_url();
    if (!handle) return std::nullopt;
    std::optional<Origin> origin;
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    // CURLU_DEFAULT_PORT supplies the scheme's own port when the URL names none; without the flag,
    // asking for the port would fail for such a URL.
    if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        origin = Origin{scheme, host, port};
        auto lower = [](std::string& text) {
            std::transform(text.begin(), text.end(), text.begin(),
                           [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
        };
        lower(origin->scheme);
        lower(origin->host);
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(handle);
    return origin;
}

[[nodiscard]] bool isHttpScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

}  // namespace

// Touched only on the engine's thread.
struct TransferWatch {
    std::chrono::steady_clock::time_point lastProgress;  // restarted when a request begins on an idle watch
    int running = 0;                                     // its requests begun and not yet ended
};

std::shared_ptr<TransferWatch> makeTransferWatch() { return std::make_shared<TransferWatch>(); }

namespace {

// One request with all its redirect hops. Curl holds this object's address as callback data and
// private pointer, so it must stay in place while a hop runs; ownership moves by unique_ptr, which
// leaves the address alone.
struct Transfer {
    TransferId id = 0;
    HttpRequest request;
    TransferDone done;
    // The first URL's origin, set once in begin and not changed by redirects; both the cookie rule
    // and stayOnOrigin compare against it.
    Origin cookieOrigin;
    // Fixed when the request is queued, so time spent in the queue and on earlier hops counts.
    Clock::time_point deadline;
    int redirects = 0;
    std::string hopUrl;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    HttpResponse response;
    curl_off_t bytesSeen = 0;  // sent and received on this hop

    // The easy handle goes first because it refers to the header list without owning it.
    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }
};

std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& body = static_cast<Transfer*>(user)->response.body;
    std::size_t bytes = size * count;
    // A body of exactly maxResponseBytes still passes. Returning fewer bytes than were offered
    // makes curl abort, which the caller sees as a transport failure.
    if (body.size() + bytes > maxResponseBytes) return 0;  // fails the transfer
    body.append(data, bytes);
    return bytes;
}

// Curl also calls this while nothing moves, so the shared stall clock restarts only when the hop's
// byte total has grown. Returning 0 lets the transfer go on.
int noteProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (received + sent > transfer.bytesSeen) {
        transfer.bytesSeen = received + sent;
        transfer.request.watch->lastProgress = Clock::now();
    }
    return 0;
}

// Sets the easy handle up for the transfer's current hop. False when curl refuses an option.
[[nodiscard]] bool prepareHop(Transfer& transfer, const Origin& hopOrigin) {
    CURL* easy = transfer.easy;
    // The handle must be out of the multi handle here. The reset drops the old hop's options,
    // among them the pointer to the header list freed next and the body of a POST that has become
    // a GET; open connections survive it.
    curl_easy_reset(easy);
    curl_slist_free_all(transfer.headers);
    transfer.headers = nullptr;
    transfer.response = {};
    transfer.bytesSeen = 0;

    auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(transfer.deadline - Clock::now());
    // Each hop gets what is left of the total: after 12 of 60 seconds, 48000 ms. Zero must not
    // reach CURLOPT_TIMEOUT_MS, where it means no limit at all.
    if (remaining.count() <= 0) return false;

    for (const auto& header : transfer.request.headers) {
        // On failure curl_slist_append returns null and leaves the old list as it was, so the
        // field is overwritten only after the check and the destructor can still free the list.
        auto* list = curl_slist_append(transfer.headers, header.c_str());
        if (!list) return false;
        transfer.headers = list;
    }
    // Decided anew for each hop: a redirect to another origin goes without the cookie, and one
    // that leads back to the first origin carries it again.
    if (!transfer.request.cookie.empty() && hopOrigin == transfer.cookieOrigin) {
        auto* list = curl_slist_append(transfer.headers, ("Cookie: " + transfer.request.cookie).c_str());
        if (!list) return false;
        transfer.headers = list;
    }

    // The chain stops at the first option refused. Curl's own redirect following is off so that
    // finishHop can judge each target. Curl copies the URL but keeps bare pointers to the header
    // list and the transfer, which both outlive the hop.
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, transfer.hopUrl.c_str()) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
              // Send the path as built: a task id of ".." must not turn into another endpoint.
              curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers) == CURLE_OK &&
              // Connects are watched by the request's watch: curl's own connect limit would also
              // run while a request waits for a free connection.
              curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, noteProgress) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, transfer.request.stallSeconds) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(remaining.count())) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collectBody) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
              curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer) == CURLE_OK;
    // Over TLS, wait for the first connection to learn whether it multiplexes (HTTP/2) instead
    // of opening one connection per concurrent request.
    if (ok && hopOrigin.scheme == "https") ok = curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L) == CURLE_OK;
    if (ok && !transfer.request.trustedCertificatesFile.empty())
        ok = curl_easy_setopt(easy, CURLOPT_CAINFO, transfer.request.trustedCertificatesFile.c_str()) == CURLE_OK;
    if (!ok) return false;

    const auto& method = transfer.request.method;
    // Curl does not copy the body, so the string must stay unchanged until the hop is over. The
    // explicit size lets it contain zero bytes. Setting the fields also turns the request into a
    // POST.
    if (transfer.request.body) {
        const auto& body = *transfer.request.body;
        ok = curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size())) == CURLE_OK &&
             curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data()) == CURLE_OK;
    }
    // Replaces only the method word: a PATCH with a body is sent as a POST under another name. A
    // plain GET and a POST with a body already have the right word.
    if (ok && method != "GET" && !(method == "POST" && transfer.request.body))
        ok = curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str()) == CURLE_OK;
    return ok;
}

// Where a redirect leads the request next: the method and body change as browsers do.
void applyRedirectMethod(HttpRequest& request, long status) {
    // A 303 turns everything but GET and HEAD into GET, while 301 and 302 do so only for POST: a
    // PUT answered with 302 stays a PUT. 307 and 308 keep method and body.
    bool toGet = (status == 303 && request.method != "GET" && request.method != "HEAD") ||
                 ((status == 301 || status == 302) && request.method == "POST");
    if (!toGet) return;
    request.method = "GET";
    request.body.reset();
    // With the body gone its type must go too; 13 is the length of "content-type:", matched in any
    // case.
    std::erase_if(request.headers, [](const std::string& header) {
        return header.size() >= 13 && strncasecmp(header.c_str(), "content-type:", 13) == 0;
    });
}

// State is divided by thread: the queue is shared under the mutex, the id counter and the closed
// flag are atomic, and the running transfers belong to the worker alone, so they need no lock.
class Engine {
public:
    Engine() : multi_(curl_multi_init()) {
        curl_multi_setopt(multi_, CURLMOPT_PIPELINING, long(CURLPIPE_MULTIPLEX));
        // As a browser does: a few connections per origin, reused, the other requests queued
        // until one is free. HTTP/2 multiplexes them all over one connection anyway.
        curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, long(maxConnectionsPerOrigin));
    }

    TransferId start(HttpRequest request, TransferDone done) {
        auto transfer = std::make_unique<Transfer>();
        transfer->id = nextId_.fetch_add(1) + 1;
        transfer->request = std::move(request);
        transfer->done = std::move(done);
        transfer->deadline = Clock::now() + std::chrono::seconds{transfer->request.totalSeconds};
        // Copied out first, because the transfer is moved into the command and the pointer is null
        // afterwards.
        TransferId id = transfer->id;
        post(Command{std::move(transfer), id});
        return id;
    }

    // Uses the same queue as start, so a cancel sent after start has returned cannot overtake its
    // request. An id that has already ended is ignored.
    void cancel(TransferId id) { post(Command{nullptr, id}); }

    void shutDown() {
        // Set before the command is posted: by the time the worker ends the running transfers, it
        // already refuses those still queued, and none can begin after them.
        closed_ = true;
        post(Command{nullptr, everyTransfer});
    }

    void run() {
        for (;;) {
            std::deque<Command> commands;
            {
                std::lock_guard lock{mutex_};
                // Taking the whole queue at once frees the mutex before any completion runs, so a
                // completion may itself start or cancel transfers without deadlock.
                commands.swap(queue_);
            }
            for (auto& command : commands) {
                // A command with a transfer starts it or, once closed, completes it as cancelled
                // without ever putting it among the running ones. A command without one cancels by
                // id.
                if (command.transfer && !closed_)
                    begin(std::move(command.transfer));
                else if (command.transfer)
                    command.transfer->done(std::unexpected(HttpFailure::cancelled));
                else if (command.id == everyTransfer)
                    endAll();
                else
                    end(command.id, std::unexpected(HttpFailure::cancelled));
            }
            int active = 0;
            curl_multi_perform(multi_, &active);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                Transfer* transfer = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
                // The result is passed by value because finishHop removes the handle, after which
                // curl's message is no longer valid.
                finishHop(*transfer, message->data.result);
            }
            // Comes after the finished hops, so that their completion counts as progress before
            // anything is judged stalled.
            endStalled();
            // Idle, it sleeps until a request comes (curl_multi_wakeup); busy, curl shortens the wait
            // to its own next timeout.
            curl_multi_poll(multi_, nullptr, 0, running_.empty() ? std::numeric_limits<int>::max() : 1000, nullptr);
        }
    }

private:
    static constexpr TransferId everyTransfer = 0;  // ids start at 1

    struct Command {
        std::unique_ptr<Transfer> transfer;  // null: cancel `id`
        TransferId id = 0;
    };

    // Fails every transfer whose watch has seen no progress for the transfer's stall limit.
    void endStalled() {
        auto now = Clock::now();
        // Ids are collected first, since end erases from the map being walked. Transfers that
        // share a watch and a limit are found stalled in the same pass.
        std::vector<TransferId> stalled;
        for (const auto& [id, transfer] : running_) {
            if (now - transfer->request.watch->lastProgress > std::chrono::seconds{transfer->request.stallSeconds})
                stalled.push_back(id);
        }
        for (auto id : stalled) end(id, std::unexpected(HttpFailure::transport));
    }

    void endAll() {
        std::vector<TransferId> ids;
        for (const auto& [id, transfer] : running_) ids.push_back(id);
        for (auto id : ids) end(id, std::unexpected(HttpFailure::cancelled));
    }

    void post(Command command) {
        {
            std::lock_guard lock{mutex_};
            queue_.push_back(std::move(command));
        }
        // The one multi call made from other threads, which curl allows. If the worker is not
        // waiting yet, its next poll returns at once, so a command queued just before the wait is
        // not left lying.
        curl_multi_wakeup(multi_);
    }

    void begin(std::unique_ptr<Transfer> transfer) {
        auto origin = originOf(transfer->request.url);
        transfer->easy = curl_easy_init();
        transfer->hopUrl = transfer->request.url;
        Transfer& ref = *transfer;
        if (!ref.request.watch) ref.request.watch = makeTransferWatch();
        // The clock runs while requests are under way: a watch used again after a pause (a client
        // kept for the next refresh) does not count the pause as a stall.
        if (ref.request.watch->running++ == 0) ref.request.watch->lastProgress = Clock::now();
        // Entered in the map before the checks, so that a bad URL also goes through end, which
        // lowers the watch's count and calls the completion. The reference stays valid because
        // only the pointer moves.
        running_.emplace(ref.id, std::move(transfer));
        if (!origin || !isHttpScheme(origin->scheme) || !ref.easy) {
            end(ref.id, std::unexpected(HttpFailure::transport));
            return;
        }
        ref.cookieOrigin = *origin;
        startHop(ref, *origin);
    }

    void startHop(Transfer& transfer, const Origin& hopOrigin) {
        // When this fails, end destroys the transfer, so a caller must not touch the reference
        // after startHop.
        if (!prepareHop(transfer, hopOrigin) || curl_multi_add_handle(multi_, transfer.easy) != CURLM_OK)
            end(transfer.id, std::unexpected(HttpFailure::transport));
    }

    void finishHop(Transfer& transfer, CURLcode code) {
        // The handle has to leave the multi handle before prepareHop may reset it and add it
        // again.
        curl_multi_remove_handle(multi_, transfer.easy);
        if (code == CURLE_OK) transfer.request.watch->lastProgress = Clock::now();
        if (code != CURLE_OK) {
            end(transfer.id, std::unexpected(HttpFailure::transport));
            return;
        }
        long status = 0;
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        char* location = nullptr;
        // Curl resolves a relative Location against the current URL; without that header the
        // pointer is null and the answer goes to the caller as it is.
        curl_easy_getinfo(transfer.easy, CURLINFO_REDIRECT_URL, &location);
        bool redirect = (status == 301 || status == 302 || status == 303 || status == 307 || status == 308);
        if (!redirect || !location) {
            // Any status is a success here, 404 and 500 included; failures are kept for requests
            // that got no usable answer.
            transfer.response.status = status;
            end(transfer.id, std::move(transfer.response));
            return;
        }
        // Copied because the text belongs to the easy handle, which the next hop resets.
        std::string next = location;
        auto from = originOf(transfer.hopUrl);
        auto to = originOf(next);
        // The step down from https is judged against the previous hop, so http to https and back
        // to http is refused at the second redirect. stayOnOrigin is judged against the first
        // origin.
        if (!from || !to || !isHttpScheme(to->scheme) || (from->scheme == "https" && to->scheme != "https") ||
            (transfer.request.stayOnOrigin && *to != transfer.cookieOrigin)) {
            end(transfer.id, std::unexpected(HttpFailure::refusedRedirect));
            return;
        }
        // Counts before comparing: with a limit of 10 the tenth redirect is followed and the
        // eleventh fails.
        if (++transfer.redirects > maxRedirects) {
            end(transfer.id, std::unexpected(HttpFailure::transport));
            return;
        }
        applyRedirectMethod(transfer.request, status);
        transfer.hopUrl = std::move(next);
        startHop(transfer, *to);
    }

    // Completes a transfer once: later cancels of the same id find nothing.
    void end(TransferId id, HttpResult result) {
        auto found = running_.find(id);
        if (found == running_.end()) return;
        // Out of the map before the completion runs, so the id is already unknown by then; the
        // local pointer keeps the transfer alive until the completion returns.
        auto transfer = std::move(found->second);
        running_.erase(found);
        --transfer->request.watch->running;
        // A cancelled or stalled transfer is still attached and must be detached before its handle
        // is cleaned up. After finishHop this second removal does nothing.
        if (transfer->easy) curl_multi_remove_handle(multi_, transfer->easy);
        transfer->done(std::move(result));
    }

    CURLM* multi_;
    std::mutex mutex_;
    std::deque<Command> queue_;
    std::atomic<TransferId> nextId_{0};
    std::atomic<bool> closed_{false};
    std::unordered_map<TransferId, std::unique_ptr<Transfer>> running_;  // worker thread only
};

Engine& engine() {
    // Created once and never destroyed: its thread runs until the process ends.
    static Engine* instance = [] {
        // Must come before the constructor's curl_multi_init. The static's initialisation runs
        // once, even if several threads make the first call together.
        curl_global_init(CURL_GLOBAL_DEFAULT);
        auto* created = new Engine;
        std::thread{[created] { created->run(); }}.detach();
        return created;
    }();
    return *instance;
}

}  // namespace

TransferId startTransfer(HttpRequest request, TransferDone done) {
    return engine().start(std::move(request), std::move(done));
}

void cancelTransfer(TransferId id) { engine().cancel(id); }

void shutDownTransfers() { engine().shutDown(); }

// Blocks until the engine's thread delivers the result, so calling it from a completion would wait
// for the very thread it runs on.
HttpResult performTransfer(HttpRequest request, std::stop_token stop) {
    // Shared because std::function needs a copyable callable and a promise can only be moved.
    auto promise = std::make_shared<std::promise<HttpResult>>();
    auto future = promise->get_future();
    TransferId id =
        startTransfer(std::move(request), [promise](HttpResult result) { promise->set_value(std::move(result)); });
    // Registered after the start, so if stop was already requested, the cancel runs right here and
    // is queued behind its request. A transfer that completes first still returns its real result.
    std::stop_callback onStop{stop, [id] { cancelTransfer(id); }};
    return future.get();
}
