#include "TestProgramFolder.h"
#include "shell/Installation.h"
#include "shell/Startup.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QTextLayout>
#include <QTranslator>
#include <QtTest>

namespace {

// The program folder, as main() finds it.
const Installation& program() {
    static const Installation installation(TestProgramFolder::builtProgramFolder());
    return installation;
}

// Notes the application's font at the moment each message is shown.
class FontAtMessage final : public Prompts {
public:
    QStringList families;
    void message(QWidget*, const QString&, const QString&, Icon) override {
        families << QFontInfo(QApplication::font()).family();
    }
    bool askYesNo(QWidget*, const QString&, const QString&, Icon) override { return false; }
    std::optional<QString> inputText(QWidget*, const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> inputSecret(QWidget*, const QString&, const QString&) override { return std::nullopt; }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
};

}  // namespace

// The program's font set, as the program's own start prepares it before Qt uses the first font:
// the screen font draws Persian, the report font and the system's sans-serif are there, and the
// rest of the distribution's fonts are not listed. This process starts as main() does: the
// system's fonts are read on a thread of their own and taken up later.
class tst_Fonts final : public QObject {
    Q_OBJECT

    static QStringList familiesDrawing(const QString& text) {
        QTextLayout layout(text, QApplication::font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QStringList families;
        for (const QGlyphRun& run : layout.glyphRuns()) families << run.rawFont().familyName();
        return families;
    }

private slots:
    // Runs first: nothing has taken the fonts up yet. A message of the start (a second copy, a
    // missing database) shown before the first window finishes the setup and reads in the screen font.
    // The taskbar finds the program's desktop entry: by its file name on Wayland, and on X11 by
    // the entry's StartupWMClass, which must be the windows' class (the application's name).
    void theWindowsNameTheirDesktopEntry() {
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("example.zorv.Zorv"));
        QFile entry(QFINDTESTDATA("../../packaging/example.zorv.Zorv.desktop"));
        QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'));
        QVERIFY(lines.contains(QStringLiteral("StartupWMClass=") + QCoreApplication::applicationName()));
    }

    // Qt's words that its Persian file leaves in English come from ours; the rest still from Qt's.
    void qtsOwnWordsReadInPersian() {
        QCOMPARE(QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms"),
                 QStringLiteral("پوشه"));
        QCOMPARE(QCoreApplication::translate("QAbstractFileIconProvider", "Drive"), QStringLiteral("درایو"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&بله"));
    }

    void aMessageOfTheStartReadsInTheScreenFont() {
        // The family asked for, not the one found: a look-up would have Qt list the fonts now.
        QVERIFY(QApplication::font().family() != QStringLiteral("Vazirmatn"));
        FontAtMessage shown;
        FontReadyPrompts prompts(shown, program());
        prompts.message(nullptr, QStringLiteral("برنامه در حال اجراست"), QStringLiteral("Zorv"), Prompts::Icon::Information);
        prompts.message(nullptr, QStringLiteral("برنامه در حال اجراست"), QStringLiteral("Zorv"), Prompts::Icon::Information);
        QCOMPARE(shown.families, QStringList({QStringLiteral("Vazirmatn"), QStringLiteral("Vazirmatn")}));
    }

    void persianIsDrawnInTheScreenFont() {
        FinishFontSetup(program());
        QCOMPARE(QFontInfo(QApplication::font()).family(), QStringLiteral("Vazirmatn"));
        const QStringList families = familiesDrawing(QStringLiteral("ثبت نام آزمودني «Zorv» ۱۲۳"));
        QVERIFY(!families.isEmpty());
        for (const QString& family : families) QCOMPARE(family, QStringLiteral("Vazirmatn"));
    }

    void theFontsTheProgramNamesAreThere_data() {
        QTest::addColumn<QString>("family");
        QTest::newRow("reports") << "Noto Sans Arabic";
        QTest::newRow("system sans-serif") << "DejaVu Sans";
    }
    void theFontsTheProgramNamesAreThere() {
        QFETCH(QString, family);
        FinishFontSetup(program());
        QVERIFY2(QFontDatabase::hasFamily(family), qPrintable(QFontDatabase::families().join(QLatin1Char(','))));
        QCOMPARE(QFontInfo(QFont(family)).family(), family);
    }

    // Families that Debian's font packages of this machine install and the program never names.
    void theDistributionsOtherFontsAreNotListed() {
        FinishFontSetup(program());
        const QStringList families = QFontDatabase::families();
        for (const QString& family : families) {
            for (const char* other : {"DejaVu Serif", "DejaVu Sans Mono", "Noto Sans Thai", "Noto Serif", "Nimbus"})
                QVERIFY2(!family.startsWith(QLatin1String(other)), qPrintable(family));
        }
    }
};

int main(int argc, char** argv) {
    StartFontSetup();
    QApplication app(argc, argv);
    QTranslator translator;
    PrepareApplication(app, program(), translator, FontSetup::Deferred);
    tst_Fonts test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_Fonts.moc"
