#pragma once

#include "shell/Shell.h"

#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

// The exit confirmation: a borderless window asking whether to leave the program, with a box
// for making a backup on the way out. Confirm ends the program (or opens the backup window),
// cancel brings the main window back.
class ExitConfirmation final : public QWidget {
    Q_OBJECT
public:
    explicit ExitConfirmation(Shell& shell, QWidget* parent = nullptr);
    ExitConfirmation(const ExitConfirmation&) = delete;
    ExitConfirmation& operator=(const ExitConfirmation&) = delete;

    // The pictures of the two buttons, normal and highlighted, drawn for the given pixel ratio.
    static QPixmap CancelPicture(bool highlighted, qreal pixelRatio = 1.0);
    static QPixmap ConfirmPicture(bool highlighted, qreal pixelRatio = 1.0);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void load();
    void showNormalPictures();
    void cancel();
    void confirm();
    QLabel* addPicture(const QString& name, const QPixmap& picture, int leftTwips);

    Shell& m_shell;
    QLabel* m_label1 = nullptr;
    QCheckBox* m_check1 = nullptr;
    QLabel* m_c1 = nullptr;
    QLabel* m_c2 = nullptr;
    QLabel* m_k1 = nullptr;
    QLabel* m_k2 = nullptr;
    QPushButton* m_command1 = nullptr;
    QTimer* m_timer2 = nullptr;
    QTimer* m_timer3 = nullptr;
    QTimer* m_tmCaptionAnimate = nullptr;
};
