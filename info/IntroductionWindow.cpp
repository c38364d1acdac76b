/*
 * Builds a fixed-size, right-to-left window that shows one text from the subject database and
 * closes through its button or Esc. The constructor creates the controls first and calls load()
 * afterwards, because load() skins the window and writes into m_text3, which must exist by then.
 * NameControlsFromLabels comes last and so works on the finished, filled window.
 */
#include "info/IntroductionWindow.h"

#include "shell/Accessibility.h"
#include "shell/Skin.h"
#include "shell/Twips.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextOption>

IntroductionWindow::IntroductionWindow(Shell& shell, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_shell(shell) {
    setObjectName(QStringLiteral("Frmravansanji"));
    setWindowTitle(QStringLiteral("معرفي پرسشنامه"));
    setFixedSize(twipsSize(8400, 7800));

    m_skinLabel2 = new QLabel(QStringLiteral("پرسشنامه پرخاشگری"), this);
    m_skinLabel2->setObjectName(QStringLiteral("SkinLabel2"));
    QFont heading = m_skinLabel2->font();
    heading.setBold(true);
    heading.setPointSizeF(16);
    m_skinLabel2->setFont(heading);
    m_skinLabel2->setAlignment(Qt::AlignCenter);
    m_skinLabel2->setGeometry(twipsRect(240, 120, 7920, 600));

    m_text3 = new QPlainTextEdit(this);
    m_text3->setObjectName(QStringLiteral("Text3"));
    m_text3->setReadOnly(true);
    m_text3->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text3->setLayoutDirection(Qt::RightToLeft);
    // The direction is set as the document's default option, so it holds for the text that load()
    // puts in later.
    QTextOption rightToLeft = m_text3->document()->defaultTextOption();
    rightToLeft.setTextDirection(Qt::RightToLeft);
    // In a right-to-left layout Qt mirrors a plain AlignRight to the left edge; AlignAbsolute
    // keeps it on the right.
    rightToLeft.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    m_text3->document()->setDefaultTextOption(rightToLeft);
    // The clinic's own Persian face where it is installed, the program's screen font otherwise.
    QFont face = m_text3->font();
    face.setFamilies({QStringLiteral("B Nazanin"), face.family()});
    face.setPointSize(12);
    face.setBold(true);
    m_text3->setFont(face);
    m_text3->setGeometry(twipsRect(240, 840, 7920, 6000));

    m_command1 = new QPushButton(QStringLiteral("خروج"), this);
    m_command1->setObjectName(QStringLiteral("Command1"));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then press
    // this one and close the window.
    m_command1->setAutoDefault(false);
    m_command1->setGeometry(twipsRect(240, 7020, 1440, 480));
    // Command1 also answers the Esc key, which a dialog turns into reject().
    connect(m_command1, &QPushButton::clicked, this, &QDialog::reject);
    load();
    NameControlsFromLabels(this);
}

void IntroductionWindow::load() {
    move(twipsPoint(2340, 200));
    ApplyCurrentSkin(this, m_shell.installation);
    // When the query cannot be opened the text box stays empty and the window still appears.
    if (m_adodc1.open(m_shell.installation.subjectDatabase(), QStringLiteral("SELECT * FROM Theme ")))
        m_text3->setPlainText(m_adodc1.text(QStringLiteral("tafsir")));
}
