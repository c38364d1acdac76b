/*
 * Builds the settings panel of the main window and carries out what its controls ask for. The logo
 * flag, the full-screen choice and the double-entry choice are each stored on the click itself,
 * and when the store fails the box is put back and a warning shown. The logo picture and its flag
 * follow the settings record through its currentChanged signal, while the other two boxes are read
 * again in open(). The theme, clinic and item buttons first have the main window hide its frames
 * and then open a sibling frame, which setFrames() must have supplied.
 */
#include "settings/SettingsFrame.h"

#include "settings/DatabaseSettings.h"
#include "shell/Accessibility.h"
#include "shell/FullScreenTest.h"
#include "tablet/TabletSettingsDialog.h"
#include "shell/Shell.h"
#include "shell/Twips.h"
#include "settings/ItemEditorFrame.h"
#include "settings/ThemeFrame.h"
#include "settings/ClinicDetailsFrame.h"
#include "settings/Logo.h"
#include "store/RecordSet.h"

#include <QCheckBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>

namespace {
// These two captions also serve as the text flagClicked() passes to record(), so rewording them
// changes what is recorded from then on.
const QString kShows = QStringLiteral("آرم را نمايش مي دهد");
const QString kHides = QStringLiteral("آرم را نمايش نمي دهد");
const QString kFlagField = QStringLiteral("Check1");
const QString kLogoField = QStringLiteral("logo");
const QString kTitle = QStringLiteral("Zorv");
// A row taller than the frame the main window was first given: the newer buttons (the database,
// the norms, the accounts) have rows of their own under the frame's own controls.
// One row taller than the frame's first form for the newer controls, and raised by as much as it
// grew, so that its foot stays clear of the main window's help band (SkinLabel2, at 7440).
const QRect kPlace = twipsRect(3150, 2970, 5100, 4455);
}  // namespace

