#pragma once
// A simulated online refund service on a loopback HTTP port: the service the
// membership module's refund dialog calls in its two request formats. Format A
// ("/refund", the scan-code and card-swipe channels) answers an "xml" document
// with return_code, result_code and refund_id; format B ("/refundB", the
// online-payment channel) answers "/Root/Data/Ie" with an Errmsg element on a
// failure. Each request's sign is checked against the MD5 of its values and
// the sign key, as the real service does; a wrong sign is answered as a
// failure. A tester scripts the next answers (succeed, succeed without a
// refund id, decline, garbage, an HTTP error, too slow) and reads the requests
// received.
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/loopback_service.h"

namespace ks::host {

class RefundServiceSim final : public LoopbackService {
public:
    enum class Answer { Refund, RefundWithoutId, Decline, Fail, Garbage, HttpError, Slow };

    struct Request {
        std::string path;
        std::map<std::string, std::string> query;  // decoded values
        bool signValid = false;
    };

    // Listens on 127.0.0.1 at a free port until destroyed.
    explicit RefundServiceSim(std::string signKey);
    ~RefundServiceSim() override;

    // "http://127.0.0.1:PORT/refund" (format A) and ".../refundB?" (format B).
    std::string formatAUrl() const;
    std::string formatBUrl() const;

    // The answers of the next requests, in order; later ones get Refund.
    void script(std::vector<Answer> answers);
    // How long a Slow answer waits before it answers (milliseconds).
    void setSlowMs(int ms) { slowMs_ = ms; }
    std::vector<Request> requests() const;

private:
    void answer(const Call& call, int& status, std::string& body) override;
    bool signOk(const Call& call) const;

    std::string signKey_;
    int slowMs_ = 3000;
    mutable std::mutex mutex_;
    std::deque<Answer> answers_;
    std::vector<Request> requests_;
    int nextRefundId_ = 1;
};

}  // namespace ks::host
