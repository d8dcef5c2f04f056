/*
 * Loads icon and cursor bytes from the host's resource library through a lookup function found
 * with dlsym, and keeps the module's single TKsRes object. ResourcesCallback creates that object
 * on the start event and drops it on release, and KsRes returns it or null. Every load goes
 * through Find, which copies the bytes the library owns into a vector, so results outlive the
 * library. TKsImageList stores the loaded icons and reports each change to its Items property.
 */
#include "module/frame/ks_res.h"

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "module/frame/ks_application.h"

namespace ksc {

namespace {
// A function-local static gives one owner for the whole module; KsRes and ResourcesCallback both
// go through it.
std::unique_ptr<TKsRes>& instance() {
    static std::unique_ptr<TKsRes> r;
    return r;
}
}  // namespace

TKsImageList::TKsImageList(ks::ui::Component* owner, std::string name, int size)
    : ks::ui::Component(owner, std::move(name)), size_(size) {}

void TKsImageList::Add(TIcon icon) {
    images_.push_back(std::move(icon));
    changed(ks::ui::prop::Items);
}

void TKsImageList::Clear() {
    // An already empty list is left alone, so no change is reported.
    if (images_.empty()) return;
    images_.clear();
    changed(ks::ui::prop::Items);
}

TCursor& HourglassCursor() {
    static TCursor cursor;
    return cursor;
}

TKsRes::TKsRes() {
    // Without the application object or an attached library, module_ and find_ stay null, so every
    // Find answers false.
    if (!KsAppExists() || !KsApp().LibraryAttached()) return;
    module_ = KsApp().GetResourceModule();
    if (module_ != 0)
        find_ = reinterpret_cast<TKsFindResourceFn>(dlsym(reinterpret_cast<void*>(module_), kFindResourceSymbol));
    // The hourglass is replaced only when the "busy" animated cursor is found; otherwise it keeps
    // its current value.
    TCursor busy = LoadCursor("busy", true);
    if (!busy.Empty()) HourglassCursor() = std::move(busy);
}

bool TKsRes::Find(const char* type, const std::string& name, int size, std::vector<std::uint8_t>& out) const {
    if (!find_) return false;
    const void* data = nullptr;
    std::size_t bytes = 0;
    // Only an answer of 1 with non-null data and a nonzero size counts; on any failure out is left
    // untouched.
    if (find_(type, name.c_str(), size, &data, &bytes) != 1 || !data || bytes == 0) return false;
    const auto* p = static_cast<const std::uint8_t*>(data);
    // The bytes are copied because the library owns them only while it stays loaded.
    out.assign(p, p + bytes);
    return true;
}

bool TKsRes::LoadIcon(TIcon& icon, int number, int size) const {
    // For example, number 1116 looks up the icon named "I1116".
    return LoadImage(icon, "I" + std::to_string(number), size);
}

bool TKsRes::LoadImage(TIcon& image, std::string_view name, int size) const {
    std::vector<std::uint8_t> data;
    // On failure the image is left unchanged.
    if (!Find("ICON", std::string(name), size, data)) return false;
    image.Name = std::string(name);
    image.Size = size;
    image.Data = std::move(data);
    return true;
}

void TKsRes::FillImageList(TKsImageList& list, std::span<const int> numbers, int fallback) const {
    const int size = list.ImageSize();
    for (int number : numbers) {
        TIcon icon;
        // The fallback is tried only when the number's own icon is missing and fallback is above
        // 0.
        if (!LoadIcon(icon, number, size) && fallback > 0) LoadIcon(icon, fallback, size);
        // A missing icon still adds an entry with the list's size and no name, so every number
        // takes exactly one position.
        if (icon.Empty()) icon = TIcon{std::string(), size, {}};
        list.Add(std::move(icon));
    }
}

TCursor TKsRes::LoadCursor(std::string_view name, bool fromAnimatedResource) const {
    TCursor cursor;
    std::vector<std::uint8_t> data;
    // Both cursor kinds are looked up with size 0.
    if (!Find(fromAnimatedResource ? "ANICURSOR" : "CURSOR", std::string(name), 0, data)) return cursor;
    cursor.Name = std::string(name);
    if (!fromAnimatedResource) {
        cursor.Data = std::move(data);
        return cursor;
    }
    // Animated cursors load from a file: written to the working folder, read back,
    // and the file removed.
    std::string folder;
    // If the path lookup throws, the cursor keeps its name but has no bytes, so Empty() is true.
    try {
        folder = KsApp().GetPathInfo().WorkFolder;
    } catch (const std::exception&) {
        return cursor;
    }
    if (folder.empty()) return cursor;
    const std::filesystem::path file = std::filesystem::path(folder) / "Busy.ani";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (!out) return cursor;
        out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        if (!out) return cursor;
    }
    {
        std::ifstream in(file, std::ios::binary);
        // If the file cannot be read, Data stays empty and the cursor counts as empty.
        cursor.Data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::error_code ec;
    // The error_code overload is used, so a failed removal throws nothing and is ignored.
    std::filesystem::remove(file, ec);
    return cursor;
}

TKsRes* KsRes() { return instance().get(); }

void ResourcesCallback(int event) {
    // A second start event while an object exists keeps the existing one; events other than start
    // and release do nothing.
    if (event == evStart && !instance()) instance() = std::make_unique<TKsRes>();
    else if (event == evRelease) instance().reset();
}

}  // namespace ksc
