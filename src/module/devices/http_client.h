#pragma once
// The module's HTTP client for the outside services the site configures by
// address (the online refund service, the pre-recharge service): one
// synchronous GET or POST that answers the status, its text and the reply
// body. A request that gets no answer at all (no connection, a timeout) comes
// back with status 0 and the transport's reason as its text, so callers treat
// it like any other status that is not 200. Query values are encoded with
// ks::urlEncodeComponent (base/text_codec.h).
#include <string>
#include <string_view>

namespace ksc {

struct THttpReply {
    int Status = 0;          // 0: no answer
    std::string StatusText;  // the reason phrase, or why there was no answer
    std::string Body;
};

// Requests take at most TimeoutMs milliseconds from start to end.
THttpReply HttpGet(const std::string& Url, long TimeoutMs);
THttpReply HttpPost(const std::string& Url, std::string_view Body, long TimeoutMs);

}  // namespace ksc
