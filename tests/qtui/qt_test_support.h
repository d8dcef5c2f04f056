#pragma once
// A QApplication on the offscreen platform, a Qt backend installed per test, and
// helpers that act as a person would: keys sent to widgets, text typed, event
// loops run until something happened.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qtui/qt_backend.h"
#include "ui/backend.h"
#include "ui/component.h"

namespace ks::qtui::test {

QApplication& app();

// Sends a key press and release to a widget as the keyboard would.
void sendKey(QWidget* widget, int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {});
// Types text into a widget character by character.
void typeText(QWidget* widget, const QString& text);
// A press and release of the left mouse button at a point of a widget.
void mouseClick(QWidget* widget, QPoint at);
// Runs the event loop until `done` answers true or a few seconds passed;
// answers `done()`.
bool waitUntil(const std::function<bool()>& done);

// Steps that act on windows as they come up, one after another, also inside the
// nested event loops of modal windows: each step waits until its condition
// holds, then acts from a fresh event (so that an action may itself open a
// modal window and the next steps still run). A step that waits in vain for a
// few seconds abandons the script: the modal windows are cancelled so that the
// test gets back control, and finished() stays false.
class GuiScript {
public:
    GuiScript();
    ~GuiScript();
    GuiScript& step(std::string what, std::function<bool()> ready, std::function<void()> act);
    bool finished() const { return next_ == steps_.size() && !acting_ && !abandoned_; }
    // What the script waits for, for failure messages.
    std::string waitingFor() const;

private:
    static void cancelModalWindows();
    struct Step {
        std::string what;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    std::vector<Step> steps_;
    std::size_t next_ = 0;
    int acting_ = 0;
    bool abandoned_ = false;
    QDeadlineTimer deadline_;
    QTimer* timer_;
};

class QtUiTest : public ::testing::Test {
protected:
    QtUiTest();
    ~QtUiTest() override;

    QWidget* widgetOf(const ui::Component& c) const { return backend_->widgetOf(c); }
    template <class W>
    W* widgetAs(const ui::Component& c) const {
        return dynamic_cast<W*>(backend_->widgetOf(c));
    }

    std::unique_ptr<QtBackend> backend_;

private:
    std::unique_ptr<ui::ScopedBackend> installed_;
};

}  // namespace ks::qtui::test