// Which optional controls exist is decided here once: the norms button, the double-entry box and
// the report button need their hooks, and the automatic backup button needs openAutoBackup in the
// shell. All of them must therefore be filled in before the frame is built. The body reads m_hooks
// because the parameter has been moved from.
SettingsFrame::SettingsFrame(RecordSet& settings, Shell& shell, MainWindowHooks hooks, QWidget* parent)
    : QFrame(parent), m_settings(settings), m_shell(shell), m_hooks(std::move(hooks)) {
    setObjectName(QStringLiteral("Frame8"));
    setFrameShape(QFrame::StyledPanel);
    // In twips the top at 2970 and the height of 4455 put the foot at 7425, just 15 above the help
    // band at 7440.
    setGeometry(kPlace);

    m_picture2 = new QLabel(this);
    m_picture2->setObjectName(QStringLiteral("Picture2"));
    m_picture2->setGeometry(twipsRect(180, 180, 1800, 1800));
    m_picture2->setAlignment(Qt::AlignCenter);
    m_picture2->setFrameShape(QFrame::StyledPanel);

    m_prompt = new QLabel(QStringLiteral("وضعيت نمايش آرم را مشخص نمائيد"), this);
    m_prompt->setObjectName(QStringLiteral("LblLogoPrompt"));
    m_prompt->setGeometry(twipsRect(2160, 180, 2760, 360));
    // Without AlignAbsolute Qt would mirror AlignRight to the left in a right-to-left layout.
    m_prompt->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);

    m_check1 = new QCheckBox(this);
    m_check1->setObjectName(QStringLiteral("Check1"));
    m_check1->setGeometry(twipsRect(2160, 600, 2760, 360));

    const auto button = [this](const char* name, const QString& caption, int left, int top, int width) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromUtf8(name));
        b->setGeometry(twipsRect(left, top, width, 420));
        return b;
    };
    m_command68 = button("Command68", QStringLiteral("تغيير تم برنامه"), 2160, 1080, 2760);
    m_clinic = button("CmdClinic", QStringLiteral(" مشخصات کلينيک"), 2160, 1560, 2760);
    m_items = button("CmdItems", QStringLiteral(" ويرايش سوالات"), 2160, 2040, 2760);
    m_logo = button("CmdLogo", QStringLiteral("انتخاب آرم کلينيک"), 180, 2040, 1800);
    m_exit = button("CmdExitSettings", QStringLiteral("خروج"), 180, 2880, 1800);
    // The newer buttons share the rows under the full-screen choice, clear of the logo picture.
    auto* database = button("CmdDatabase", QStringLiteral("پایگاه داده"), 3660, 2940, 1260);
    database->setToolTip(QStringLiteral("پایگاه داده آزمودنی‌ها: این رایانه یا سرور درمانگاه"));
    // The dialog lives only for the click: exec() blocks until it closes, and the temporary is
    // then destroyed.
    connect(database, &QPushButton::clicked, this, [this] { DatabaseSettings(m_shell, window()).exec(); });
    if (m_shell.openAutoBackup) {
        QPushButton* automatic = button("CmdAutoBackup", QStringLiteral("پشتيبان گيري خودکار"), 180, 3900, 1800);
        connect(automatic, &QPushButton::clicked, this, [this] { m_shell.openAutoBackup(window()); });
    }
    // The right-hand column's last row, beside the automatic backups.
    QPushButton* tabletChoice = button("CmdTabletSettings", QStringLiteral("اجرا روي تبلت"), 2160, 3900, 2760);
    connect(tabletChoice, &QPushButton::clicked, this, [this] {
        // A cancelled dialog leaves the main window's tablet entry alone; only an accepted one
        // calls the hook.
        if (tablet::TabletSettingsDialog(m_shell, window()).exec() == QDialog::Accepted) CallHook(m_hooks.tabletChanged);
    });
    if (m_hooks.openNorms) {
        // Shares its row with the database button: this one ends at 2160 + 1380 = 3540, and that
        // one starts at 3660 and ends at 4920, the right edge of the column.
        QPushButton* norms = button("CmdNorms", QStringLiteral("هنجارهای آزمون"), 2160, 2940, 1380);
        connect(norms, &QPushButton::clicked, this, [this] { m_hooks.openNorms(); });
    }

    // Both hooks are needed, one to read the choice and one to store it. m_doubleEntry stays null
    // otherwise, which open() checks before it calls doubleEntry().
    if (m_hooks.doubleEntry && m_hooks.setDoubleEntry) {
        // The last row, beside the accounts button.
        m_doubleEntry = new QCheckBox(m_hooks.doubleEntryCaption, this);
        m_doubleEntry->setObjectName(QStringLiteral("CheckDoubleEntry"));
        m_doubleEntry->setToolTip(m_hooks.doubleEntryToolTip);
        m_doubleEntry->setGeometry(twipsRect(2160, 3450, 2760, 360));
        m_doubleEntry->setChecked(m_hooks.doubleEntry());
        // clicked comes from the user's action and not from setChecked(), so putting the box back
        // after a failed store does not run this handler again.
        connect(m_doubleEntry, &QCheckBox::clicked, this, [this](bool on) {
            if (m_hooks.setDoubleEntry(on)) {
                m_shell.record(audit::Settings(), m_doubleEntry->text() + (on ? QStringLiteral(": روشن") : QStringLiteral(": خاموش")));
                return;
            }
            m_doubleEntry->setChecked(!on);
            m_shell.prompts.message(this, QStringLiteral("اين انتخاب ذخيره نشد."), kTitle, Prompts::Icon::Warning);
        });
    }
    if (m_hooks.openDoubleEntryReport) {
        QPushButton* report = button("CmdDoubleEntryReport", QStringLiteral("گزارش ورود دوباره"), 180, 2490, 1800);
        // The usual height of 420 would end at 2490 + 420 = 2910, over the exit button that starts
        // at 2880; with 360 it ends at 2850.
        report->resize(report->width(), twips(360));
        report->setToolTip(QStringLiteral("ورودهای دوباره پاسخنامه، سؤال‌های ناهمسان و نرخ خطای هر آزمونگر"));
        connect(report, &QPushButton::clicked, this, [this] { m_hooks.openDoubleEntryReport(); });
    }

    m_fullScreen = new QCheckBox(QStringLiteral("اجراي تست در تمام صفحه"), this);
    m_fullScreen->setObjectName(QStringLiteral("CheckFullScreen"));
    // The marks U+2066 and U+2069 isolate the key name as left-to-right text, so the Persian
    // sentence around it does not reorder its parts.
    m_fullScreen->setToolTip(
        QStringLiteral("صفحه تست براي آزمودني تمام صفحه باز مي شود و تا پاسخ سؤال آخر بسته نمي شود؛ "
                       "آزماينده با کليد \u2066Ctrl+Shift+Q\u2069 آن را مي بندد"));
    m_fullScreen->setGeometry(twipsRect(2160, 2520, 2760, 360));
    m_fullScreen->setChecked(ReadFullScreenTest(m_shell.installation));
    connect(m_fullScreen, &QCheckBox::clicked, this, [this](bool on) {
        if (WriteFullScreenTest(m_shell.installation, on)) return;
        m_fullScreen->setChecked(!on);
        m_shell.prompts.message(this, QStringLiteral("اين انتخاب ذخيره نشد."), kTitle, Prompts::Icon::Warning);
    });

    connect(m_check1, &QCheckBox::clicked, this, &SettingsFrame::flagClicked);
    connect(m_logo, &QPushButton::clicked, this, &SettingsFrame::chooseLogo);
    connect(m_command68, &QPushButton::clicked, this, &SettingsFrame::openThemeChoice);
    connect(m_clinic, &QPushButton::clicked, this, &SettingsFrame::openClinicDetails);
    connect(m_items, &QPushButton::clicked, this, &SettingsFrame::openItemEditor);
    connect(m_exit, &QPushButton::clicked, this, [this] { CallHook(m_hooks.resetMainWindow); });
    connect(&m_settings, &RecordSet::currentChanged, this, &SettingsFrame::showLogo);
    showLogo();
    // This and UseEnterKey() work on the children that exist when they are called, and the order
    // is taken from their positions, so new controls have to be created and placed above this
    // point.
    SetReadingTabOrder(this);
    UseEnterKey(this);
    hide();
}

