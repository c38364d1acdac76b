/*
 * Answers dialogs from queues that a test filled beforehand, so a test runs through them without
 * anyone at the screen. Each dialog method first records what it was asked in m_shown, then takes
 * the front of the queue for its own kind; message() has no queue, as it needs no answer. With the
 * queue empty, a method adds a line to m_errors and returns the value that means No, cancelled or
 * closed. Answers keep their order within one kind, while the order between kinds is not checked.
 */
#include "ScriptedPrompts.h"

QStringList ScriptedPrompts::shownTexts() const {
    QStringList texts;
    for (const Shown& s : m_shown) texts << s.text;
    return texts;
}

void ScriptedPrompts::message(QWidget*, const QString& text, const QString& title, Icon icon) {
    m_shown.append({Kind::Message, title, text, icon});
}

bool ScriptedPrompts::askYesNo(QWidget*, const QString& text, const QString& title, Icon icon) {
    m_shown.append({Kind::Question, title, text, icon});
    // The question is already in m_shown at this point, so a test can still see it when no answer
    // was queued.
    if (m_answers.empty()) {
        m_errors << QStringLiteral("unexpected question: ") + text;
        return false;
    }
    const bool answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

std::optional<QString> ScriptedPrompts::inputText(QWidget*, const QString& prompt, const QString& title,
                                                  const QString&) {
    m_shown.append({Kind::Input, title, prompt, Icon::None});
    // To the caller an unexpected box looks like a queued std::nullopt; m_errors tells the two
    // apart.
    if (m_texts.empty()) {
        m_errors << QStringLiteral("unexpected input box: ") + prompt;
        return std::nullopt;
    }
    auto answer = m_texts.front();
    m_texts.pop_front();
    return answer;
}

std::optional<QString> ScriptedPrompts::inputSecret(QWidget*, const QString& prompt, const QString& title) {
    m_shown.append({Kind::Secret, title, prompt, Icon::None});
    if (m_secrets.empty()) {
        m_errors << QStringLiteral("unexpected hidden-text box: ") + prompt;
        return std::nullopt;
    }
    auto answer = m_secrets.front();
    m_secrets.pop_front();
    return answer;
}

QString ScriptedPrompts::openFileName(QWidget*, const QString& title, const QString& folder, const QString& filter) {
    m_shown.append({Kind::OpenFile, title, folder, Icon::None});
    lastFolder = folder;
    lastFilter = filter;
    if (m_openNames.empty()) {
        m_errors << QStringLiteral("unexpected open dialog: ") + title;
        return {};
    }
    const QString name = m_openNames.front();
    m_openNames.pop_front();
    return name;
}

QString ScriptedPrompts::saveFileName(QWidget*, const QString& title, const QString& suggestedPath,
                                      const QString& filter) {
    m_shown.append({Kind::SaveFile, title, suggestedPath, Icon::None});
    // Holds the whole suggested path here, and replaces what an earlier open dialog left.
    lastFolder = suggestedPath;
    lastFilter = filter;
    if (m_saveNames.empty()) {
        m_errors << QStringLiteral("unexpected save dialog: ") + title;
        return {};
    }
    const QString name = m_saveNames.front();
    m_saveNames.pop_front();
    return name;
}

int ScriptedPrompts::askChoice(QWidget*, const QString& text, const QString& title, const QStringList& choices,
                               Icon icon) {
    m_shown.append({Kind::Choice, title, text, icon});
    lastChoices = choices;
    if (m_choices.empty()) {
        m_errors << QStringLiteral("unexpected box of choices: ") + text;
        return -1;
    }
    const int index = m_choices.front();
    m_choices.pop_front();
    return index;
}
