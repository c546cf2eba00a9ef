#include "widget/backend/http-engine.h"
#include "common/ascii-text.h"

#include <curl/curl.h>

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
    friend bool operator==(const Origin&, const Origin&) = default;
};

[[nodiscard]] std::optional<Origin> originOf(const std::string& url) {
    CURLU* handle = curl_url();
    if (!handle) return std::nullopt;
    std::optional<Origin> origin;
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        origin = Origin{scheme, host, port};
        auto lower = [](std::string& text) { std::ranges::transform(text, text.begin(), asciiLower); };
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

[[nodiscard]] std::string originKey(const Origin& origin) {
    return origin.scheme + "://" + origin.host + ":" + origin.port;
}

// curl's words for a failed call: its text for the code, the code, and its error buffer when filled.
[[nodiscard]] std::string curlWords(CURLcode code, const char* errorBuffer = nullptr) {
    std::string words = std::string{curl_easy_strerror(code)} + " (curl " + std::to_string(int(code)) + ")";
    if (errorBuffer && *errorBuffer) words += ": " + std::string{errorBuffer};
    return words;
}

[[nodiscard]] std::string curlWords(CURLMcode code) {
    return std::string{curl_multi_strerror(code)} + " (curl multi " + std::to_string(int(code)) + ")";
}

}  // namespace

// Touched only on the engine's thread.
struct TransferWatch {
    std::chrono::steady_clock::time_point lastProgress;  // restarted when a request begins on an idle watch
    int running = 0;                                     // its requests begun and not yet ended
    std::size_t maxBytes = unlimitedBytes;               // the bodies of all its answers together
    std::size_t bytes = 0;
};

std::shared_ptr<TransferWatch> makeTransferWatch(std::size_t maxTotalBytes) {
    auto watch = std::make_shared<TransferWatch>();
    watch->maxBytes = maxTotalBytes;
    return watch;
}

namespace {

struct Transfer {
    TransferId id = 0;
    HttpRequest request;
    TransferDone done;
    Origin cookieOrigin;
    std::string slotOrigin;  // the first hop's origin: where the transfer holds or waits for a slot
    bool holdsSlot = false;
    Clock::time_point deadline;
    int redirects = 0;
    std::string hopUrl;
    CURL* easy = nullptr;  // made when the transfer gets a slot
    curl_slist* headers = nullptr;
    HttpResponse response;
    curl_off_t bytesSeen = 0;             // sent and received on this hop
    std::string refusedBody;              // why the body callback refused more, when it did
    char errorBuffer[CURL_ERROR_SIZE]{};  // curl's own words for the hop's failure

    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }
};

[[nodiscard]] HttpError errorOf(const Transfer& transfer, HttpFailure kind, const std::string& what) {
    return HttpError{kind, transfer.request.method + " " + transfer.hopUrl + ": " + what};
}

std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    auto& body = transfer.response.body;
    auto& watch = *transfer.request.watch;
    std::size_t bytes = size * count;
    if (body.size() + bytes > transfer.request.maxBytes) {
        transfer.refusedBody = "the answer is longer than " + std::to_string(transfer.request.maxBytes) + " bytes";
        return 0;  // fails the transfer
    }
    if (watch.bytes + bytes > watch.maxBytes) {
        transfer.refusedBody =
            "the answers of one refresh are longer than " + std::to_string(watch.maxBytes) + " bytes together";
        return 0;
    }
    watch.bytes += bytes;
    body.append(data, bytes);
    return bytes;
}

int noteProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (received + sent > transfer.bytesSeen) {
        transfer.bytesSeen = received + sent;
        transfer.request.watch->lastProgress = Clock::now();
    }
    return 0;
}