// The frames are kept as plain pointers and not owned. A null one is tolerated: its button still
// has the main window reset but opens no further frame.
void SettingsFrame::setFrames(ClinicDetailsFrame* clinicDetails, ItemEditorFrame* itemEditor, ThemeFrame* themeChoice) {
    m_frame9 = clinicDetails;
    m_frame1 = itemEditor;
    m_frame6 = themeChoice;
}

void SettingsFrame::open() {
    setGeometry(kPlace);
    // Both choices are stored outside the settings record, so no signal tells of a change made
    // elsewhere; they are read afresh each time the frame opens. The logo flag needs no such step,
    // as showLogo() follows the record.
    m_fullScreen->setChecked(ReadFullScreenTest(m_shell.installation));
    if (m_doubleEntry) m_doubleEntry->setChecked(m_hooks.doubleEntry());
    show();
}

void SettingsFrame::showLogo() {
    {
        const QSignalBlocker blocker(m_check1);
        // A null or non-numeric value reads as 0 and so as hidden, while nonzero numbers count as
        // shown; flagClicked() itself writes only 1 and 0.
        const bool shown = m_settings.value(kFlagField).toInt() != 0;
        m_check1->setChecked(shown);
        // The caption says what the reports do with the stored flag, from the first look on.
        m_check1->setText(shown ? kShows : kHides);
    }
    // Every keystroke in a bound box of the same record lands here; decode only a new picture.
    const QByteArray bytes = m_settings.value(kLogoField).toByteArray();
    // m_logoShown tells "nothing drawn yet" from "an empty logo was drawn", which the bytes alone
    // cannot, since m_shownLogo starts out empty.
    if (m_logoShown && bytes == m_shownLogo) return;
    m_shownLogo = bytes;
    m_logoShown = true;
    const QImage image = DecodeLogo(bytes);
    if (image.isNull()) {
        m_picture2->clear();
        return;
    }
    const QSize room = m_picture2->contentsRect().size();
    // Pictures are only ever scaled down, keeping their proportions: in a room of 118 × 118 a logo
    // of 512 × 256 becomes 118 × 59, while one of 64 × 64 is drawn as it is.
    m_picture2->setPixmap(QPixmap::fromImage(image.width() > room.width() || image.height() > room.height()
                                                 ? image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                                 : image));
}

