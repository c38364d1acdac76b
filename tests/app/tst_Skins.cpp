/*
 * Reads each numbered skin file, splits it into rules with a small parser of its own and looks
 * colours up in them. Those colours serve two purposes: the contrast of every pair in kPairs is
 * computed from them, and they are the expected values for pixels of a form that Qt has styled
 * with the same file. The parser covers just flat rules with comma-separated selectors, so a skin
 * using richer syntax would need it extended. Warnings from Qt reach the paint test through a
 * global list, which is emptied before each skin.
 */
#include <QtTest>

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QWidget>

#include <cmath>

// Checks the 48 generated skin files as the windows will use them: all there, each one accepted
// by Qt's style-sheet parser and painted, and every text colour readable on its background.
namespace {

// ZORV_SKIN_DIR has to be defined by the build as a quoted string, because QStringLiteral accepts
// only a literal.
const QString kSkinDir = QStringLiteral(ZORV_SKIN_DIR);

// One block of the sheet. A property given twice in the same block keeps its later value, since
// inserting into the hash replaces the earlier one.
struct Rule {
    QStringList selectors;
    QHash<QString, QString> declarations;
};

// A file that cannot be opened gives the same empty string as an empty file, so callers must check
// for emptiness before trusting a look-up.
QString readSkin(int number) {
    QFile file(QStringLiteral("%1/%2.skn").arg(kSkinDir).arg(number));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    return QString::fromUtf8(file.readAll());
}

// Turns "QLabel, QFrame { color: #fff; }" into one rule with two selectors and one declaration.
// Rules stay in file order, which lookup relies on. The sheet is taken by value because the
// comments are cut out of it.
QList<Rule> parseRules(QString sheet) {
    // The shortest match ends at the first closing mark, so text between two comments survives,
    // and the option lets a comment span lines. Comments must go first, as a brace or semicolon
    // inside one would split the sheet in the wrong place.
    static const QRegularExpression comment(QStringLiteral("/\\*.*?\\*/"),
                                            QRegularExpression::DotMatchesEverythingOption);
    sheet.remove(comment);
    QList<Rule> rules;
    for (const QString& block : sheet.split(QLatin1Char('}'), Qt::SkipEmptyParts)) {
        const int brace = block.indexOf(QLatin1Char('{'));
        // The white space after the last closing brace arrives here as a block without an opening
        // one.
        if (brace < 0) continue;
        Rule rule;
        for (const QString& selector : block.left(brace).split(QLatin1Char(',')))
            rule.selectors << selector.simplified();
        for (const QString& declaration : block.mid(brace + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            // Splitting at the first colon keeps later ones in the value: "image: url(:/a.png)"
            // gives "image" and "url(:/a.png)". Blank remains after the last semicolon have no
            // colon and are skipped.
            const int colon = declaration.indexOf(QLatin1Char(':'));
            if (colon > 0)
                rule.declarations.insert(declaration.left(colon).trimmed(), declaration.mid(colon + 1).trimmed());
        }
        rules << rule;
    }
    return rules;
}

// The value a selector gets for a property: the last rule naming the selector wins, and a
// pseudo-state (":hover") that does not set the property takes it from the plain selector.
QString lookup(const QList<Rule>& rules, QString selector, const QString& property) {
    // Each round either returns or shortens the selector, so the loop ends. "QPushButton:hover" is
    // tried as written and then as "QPushButton"; if that has no value either, nothing is left to
    // strip and the result is empty.
    for (;;) {
        QString value;
        // There is no early exit, so a later rule overwrites an earlier one. Only file order
        // counts here, not how specific a selector is.
        for (const Rule& rule : rules)
            if (rule.selectors.contains(selector) && rule.declarations.contains(property))
                value = rule.declarations.value(property);
        if (!value.isEmpty()) return value;
        // Matches a single colon with a name at the very end. The look-behind protects
        // sub-controls: "QTableView::item:selected" loses ":selected", but "QTableView::item"
        // stays whole and does not fall back to "QTableView".
        static const QRegularExpression pseudoState(QStringLiteral("(?<!:):[a-z-]+$"));
        const QString plain = QString(selector).remove(pseudoState);
        if (plain == selector) return {};
        selector = plain;
    }
}

// Relative luminance, from 0 for black to 1 for white. Each channel is first converted from its
// sRGB value to linear light, then weighted by how bright the eye finds it; the weights add up to
// 1. Middle grey (128) comes to about 0.22, not 0.5. Transparency is ignored.
double luminance(const QColor& c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// Runs from 1 for equal colours to 21 for black on white: 1.05 / 0.05. The order of the arguments
// does not matter, and the added 0.05 keeps the divisor above zero. Grey 128 on white gives about
// 3.95, enough for a minimum of 3.0 but not for 4.5.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The selectors and properties are passed to lookup exactly as written, so they must match the
// spelling in the skins after white space is simplified. The minimum is the lowest contrast ratio
// accepted.
struct Pair {
    const char* textSelector;
    const char* textProperty;
    const char* backgroundSelector;
    const char* backgroundProperty;
    double minimum;
};

// Text (or a mark) and the background it is drawn on. Labels, check boxes, option buttons and group titles
// are transparent, so they are checked on the window and on a frame. Disabled text is meant to
// look faded and only has to stay legible.
const Pair kPairs[] = {
    {"QWidget", "color", "QWidget", "background-color", 4.5},
    {"QWidget", "selection-color", "QWidget", "selection-background-color", 4.5},
    {"QLabel", "color", "QWidget", "background-color", 4.5},
    {"QLabel", "color", ".QFrame", "background-color", 4.5},
    {"QLabel", "color", "QGroupBox", "background-color", 4.5},
    {"QCheckBox", "color", "QWidget", "background-color", 4.5},
    {"QCheckBox", "color", ".QFrame", "background-color", 4.5},
    {"QRadioButton", "color", "QWidget", "background-color", 4.5},
    {"QRadioButton", "color", ".QFrame", "background-color", 4.5},
    {"QGroupBox::title", "color", "QWidget", "background-color", 4.5},
    {"QGroupBox::title", "color", ".QFrame", "background-color", 4.5},
    {"QPushButton", "color", "QPushButton", "background-color", 4.5},
    {"QPushButton:hover", "color", "QPushButton:hover", "background-color", 4.5},
    {"QPushButton:pressed", "color", "QPushButton:pressed", "background-color", 4.5},
    {"QLineEdit", "color", "QLineEdit", "background-color", 4.5},
    {"QTextEdit", "color", "QTextEdit", "background-color", 4.5},
    {"QComboBox", "color", "QComboBox", "background-color", 4.5},
    {"QSpinBox", "color", "QSpinBox", "background-color", 4.5},
    {"QComboBox QAbstractItemView", "color", "QComboBox QAbstractItemView", "background-color", 4.5},
    {"QComboBox QAbstractItemView", "selection-color", "QComboBox QAbstractItemView",
     "selection-background-color", 4.5},
    {"QTableView", "color", "QTableView", "background-color", 4.5},
    {"QTableView", "selection-color", "QTableView", "selection-background-color", 4.5},
    {"QTableView::item:selected", "color", "QTableView::item:selected", "background-color", 4.5},
    {"QHeaderView::section", "color", "QHeaderView::section", "background-color", 4.5},
    {"QProgressBar", "color", "QProgressBar", "background-color", 4.5},
    {"QProgressBar", "color", "QProgressBar::chunk", "background-color", 4.5},
    {"QToolTip", "color", "QToolTip", "background-color", 4.5},
    {"QPushButton:disabled", "color", "QPushButton:disabled", "background-color", 3.0},
    {"QLineEdit:disabled", "color", "QLineEdit:disabled", "background-color", 3.0},
    {"QLabel:disabled", "color", "QWidget", "background-color", 3.0},
    {"QLabel:disabled", "color", ".QFrame", "background-color", 3.0},
    // A ticked box and a chosen option must stand out from unticked ones and from the window.
    {"QCheckBox::indicator:checked", "background-color", "QCheckBox::indicator", "background-color", 3.0},
    {"QCheckBox::indicator:checked", "background-color", "QWidget", "background-color", 3.0},
    {"QCheckBox::indicator:checked", "background-color", ".QFrame", "background-color", 3.0},
};

// Global because a Qt message handler is a plain function and cannot carry an object of its own.
QStringList g_styleSheetWarnings;

// Keeps Qt's complaints about style sheets, whatever their capitals. Other messages are dropped
// while this handler is installed, so it should stay in place only briefly.
void catchStyleSheetWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && message.contains(QLatin1String("stylesheet"), Qt::CaseInsensitive))
        g_styleSheetWarnings << message;
}

void addSkinRows() {
    QTest::addColumn<int>("number");
    for (int n = 1; n <= 48; ++n) QTest::addRow("skin %d", n) << n;
}

}  // namespace

