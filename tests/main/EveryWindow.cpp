/*
 * Gives the list of names, builds the window for a name and then clicks it into the state named. A
 * caller runs them in that order and shows the window between the last two. The name is the one
 * link between the steps, so a new entry needs its branch in MakeWindow() and, if it names a
 * state, a click in OpenWindowState().
 */
#include "EveryWindow.h"

#include <QPushButton>

#include "app/Frm1.h"
#include "app/exitpro.h"
#include "backup/Frmbackup.h"
#include "info/About.h"
#include "info/Frmravansanji.h"
#include "scoring/Frm3.h"
#include "scoring/FrmkLID.h"
#include "subjects/FrmCode.h"
#include "testing/FrmTest.h"
#include "testing/Frmpas2.h"
#include "update/FrmUpdate.h"

QStringList EveryWindowName() {
    return {QStringLiteral("Frm1"),
            QStringLiteral("Frm1 registration"),
            QStringLiteral("Frm1 settings"),
            QStringLiteral("Frm1 settings theme"),
            QStringLiteral("Frm1 settings clinic"),
            QStringLiteral("Frm1 settings items"),
            QStringLiteral("exitpro"),
            QStringLiteral("FrmTest opening"),
            QStringLiteral("FrmTest answering"),
            QStringLiteral("Frmpas2"),
            QStringLiteral("FrmkLID"),
            QStringLiteral("Frm3"),
            QStringLiteral("FrmCode"),
            QStringLiteral("Frmbackup"),
            QStringLiteral("FrmUpdate"),
            QStringLiteral("Frmravansanji"),
            QStringLiteral("About")};
}

std::unique_ptr<QWidget> MakeWindow(const QString& name, Shell& shell) {
    // The names that begin with Frm1 all build the same main window; what sets them apart is done
    // later by clicks.
    if (name.startsWith(QLatin1String("Frm1"))) {
        auto main = std::make_unique<Frm1>(shell);
        // Returns at once, so a dialog opened from the main window does not block the caller.
        main->setModalRunner([](QDialog&) {});
        return main;
    }
    if (name == QLatin1String("exitpro")) return std::make_unique<exitpro>(shell);
    if (name.startsWith(QLatin1String("FrmTest"))) return std::make_unique<FrmTest>(shell);
    if (name == QLatin1String("Frmpas2")) return std::make_unique<Frmpas2>(shell);
    if (name == QLatin1String("FrmkLID")) return std::make_unique<FrmkLID>(shell);
    if (name == QLatin1String("Frm3")) {
        auto chart = std::make_unique<Frm3>(shell);
        // The first score, 12, is the one tst_Accessibility expects in the name of the chart's
        // bar.
        chart->setScores(QStringLiteral("12"), QStringLiteral("7"), QStringLiteral("20"));
        return chart;
    }
    if (name == QLatin1String("FrmCode"))
        return std::make_unique<FrmCode>(shell, [](QWidget*, const QString&) {});
    if (name == QLatin1String("Frmbackup")) return std::make_unique<Frmbackup>(shell);
    if (name == QLatin1String("FrmUpdate")) return std::make_unique<FrmUpdate>(shell, 1, 0, QString());
    if (name == QLatin1String("Frmravansanji")) return std::make_unique<Frmravansanji>(shell);
    if (name == QLatin1String("About")) return std::make_unique<About>(nullptr, MakerAddresses{});
    // An unknown name gives null, which callers must check.
    return nullptr;
}

void OpenWindowState(const QString& name, QWidget* window) {
    const auto click = [window](const char* button) {
        // A button that is not found is passed over without an error.
        if (auto* b = window->findChild<QPushButton*>(QLatin1String(button))) b->click();
    };
    if (name == QLatin1String("Frm1 registration")) click("Command1");
    // Opens the settings first; the three names below then add a second click.
    if (name.startsWith(QLatin1String("Frm1 settings"))) click("Command9");
    if (name == QLatin1String("Frm1 settings theme")) click("Command68");
    if (name == QLatin1String("Frm1 settings clinic")) click("CmdClinic");
    if (name == QLatin1String("Frm1 settings items")) click("CmdItems");
    if (name == QLatin1String("FrmTest answering")) click("Command1");
}
