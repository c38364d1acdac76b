#pragma once

#include "shell/Prompts.h"

#include <QList>
#include <QString>

#include <deque>
#include <optional>

// The dialog seam for tests: answers come from queues set up by the test, and everything shown
// is recorded. A dialog with no queued answer fails the test (QFAIL-like, recorded in errors()).
class ScriptedPrompts final : public Prompts {
public:
    enum class Kind { Message, Question, Input, Secret, OpenFile, SaveFile, Choice };
    struct Shown {
        Kind kind;
        QString title;
        QString text;
        Icon icon;
    };

    void expectQuestion(bool yes) { m_answers.push_back(yes); }
    // std::nullopt answers the input box with Cancel.
    void expectText(std::optional<QString> text) { m_texts.push_back(std::move(text)); }
    // Answers the next hidden-text box; std::nullopt cancels it.
    void expectSecret(std::optional<QString> text) { m_secrets.push_back(std::move(text)); }
    // Presses the button of that index in the next box of choices (-1 closes it).
    void expectChoice(int index) { m_choices.push_back(index); }
    void expectOpenFileName(const QString& path) { m_openNames.push_back(path); }
    void expectSaveFileName(const QString& path) { m_saveNames.push_back(path); }

    const QList<Shown>& shown() const { return m_shown; }
    QStringList shownTexts() const;
    const Shown* last() const { return m_shown.isEmpty() ? nullptr : &m_shown.last(); }
    void clearShown() { m_shown.clear(); }
    // Dialogs that were shown without a queued answer.
    const QStringList& errors() const { return m_errors; }
    bool allAnswersUsed() const {
        return m_answers.empty() && m_texts.empty() && m_secrets.empty() && m_openNames.empty() &&
               m_saveNames.empty() && m_choices.empty();
    }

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

    // What the last file dialog was asked with.
    QString lastFolder;
    QString lastFilter;
    // The buttons of the last box of choices.
    QStringList lastChoices;

private:
    QList<Shown> m_shown;
    QStringList m_errors;
    std::deque<bool> m_answers;
    std::deque<std::optional<QString>> m_texts;
    std::deque<std::optional<QString>> m_secrets;
    std::deque<int> m_choices;
    std::deque<QString> m_openNames;
    std::deque<QString> m_saveNames;
};