class tst_Skins final : public QObject {
    Q_OBJECT

private slots:
    void allSkinsAreThereAndDistinct();
    // QtTest pairs a test with the "_data" function of the same name and runs it once per row, so
    // a failure names the skin concerned and the remaining skins are still checked.
    void textIsReadableOnItsBackground_data() { addSkinRows(); }
    void textIsReadableOnItsBackground();
    void qtAcceptsAndPaintsTheSkin_data() { addSkinRows(); }
    void qtAcceptsAndPaintsTheSkin();
};

void tst_Skins::allSkinsAreThereAndDistinct() {
    // The skin name file delivered with the skins has to select skin 1.
    QFile current(kSkinDir + QStringLiteral("/skin.txt"));
    QVERIFY(current.open(QIODevice::ReadOnly | QIODevice::Text));
    QCOMPARE(QString::fromUtf8(current.readAll()).trimmed(), QStringLiteral("1"));

    // Holds one string per skin, made of window colour, button colour and button border. Two skins
    // that agree in all three collapse into one entry, and the size falls below 48.
    QSet<QString> looks;
    int dark = 0;
    for (int n = 1; n <= 48; ++n) {
        const QString sheet = readSkin(n);
        QVERIFY2(!sheet.isEmpty(), qPrintable(QStringLiteral("skin %1 is missing or empty").arg(n)));
        // The program sets its own font; a skin must not replace it.
        QVERIFY2(!sheet.contains(QLatin1String("font")), qPrintable(QStringLiteral("skin %1 sets a font").arg(n)));
        const QList<Rule> rules = parseRules(sheet);
        const QColor window(lookup(rules, QStringLiteral("QWidget"), QStringLiteral("background-color")));
        // A missing background gives an empty string and so an invalid colour, which must not be
        // counted as a dark skin.
        QVERIFY(window.isValid());
        // For greys the limit lies between 123, which counts as dark, and 124, which does not.
        if (luminance(window) < 0.2) ++dark;
        looks.insert(window.name() + lookup(rules, QStringLiteral("QPushButton"), QStringLiteral("background-color")) +
                     lookup(rules, QStringLiteral("QPushButton"), QStringLiteral("border")));
    }
    QCOMPARE(looks.size(), 48);
    // At least a quarter and at most three quarters of the 48 skins may be dark, so the choice
    // does not lean wholly to one side.
    QVERIFY2(dark >= 12 && dark <= 36, qPrintable(QStringLiteral("%1 dark skins").arg(dark)));
}

