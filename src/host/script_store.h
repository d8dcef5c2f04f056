#pragma once
// Numbered scripts: SQL texts kept as files NNNN.sql (the number in decimal, at
// least four digits, zero-padded: 0086.sql, 6445.sql, 10189.sql) in one folder.
#include <map>
#include <string>

namespace ks::host {

class ScriptStore {
public:
    explicit ScriptStore(std::string folder);
    const std::string& folder() const { return folder_; }

    // The text of script no (a trailing line break removed). Throws ks::Error when
    // there is no such script or no is below 0 (number 0 is the pick list a
    // screen gets when it names none).
    std::string script(int no);

    static std::string fileName(int no);

private:
    std::string folder_;
    std::map<int, std::string> cache_;
};

}  // namespace ks::host
