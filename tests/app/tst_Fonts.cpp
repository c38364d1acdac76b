#include "TestProgramFolder.h"
#include "app/Installation.h"
#include "app/Startup.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QTextLayout>
#include <QTranslator>
#include <QtTest>

// The program's font set, as the program's own start prepares it before Qt uses the first font:
// the screen font draws Persian, the report font and the system's sans-serif are there, and the
// rest of the distribution's fonts are not listed.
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
    void persianIsDrawnInTheScreenFont() {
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
        QVERIFY2(QFontDatabase::hasFamily(family), qPrintable(QFontDatabase::families().join(QLatin1Char(','))));
        QCOMPARE(QFontInfo(QFont(family)).family(), family);
    }

    // Families that Debian's font packages of this machine install and the program never names.
    void theDistributionsOtherFontsAreNotListed() {
        const QStringList families = QFontDatabase::families();
        for (const QString& family : families) {
            for (const char* other : {"DejaVu Serif", "DejaVu Sans Mono", "Noto Sans Thai", "Noto Serif", "Nimbus"})
                QVERIFY2(!family.startsWith(QLatin1String(other)), qPrintable(family));
        }
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTranslator translator;
    PrepareApplication(app, Installation(TestProgramFolder::builtProgramFolder()), translator);
    tst_Fonts test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_Fonts.moc"