void tst_Skins::textIsReadableOnItsBackground() {
    QFETCH(int, number);
    const QList<Rule> rules = parseRules(readSkin(number));
    // Without this a missing skin would be reported as a long list of pairs that have no colour.
    QVERIFY(!rules.isEmpty());
    // Problems are gathered instead of failing at the first, so one run lists every unreadable
    // pair of the skin.
    QStringList problems;
    for (const Pair& pair : kPairs) {
        const QString text = lookup(rules, QLatin1String(pair.textSelector), QLatin1String(pair.textProperty));
        const QString background =
            lookup(rules, QLatin1String(pair.backgroundSelector), QLatin1String(pair.backgroundProperty));
        const QColor textColour(text), backgroundColour(background);
        // Catches both a property no rule sets and a value that is not a plain colour, such as a
        // gradient. An invalid QColor reads as black, so going on would produce a ratio that looks
        // real but means nothing.
        if (!textColour.isValid() || !backgroundColour.isValid()) {
            problems << QStringLiteral("%1 %2 / %3 %4: no colour (\"%5\", \"%6\")")
                            .arg(QLatin1String(pair.textSelector), QLatin1String(pair.textProperty),
                                 QLatin1String(pair.backgroundSelector), QLatin1String(pair.backgroundProperty), text,
                                 background);
            continue;
        }
        const double ratio = contrast(textColour, backgroundColour);
        // The unrounded ratio is compared, so 4.499 fails against 4.5 although the message prints
        // it as 4.50.
        if (ratio < pair.minimum)
            problems << QStringLiteral("%1 %2 on %3 %4: %5 on %6 is %7:1, needs %8:1")
                            .arg(QLatin1String(pair.textSelector), QLatin1String(pair.textProperty),
                                 QLatin1String(pair.backgroundSelector), QLatin1String(pair.backgroundProperty), text,
                                 background)
                            .arg(ratio, 0, 'f', 2)
                            .arg(pair.minimum);
    }
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

void tst_Skins::qtAcceptsAndPaintsTheSkin() {
    QFETCH(int, number);
    const QString sheet = readSkin(number);
    const QList<Rule> rules = parseRules(sheet);
    const QColor window(lookup(rules, QStringLiteral("QWidget"), QStringLiteral("background-color")));
    const QColor panel(lookup(rules, QStringLiteral(".QFrame"), QStringLiteral("background-color")));
    const QColor button(lookup(rules, QStringLiteral("QPushButton"), QStringLiteral("background-color")));
    const QColor input(lookup(rules, QStringLiteral("QLineEdit"), QStringLiteral("background-color")));

    QWidget form;
    // Right-to-left direction does not mirror positions given through setGeometry, so the sample
    // points further down still count from the left edge.
    form.setLayoutDirection(Qt::RightToLeft);
    form.resize(320, 200);
    auto* face = new QPushButton(&form);
    face->setGeometry(10, 10, 80, 30);
    auto* frame = new QFrame(&form);
    frame->setGeometry(120, 10, 180, 100);
    auto* label = new QLabel(frame);  // transparent: shows the frame behind it
    label->setGeometry(10, 10, 100, 40);
    auto* edit = new QLineEdit(&form);
    edit->setGeometry(10, 130, 120, 30);

    g_styleSheetWarnings.clear();
    // The handler covers both setting the sheet and painting, as Qt may complain at either step.
    // The previous one is put back before the check, because a failure returns at once and would
    // leave later messages swallowed.
    const QtMessageHandler previous = qInstallMessageHandler(catchStyleSheetWarnings);
    form.setStyleSheet(sheet);
    // Grabbing paints the form and its children into an image without showing a window.
    const QImage image = form.grab().toImage();
    qInstallMessageHandler(previous);
    QVERIFY2(g_styleSheetWarnings.isEmpty(), qPrintable(g_styleSheetWarnings.join(QLatin1Char('\n'))));

    const qreal scale = image.devicePixelRatio();
    // Points are given in widget coordinates and the image is in device pixels: at a ratio of 2
    // the point (300, 180) is read at (600, 360).
    auto pixel = [&](int x, int y) { return image.pixelColor(qRound(x * scale), qRound(y * scale)).name(); };
    // This point lies below the frame and clear of all the children. The next is the middle of the
    // button, which has no text to get in the way. Of the two frame points, (280, 90) is beside
    // the label and (180, 30) is inside it, so the second fails if a skin gives labels a
    // background. The last falls in the empty line edit.
    QCOMPARE(pixel(300, 180), window.name());
    QCOMPARE(pixel(50, 25), button.name());
    QCOMPARE(pixel(280, 90), panel.name());
    QCOMPARE(pixel(180, 30), panel.name());
    QCOMPARE(pixel(110, 145), input.name());
}

// The macro creates the QApplication that widgets need before any test runs. The moc output is
// included after it because the class is declared in this source file and has to be complete by
// then.
QTEST_MAIN(tst_Skins)
#include "tst_Skins.moc"
