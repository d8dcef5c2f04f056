// A resource library for the resource tests: a few icons and the busy cursor.
#include <cstddef>
#include <cstring>
#include <string>

// Answers a lookup by type and name: it returns 1 and sets data and bytes when found, and 0
// otherwise. An ICON answer is the name, "@" and the requested size; for example, I1101 at size 16
// gives "I1101@16", 8 bytes.
extern "C" __attribute__((visibility("default"))) int KsFindResource(const char* type, const char* name, int size,
                                                                     const void** data, std::size_t* bytes) {
    static const std::string icons[] = {"I1116", "I1101", "I1140", "I9999"};
    // Because last is static, the returned pointer stays valid after the call returns, until the
    // next ICON lookup overwrites it.
    static std::string last;
    if (std::strcmp(type, "ICON") == 0) {
        for (const std::string& icon : icons)
            if (icon == name) {
                last = icon + "@" + std::to_string(size);
                *data = last.data();
                *bytes = last.size();
                return 1;
            }
        return 0;
    }
    if (std::strcmp(type, "ANICURSOR") == 0 && std::strcmp(name, "busy") == 0) {
        // The byte count below leaves out the array's terminating null.
        static const char cursor[] = "RIFF-busy-cursor";
        *data = cursor;
        *bytes = sizeof cursor - 1;
        return 1;
    }
    return 0;
}
