#pragma once

#include <QSize>

class Installation;

// Whether the test window opens full screen for the subject. The choice belongs to the computer
// and its screen, like the skin: it is the file skin/fullscreen.txt, "1" for on; a missing or
// unreadable file means off.
bool ReadFullScreenTest(const Installation& installation);
// Writes the choice; false when the file could not be written.
bool WriteFullScreenTest(const Installation& installation, bool on);

// Pixel sizes of the full-screen test's texts for a screen of the given size: item text, the
// options' and buttons' text.
struct FullScreenTextSizes {
    int item = 0;
    int options = 0;
};
FullScreenTextSizes FullScreenTextSizesFor(const QSize& screen);
