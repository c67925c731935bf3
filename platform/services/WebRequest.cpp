/*
 * Fetches documents and pictures over HTTP on one background thread and hands the results back on
 * the main thread. send() makes a Job and gives it to WebRequests, which either fails it at once
 * or queues it for the Worker. The worker drives all its transfers through one curl multi handle,
 * fills in the Job and puts it on the finished list. WebRequests::afterLateUpdate() then marks it
 * done and completes its operation. The queues and the stop flag are shared under the worker's
 * mutex, while cancelling goes through an atomic in the Job.
 */
#include "platform/services/WebRequest.hpp"

#include "platform/services/Reachability.hpp"
#include "platform/ui/Ui.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <thread>

namespace kb {

namespace web {

// One request's input and result, held by shared pointer because the request, the queues and the
// worker may let go of it at different times. The result fields have no lock of their own: the
// main thread reads them only after done is set.
struct Job {
    std::string url;
    WebRequest::Kind kind = WebRequest::Kind::Document;
    WebLimits limits;
    PictureDecoder decoder;
    // Set by the main thread while the worker may be reading it, hence atomic.
    std::atomic<bool> cancelled{false};

    // Written by the worker, read on the main thread once delivered.
    std::string body;
    std::string statusLine;
    bool tooLarge = false;
    long code = 0;
    bool networkError = false, httpError = false;
    std::string error;
    std::shared_ptr<Texture> texture;
    CURL* easy = nullptr;
    char errbuf[CURL_ERROR_SIZE] = {};

    // Main thread.
    bool done = false;
    AsyncHandle op;
};

// Owns the network thread and the multi handle. Apart from wake(), the multi handle is used by
// that thread alone between construction and the join.
struct Worker {
    std::mutex m;
    std::vector<std::shared_ptr<Job>> incoming, finished;
    bool stop = false;
    CURLM* multi = nullptr;
    std::thread thread;

    Worker()
    {
        // curl's global setup must happen once per process and before any handle is made, however
        // many workers are created.
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        multi = curl_multi_init();
        // Started last, because run() uses the multi handle straight away.
        thread = std::thread([this] { run(); });
    }
    ~Worker()
    {
        {
            std::lock_guard lock(m);
            stop = true;
        }
        // Cuts short the poll in run(), so the join doesn't wait out its timeout. The multi handle
        // can be freed only after the thread has ended.
        curl_multi_wakeup(multi);
        thread.join();
        curl_multi_cleanup(multi);
    }
    void wake() { curl_multi_wakeup(multi); }
    void run();
    void begin(const std::shared_ptr<Job>& job, std::vector<std::shared_ptr<Job>>& active);
    void end(Job& job, CURLcode result);
};

namespace {

// Counts the bytes that really arrive, whatever length the server declared. With a limit of 1000
// and 900 held, a chunk of 200 is refused whole and the transfer ends.
std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* job = static_cast<Job*>(user);
    const std::size_t n = size * count;
    const std::size_t limit =
        job->kind == WebRequest::Kind::Picture ? job->limits.maxPictureBytes : job->limits.maxDocumentBytes;
    if (job->body.size() + n > limit) {
        job->tooLarge = true;
        return 0; // ends the transfer with a write error
    }
    job->body.append(data, n);
    return n;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* job = static_cast<Job*>(user);
    std::string_view line(data, size * count);
    // Each response in a chain of redirects brings its own status line; the last one overwrites
    // the earlier ones.
    if (line.substr(0, 5) == "HTTP/") {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        job->statusLine = std::string(line);
    }
    return size * count;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A non-zero result makes curl abort the transfer.
    return static_cast<Job*>(user)->cancelled.load() ? 1 : 0;
}

// "HTTP 404 Not Found" from the status line "HTTP/1.1 404 Not Found".
std::string httpErrorText(long code, const std::string& statusLine)
{
    // A status line with no reason text, such as "HTTP/2 404 ", gives just "HTTP 404".
    std::string text = "HTTP " + std::to_string(code);
    auto first = statusLine.find(' ');
    auto second = first == std::string::npos ? std::string::npos : statusLine.find(' ', first + 1);
    if (second != std::string::npos && second + 1 < statusLine.size()) text += " " + statusLine.substr(second + 1);
    return text;
}

std::size_t limitOf(const Job& job)
{
    return job.kind == WebRequest::Kind::Picture ? job.limits.maxPictureBytes : job.limits.maxDocumentBytes;
}

} // namespace

// Runs on the worker thread. curl gets raw pointers to the job and its error buffer, so the shared
// pointer added to active must stay there until the handle is cleaned up.
void Worker::begin(const std::shared_ptr<Job>& job, std::vector<std::shared_ptr<Job>>& active)
{
    CURL* e = curl_easy_init();
    job->easy = e;
    curl_easy_setopt(e, CURLOPT_URL, job->url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are held to the same protocols, so a server can't send the request on to another
    // kind of address.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, job->limits.maxRedirects);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, job->limits.connectTimeoutMs);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, job->limits.totalTimeoutMs);
    // Lets curl give up early when the declared length is over the limit; onBody covers the rest.
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limitOf(*job)));
    // Keeps curl from using signals for timeouts, which don't suit a program with several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Kelbrook");
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, job.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, job.get());
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, job.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, job->errbuf);
    // Lets run() find the job again from a finished handle.
    curl_easy_setopt(e, CURLOPT_PRIVATE, job.get());
    curl_multi_add_handle(multi, e);
    active.push_back(job);
}

