#pragma once
// TDForm: a dialog screen with a bottom button band. Closing with OK first asks
// ValidateOK; an error it raises is shown through the host message and keeps the
// dialog open. TAnimateControl is its flash frame: a red two-pixel ring that
// blinks to draw the eye to a control.
#include <string>

#include "module/frame/ks_form.h"
#include "ui/control.h"

namespace ks::ui {
class Timer;
}

namespace ksc {

class TAnimateControl : public ks::ui::Control {
public:
    static constexpr int kBlinkInterval = 500;  // ms
    static constexpr int kRingWidth = 2;
    static constexpr int kCornerRadius = 4;

    TAnimateControl(ks::ui::Component* owner, std::string name);

    // The window region: the rounded outer rectangle minus the inner one.
    struct TRing {
        int OuterLeft, OuterTop, OuterWidth, OuterHeight;
        int InnerLeft, InnerTop, InnerWidth, InnerHeight;
        int Radius;
    };
    TRing Ring() const;

    bool Blinking() const;
    // Starts or stops blinking; stopped, the frame stays hidden. The blink timer
    // is made on first use (a timer runs on the backend's clock).
    void SetBlinking(bool on);

private:
    ks::ui::Timer* timer_ = nullptr;
};

class TDForm : public TKsForm {
public:
    explicit TDForm(std::string name = {});

    bool DialogFrame() const { return dialogFrame_; }
    TAnimateControl& FlashFrame() const { return *flash_; }

protected:
    // Runs when the dialog closes with OK; setting canClose false or raising an
    // error keeps it open.
    virtual void ValidateOK(bool& canClose) { canClose = true; }
    bool closeQuery() override;

private:
    bool dialogFrame_ = true;
    TAnimateControl* flash_;
};

}  // namespace ksc
