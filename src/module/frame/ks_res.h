#pragma once
// TKsRes: icons and the busy cursor from the host's resource library.
//
// The resource library is the shared library whose dlopen handle the services
// library gives (GetResourceModule). It exports, with C linkage,
//     int KsFindResource(const char* type, const char* name, int size,
//                        const void** data, size_t* bytes);
// answering 1 and the resource's bytes (owned by the library, valid while it is
// loaded) when it holds resource `name` of `type`, else 0. Types: "ICON" (name
// "I" + number, size the edge in pixels; the library picks its nearest image),
// "ANICURSOR" (animated cursors, size 0).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/types.h"
#include "ui/component.h"

namespace ksc {

using TKsFindResourceFn = int (*)(const char* type, const char* name, int size, const void** data,
                                  std::size_t* bytes);
inline constexpr const char* kFindResourceSymbol = "KsFindResource";

// An image: the resource it came from and its bytes; a blank image has neither.
struct TIcon {
    std::string Name;
    int Size = 0;
    std::vector<std::uint8_t> Data;
    bool Empty() const { return Data.empty(); }
    bool operator==(const TIcon&) const = default;
};

// A list of images of one size; positions are what screens and actions refer to.
class TKsImageList : public ks::ui::Component {
public:
    TKsImageList(ks::ui::Component* owner, std::string name, int size);
    int ImageSize() const { return size_; }
    std::size_t Count() const { return images_.size(); }
    const TIcon& Image(std::size_t index) const { return images_.at(index); }
    void Add(TIcon icon);
    void Clear();

private:
    int size_;
    std::vector<TIcon> images_;
};

// The icon numbers of the core data module's two image lists, in list order.
inline constexpr int kCoreImageNumbers[31] = {1116, 1100, 1101, 1102, 1105, 1106, 1115, 1113, 1107, 1139, 1109,
                                              1110, 1112, 1013, 1118, 1117, 1128, 1129, 1131, 1130, 1119, 1103,
                                              1122, 1123, 1125, 1126, 1132, 1137, 1104, 1127, 1140};

// A cursor: a resource's bytes (empty: the standard cursor).
struct TCursor {
    std::string Name;
    std::vector<std::uint8_t> Data;
    bool Empty() const { return Data.empty(); }
};

// The toolkit's hourglass cursor (what a renderer shows while the module is busy).
TCursor& HourglassCursor();

class TKsRes {
public:
    // Reads the resource module from the services library when it is attached,
    // and installs the busy cursor when the resource library has one.
    TKsRes();

    ks::KsHandle ResourceModule() const { return module_; }

    // Icon "I" + number at size x size; false without a module or resource.
    bool LoadIcon(TIcon& icon, int number, int size) const;
    bool LoadImage(TIcon& image, std::string_view name, int size) const;
    // Each number's icon in order, else the fallback's (when above 0), else a
    // blank image, so that list positions always match the numbers.
    void FillImageList(TKsImageList& list, std::span<const int> numbers, int fallback) const;
    // A cursor resource; with fromAnimatedResource it goes through a file in the
    // host working folder, as animated cursors are loaded from files.
    TCursor LoadCursor(std::string_view name, bool fromAnimatedResource) const;

private:
    bool Find(const char* type, const std::string& name, int size, std::vector<std::uint8_t>& out) const;

    ks::KsHandle module_ = 0;
    TKsFindResourceFn find_ = nullptr;
};

// The module's resource object; null outside start and release.
TKsRes* KsRes();
// The application callback that creates (event 0) and frees (event 1) it.
void ResourcesCallback(int event);

}  // namespace ksc
