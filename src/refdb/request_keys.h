#pragma once
// Request keys: the caller names one operation with a key (Root/@RequestKey of
// its document) and sends the same key again when it retries, say after an
// error whose outcome it cannot know (a lost answer, a commit whose sync
// failed). A call whose key was done before books nothing and answers the
// first call's results. Keys live in KSRequest with the procedure that took
// them; a key is for one procedure only.
#include <optional>
#include <string>

#include "base/value.h"

namespace pugi {
class xml_node;
}

namespace ks {
class Connection;
}

namespace ks::refdb {

// The results a call keeps under its key (any may be null).
struct RequestOutcome {
    Value account, patient, bill, billNumber;
};

// The key of the document's root (trimmed; "" when none). Throws ks::Error
// when longer than 64 characters.
std::string requestKey(const pugi::xml_node& root);

// Claims the key for this call in its transaction; when a call with the key
// was done before, answers its results instead. The claim comes first, before
// any account is locked: on a server a second desk sending the same key at the
// same time waits here until the first commits, and then gets its results.
// Throws ks::Error when another procedure took the key. An empty key claims
// nothing.
std::optional<RequestOutcome> doneBefore(Connection& c, const std::string& key, const char* procedure);

// Keeps the results of the request this call claimed.
void remember(Connection& c, const std::string& key, const RequestOutcome& o);

}  // namespace ks::refdb
