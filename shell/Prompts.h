#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// Every message box, question, input box and file dialog of the program goes through this seam,
// so that a test can answer it and read what was asked.
class Prompts {
public:
    enum class Icon { None, Information, Warning, Critical, Question };

    virtual ~Prompts() = default;

    virtual void message(QWidget* parent, const QString& text, const QString& title, Icon icon = Icon::None) = 0;
    // Yes/No question; true for Yes.
    virtual bool askYesNo(QWidget* parent, const QString& text, const QString& title,
                          Icon icon = Icon::Question) = 0;
    // Input box; nullopt when it was cancelled.
    virtual std::optional<QString> inputText(QWidget* parent, const QString& prompt, const QString& title,
                                             const QString& defaultText = {}) = 0;
    // Input box whose text is hidden as it is typed (a passphrase); nullopt when cancelled. Every
    // seam has its own: one that passes the others on and forgets this one would cancel every
    // passphrase without showing a box.
    virtual std::optional<QString> inputSecret(QWidget* parent, const QString& prompt, const QString& title) = 0;
    // A box with a button for each choice, the first the default; the index of the one pressed,
    // or -1 when the box was closed. A seam that has no such box answers -1.
    virtual int askChoice(QWidget* parent, const QString& text, const QString& title, const QStringList& choices,
                          Icon icon = Icon::Question) {
        (void)parent, (void)text, (void)title, (void)choices, (void)icon;
        return -1;
    }
    // File dialogs; an empty text when cancelled. filter is in Qt's form ("Name (*.ext)").
    virtual QString openFileName(QWidget* parent, const QString& title, const QString& folder,
                                 const QString& filter) = 0;
    virtual QString saveFileName(QWidget* parent, const QString& title, const QString& suggestedPath,
                                 const QString& filter) = 0;
};

// The real dialogs of Qt, parented to the calling window so they follow its layout direction.
class QtPrompts final : public Prompts {
public:
    void message(QWidget* parent, const QString& text, const QString& title, Icon icon) override;
    bool askYesNo(QWidget* parent, const QString& text, const QString& title, Icon icon) override;
    std::optional<QString> inputText(QWidget* parent, const QString& prompt, const QString& title,
                                     const QString& defaultText) override;
    std::optional<QString> inputSecret(QWidget* parent, const QString& prompt, const QString& title) override;
    int askChoice(QWidget* parent, const QString& text, const QString& title, const QStringList& choices,
                  Icon icon) override;
    QString openFileName(QWidget* parent, const QString& title, const QString& folder,
                         const QString& filter) override;
    QString saveFileName(QWidget* parent, const QString& title, const QString& suggestedPath,
                         const QString& filter) override;
};
