/*
 * Builds two modal Qt dialogs over a HostStore: a sign-in prompt that checks the typed code and
 * password with store.signIn, and a rights editor that shows every privilege node as a checkable
 * row for one chosen user who is not an administrator. Both dialogs live on the stack and run
 * through exec, so the connected lambdas may capture locals by reference: they only run while exec
 * is still running.
 */
#include "host/gui_sign_in.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <set>

#include "base/error.h"
#include "host/host_store.h"

namespace ks::host {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

std::optional<std::string> runSignInDialog(HostStore& store, const std::string& title) {
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("SignIn"));
    dialog.setWindowTitle(q(title) + QStringLiteral(" - 登录"));
    auto* user = new QLineEdit(&dialog);
    user->setObjectName(QStringLiteral("user"));
    auto* password = new QLineEdit(&dialog);
    password->setObjectName(QStringLiteral("password"));
    password->setEchoMode(QLineEdit::Password);
    auto* message = new QLabel(&dialog);
    message->setObjectName(QStringLiteral("message"));
    message->setStyleSheet(QStringLiteral("color: red"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("登录"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("用户"), user);
    form->addRow(QStringLiteral("口令"), password);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(message);
    layout->addWidget(buttons);

    // Stays empty unless a sign-in succeeds, so cancelling or closing the window answers none.
    std::optional<std::string> signedIn;
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Accepted is not wired to QDialog::accept. Only a successful signIn closes the dialog; a
    // mismatch keeps it open with the error shown, the password cleared and focus back in its
    // field.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        // The user code is trimmed but the password is not, so spaces typed in a password count.
        const std::string code = user->text().trimmed().toStdString();
        const std::string pw = password->text().toStdString();
        if (auto u = store.signIn(code, pw)) {
            // Answers the code the store returns rather than the typed text.
            signedIn = u->code;
            dialog.accept();
            return;
        }
        message->setText(QStringLiteral("用户名或口令错误。"));
        password->clear();
        password->setFocus();
    });
    dialog.exec();
    return signedIn;
}

void runRightsDialog(HostStore& store, QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("Rights"));
    dialog.setWindowTitle(QStringLiteral("用户权限"));
    dialog.resize(420, 560);
    auto* users = new QComboBox(&dialog);
    users->setObjectName(QStringLiteral("users"));
    auto* nodes = new QListWidget(&dialog);
    nodes->setObjectName(QStringLiteral("nodes"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Close, &dialog);
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("保存"));
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(users);
    layout->addWidget(nodes);
    layout->addWidget(buttons);

    // The nodes are read once, but listUsers is read again on every load, so switching users shows
    // the rights as stored.
    const std::vector<PrivilegeNode> all = store.privilegeNodes();
    for (const UserListing& u : store.listUsers())
        if (!u.user.admin) users->addItem(q(u.user.name + " (" + u.user.code + ")"), q(u.user.code));
    // Rebuilds the list for the selected user: each node's key is "module:name", and it is checked
    // when that user's stored rights contain it.
    auto load = [&] {
        nodes->clear();
        std::set<std::string> held;
        for (const UserListing& u : store.listUsers())
            if (q(u.user.code) == users->currentData().toString()) held.insert(u.rights.begin(), u.rights.end());
        for (const PrivilegeNode& n : all) {
            const std::string key = n.module + ":" + n.name;
            auto* item = new QListWidgetItem(q(n.caption + "  [" + key + "]"), nodes);
            // The key is kept in UserRole, so save never has to parse the caption.
            item->setData(Qt::UserRole, q(key));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(held.count(key) ? Qt::Checked : Qt::Unchecked);
        }
    };
    // Switching users reloads from the store, and ticks not yet saved for the previous user are
    // lost.
    QObject::connect(users, &QComboBox::currentIndexChanged, &dialog, [&](int) { load(); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Save is wired to clicked, not to accepted, so saving leaves the dialog open for the next
    // user.
    QObject::connect(buttons->button(QDialogButtonBox::Save), &QPushButton::clicked, &dialog, [&] {
        const std::string code = users->currentData().toString().toStdString();
        if (code.empty()) return;
        try {
            // Every row is written as a grant or a revoke, not only changed rows; if the store
            // throws partway, the earlier rows are already written.
            for (int i = 0; i < nodes->count(); ++i) {
                const std::string key = nodes->item(i)->data(Qt::UserRole).toString().toStdString();
                const std::size_t colon = key.find(':');
                // Splits at the first colon: "m:a:b" gives module "m" and name "a:b".
                const std::string module = key.substr(0, colon), name = key.substr(colon + 1);
                if (nodes->item(i)->checkState() == Qt::Checked) store.grant(code, module, name);
                else store.revoke(code, module, name);
            }
            QMessageBox::information(&dialog, QStringLiteral("提示"), QStringLiteral("权限已保存。"));
        } catch (const Error& e) {
            QMessageBox::critical(&dialog, QStringLiteral("提示"), QString::fromUtf8(e.what()));
        }
    });
    // Users were added before the index signal was connected, so the first user's rows are loaded
    // here.
    load();
    dialog.exec();
}

}  // namespace ks::host
