#pragma once
// A temporary folder removed with everything in it when the run ends.
#include <string>

namespace ks::app {

class TempFolder {
public:
    // `prefix` starts the folder's name ("kestrel" -> /tmp/kestrel-XXXXXX).
    explicit TempFolder(const std::string& prefix = "kestrel");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace ks::app