// Turns curl's outcome into the job's result and frees the handle. Decoding happens here too, so
// the main thread doesn't pay for it.
void Worker::end(Job& job, CURLcode result)
{
    if (result == CURLE_OK) {
        curl_easy_getinfo(job.easy, CURLINFO_RESPONSE_CODE, &job.code);
        // For curl an error page is a successful transfer, so the status code is checked
        // separately. Its body is kept in the job.
        if (job.code >= 400) {
            job.httpError = true;
            job.error = httpErrorText(job.code, job.statusLine);
        } else if (job.kind == WebRequest::Kind::Picture) {
            std::vector<std::uint8_t> bytes(job.body.begin(), job.body.end());
            job.body.clear();
            std::shared_ptr<Texture> tex;
            std::string why;
            if (job.decoder) {
                std::vector<unsigned char> rgba;
                int w = 0, h = 0;
                // The pixels go with the picture, so drawing it decodes nothing again.
                if (job.decoder(bytes.data(), bytes.size(), rgba, w, h, &why))
                    tex = Texture::fromDecoded(std::move(bytes), std::move(rgba), w, h);
            } else {
                tex = Texture::fromEncoded(std::move(bytes));
            }
            if (tex)
                job.texture = std::move(tex);
            else {
                // A picture that can't be decoded counts as a network error, though the transfer
                // itself succeeded.
                job.networkError = true;
                job.error = "the download is not a picture the game can show" + (why.empty() ? "" : " (" + why + ")");
            }
        }
    } else {
        job.networkError = true;
        // Cancelling is tested first and so wins over other causes. The tooLarge flag is needed
        // because curl reports a refusal by onBody only as a write error.
        if (job.cancelled)
            job.error = "cancelled";
        else if (job.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
            job.error = "the response is larger than the limit of " + std::to_string(limitOf(job)) + " bytes";
        else
            job.error = job.errbuf[0] ? std::string(job.errbuf) : std::string(curl_easy_strerror(result));
        job.body.clear();
    }
    curl_multi_remove_handle(multi, job.easy);
    curl_easy_cleanup(job.easy);
    job.easy = nullptr;
}

void Worker::run()
{
    std::vector<std::shared_ptr<Job>> active;
    for (;;) {
        std::vector<std::shared_ptr<Job>> fresh;
        {
            // The lock is held just for the swap, so submit() never waits on network work.
            std::lock_guard lock(m);
            if (stop) break;
            fresh.swap(incoming);
        }
        for (auto& job : fresh) begin(job, active);

        int running = 0;
        curl_multi_perform(multi, &running);
        std::vector<std::shared_ptr<Job>> ended;
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Job* raw = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &raw);
            auto it = std::find_if(active.begin(), active.end(), [&](auto& j) { return j.get() == raw; });
            if (it == active.end()) continue;
            // The result is passed by value because msg is no longer valid once end() removes the
            // handle.
            end(**it, msg->data.result);
            ended.push_back(*it);
            active.erase(it);
        }
        // A cancelled request that is waiting for a connection ends here.
        for (auto it = active.begin(); it != active.end();) {
            if ((*it)->cancelled) {
                end(**it, CURLE_ABORTED_BY_CALLBACK);
                ended.push_back(*it);
                it = active.erase(it);
            } else {
                ++it;
            }
        }
        if (!ended.empty()) {
            // Taking the mutex after the jobs are filled in is what makes their results visible to
            // the main thread.
            std::lock_guard lock(m);
            for (auto& j : ended) finished.push_back(j);
        }
        // Sleeps until there is socket activity, a wake or 100 ms. A wake sent before the poll
        // begins isn't lost: the poll then returns at once.
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    // Transfers still running at shutdown are dropped without a result and their operations are
    // not completed here.
    for (auto& job : active) {
        curl_multi_remove_handle(multi, job->easy);
        curl_easy_cleanup(job->easy);
        job->easy = nullptr;
    }
}

} // namespace web

