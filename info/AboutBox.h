#pragma once

#include "shell/MakerAddresses.h"

#include <QDialog>
#include <QStringList>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The about box: scrolling credits, colour-cycling lines and a credit line that assembles itself.
// Borderless, without a skin.
class AboutBox final : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr, MakerAddresses addresses = MakerAddresses::fromBuild());
    AboutBox(const AboutBox&) = delete;
    AboutBox& operator=(const AboutBox&) = delete;

    // The eleven credit slots; slots 8 to 10 are empty.
    const QStringList& credits() const { return m_credits; }
    int nextSlot() const { return m_nextSlot; }
    // The finished credit line (empty when the program was built without one) and the spread-out
    // form the window opens with.
    QString creditLine() const { return m_addresses.creditLine; }
    static QString InitialCreditLine(const QString& line);

    // The timers' ticks: colour cycling, credits scrolling, credit-line assembly.
    void cycleColours();
    void scrollCredits();
    void typeCreditLine();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load();
    void placeLabel(int index);

    MakerAddresses m_addresses;
    std::array<QLabel*, 4> m_labels{};
    std::array<int, 4> m_tops{};  // in twips
    QLineEdit* m_text1 = nullptr;
    QPushButton* m_command1 = nullptr;
    QTimer* m_timer1 = nullptr;
    QTimer* m_timer10 = nullptr;
    QTimer* m_timer3 = nullptr;

    QStringList m_credits;
    int m_nextSlot = 0;
    int m_colour = 0;
    QString m_search;
    QString m_replacement;
};
