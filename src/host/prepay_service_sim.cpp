/*
 * Runs the simulated pre-recharge service behind a loopback HTTP listener. The constructor routes
 * both addresses and starts listening. Tester calls and the listener's answer calls meet in the
 * same maps and lists, each guarded by mutex_. answer consumes one scripted answer per request. In
 * the normal case it builds the fetch reply with recordsOf or marks a record confirmed, which
 * drops that record from later fetches.
 */
#include "host/prepay_service_sim.h"

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

namespace ks::host {

namespace {

std::string xmlText(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

}  // namespace

PrepayServiceSim::PrepayServiceSim() {
    route("/prepay", true, true);
    route("/prepay/confirm", true, true);
    listen("预充值服务模拟器无法监听端口。");
}

PrepayServiceSim::~PrepayServiceSim() { stop(); }

std::string PrepayServiceSim::fetchUrl() const { return url("/prepay?site=kestrel"); }

std::string PrepayServiceSim::confirmUrl() const { return url("/prepay/confirm?site=kestrel"); }

void PrepayServiceSim::addRecord(int patient, Record record) {
    std::lock_guard lock(mutex_);
    records_[std::to_string(patient)].push_back(std::move(record));
}

void PrepayServiceSim::setDemoRecords(bool on) {
    std::lock_guard lock(mutex_);
    demo_ = on;
}

void PrepayServiceSim::script(std::vector<Answer> answers) {
    std::lock_guard lock(mutex_);
    answers_.assign(answers.begin(), answers.end());
}

std::vector<PrepayServiceSim::Request> PrepayServiceSim::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> PrepayServiceSim::confirmed() const {
    std::lock_guard lock(mutex_);
    return confirmed_;
}

// Under the lock: the patient's records not yet confirmed, as the service answers them.
std::string PrepayServiceSim::recordsOf(const std::string& patient) {
    auto it = records_.find(patient);
    // A demo record is stored, not just answered, so a later confirm finds its id and the record
    // stops being listed. An empty patient gets none.
    if (it == records_.end() && demo_ && !patient.empty()) {
        Record demo{"DEMO-" + patient, "100", "10", "预充值", ""};
        it = records_.emplace(patient, std::vector<Record>{demo}).first;
    }
    pugi::xml_document doc;
    pugi::xml_node data = doc.append_child("Root").append_child("Data");
    if (it != records_.end()) {
        for (const Record& r : it->second) {
            if (std::find(confirmed_.begin(), confirmed_.end(), r.id) != confirmed_.end()) continue;
            pugi::xml_node ie = data.append_child("Ie");
            ie.append_attribute("id") = r.id.c_str();
            ie.append_attribute("base_balance") = r.baseBalance.c_str();
            ie.append_attribute("sent_balance") = r.sentBalance.c_str();
            ie.append_attribute("remark") = r.remark.c_str();
            ie.append_attribute("created_by") = r.createdBy.c_str();
        }
    }
    return xmlText(doc);
}

void PrepayServiceSim::answer(const Call& request, int& status, std::string& body) {
    Answer a = Answer::Records;
    {
        std::lock_guard lock(mutex_);
        // Every request is recorded, including those answered with an error or garbage.
        requests_.push_back(request);
        if (!answers_.empty()) {
            a = answers_.front();
            answers_.pop_front();
        }
    }
    if (a == Answer::Slow) {
        // The wait happens outside the lock, so tester calls are not held up meanwhile; afterwards
        // the answer is a normal one.
        std::this_thread::sleep_for(std::chrono::milliseconds(slowMs_));
        a = Answer::Records;
    }
    switch (a) {
        case Answer::HttpError:
            status = 500;
            body = "internal error";
            return;
        // Garbage does not set status.
        case Answer::Garbage: body = "<html>oops"; return;
        default: break;
    }
    std::lock_guard lock(mutex_);
    if (request.path == "/prepay") {
        body = recordsOf(request.param("original_id"));
        return;
    }
    // Any request that is not a fetch is taken as a confirm. An id is known if any patient holds a
    // record with it. A known id is added to confirmed_ only once; an unknown id is answered
    // NOTFOUND and not kept.
    const std::string id = request.param("id");
    bool known = false;
    for (const auto& [patient, list] : records_)
        for (const Record& r : list) known = known || r.id == id;
    if (known && std::find(confirmed_.begin(), confirmed_.end(), id) == confirmed_.end()) confirmed_.push_back(id);
    body = std::string("<Root><Result>") + (known ? "OK" : "NOTFOUND") + "</Result></Root>";
}

}  // namespace ks::host
