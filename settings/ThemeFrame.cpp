/*
 * Lets the user pick a skin by number and puts it on the main window at once. Typing, the two step
 * buttons and open() all end in numberChanged(), which brings the text into range and hands it to
 * changeSkin(). That reads the skin file, records the name, and only then restyles the window and
 * tells the main window through skinChanged. If a step fails, the look stays and the box returns
 * to the name the main window reports.
 */
#include "settings/ThemeFrame.h"

#include "shell/Accessibility.h"
#include "shell/Installation.h"
#include "shell/Shell.h"
#include "shell/Twips.h"
#include "shell/NumberKeyFilter.h"
#include "settings/NumberBox.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>

namespace {
constexpr int kThemeCount = 48;
}

bool WriteSkinName(const Installation& installation, const QString& name) {
    QSaveFile file(installation.skinNameFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    const QByteArray line = name.toUtf8() + '\n';
    if (file.write(line) != line.size()) {
        // Drops the temporary file after a short or failed write, so the old name stays in place.
        file.cancelWriting();
        return false;
    }
    // The new file takes the old one's place only here, so a failure at this point must reach the
    // caller too.
    return file.commit();
}

ThemeFrame::ThemeFrame(Shell& shell, MainWindowHooks hooks, QWidget* parent)
    : QFrame(parent), m_shell(shell), m_hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("Frame6"));
    setFrameShape(QFrame::StyledPanel);
    setGeometry(twipsRect(3015, 1080, 3690, 2415));

    m_txtthema = new QLineEdit(this);
    m_txtthema->setObjectName(QStringLiteral("Txtthema"));
    m_txtthema->setAlignment(Qt::AlignCenter);
    m_txtthema->setLayoutDirection(Qt::RightToLeft);
    m_txtthema->setGeometry(twipsRect(1245, 300, 1200, 420));
    // Named by hand because the frame has no label; NameControlsFromLabels() leaves such a name
    // alone.
    m_txtthema->setAccessibleName(QStringLiteral("شماره تم"));
    m_txtthema->installEventFilter(new NumberKeyFilter(m_txtthema));

    m_comdtnext = new QPushButton(QStringLiteral("بعدي"), this);
    m_comdtnext->setObjectName(QStringLiteral("Comdtnext"));
    m_comdtnext->setGeometry(twipsRect(1965, 960, 1440, 420));
    m_comdtback = new QPushButton(QStringLiteral("قبلي"), this);
    m_comdtback->setObjectName(QStringLiteral("Comdtback"));
    m_comdtback->setGeometry(twipsRect(285, 960, 1440, 420));
    m_command46 = new QPushButton(QStringLiteral("خروج"), this);
    m_command46->setObjectName(QStringLiteral("Command46"));
    m_command46->setGeometry(twipsRect(1125, 1680, 1440, 420));

    // textChanged also fires for setText(), which is how step() and open() get their number
    // applied.
    connect(m_txtthema, &QLineEdit::textChanged, this, &ThemeFrame::numberChanged);
    connect(m_comdtnext, &QPushButton::clicked, this, [this] { step(+1); });
    connect(m_comdtback, &QPushButton::clicked, this, [this] { step(-1); });
    connect(m_command46, &QPushButton::clicked, this, &ThemeFrame::hide);
    hide();
    NameControlsFromLabels(this);
    UseEnterKey(this);
}

void ThemeFrame::open() {
    setGeometry(twipsRect(3015, 1080, 3690, 2415));
    // Shown before FocusFirstBox(), which passes over controls that are not visible.
    show();
    raise();
    setNumber(m_hooks.skinName ? m_hooks.skinName() : QString());
    FocusFirstBox(this);
}

void ThemeFrame::setNumber(const QString& text) {
    // setText() with the same text emits no textChanged, so the skin is applied directly.
    if (m_txtthema->text() == text) numberChanged();
    else m_txtthema->setText(text);
}

void ThemeFrame::step(int by) {
    // The sum may leave the range, and numberChanged() brings it back: 48 + 1 gives 49 and then
    // 48, 1 - 1 gives 0 and then 1.
    setNumber(QString::number(ClampNumberText(m_txtthema->text(), kThemeCount).toInt() + by));
}

void ThemeFrame::numberChanged() {
    const QString text = m_txtthema->text();
    const QString name = ClampNumberText(text, kThemeCount);
    if (name != text) {
        // Without the blocker the corrected text, such as "7" for "07", would re-enter this method
        // and apply the skin twice.
        const QSignalBlocker blocker(m_txtthema);
        m_txtthema->setText(name);
        // An erased box comes back as "1" selected, so the next digit typed replaces it.
        if (text.isEmpty()) m_txtthema->selectAll();
    }
    if (changeSkin(name)) return;
    // The main window keeps its look; the box goes back to the skin it wears.
    const QSignalBlocker blocker(m_txtthema);
    m_txtthema->setText(m_hooks.skinName ? ClampNumberText(m_hooks.skinName(), kThemeCount) : QString());
}

bool ThemeFrame::changeSkin(const QString& name) {
    const Installation& installation = m_shell.installation;
    // Opened before skin.txt is written, so a skin whose file cannot be opened is not recorded.
    QFile skin(installation.skinFile(name));
    if (!skin.open(QIODevice::ReadOnly | QIODevice::Text)) {
        m_shell.prompts.message(window(),
                                QStringLiteral("فایل تم شماره %1 پیدا نشد یا خوانده نمی‌شود؛ ظاهر برنامه تغییر نکرد.")
                                    .arg(name),
                                QStringLiteral("Zorv"), Prompts::Icon::Warning);
        return false;
    }
    const QString sheet = QString::fromUtf8(skin.readAll());
    if (!WriteSkinName(installation, name)) {
        m_shell.prompts.message(window(),
                                QStringLiteral("تم انتخاب‌شده در فایل skin.txt نوشته نشد؛ ظاهر برنامه تغییر نکرد."),
                                QStringLiteral("Zorv"), Prompts::Icon::Warning);
        return false;
    }
    window()->setStyleSheet(sheet);
    CallHook(m_hooks.skinChanged, name);
    return true;
}
