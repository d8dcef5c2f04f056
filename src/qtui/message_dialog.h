#pragma once
// MessageDialog: a message box as the module's own box looks: the icon at the
// left of the text, the details in a read-only box below, the buttons in a row
// at the bottom. Ctrl+C copies the box as text (the details alone when they
// have the focus); Escape and the window's close button answer Cancel (or No)
// when the box has such a button.
#include <QDialog>
#include <QString>

#include "ui/backend.h"

class QPlainTextEdit;
class QPushButton;

namespace ks::qtui {

class MessageDialog : public QDialog {
public:
    explicit MessageDialog(const ui::MessageBoxRequest& request, QWidget* parent = nullptr);

    // The box as text: caption, text, details (when any) and the buttons between
    // dashed lines, lines separated by CR LF.
    static QString reportText(const ui::MessageBoxRequest& request);
    const ui::MessageBoxRequest& request() const { return request_; }
    // The buttons left to right.
    const QList<QPushButton*>& buttons() const { return buttons_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    ui::MessageBoxRequest request_;
    QList<QPushButton*> buttons_;
    QPlainTextEdit* details_ = nullptr;
};

}  // namespace ks::qtui