// Sets the easy handle up for the transfer's current hop; the failure's cause when curl refuses.
[[nodiscard]] std::optional<std::string> prepareHop(Transfer& transfer, const Origin& hopOrigin) {
    CURL* easy = transfer.easy;
    curl_easy_reset(easy);
    curl_slist_free_all(transfer.headers);
    transfer.headers = nullptr;
    transfer.response = {};
    transfer.bytesSeen = 0;
    transfer.errorBuffer[0] = '\0';

    auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(transfer.deadline - Clock::now());
    if (remaining.count() <= 0)
        return "the request limit of " + std::to_string(transfer.request.totalSeconds) + " s ran out";

    auto lines = transfer.request.headers;
    if (!transfer.request.cookie.empty() && hopOrigin == transfer.cookieOrigin)
        lines.push_back("Cookie: " + transfer.request.cookie);
    for (const auto& line : lines) {
        auto* list = curl_slist_append(transfer.headers, line.c_str());
        if (!list) return "curl_slist_append: out of memory";
        transfer.headers = list;
    }

    CURLcode code = CURLE_OK;
    auto set = [&code, easy](CURLoption option, auto value) {
        if (code == CURLE_OK) code = curl_easy_setopt(easy, option, value);
    };
    set(CURLOPT_ERRORBUFFER, transfer.errorBuffer);
    set(CURLOPT_URL, transfer.hopUrl.c_str());
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    // Send the path as built: a task id of ".." must not turn into another endpoint.
    set(CURLOPT_PATH_AS_IS, 1L);
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_HTTPHEADER, transfer.headers);
    // Connects are watched by the request's watch: curl's own connect limit would also run while a
    // request waits for a free connection.
    set(CURLOPT_XFERINFOFUNCTION, noteProgress);
    set(CURLOPT_XFERINFODATA, &transfer);
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, transfer.request.stallSeconds);
    set(CURLOPT_TIMEOUT_MS, long(remaining.count()));
    set(CURLOPT_WRITEFUNCTION, collectBody);
    set(CURLOPT_WRITEDATA, &transfer);
    set(CURLOPT_PRIVATE, &transfer);
    // Over TLS, wait for the first connection to learn whether it multiplexes (HTTP/2) instead of
    // opening one connection per concurrent request.
    if (hopOrigin.scheme == "https") set(CURLOPT_PIPEWAIT, 1L);
    if (!transfer.request.trustedCertificatesFile.empty())
        set(CURLOPT_CAINFO, transfer.request.trustedCertificatesFile.c_str());
    const auto& method = transfer.request.method;
    if (transfer.request.body) {
        const auto& body = *transfer.request.body;
        set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        set(CURLOPT_POSTFIELDS, body.data());
    }
    if (method != "GET" && !(method == "POST" && transfer.request.body)) set(CURLOPT_CUSTOMREQUEST, method.c_str());
    if (code != CURLE_OK) return "curl_easy_setopt: " + curlWords(code);
    return std::nullopt;
}

// Where a redirect leads the request next: the method and body change as browsers do.
void applyRedirectMethod(HttpRequest& request, long status) {
    bool toGet = (status == 303 && request.method != "GET" && request.method != "HEAD") ||
                 ((status == 301 || status == 302) && request.method == "POST");
    if (!toGet) return;
    request.method = "GET";
    request.body.reset();
    std::erase_if(request.headers,
                  [](const std::string& header) { return asciiStartsWithIgnoringCase(header, "content-type:"); });
}

// How many transfers run at once to one origin, and the ones waiting for a slot (ids only: a
// waiting transfer has no curl handle yet).
struct OriginSlots {
    int running = 0;
    bool multiplexes = false;  // seen answering over HTTP/2 or later
    std::deque<TransferId> waiting;

    [[nodiscard]] int limit() const { return multiplexes ? maxStreamsPerOrigin : maxConnectionsPerOrigin; }
};

}  // namespace

