#pragma once
// Web requests for text documents and pictures, on libcurl. A request runs
// on the requests' worker thread, so a frame never waits for the network; a
// timed sequence waits for it:
//
//   auto request = kb::WebRequest::get(engine(), url);
//   co_await kb::waitFor(request->send());
//   if (request->failed()) log(request->error()); else use(request->text());
//
// Completion is delivered on the main thread after a frame's late update;
// the waiting sequence resumes in the next frame. Only http and https
// addresses are fetched; connections and whole requests have time limits,
// documents and pictures size limits (WebLimits), redirects are followed a
// bounded number of times. Without internet reachability (--offline) every
// request fails at once. The error text is the network's (curl's message) or
// the HTTP status ("HTTP 404 Not Found"). A picture is checked with the
// picture decoder the window installs (the same one that draws it), on the
// worker; one that does not decode fails the request, and the pixels of one
// that does go with the texture, so the frame that first draws it only
// uploads them. Dropping or disposing of a request that is still running
// cancels it.

#include "platform/core/Engine.hpp"
#include "platform/core/Sequence.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kb {

struct Texture;

struct WebLimits {
    long connectTimeoutMs = 5000;
    long totalTimeoutMs = 20000;
    std::size_t maxDocumentBytes = 1u << 20; // a list or page
    std::size_t maxPictureBytes = 4u << 20;  // a promotion tile's picture
    long maxRedirects = 5;
};

// Decodes an encoded picture to RGBA; false (with the reason in why, when
// given) for anything it won't show.
using PictureDecoder = std::function<bool(
    const unsigned char* bytes, std::size_t size, std::vector<unsigned char>& rgba, int& w, int& h, std::string* why)>;

// Whether the address is one a request fetches: http:// or https:// (letter
// case of the scheme aside), with nothing that is not printable.
bool isWebAddress(const std::string& url);

namespace web {
struct Job;
struct Worker;
} // namespace web

class WebRequest {
public:
    enum class Kind { Document, Picture };

    static std::shared_ptr<WebRequest> get(Engine& engine, std::string url);
    static std::shared_ptr<WebRequest> getTexture(Engine& engine, std::string url);
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    // Starts the request (once); the operation completes when it has ended.
    AsyncHandle send();
    const std::string& url() const { return url_; }
    Kind kind() const { return kind_; }

    bool isDone() const;
    // The request did not get a whole answer: no internet, no connection, a
    // time limit, a body past the size limit, a refused address, or a
    // picture that does not decode.
    bool isNetworkError() const;
    // The server answered with an HTTP error status (400 and above).
    bool isHttpError() const;
    bool failed() const { return isNetworkError() || isHttpError(); }
    const std::string& error() const;
    long responseCode() const;
    // The body of a document ("" for a picture).
    const std::string& text() const;
    // The picture, once a picture request succeeded.
    std::shared_ptr<Texture> texture() const;
    // Releases the request: cancels it when it is still running.
    void dispose();

private:
    WebRequest(Engine& engine, std::string url, Kind kind);
    Engine* engine_;
    std::string url_;
    Kind kind_;
    std::shared_ptr<web::Job> job_;
    std::weak_ptr<web::Worker> worker_;
    AsyncHandle op_;
};

// The requests' worker and its settings, one per engine.
class WebRequests : public System {
public:
    static WebRequests& of(Engine& engine);
    explicit WebRequests(Engine& engine);
    ~WebRequests() override;

    WebLimits limits;
    void setPictureDecoder(PictureDecoder decoder) { decoder_ = std::move(decoder); }
    const PictureDecoder& pictureDecoder() const { return decoder_; }

    // Requests sent and not yet delivered.
    std::size_t inFlight() const;

    void afterLateUpdate() override;

private:
    friend class WebRequest;
    void submit(const std::shared_ptr<web::Job>& job);
    void failNow(const std::shared_ptr<web::Job>& job, std::string error);

    Engine* engine_;
    PictureDecoder decoder_;
    std::shared_ptr<web::Worker> worker_;
    std::vector<std::shared_ptr<web::Job>> immediate_; // failed before they started
    std::vector<std::shared_ptr<web::Job>> pending_;   // sent, not yet delivered
};

} // namespace kb
