/*
 * Runs a scripted fake of the online refund service. Each request is checked and recorded under
 * the mutex, then takes the next scripted answer, or Refund when the script is used up. A Slow
 * answer waits outside the lock and then acts as Refund. The answer is finally written in the
 * reply format of the path it came in on. The tester reads the recorded requests through
 * requests(), which hands back a copy taken under the same mutex.
 */
#include "host/refund_service_sim.h"

#include <chrono>
#include <thread>

#include "host/crypto.h"

namespace ks::host {

namespace {

// Builds a format A reply. A null resultCode leaves out result_code, and an empty refundId leaves
// out refund_id, so RefundWithoutId comes out as SUCCESS/SUCCESS with no id element.
std::string formatAReply(const char* returnCode, const char* resultCode, const std::string& refundId) {
    std::string xml = "<xml><return_code>" + std::string(returnCode) + "</return_code>";
    if (resultCode) xml += "<result_code>" + std::string(resultCode) + "</result_code>";
    if (!refundId.empty()) xml += "<refund_id>" + refundId + "</refund_id>";
    return xml + "</xml>";
}

}  // namespace

RefundServiceSim::RefundServiceSim(std::string signKey) : signKey_(std::move(signKey)) {
    route("/refund", true, false);
    route("/refundB", true, false);
    listen("退费服务模拟器无法监听端口。");
}

// Stopping here, before this class's members are destroyed, keeps answer() from running against
// them while the object is torn down.
RefundServiceSim::~RefundServiceSim() { stop(); }

std::string RefundServiceSim::formatAUrl() const { return url("/refund"); }

// The trailing '?' lets the caller append its query string directly to this URL.
std::string RefundServiceSim::formatBUrl() const { return url("/refundB?"); }

// Replaces any answers still left from an earlier script instead of appending to them.
void RefundServiceSim::script(std::vector<Answer> answers) {
    std::lock_guard lock(mutex_);
    answers_.assign(answers.begin(), answers.end());
}

std::vector<RefundServiceSim::Request> RefundServiceSim::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// The signKey parameter must equal the service's key. The sign must then equal the MD5 hex of the
// listed parameter values, concatenated in this fixed order with the key last. The comparison is
// an exact string match, so a sign in a different letter case fails.
bool RefundServiceSim::signOk(const Call& call) const {
    if (call.param("signKey") != signKey_) return false;
    std::string text;
    if (call.path == "/refund") {
        for (const char* name : {"apiKey", "appid", "mchid", "outRefundNo", "outTradeNo", "refundFee", "totalFee",
                                 "nonStr", "signKey"})
            text += call.param(name);
    } else {
        for (const char* name : {"amount", "billNo", "wxBillNo", "nonStr", "signKey"}) text += call.param(name);
    }
    return md5Hex(text) == call.param("sign");
}

void RefundServiceSim::answer(const Call& call, int& status, std::string& body) {
    Answer a = Answer::Refund;
    bool valid = false;
    {
        std::lock_guard lock(mutex_);
        valid = signOk(call);
        // The request is recorded, with its sign verdict, before any scripted answer is applied,
        // so requests() also lists calls that got an HTTP error or garbage.
        requests_.push_back({call.path, call.query, valid});
        if (!answers_.empty()) {
            a = answers_.front();
            answers_.pop_front();
        }
    }
    const bool formatA = call.path == "/refund";
    if (a == Answer::Slow) {
        std::this_thread::sleep_for(std::chrono::milliseconds(slowMs_));
        a = Answer::Refund;
    }
    // A wrong sign turns only the success answers into Fail. Decline, Garbage and HttpError are
    // still given as scripted.
    if (!valid && (a == Answer::Refund || a == Answer::RefundWithoutId)) a = Answer::Fail;
    switch (a) {
        case Answer::HttpError:
            status = 500;
            body = "internal error";
            return;
        case Answer::Garbage: body = "<html>oops"; return;
        default: break;
    }
    if (formatA) {
        std::string id;
        if (a == Answer::Refund) {
            std::lock_guard lock(mutex_);
            // Ids count up from RF1 and are used only by Refund answers, so a RefundWithoutId or
            // Decline does not take a number.
            id = "RF" + std::to_string(nextRefundId_++);
        }
        if (a == Answer::Fail) body = formatAReply("FAIL", nullptr, {});
        else if (a == Answer::Decline) body = formatAReply("SUCCESS", "FAIL", {});
        else body = formatAReply("SUCCESS", "SUCCESS", id);
    } else {
        // Format B tells success from failure only by whether Ie has an Errmsg. Decline and Fail
        // both carry one, with a text that depends on whether the sign was valid.
        body = a == Answer::Refund || a == Answer::RefundWithoutId
                   ? "<Root><Data><Ie/></Data></Root>"
                   : "<Root><Data><Ie><Errmsg>" + std::string(valid ? "余额不足" : "签名错误") +
                         "</Errmsg></Ie></Data></Root>";
    }
}

}  // namespace ks::host