// ---------------------------------------------------------------- requests

WebRequest::WebRequest(Engine& engine, std::string url, Kind kind)
    : engine_(&engine)
    , url_(std::move(url))
    , kind_(kind)
{
}

std::shared_ptr<WebRequest> WebRequest::get(Engine& engine, std::string url)
{
    return std::shared_ptr<WebRequest>(new WebRequest(engine, std::move(url), Kind::Document));
}

std::shared_ptr<WebRequest> WebRequest::getTexture(Engine& engine, std::string url)
{
    return std::shared_ptr<WebRequest>(new WebRequest(engine, std::move(url), Kind::Picture));
}

WebRequest::~WebRequest() { dispose(); }

// The exchange makes a repeated call do nothing. The worker is held weakly, so a request may
// outlive it.
void WebRequest::dispose()
{
    if (job_ && !job_->done && !job_->cancelled.exchange(true))
        if (auto worker = worker_.lock()) worker->wake();
}

bool isWebAddress(const std::string& url)
{
    for (unsigned char c : url)
        if (c < 0x21 || c == 0x7f) return false;
    auto lower = url.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return (lower.rfind("http://", 0) == 0 && url.size() > 7) || (lower.rfind("https://", 0) == 0 && url.size() > 8);
}

AsyncHandle WebRequest::send()
{
    // A second send() returns the first operation and fetches nothing again.
    if (op_) return op_;
    op_ = std::make_shared<AsyncOperation>();
    job_ = std::make_shared<web::Job>();
    job_->url = url_;
    job_->kind = kind_;
    job_->op = op_;
    auto& requests = WebRequests::of(*engine_);
    job_->limits = requests.limits;
    if (kind_ == Kind::Picture) job_->decoder = requests.pictureDecoder();
    // Failures take the same route as real results, so the returned operation is never already
    // complete and the caller has time to attach to it.
    if (!Reachability::of(*engine_).reachable())
        requests.failNow(job_, "no internet connection");
    else if (url_.empty())
        requests.failNow(job_, "no address to fetch");
    else if (!isWebAddress(url_))
        requests.failNow(job_, "only http and https addresses are fetched");
    else {
        requests.submit(job_);
        worker_ = requests.worker_;
    }
    return op_;
}

// The other getters go through this, which keeps them off fields the worker may still be writing.
bool WebRequest::isDone() const { return job_ && job_->done; }
bool WebRequest::isNetworkError() const { return isDone() && job_->networkError; }
bool WebRequest::isHttpError() const { return isDone() && job_->httpError; }
long WebRequest::responseCode() const { return isDone() ? job_->code : 0; }

const std::string& WebRequest::error() const
{
    static const std::string none;
    return isDone() ? job_->error : none;
}

const std::string& WebRequest::text() const
{
    static const std::string none;
    return isDone() && kind_ == Kind::Document && !failed() ? job_->body : none;
}

std::shared_ptr<Texture> WebRequest::texture() const { return isDone() ? job_->texture : nullptr; }

// ---------------------------------------------------------------- the worker

WebRequests& WebRequests::of(Engine& engine) { return engine.systemOrAdd<WebRequests>(); }

WebRequests::WebRequests(Engine& engine)
    : engine_(&engine)
{
}

WebRequests::~WebRequests() = default;

void WebRequests::submit(const std::shared_ptr<web::Job>& job)
{
    // The thread starts with the first request that really needs the network.
    if (!worker_) worker_ = std::make_shared<web::Worker>();
    {
        std::lock_guard lock(worker_->m);
        worker_->incoming.push_back(job);
    }
    worker_->wake();
    pending_.push_back(job);
}

void WebRequests::failNow(const std::shared_ptr<web::Job>& job, std::string error)
{
    job->networkError = true;
    job->error = std::move(error);
    // Held back until the next afterLateUpdate(), with no worker involved.
    immediate_.push_back(job);
    pending_.push_back(job);
}

std::size_t WebRequests::inFlight() const { return pending_.size(); }

void WebRequests::afterLateUpdate()
{
    std::vector<std::shared_ptr<web::Job>> ended;
    // Work is moved to a local list and the lock released before anything completes, so code run
    // by a completion may send again. A request that fails at once there waits for the next call.
    ended.swap(immediate_);
    if (worker_) {
        std::lock_guard lock(worker_->m);
        for (auto& j : worker_->finished) ended.push_back(j);
        worker_->finished.clear();
    }
    for (auto& job : ended) {
        // Set before complete(), so whoever is told finds the result readable.
        job->done = true;
        std::erase(pending_, job);
        if (auto op = std::move(job->op)) op->complete();
    }
}

} // namespace kb
