/*
 * Prompts twice for a new passphrase and stops at the first problem, calling refused once before
 * returning nothing.
 */
#include "accounts/NewPassphrase.h"

#include "shell/Prompts.h"

std::optional<QString> AskNewPassphrase(Prompts& prompts, QWidget* parent, const QString& prompt,
                                        const QString& title, const QString& tooShort, const QString& mismatch,
                                        const std::function<void(const QString& why)>& refused) {
    const std::optional<QString> passphrase = prompts.inputSecret(parent, prompt, title);
    if (!passphrase) {
        refused(QString());
        return std::nullopt;
    }
    // Comes before the second prompt, so a short passphrase is not asked for twice. Seven letters
    // are refused and eight pass; confirming an empty box counts as too short, not as cancelled.
    if (passphrase->size() < kMinimumBackupPassphrase) {
        refused(tooShort);
        return std::nullopt;
    }
    const std::optional<QString> again =
        prompts.inputSecret(parent, QStringLiteral("گذرواژه را دوباره وارد کنيد:"), title);
    if (!again) {
        refused(QString());
        return std::nullopt;
    }
    if (*again != *passphrase) {
        refused(mismatch);
        return std::nullopt;
    }
    return passphrase;
}
