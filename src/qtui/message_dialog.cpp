/*
 * Builds a modal message box from a MessageBoxRequest, with each button ending the dialog through
 * done() with that button's result code. The constructor lays out an optional icon beside the
 * word-wrapped text, an optional read-only details box, and a centred row of buttons, then gives
 * the chosen default button the focus. keyPressEvent sends Ctrl+C to the clipboard through
 * reportText and sends Enter to the focused or default button. reject picks a Cancel or No button,
 * so Escape and closing the window answer with a button that exists. Every method reads the
 * buttons through buttonsOf, which supplies a single OK button when the request lists none.
 */
#include "qtui/message_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "qtui/qt_convert.h"
#include "ui/application.h"
#include "ui/form.h"

namespace ks::qtui {
namespace {

constexpr int kIconSize = 32;
constexpr int kDetailsHeight = 80;
constexpr int kButtonWidth = 75;

// A request with no buttons still gets exactly one, OK with mrOk. So the dialog and the report
// always have at least one button, and buttons_[def] in the constructor stays in range.
std::vector<ui::MessageButton> buttonsOf(const ui::MessageBoxRequest& r) {
    if (!r.buttons.empty()) return r.buttons;
    return {{"OK", ui::mrOk}};
}

// Strips the single ampersands that mark accelerator keys, for the text report. Doubled ampersands
// are first swapped for the control character 0x01 so the removal skips them, then swapped back to
// one '&': "Save && &Exit" becomes "Save & Exit".
QString withoutAccelerator(QString caption) {
    // "是(&Y)" shows as "是(Y)"; "&&" is a literal ampersand.
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove(QChar('&'));
    caption.replace(QChar(0x01), QChar('&'));
    return caption;
}

// The kind None, or any unmatched kind, gives a null icon, which the constructor takes as "no icon
// label".
QIcon iconOf(ui::MessageIcon icon, const QStyle* style) {
    switch (icon) {
        case ui::MessageIcon::Information: return style->standardIcon(QStyle::SP_MessageBoxInformation);
        case ui::MessageIcon::Warning: return style->standardIcon(QStyle::SP_MessageBoxWarning);
        case ui::MessageIcon::Error: return style->standardIcon(QStyle::SP_MessageBoxCritical);
        case ui::MessageIcon::Question: return style->standardIcon(QStyle::SP_MessageBoxQuestion);
        // Uses the application's window icon, or the desktop icon when the application set none.
        case ui::MessageIcon::Application: {
            QIcon app = QApplication::windowIcon();
            return app.isNull() ? style->standardIcon(QStyle::SP_DesktopIcon) : app;
        }
        case ui::MessageIcon::None: break;
    }
    return {};
}

}  // namespace

MessageDialog::MessageDialog(const ui::MessageBoxRequest& request, QWidget* parent)
    : QDialog(parent), request_(request) {
    // An empty caption falls back to the application title, as it does in reportText.
    setWindowTitle(toQ(request.caption.empty() ? ui::application().title() : request.caption));
    setModal(true);
    auto* top = new QHBoxLayout;
    top->setSpacing(15);
    QIcon icon = iconOf(request.icon, style());
    if (!icon.isNull()) {
        auto* iconLabel = new QLabel(this);
        iconLabel->setObjectName(QStringLiteral("icon"));
        iconLabel->setPixmap(icon.pixmap(kIconSize, kIconSize));
        iconLabel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        top->addWidget(iconLabel, 0, Qt::AlignTop);
    }
    auto* text = new QLabel(toQLines(request.text), this);
    text->setObjectName(QStringLiteral("text"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setMinimumWidth(240);
    top->addWidget(text, 1);

    // Because the layout is built with this as its parent, the column becomes the dialog's
    // top-level layout; top and row are nested into it.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(15, 15, 15, 15);
    column->setSpacing(12);
    column->addLayout(top);
    if (!request.details.empty()) {
        details_ = new QPlainTextEdit(toQLines(request.details), this);
        details_->setObjectName(QStringLiteral("details"));
        details_->setReadOnly(true);
        details_->setFixedHeight(kDetailsHeight);
        column->addWidget(details_);
    }
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    const auto specs = buttonsOf(request);
    for (std::size_t i = 0; i < specs.size(); ++i) {
        auto* b = new QPushButton(toQ(specs[i].caption), this);
        b->setMinimumWidth(kButtonWidth);
        // Auto-default is off so focusing a button does not make it the default; only the button
        // chosen below is. Enter on a focused button is handled in keyPressEvent instead.
        b->setAutoDefault(false);
        // The result is copied into each lambda, so a click ends the dialog with that button's own
        // code; a No button whose result is mrNo makes exec() return mrNo.
        const int result = specs[i].result;
        connect(b, &QPushButton::clicked, this, [this, result] { done(result); });
        row->addWidget(b);
        buttons_.append(b);
    }
    row->addStretch(1);
    column->addLayout(row);
    int def = request.defaultButton;
    // An index below zero or past the last button falls back to the first button. With buttons Yes
    // and No and defaultButton 5, Yes becomes the default.
    if (def < 0 || def >= buttons_.size()) def = 0;
    buttons_[def]->setDefault(true);
    buttons_[def]->setFocus();
}

QString MessageDialog::reportText(const ui::MessageBoxRequest& request) {
    const QString nl = QStringLiteral("\r\n");
    const QString sep = QString(27, QChar('-')) + nl;
    QString buttons;
    // Each caption is followed by three spaces, so a lone OK button gives the line "OK   " before
    // the final CR LF.
    for (const auto& b : buttonsOf(request)) buttons += withoutAccelerator(toQ(b.caption)) + QStringLiteral("   ");
    QString caption = toQ(request.caption.empty() ? ui::application().title() : request.caption);
    // Newlines inside the text become CR LF, so the whole report uses one line ending.
    QString out = sep + caption + nl + sep + toQLines(request.text).replace(QChar('\n'), nl) + nl + sep;
    if (!request.details.empty()) out += toQLines(request.details).replace(QChar('\n'), nl) + nl + sep;
    return out + buttons + nl + sep;
}

void MessageDialog::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        QApplication::beep();
        // The details copied are the request's full text, not the selection in the details box.
        // The key is consumed, so QDialog never sees it.
        QGuiApplication::clipboard()->setText(details_ && details_->hasFocus() ? toQ(request_.details)
                                                                               : reportText(request_));
        return;
    }
    // Enter clicks the focused button first, then the default one. If neither exists, the key goes
    // on to QDialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        for (QPushButton* b : buttons_)
            if (b->hasFocus()) {
                b->click();
                return;
            }
        for (QPushButton* b : buttons_)
            if (b->isDefault()) {
                b->click();
                return;
            }
    }
    QDialog::keyPressEvent(event);
}

// Escape and the close button end the dialog only when there is a Cancel button, else a No button,
// or when there is just one button; otherwise the dialog stays open. With Yes and No, closing
// returns mrNo; with Yes and Retry, nothing happens.
void MessageDialog::reject() {
    const auto specs = buttonsOf(request_);
    // All buttons are searched for Cancel before any is searched for No, so Cancel wins when both
    // are present, whatever their order.
    for (int wanted : {ui::mrCancel, ui::mrNo})
        for (const auto& b : specs)
            if (b.result == wanted) {
                done(b.result);
                return;
            }
    if (specs.size() == 1) done(specs.front().result);
}

}  // namespace ks::qtui