// The engine: its multi handle, its thread and every transfer. Only the engine's thread touches the
// transfers; other threads hand it commands through the queue.
struct HttpEngineCore {
public:
    HttpEngineCore() {
        if (CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
            setupFailure_ = "curl_global_init: " + curlWords(code);
            running_ = false;
            return;
        }
        globalInit_ = true;
        multi_ = curl_multi_init();
        if (!multi_) {
            setupFailure_ = "curl_multi_init failed";
            running_ = false;
            return;
        }
        // As a browser does: a few connections per origin, reused, the other requests queued until
        // one is free. HTTP/2 multiplexes them all over one connection anyway.
        CURLMcode code = curl_multi_setopt(multi_, CURLMOPT_PIPELINING, long(CURLPIPE_MULTIPLEX));
        if (code == CURLM_OK)
            code = curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, long(maxConnectionsPerOrigin));
        if (code != CURLM_OK) {
            setupFailure_ = "curl_multi_setopt: " + curlWords(code);
            curl_multi_cleanup(multi_);
            multi_ = nullptr;
            running_ = false;
            return;
        }
        thread_ = std::thread{[this] { run(); }};
    }

    TransferId start(HttpRequest request, TransferDone done) {
        auto transfer = std::make_unique<Transfer>();
        transfer->id = nextId_.fetch_add(1) + 1;
        transfer->request = std::move(request);
        transfer->hopUrl = transfer->request.url;
        transfer->done = std::move(done);
        transfer->deadline = Clock::now() + std::chrono::seconds{transfer->request.totalSeconds};
        TransferId id = transfer->id;
        post(Command{std::move(transfer), id});
        return id;
    }

    void cancel(TransferId id) { post(Command{nullptr, id}); }

    void shutDown() {
        std::lock_guard once{shutDownMutex_};
        if (!thread_.joinable()) return;
        post(Command{nullptr, stopEngine});
        thread_.join();
        std::lock_guard lock{mutex_};
        curl_multi_cleanup(multi_);
        multi_ = nullptr;
    }

    ~HttpEngineCore() {
        shutDown();
        if (multi_) curl_multi_cleanup(multi_);
        if (globalInit_) curl_global_cleanup();
    }
    HttpEngineCore(const HttpEngineCore&) = delete;
    HttpEngineCore& operator=(const HttpEngineCore&) = delete;

