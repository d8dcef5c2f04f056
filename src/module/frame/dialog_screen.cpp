/*
 * Implements a dialog base and its flash frame. TAnimateControl starts hidden in red. Its blink
 * timer is made on the first request to blink. TDForm gives itself a dialog border, one flash
 * frame and a 42-high gradient bottom band, and it screens OK closes through ValidateOK.
 */
#include "module/frame/dialog_screen.h"

#include "module/frame/ks_application.h"
#include "module/frame/msg_box.h"
#include "ui/timer.h"

namespace ksc {

TAnimateControl::TAnimateControl(ks::ui::Component* owner, std::string name) : ks::ui::Control(owner, std::move(name)) {
    setTextColor(ks::ui::color::Red);
    setVisible(false);
}

TAnimateControl::TRing TAnimateControl::Ring() const {
    // Example: a 100×30 control gives outer 0,0,100,30, inner 2,2,96,26 and radius 4.
    return TRing{0, 0, width(), height(), kRingWidth, kRingWidth, width() - 2 * kRingWidth,
                 height() - 2 * kRingWidth, kCornerRadius};
}

bool TAnimateControl::Blinking() const { return timer_ && timer_->enabled(); }

void TAnimateControl::SetBlinking(bool on) {
    // Only the first request to blink creates the timer. Later calls just enable or disable it,
    // and a request to stop before any timer exists creates none.
    if (on && !timer_) {
        timer_ = create<ks::ui::Timer>(std::string());
        timer_->setInterval(kBlinkInterval);
        timer_->onTimer = [this](ks::ui::Timer&) { setVisible(!visible()); };
    } else if (timer_) {
        timer_->setEnabled(on);
    }
    // Stopping always hides the frame, so a toggle cut off mid-blink cannot leave it showing.
    if (!on) setVisible(false);
}

TDForm::TDForm(std::string name) : TKsForm(std::move(name)) {
    setBorderStyle(ks::ui::BorderStyle::Dialog);
    flash_ = create<TAnimateControl>("FlashFrame");
    SetBottomHeight(42);
    SetBottomGradient(true);
}

bool TDForm::closeQuery() {
    bool canClose = TKsForm::closeQuery();
    // ValidateOK runs only when the base class already lets the dialog close and the result is OK.
    // Cancel and other results skip validation.
    if (canClose && modalResult() == ks::ui::mrOk) {
        try {
            ValidateOK(canClose);
        } catch (const std::exception& e) {
            canClose = false;
            ShowHostError(e.what());
        }
    }
    return canClose;
}

}  // namespace ksc
