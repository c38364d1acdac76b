#pragma once

#include <QString>

// The rules of the update check, apart from the window: the program's own version number, the
// number read from the server's version file, and the fetch of that file.
namespace UpdateCheck {

inline constexpr int defaultTimeoutMs = 15000;

// "Zorv 2.3": the title, a blank, major and minor without leading zeros.
QString VersionTitle(const QString& programTitle, int major, int minor);

// The digits of the major number followed by those of the minor: 2.3 gives 23, 2.10 gives 210.
qint64 CurrentVersionNumber(int major, int minor);

// The decimal number at the start of the text, blanks before it skipped ("24\n" gives 24, "2.4"
// gives 2.4); a text that does not start with a number gives 0.
double NewestVersionNumber(const QString& text);

// True when the text is the maker's public update key as a build sets it: 64 hex digits. A copy
// built without one cannot check an installer, so it has no way to update itself.
bool IsUpdateKey(const QString& publicKeyHex);

// The address of the version file on the server with the given base address.
QString VersionFileAddress(const QString& baseUrl);

// Fetches the body of the address as text and waits for it, without taking user input meanwhile.
// Any failure (no connection, unknown host, time-out, a status other than success) gives an
// empty text.
QString FetchText(const QString& address, int timeoutMs = defaultTimeoutMs);

}  // namespace UpdateCheck
