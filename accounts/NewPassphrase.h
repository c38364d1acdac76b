#pragma once

#include <QString>

#include <functional>
#include <optional>

class Prompts;
class QWidget;

// The fewest characters a passphrase of an encrypted backup may have.
constexpr int kMinimumBackupPassphrase = 8;

// Asks for a new backup passphrase (prompt), checks its length, asks for it again and compares
// the two. Returns the passphrase; otherwise nothing, after refused was called with tooShort or
// mismatch, or with an empty text when either box was cancelled.
std::optional<QString> AskNewPassphrase(Prompts& prompts, QWidget* parent, const QString& prompt,
                                        const QString& title, const QString& tooShort, const QString& mismatch,
                                        const std::function<void(const QString& why)>& refused);
