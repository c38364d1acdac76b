/*
 * Runs an export from the save dialog to the closing message, on the window's own thread. The
 * chosen path decides the format, and ExportSubjects does the writing while calling back into two
 * lambdas that move the progress box and report its cancel button. Because no other thread is
 * involved, the window stays alive only through the events handled in the progress callback. The
 * outcome then decides whether the folder is remembered and the export recorded.
 */
#include "export/SubjectExport.h"

#include "shell/Access.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QStandardPaths>

#include "shell/Shell.h"
#include "shell/TimedNotice.h"
#include "export/ExportPreferences.h"
#include "export/ExportSubjects.h"
#include "subjects/PersianCalendar.h"

namespace dataout {

namespace {

const QString kTitle = QStringLiteral("Zorv");

// Describes the list in words for the export's context. A restriction of Group to 2 reads as the
// Persian word for group, then = 2; a field without a translation here keeps its database name.
QString restrictionText(const ListRestriction& restriction) {
    if (!restriction.isSet()) return QStringLiteral("همه آزمودني ها");
    QString field = restriction.field;
    if (field.compare(QLatin1String("Group"), Qt::CaseInsensitive) == 0)
        field = QStringLiteral("گروه");
    else if (field.compare(QLatin1String("FName"), Qt::CaseInsensitive) == 0)
        field = QStringLiteral("نام");
    else if (field.compare(QLatin1String("LName"), Qt::CaseInsensitive) == 0)
        field = QStringLiteral("نام خانوادگي");
    return field + QStringLiteral(" = ") + restriction.value;
}

QString startFolder(const Shell& shell) {
    // The remembered folder may have been deleted or be on a drive that is gone, so it is used
    // only if it still exists; next come the documents folder and the home folder.
    const QString remembered = LastExportFolder(shell.installation.settingsDatabase());
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir()) return remembered;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

}  // namespace

QString SuggestedExportName(const QDate& today) {
    return QStringLiteral("Zorv-") + ToPersianDate(today, 4) + QStringLiteral(".xlsx");
}

void ExportSubjectList(QWidget* parent, Shell& shell, const ListRestriction& restriction,
                       const QDate& today) {
    const QString suggested = QDir(startFolder(shell)).filePath(SuggestedExportName(today));
    QString path =
        shell.prompts.saveFileName(parent, QStringLiteral("ذخيره آزمودني ها براي Excel، SPSS و R"), suggested,
                                   QStringLiteral("Excel (*.xlsx);;SPSS (*.sav);;CSV UTF-8 (*.csv)"));
    // An empty path means that no file was chosen, so nothing is started or recorded.
    if (path.isEmpty()) return;
    std::optional<Format> format = FormatOfPath(path);
    if (!format) {
        // A name typed without one of the three types gets the workbook's.
        path += QStringLiteral(".xlsx");
        format = Format::Xlsx;
    }

    QProgressDialog progress(QStringLiteral("در حال ذخيره آزمودني ها…"), QStringLiteral("انصراف"), 0, 100,
                             parent);
    progress.setObjectName(QStringLiteral("ExportProgress"));
    progress.setWindowTitle(kTitle);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    // The bar reaches its maximum before the file is completed. With automatic closing or
    // resetting, the box would vanish while that last step still runs.
    progress.setAutoClose(false);
    progress.setAutoReset(false);

    ExportOptions options;
    options.context = {today, restrictionText(restriction)};
    options.progressed = [&progress](qint64 done, qint64 total) {
        // The first call, with 0 rows done, replaces the provisional maximum of 100 by the row
        // count. An empty list keeps 100, since a maximum of 0 would turn the bar into a busy
        // indicator.
        if (total > 0 && progress.maximum() != int(total)) progress.setMaximum(int(total));
        progress.setValue(int(done));
        if (done == total) progress.setLabelText(QStringLiteral("در حال کامل کردن فايل…"));
        // The export runs on the window's thread: the cancel button and repaints are served here.
        // Until the box shows, and with it blocks the directory, no click or key is taken, so
        // nothing can delete a subject or start a second export halfway through.
        QCoreApplication::processEvents(progress.isVisible() ? QEventLoop::AllEvents
                                                             : QEventLoop::ExcludeUserInputEvents);
    };
    // Inside the row loop this is asked right after progressed, whose event handling has just
    // delivered a click. Once the file is being completed it is no longer asked, so a late click
    // does not stop the export.
    options.cancelled = [&progress] { return progress.wasCanceled(); };

    const ExportOutcome outcome =
        ExportSubjects(shell.installation.subjectDatabase(), restriction, *format, path, options);
    // Stops the timer that would show the dialog after its minimum duration, even now.
    progress.reset();
    // With automatic closing off, reset leaves a visible box open, so it is hidden here.
    progress.hide();
    switch (outcome.kind) {
        case ExportOutcome::Kind::Written:
            // Only a successful export changes the remembered folder. The result is ignored:
            // failing to remember it does not make the export a failure.
            RememberExportFolder(shell.installation.settingsDatabase(), QFileInfo(path).absolutePath());
            shell.record(audit::Export(), QFileInfo(path).fileName());
            ShowTimedNotice(parent, QStringLiteral("اطلاعات %1 آزمودني با موفقيت ذخيره شد").arg(outcome.rows),
                            2000);
            break;
        case ExportOutcome::Kind::Cancelled:
            ShowTimedNotice(parent, QStringLiteral("ذخيره لغو شد و فايلي ساخته نشد"));
            break;
        case ExportOutcome::Kind::Failed:
            // Both texts go into one arg call, which fills the places in a single pass; with two
            // chained calls, a %2 inside the path would be taken for a place to fill.
            shell.prompts.message(parent,
                                  QStringLiteral("فايل «%1» ذخيره نشد و فايلي ساخته نشد.\n%2")
                                      .arg(QDir::toNativeSeparators(path), outcome.description),
                                  kTitle, Prompts::Icon::Warning);
            break;
    }
}

}  // namespace dataout
