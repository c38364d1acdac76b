#include "settings/ClinicDetailsFrame.h"

#include "shell/Accessibility.h"
#include "shell/Bidi.h"
#include "shell/Binding.h"
#include "shell/Shell.h"
#include "shell/TimedNotice.h"
#include "shell/Twips.h"
#include "store/RecordSet.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

ClinicDetailsFrame::ClinicDetailsFrame(RecordSet& settings, Shell& shell, MainWindowHooks hooks, QWidget* parent)
    : QFrame(parent), m_settings(settings), m_shell(shell), m_hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("Frame9"));
    setFrameShape(QFrame::StyledPanel);
    // The frame opens over the settings frame, whose buttons must not show through it.
    setAutoFillBackground(true);
    setGeometry(twipsRect(1635, 640, 6680, 4935));

    struct Field {
        const char* field;
        const char* label;
    };
    // Labels carry their colon where a right-to-left reader meets it after the word; they read
    // left to right so the colon stays on the side of the box. The contact lines are addresses,
    // handles and numbers, and read left to right in their boxes too.
    const Field fields[] = {
        {"Name", ":نام كلينيك "}, {"Adress", " :آدرس"},  {"T1", ":ايميل"},
        {"T2", " :تلگرام"},       {"T3", ":اينستاگرام"}, {"T4", " :سايت"},
        {"T5", ":تويتر"},         {"T6", " :تلفن"},      {"T11", " :كد آزمودني"},
    };
    int top = 180;
    for (const Field& f : fields) {
        const QString field = QString::fromUtf8(f.field);
        auto* label = new QLabel(LeftToRightCaption(QString::fromUtf8(f.label)), this);
        label->setObjectName(QStringLiteral("Lbl") + field);
        label->setLayoutDirection(Qt::LeftToRight);
        label->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
        label->setGeometry(twipsRect(5040, top, 1500, 360));
        auto* box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("Txt") + field);
        box->setGeometry(twipsRect(240, top, 4680, 360));
        if (field.startsWith(QLatin1Char('T')) && field != QLatin1String("T11"))
            box->setLayoutDirection(Qt::LeftToRight);
        Bind(box, &m_settings, field);
        if (field == QLatin1String("Name")) m_name = box;
        if (field == QLatin1String("T11")) {
            m_codeWord = box;
            m_codeWordLabel = label;
        }
        top += 450;
    }

    m_save = new QPushButton(QStringLiteral("ذخيره "), this);
    m_save->setObjectName(QStringLiteral("CmdSaveClinic"));
    m_save->setGeometry(twipsRect(3480, 4290, 1440, 420));
    m_cancel = new QPushButton(QStringLiteral("انصراف"), this);
    m_cancel->setObjectName(QStringLiteral("CmdCancelClinic"));
    m_cancel->setGeometry(twipsRect(1800, 4290, 1440, 420));

    connect(m_name, &QLineEdit::textChanged, this,
            [this](const QString& text) { CallHook(m_hooks.clinicNameChanged, text); });
    connect(m_codeWord, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_codeWordLabel->setText(text);
        CallHook(m_hooks.codeWordChanged, text);
    });
    // The box was filled from the record before the label followed it.
    m_codeWordLabel->setText(m_codeWord->text());
    connect(m_save, &QPushButton::clicked, this, &ClinicDetailsFrame::save);
    connect(m_cancel, &QPushButton::clicked, this, &ClinicDetailsFrame::cancel);
    hide();
    NameControlsFromLabels(this);
    UseEnterKey(this, m_save);
}

void ClinicDetailsFrame::open() {
    setGeometry(twipsRect(1635, 640, 6680, 4935));
    show();
    raise();
    m_settings.refresh();
    FocusFirstBox(this);
}

void ClinicDetailsFrame::save() {
    if (!m_settings.update()) {
        // The frame stays open with what was typed, so nothing is lost by a failed write.
        m_shell.prompts.message(window(),
                                QStringLiteral("مشخصات کلینیک ذخیره نشد.\n%1").arg(m_settings.lastError()),
                                QStringLiteral("Zorv"), Prompts::Icon::Warning);
        return;
    }
    m_settings.refresh();
    hide();
    CallHook(m_hooks.clinicDetailsSaved);
    ShowTimedNotice(window(), QStringLiteral("تغييرات با موفقيت ذخيره شد"));
    CallHook(m_hooks.reapplySkin);
}

void ClinicDetailsFrame::cancel() {
    hide();
    // What was typed is dropped here, so no later save of the record writes it.
    m_settings.cancelUpdate();
}