void SettingsFrame::flagClicked(bool checked) {
    m_check1->setText(checked ? kShows : kHides);
    // Kept so that a failed write can put the old value back into the record as well as into the
    // box.
    const QVariant before = m_settings.value(kFlagField);
    // The flag is written at once, so it holds without another save.
    if (m_settings.setValue(kFlagField, checked ? 1 : 0) && m_settings.update()) {
        m_shell.record(audit::Settings(), m_check1->text());
        return;
    }
    // Taken before the next setValue(), so the message carries the error of the call that failed.
    const QString error = m_settings.lastError();
    m_settings.setValue(kFlagField, before);
    const bool stored = before.toInt() != 0;
    m_check1->setChecked(stored);
    m_check1->setText(stored ? kShows : kHides);
    m_shell.prompts.message(window(), QStringLiteral("وضعیت نمایش آرم ذخیره نشد.\n%1").arg(error), kTitle,
                            Prompts::Icon::Warning);
}

// Resetting hides this frame too, hence the open() right after it. The chosen picture is kept in
// m_preview in its stored form: a cancelled dialog stores the earlier choice again, which also
// retries one whose store failed. A refused file returns before m_preview is touched, so the
// earlier choice survives it.
void SettingsFrame::chooseLogo() {
    CallHook(m_hooks.resetMainWindow);
    open();
    // Pictures are offered first; every file stays one choice away.
    const QString path = m_shell.prompts.openFileName(
        window(), QString(), QString(),
        QStringLiteral("تصویر (*.png *.jpg *.jpeg *.bmp *.gif *.webp *.tif *.tiff);;همه فایل‌ها (*)"));
    if (!path.isEmpty()) {
        const LogoFile file = ReadLogoFile(path);
        if (file.status != LogoFile::Status::Ok) {
            // The limits are written out in the message, so it has to change along with
            // kLogoMaxFileBytes and kLogoMaxPictureSide. Every status other than Ok and TooLarge
            // gets the second text.
            const QString text =
                file.status == LogoFile::Status::TooLarge
                    ? QStringLiteral("تصویر انتخاب‌شده بیش از اندازه بزرگ است (بیش از ۲۰ مگابایت یا ۱۲۰۰۰ نقطه در "
                                     "یک سو). آرم ذخیره نشد.")
                    : QStringLiteral("فایل انتخاب‌شده تصویر نیست یا خوانده نمی‌شود. آرم ذخیره نشد.");
            m_shell.prompts.message(window(), text, kTitle, Prompts::Icon::Warning);
            return;
        }
        m_preview = file.png;
    }
    // Nothing chosen since the window loaded: nothing to store, and nothing to say.
    if (m_preview.isEmpty()) return;
    if (!m_settings.setValue(kLogoField, m_preview) || !m_settings.update()) {
        // Read before refresh(), which works on the same record set and could replace the error.
        const QString error = m_settings.lastError();
        m_settings.refresh();
        m_shell.prompts.message(window(), QStringLiteral("آرم در پایگاه داده ذخیره نشد.\n%1").arg(error), kTitle,
                                Prompts::Icon::Warning);
        return;
    }
    m_settings.refresh();
    m_shell.record(audit::Settings(), QStringLiteral("آرم کلينيک"));
    m_shell.prompts.message(window(), QStringLiteral(" لوگو ذخيره شد"), QStringLiteral("توجه"),
                            Prompts::Icon::Information);
}

void SettingsFrame::openThemeChoice() {
    CallHook(m_hooks.resetMainWindow);
    open();
    if (m_frame6) m_frame6->open();
}

void SettingsFrame::openClinicDetails() {
    CallHook(m_hooks.resetMainWindow);
    open();
    if (m_frame9) m_frame9->open();
}

// Unlike the theme and the clinic details, the item editor is opened without showing this frame
// again behind it.
void SettingsFrame::openItemEditor() {
    CallHook(m_hooks.resetMainWindow);
    if (m_frame1) m_frame1->open();
}
