/*
 * Shows Qt's modal dialogs for the Prompts interface and turns their outcome into plain values: a
 * bool, an index, an optional or a path. Message boxes pass their text through
 * RightToLeftMessage() and are fitted just before exec(); file dialogs are fitted too and share
 * one icon provider that gives Persian type names. Input boxes live on the heap behind a QPointer,
 * since exec() runs an event loop in which their parent can be destroyed.
 */
#include "shell/Prompts.h"

#include "shell/NumberKeyFilter.h"
#include "shell/DialogFit.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QHash>
#include <QMimeDatabase>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {
// The dialogs' type column names a file's kind from the desktop's file-type list, whose names
// are often English only ("SQLite3 database"). The program's own files and the formats it reads
// and writes get Persian names; any other kind keeps the desktop's.
class PersianFileTypes final : public QFileIconProvider {
public:
    // Goes from the cheapest test to the dearest: folders go to the base class, known suffixes to
    // the table, and only the rest to the MIME database, which may read the file's content. The
    // suffix is lowered first, so "Report.PDF" finds "pdf"; "photo.png" gets past the table and
    // becomes "تصویر PNG".
    QString type(const QFileInfo& info) const override {
        if (!info.isFile()) return QFileIconProvider::type(info);
        static const QHash<QString, QString> bySuffix = {
            {QStringLiteral("mdbb"), QStringLiteral("پشتیبان پایگاه داده")},
            {QStringLiteral("pdf"), QStringLiteral("سند PDF")},
            {QStringLiteral("csv"), QStringLiteral("جدول CSV")},
            {QStringLiteral("xlsx"), QStringLiteral("کارپوشه Excel")},
            {QStringLiteral("sav"), QStringLiteral("داده SPSS")},
        };
        const auto found = bySuffix.find(info.suffix().toLower());
        if (found != bySuffix.end()) return found.value();
        const QMimeType kind = QMimeDatabase().mimeTypeForFile(info);
        if (kind.inherits(QStringLiteral("application/vnd.sqlite3"))) return QStringLiteral("پایگاه داده SQLite");
        if (kind.name().startsWith(QLatin1String("image/")))
            return QStringLiteral("تصویر ") + info.suffix().toUpper();
        return QFileIconProvider::type(info);
    }
};

// A dialog does not own its icon provider, so this single instance has to outlive the dialogs that
// point to it.
PersianFileTypes& fileTypes() {
    static PersianFileTypes names;
    return names;
}

// With no default case, an icon added to Prompts::Icon without a line here shows as NoIcon.
QMessageBox::Icon toQt(Prompts::Icon icon) {
    switch (icon) {
    case Prompts::Icon::Information:
        return QMessageBox::Information;
    case Prompts::Icon::Warning:
        return QMessageBox::Warning;
    case Prompts::Icon::Critical:
        return QMessageBox::Critical;
    case Prompts::Icon::Question:
        return QMessageBox::Question;
    case Prompts::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}
}  // namespace

void QtPrompts::message(QWidget* parent, const QString& text, const QString& title, Icon icon) {
    QMessageBox box(toQt(icon), title, RightToLeftMessage(text), QMessageBox::Ok, parent);
    FitDialog(&box);
    box.exec();
}

// Escape or closing the box counts as No, the box's one button with a rejecting role, so the
// answer is then false.
bool QtPrompts::askYesNo(QWidget* parent, const QString& text, const QString& title, Icon icon) {
    QMessageBox box(toQt(icon), title, RightToLeftMessage(text), QMessageBox::Yes | QMessageBox::No, parent);
    FitDialog(&box);
    return box.exec() == QMessageBox::Yes;
}

// The buttons are kept in the order of `choices`, so the position of the clicked one is the
// answer: the second of three gives 1. Enter presses the first and Escape the last. With no
// choices there is no button to match, and the result is -1.
int QtPrompts::askChoice(QWidget* parent, const QString& text, const QString& title, const QStringList& choices,
                         Icon icon) {
    QMessageBox box(toQt(icon), title, RightToLeftMessage(text), QMessageBox::NoButton, parent);
    QList<QAbstractButton*> buttons;
    for (const QString& choice : choices) buttons << box.addButton(choice, QMessageBox::ActionRole);
    if (!buttons.isEmpty()) {
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
        box.setEscapeButton(buttons.last());
    }
    FitDialog(&box);
    box.exec();
    return int(buttons.indexOf(box.clickedButton()));
}

std::optional<QString> QtPrompts::inputText(QWidget* parent, const QString& prompt, const QString& title,
                                            const QString& defaultText) {
    // On the heap, as QInputDialog::getText keeps it: a parent closed meanwhile takes it along.
    QPointer<QInputDialog> dialog = new QInputDialog(parent);
    dialog->setWindowTitle(title);
    dialog->setLabelText(prompt);
    // Set before UseLatinDigits(), which also rewrites the text already in the box: a default of
    // "۱۲" shows as "12".
    dialog->setTextValue(defaultText);
    // The program asks only for subject codes here: digits of a Persian keyboard become 0-9.
    if (auto* box = dialog->findChild<QLineEdit*>()) UseLatinDigits(box);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // Null when the parent was destroyed during exec() and took the dialog along; touching or
    // deleting it then would use freed memory. The text is read before the delete, and an accepted
    // empty text stays distinct from the nullopt of a cancelled box.
    if (!dialog) return std::nullopt;
    const QString text = dialog->textValue();
    delete dialog;
    if (!accepted) return std::nullopt;
    return text;
}

std::optional<QString> QtPrompts::inputSecret(QWidget* parent, const QString& prompt, const QString& title) {
    QPointer<QInputDialog> dialog = new QInputDialog(parent);
    dialog->setWindowTitle(title);
    dialog->setLabelText(prompt);
    // Unlike inputText(), no digit mapping is installed: a secret must come back exactly as typed,
    // Persian digits included.
    dialog->setTextEchoMode(QLineEdit::Password);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog) return std::nullopt;
    const QString text = dialog->textValue();
    delete dialog;
    if (!accepted) return std::nullopt;
    return text;
}

QString QtPrompts::openFileName(QWidget* parent, const QString& title, const QString& folder,
                                const QString& filter) {
    QFileDialog dialog(parent, title, folder, filter);
    dialog.setIconProvider(&fileTypes());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    FitDialog(&dialog);
    if (dialog.exec() != QDialog::Accepted) return {};
    // value(0) gives an empty string for an empty list, the same answer as a cancelled dialog.
    return dialog.selectedFiles().value(0);
}

QString QtPrompts::saveFileName(QWidget* parent, const QString& title, const QString& suggestedPath,
                                const QString& filter) {
    QFileDialog dialog(parent, title, suggestedPath, filter);
    dialog.setIconProvider(&fileTypes());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile accepts a name that does not exist yet, which ExistingFile would refuse.
    dialog.setFileMode(QFileDialog::AnyFile);
    // The caller asks its own replace question, so the dialog does not ask one of its own.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    FitDialog(&dialog);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles().value(0);
}
