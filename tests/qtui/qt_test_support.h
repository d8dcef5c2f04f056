#pragma once
// A QApplication on the offscreen platform, a Qt backend installed per test, and
// helpers that act as a person would: keys sent to widgets, text typed, event
// loops run until something happened.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <functional>
#include <memory>

#include "qtui/qt_backend.h"
#include "ui/backend.h"
#include "ui/component.h"

namespace ks::qtui::test {

QApplication& app();

// Sends a key press and release to a widget as the keyboard would.
void sendKey(QWidget* widget, int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {});
// Types text into a widget character by character.
void typeText(QWidget* widget, const QString& text);
// Runs the event loop until `done` answers true or a few seconds passed;
// answers `done()`.
bool waitUntil(const std::function<bool()>& done);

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