private:
    static constexpr TransferId stopEngine = 0;  // ids start at 1

    struct Command {
        std::unique_ptr<Transfer> transfer;  // null: cancel `id`, or stop the engine
        TransferId id = 0;
    };

    // Queues the command and wakes the engine. A transfer that comes when the engine no longer
    // runs ends at once, here, as cancelled (or with the reason the engine never ran).
    void post(Command command) {
        {
            std::lock_guard lock{mutex_};
            if (running_) {
                queue_.push_back(std::move(command));
                // Fails only when its pipe is full, and then the engine is woken already.
                (void)curl_multi_wakeup(multi_);
                return;
            }
        }
        refuse(command);
    }

    void refuse(Command& command) const {
        if (!command.transfer) return;
        auto& transfer = *command.transfer;
        transfer.done(std::unexpected(setupFailure_.empty()
                                          ? errorOf(transfer, HttpFailure::cancelled, "the process is ending")
                                          : errorOf(transfer, HttpFailure::transport, setupFailure_)));
    }

    void run() {
        for (;;) {
            std::deque<Command> commands;
            {
                std::lock_guard lock{mutex_};
                commands.swap(queue_);
            }
            bool stopping = false;
            for (auto& command : commands) {
                if (stopping)
                    refuse(command);
                else if (command.transfer)
                    begin(std::move(command.transfer));
                else if (command.id == stopEngine)
                    stopping = true;
                else
                    end(command.id, cancelled(command.id));
            }
            if (stopping) return stop();
            int active = 0;
            if (CURLMcode code = curl_multi_perform(multi_, &active); code != CURLM_OK)
                endAll(HttpFailure::transport, "curl_multi_perform: " + curlWords(code));
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                Transfer* transfer = nullptr;
                if (curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer) != CURLE_OK || !transfer)
                    continue;
                finishHop(*transfer, message->data.result);
            }
            admitWaiting();
            endStalled();
            // Idle, it sleeps until a request comes (curl_multi_wakeup); busy, curl shortens the wait
            // to its own next timeout.
            int wait = transfers_.empty() ? std::numeric_limits<int>::max() : 1000;
            if (CURLMcode code = curl_multi_poll(multi_, nullptr, 0, wait, nullptr); code != CURLM_OK) {
                endAll(HttpFailure::transport, "curl_multi_poll: " + curlWords(code));
                std::this_thread::sleep_for(std::chrono::milliseconds{100});  // no busy loop on a broken poll
            }
        }
    }

    // The engine's last step on its thread: every transfer, running or still queued, ends cancelled.
    void stop() {
        std::deque<Command> left;
        {
            std::lock_guard lock{mutex_};
            running_ = false;
            left.swap(queue_);
        }
        for (auto& command : left) refuse(command);
        endAll(HttpFailure::cancelled, "the process is ending");
    }

    [[nodiscard]] HttpResult cancelled(TransferId id) const {
        auto found = transfers_.find(id);
        if (found == transfers_.end()) return std::unexpected(HttpError{HttpFailure::cancelled, "cancelled"});
        return std::unexpected(errorOf(*found->second, HttpFailure::cancelled, "cancelled"));
    }

    // Fails every transfer whose watch has seen no progress for the transfer's stall limit.
    void endStalled() {
        auto now = Clock::now();
        std::vector<TransferId> stalled;
        for (const auto& [id, transfer] : transfers_) {
            if (now - transfer->request.watch->lastProgress > std::chrono::seconds{transfer->request.stallSeconds})
                stalled.push_back(id);
        }
        for (auto id : stalled) {
            auto& transfer = *transfers_.at(id);
            end(id, std::unexpected(errorOf(transfer, HttpFailure::transport,
                                            "no request of its refresh made progress for " +
                                                std::to_string(transfer.request.stallSeconds) + " s")));
        }
    }

    void endAll(HttpFailure kind, const std::string& why) {
        std::vector<TransferId> ids;
        for (const auto& [id, transfer] : transfers_) ids.push_back(id);
        for (auto id : ids)
            if (auto found = transfers_.find(id); found != transfers_.end())
                end(id, std::unexpected(errorOf(*found->second, kind, why)));
    }

    void begin(std::unique_ptr<Transfer> transfer) {
        auto origin = originOf(transfer->request.url);
        Transfer& ref = *transfer;
        if (!ref.request.watch) ref.request.watch = makeTransferWatch();
        // The clock runs while requests are under way: a watch used again after a pause (a client
        // kept for the next refresh) does not count the pause as a stall.
        if (ref.request.watch->running++ == 0) ref.request.watch->lastProgress = Clock::now();
        transfers_.emplace(ref.id, std::move(transfer));
        if (!origin || !isHttpScheme(origin->scheme)) {
            end(ref.id, std::unexpected(errorOf(ref, HttpFailure::transport, "not an http or https URL")));
            return;
        }
        ref.cookieOrigin = *origin;
        ref.slotOrigin = originKey(*origin);
        auto& slots = slots_[ref.slotOrigin];
        if (slots.running < slots.limit() && slots.waiting.empty())
            activate(ref);
        else
            slots.waiting.push_back(ref.id);
    }

    // Gives the transfer its slot and its curl handle, and starts its first hop.
    void activate(Transfer& transfer) {
        transfer.holdsSlot = true;
        ++slots_[transfer.slotOrigin].running;
        transfer.easy = curl_easy_init();
        if (!transfer.easy) {
            end(transfer.id, std::unexpected(errorOf(transfer, HttpFailure::transport, "curl_easy_init failed")));
            return;
        }
        startHop(transfer, transfer.cookieOrigin);
    }

    // Starts waiting transfers where slots have freed up.
    void admitWaiting() {
        while (!toAdmit_.empty()) {
            auto key = std::move(toAdmit_.back());
            toAdmit_.pop_back();
            auto& slots = slots_[key];
            while (slots.running < slots.limit() && !slots.waiting.empty()) {
                auto id = slots.waiting.front();
                slots.waiting.pop_front();
                if (auto found = transfers_.find(id); found != transfers_.end()) activate(*found->second);
            }
            if (slots.running == 0 && slots.waiting.empty() && !slots.multiplexes) slots_.erase(key);
        }
    }

    void startHop(Transfer& transfer, const Origin& hopOrigin) {
        if (auto failure = prepareHop(transfer, hopOrigin)) {
            end(transfer.id, std::unexpected(errorOf(transfer, HttpFailure::transport, *failure)));
            return;
        }
        if (CURLMcode code = curl_multi_add_handle(multi_, transfer.easy); code != CURLM_OK)
            end(transfer.id, std::unexpected(errorOf(transfer, HttpFailure::transport,
                                                     "curl_multi_add_handle: " + curlWords(code))));
    }

    void finishHop(Transfer& transfer, CURLcode code) {
        // Removing a handle that curl reported done fails only for a handle it does not know.
        (void)curl_multi_remove_handle(multi_, transfer.easy);
        if (code != CURLE_OK) {
            auto words = transfer.refusedBody.empty() ? curlWords(code, transfer.errorBuffer) : transfer.refusedBody;
            end(transfer.id, std::unexpected(errorOf(transfer, HttpFailure::transport, words)));
            return;
        }
        transfer.request.watch->lastProgress = Clock::now();
        long status = 0;
        long version = 0;
        char* location = nullptr;
        if (CURLcode info = curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status); info != CURLE_OK) {
            end(transfer.id, std::unexpected(errorOf(transfer, HttpFailure::transport,
                                                     "curl_easy_getinfo(RESPONSE_CODE): " + curlWords(info))));
            return;
        }
        if (curl_easy_getinfo(transfer.easy, CURLINFO_HTTP_VERSION, &version) == CURLE_OK &&
            version >= CURL_HTTP_VERSION_2_0 && originOf(transfer.hopUrl) == transfer.cookieOrigin)
            slots_[transfer.slotOrigin].multiplexes = true;
        if (curl_easy_getinfo(transfer.easy, CURLINFO_REDIRECT_URL, &location) != CURLE_OK) location = nullptr;
        bool redirect = (status == 301 || status == 302 || status == 303 || status == 307 || status == 308);
        if (!redirect || !location) {
            transfer.response.status = status;
            end(transfer.id, std::move(transfer.response));
            return;
        }
        std::string next = location;
        auto from = originOf(transfer.hopUrl);
        auto to = originOf(next);
        if (!from || !to || !isHttpScheme(to->scheme) || (from->scheme == "https" && to->scheme != "https") ||
            (transfer.request.stayOnOrigin && *to != transfer.cookieOrigin)) {
            end(transfer.id,
                std::unexpected(errorOf(transfer, HttpFailure::refusedRedirect, "redirect to " + next + " refused")));
            return;
        }
        if (++transfer.redirects > maxRedirects) {
            end(transfer.id, std::unexpected(errorOf(transfer, HttpFailure::transport,
                                                     "more than " + std::to_string(maxRedirects) + " redirects")));
            return;
        }
        applyRedirectMethod(transfer.request, status);
        transfer.hopUrl = std::move(next);
        startHop(transfer, *to);
    }

    // Completes a transfer once: later cancels of the same id find nothing.
    void end(TransferId id, HttpResult result) {
        auto found = transfers_.find(id);
        if (found == transfers_.end()) return;
        auto transfer = std::move(found->second);
        transfers_.erase(found);
        --transfer->request.watch->running;
        if (transfer->easy) (void)curl_multi_remove_handle(multi_, transfer->easy);  // not added: nothing to do
        if (transfer->holdsSlot) {
            --slots_[transfer->slotOrigin].running;
            toAdmit_.push_back(transfer->slotOrigin);
        }
        transfer->done(std::move(result));
    }

    std::string setupFailure_;  // set once, before the thread starts: why the engine does not run
    bool globalInit_ = false;   // curl_global_init succeeded: its cleanup is ours
    CURLM* multi_ = nullptr;
    std::thread thread_;
    std::mutex shutDownMutex_;
    std::mutex mutex_;
    bool running_ = true;  // under mutex_: commands are still taken
    std::deque<Command> queue_;
    std::atomic<TransferId> nextId_{0};
    // Engine thread only:
    std::unordered_map<TransferId, std::unique_ptr<Transfer>> transfers_;  // running and waiting
    std::map<std::string, OriginSlots> slots_;
    std::vector<std::string> toAdmit_;  // origins where a slot has freed up
};

HttpEngine::HttpEngine() : core_(std::make_unique<HttpEngineCore>()) {}

HttpEngine::~HttpEngine() = default;

TransferId startTransfer(HttpEngine& engine, HttpRequest request, TransferDone done) {
    return engine.core().start(std::move(request), std::move(done));
}

void cancelTransfer(HttpEngine& engine, TransferId id) { engine.core().cancel(id); }

void shutDownTransfers(HttpEngine& engine) { engine.core().shutDown(); }
