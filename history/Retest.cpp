/*
 * Handles a retest request in two passes over StartRetest, one to learn whether it can go ahead
 * and one, after the examiner agrees, to carry it out, and reports the outcome in a message or a
 * timed notice.
 */
#include "history/Retest.h"

#include "shell/Shell.h"
#include "shell/TimedNotice.h"
#include "records/Administrations.h"

namespace history {

bool OfferRetest(QWidget* parent, Shell& shell, const QString& code) {
    const QString database = shell.installation.subjectDatabase();
    const RetestOutcome possible = StartRetest(database, code, QDateTime::currentDateTime(), true);
    if (possible == RetestOutcome::NotScored) {
        shell.prompts.message(
            parent,
            QStringLiteral("برای آزمون مجدد، پاسخنامه کنونی این آزمودنی باید کلیدگذاری شده باشد. "
                           "اگر آزمودنی با این کد ثبت شده است، ابتدا پاسخ‌های او را در «کليد "
                           "گذاري» "
                           "نمره‌گذاری کنید."),
            QStringLiteral("Zorv"), Prompts::Icon::Information);
        return false;
    }
    // The question is put only when the first pass came out as Started; a no ends the request
    // without a message.
    if (possible == RetestOutcome::Started &&
        !shell.prompts.askYesNo(parent,
                                QStringLiteral("آزمون مجدد برای آزمودنی با کد «%1» شروع شود؟\n"
                                               "پاسخنامه کنونی او با نمره‌هایش در سوابق آزمون می‌ماند و "
                                               "پاسخ‌ها "
                                               "برای آزمون تازه خالی می‌شود.")
                                    .arg(code),
                                QStringLiteral("Zorv")))
        return false;
    // Any other outcome of the first pass comes here unasked, and the short circuit then keeps the
    // second call from running. The second outcome is tested too, because the data may have
    // changed while the question was open.
    if (possible != RetestOutcome::Started || StartRetest(database, code) != RetestOutcome::Started) {
        shell.prompts.message(parent, QStringLiteral("آزمون مجدد شروع نشد؛ پرونده آزمودنی تغییری نکرد."),
                              QStringLiteral("Zorv"), Prompts::Icon::Warning);
        return false;
    }
    ShowTimedNotice(parent, QStringLiteral("آزمون مجدد آماده است؛ آزمودنی می‌تواند آزمون را دوباره "
                                           "بدهد."));
    return true;
}

}  // namespace history
