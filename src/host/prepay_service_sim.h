#pragma once
// A simulated pre-recharge service on a loopback HTTP port: the outside
// service the account editor asks for the member's pre-charged amounts (a POST
// to the fetch address with "original_id" = the patient) and tells when one was
// booked (a GET to the confirm address with "id" = the record). The fetch
// answers "/Root/Data/Ie" rows with base_balance, sent_balance, remark, id and
// created_by; a confirmed record is not listed again. A tester adds records per
// patient, scripts the next answers (records, garbage, an HTTP error, too slow)
// and reads the requests received.
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/loopback_service.h"

namespace ks::host {

class PrepayServiceSim final : public LoopbackService {
public:
    enum class Answer { Records, Garbage, HttpError, Slow };

    struct Record {
        std::string id;
        std::string baseBalance;  // as the service writes it
        std::string sentBalance;
        std::string remark;
        std::string createdBy;  // an employee id, or empty
    };

    using Request = Call;

    // Listens on 127.0.0.1 at a free port until destroyed.
    PrepayServiceSim();
    ~PrepayServiceSim() override;

    // The addresses as a site configures them (each carries its "?").
    std::string fetchUrl() const;
    std::string confirmUrl() const;

    void addRecord(int patient, Record record);
    // With demo records on, a patient without records of its own is offered one
    // pre-charge of 100 with a gift of 10 until it is confirmed.
    void setDemoRecords(bool on);
    // The answers of the next requests, in order; later ones get Records.
    void script(std::vector<Answer> answers);
    // How long a Slow answer waits before it answers (milliseconds).
    void setSlowMs(int ms) { slowMs_ = ms; }
    std::vector<Request> requests() const;
    std::vector<std::string> confirmed() const;

private:
    void answer(const Call& request, int& status, std::string& body) override;
    std::string recordsOf(const std::string& patient);

    int slowMs_ = 3000;
    mutable std::mutex mutex_;
    std::deque<Answer> answers_;
    std::vector<Request> requests_;
    std::map<std::string, std::vector<Record>> records_;
    std::vector<std::string> confirmed_;
    bool demo_ = false;
};

}  // namespace ks::host
