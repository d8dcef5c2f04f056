#pragma once
// TKsBaseForm: the base of every window of the module (look, fonts, size grip,
// bottom band). The painting itself is the renderer's; the form carries what a
// renderer needs to draw it.
#include <string>
#include <vector>

#include "base/datetime.h"
#include "ui/form.h"

namespace ksc {

// The current time of the workstation: the backend's clock when a backend is
// installed (tests pin it), else the system clock.
ks::DateTime WorkstationNow();

class TKsBaseForm : public ks::ui::Form {
public:
    struct TRect {
        int Left = 0, Top = 0, Width = 0, Height = 0;
        bool Contains(int x, int y) const { return x >= Left && x < Left + Width && y >= Top && y < Top + Height; }
        bool operator==(const TRect&) const = default;
    };
    // Size of the grip: as wide as a vertical scroll bar, as high as a horizontal one.
    static constexpr int kScrollBarSize = 17;
    static constexpr int kHitClient = 1;
    static constexpr int kHitBottomRight = 17;

    explicit TKsBaseForm(std::string name = {});
    ~TKsBaseForm() override;

    // The creation step that needs the finished object (the derived constructors
    // have built the components and set the caption). The registry and
    // NewForm run it; it runs once.
    void AfterConstruction();
    bool Constructed() const { return constructed_; }

    ks::DateTime CreatedAt() const { return createdAt_; }

    bool GradientBackground() const { return gradientBackground_; }
    void SetGradientBackground(bool on) { assign(gradientBackground_, on, "gradientBackground"); }
    bool ShowSizeGrip() const { return showSizeGrip_; }
    void SetShowSizeGrip(bool on) { assign(showSizeGrip_, on, "showSizeGrip"); }
    bool ShowBottomLine() const { return showBottomLine_; }
    void SetShowBottomLine(bool on) { assign(showBottomLine_, on, "showBottomLine"); }
    bool BottomGradient() const { return bottomGradient_; }
    void SetBottomGradient(bool on) { assign(bottomGradient_, on, "bottomGradient"); }
    int BottomHeight() const { return bottomHeight_; }
    void SetBottomHeight(int pixels) { assign(bottomHeight_, pixels, "bottomHeight"); }

    // The size-grip rectangle at the bottom-right corner of the client area.
    TRect GripRect() const;
    // Whether a renderer draws the grip: ShowSizeGrip, a sizeable border, not maximised.
    bool SizeGripShown() const;
    // Mouse hit test: the bottom-right sizing corner inside the grip of a
    // sizeable form, else the client area.
    int HitTest(int x, int y) const;

    // The value 99 marks a screen that the registry shows modally.
    int AlphaBlendValue() const { return alphaBlendValue_; }
    void SetAlphaBlendValue(int value) { assign(alphaBlendValue_, value, "alphaBlendValue"); }

    // The input-method name the screen's editors use. Setting it hands the name
    // to every editor of the screen that types through an input method
    // (property-grid rows and grid columns).
    const std::string& ImeName() const { return imeName_; }
    void SetImeName(std::string name);

    // Look-and-feel change: the form repaints.
    void LookChanged();

    // Every window of the module that exists now, in creation order.
    static std::vector<TKsBaseForm*> LiveForms();
    // Whether any window of the process is showing modally (the host's pick,
    // find and grid-settings dialogs too).
    static bool AnyModal();

protected:
    // Hooks, in the order of their slots.
    virtual void FirstShow() {}
    virtual void FirstActivate() {}
    virtual void RefreshLook() {}
    virtual void FontChanged() {}
    // Runs inside AfterConstruction.
    virtual void Created() {}

    void doFirstShow() override;
    void doFirstActivate() override;
    void fontChanged() override;

private:
    ks::DateTime createdAt_;
    bool constructed_ = false;
    bool gradientBackground_ = true;
    bool showSizeGrip_ = true;
    bool showBottomLine_ = false;
    bool bottomGradient_ = false;
    int bottomHeight_ = 0;
    int alphaBlendValue_ = 255;
    std::string imeName_;
};

// Makes a module window and runs its creation step.
template <class T, class... Args>
std::unique_ptr<T> NewForm(Args&&... args) {
    auto form = std::make_unique<T>(std::forward<Args>(args)...);
    form->AfterConstruction();
    return form;
}

}  // namespace ksc
