/*
 * Runs one blocking libcurl transfer per call. Each request gets its own easy handle, which is
 * freed when Perform returns. Two callbacks write the body and the last status line's reason
 * phrase into the reply. A transport failure discards anything received and answers status 0 with
 * libcurl's error text.
 */
#include "module/devices/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "base/error.h"

namespace ksc {

namespace {

void InitOnce() {
    static std::once_flag once;
    // curl_global_init must run before the first handle is made and must not run concurrently, so
    // call_once runs it exactly once.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::size_t TakeBody(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    // Answering anything other than the full byte count would make libcurl abort the transfer.
    return size * count;
}

// Keeps the reason phrase of the last status line (after redirects none are
// followed, so the only one).
std::size_t TakeHeader(char* data, std::size_t size, std::size_t count, void* user) {
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        std::string& reason = *static_cast<std::string*>(user);
        // Each status line replaces the reason, so after an interim "100 Continue" only the final
        // line's text remains. "HTTP/1.1 404 Not Found\r\n" gives "Not Found"; "HTTP/2 200\r\n"
        // has no second space and leaves the reason empty.
        reason.clear();
        const auto code = line.find(' ');
        const auto text = code == std::string_view::npos ? code : line.find(' ', code + 1);
        if (text != std::string_view::npos) {
            std::string_view r = line.substr(text + 1);
            while (!r.empty() && (r.back() == '\r' || r.back() == '\n')) r.remove_suffix(1);
            reason = r;
        }
    }
    return size * count;
}

THttpReply Perform(const std::string& url, const std::string_view* body, long timeoutMs) {
    InitOnce();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw ks::Error("创建HTTP请求失败.");
    THttpReply reply;
    char error[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    // Keeps libcurl from raising signals to enforce its timeouts inside the host process.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // libcurl reads 0 as no limit, so a zero or negative TimeoutMs becomes 1 ms rather than an
    // unbounded wait.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs > 0 ? timeoutMs : 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs > 0 ? timeoutMs : 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, TakeBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply.Body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, TakeHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &reply.StatusText);
    if (body) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // An empty body is still a body: without one libcurl would read the
        // request from standard input.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->data() ? body->data() : "");
        // libcurl uses the POSTFIELDS pointer without copying it, so the body must live until
        // curl_easy_perform returns; the caller's view does, since the call is synchronous.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        THttpReply none;
        // The error buffer is preferred because it carries libcurl's detailed text. The generic
        // text for the code is the fallback when the buffer stayed empty.
        none.StatusText = error[0] ? error : curl_easy_strerror(rc);
        return none;
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    reply.Status = static_cast<int>(status);
    return reply;
}

}  // namespace

THttpReply HttpGet(const std::string& Url, long TimeoutMs) { return Perform(Url, nullptr, TimeoutMs); }

THttpReply HttpPost(const std::string& Url, std::string_view Body, long TimeoutMs) {
    return Perform(Url, &Body, TimeoutMs);
}

}  // namespace ksc
