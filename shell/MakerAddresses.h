#pragma once

#include <QString>

#include "BuildConfig.h"

// The maker's addresses and contact lines as the program was built with them. An empty one has
// nothing behind it: what would show or open it stays hidden.
struct MakerAddresses {
    QString siteUrl;
    QString shopUrl;
    QString telegramUrl;
    QString telegramName;
    QString updateBaseUrl;
    QString contactEmail;
    QString contactPhone;
    QString contactWeb;
    QString programmer;  // the programmer's name and workplace, in Persian
    QString creditLine;  // the sentence crediting the program's author

    static MakerAddresses fromBuild() {
        return {QString::fromUtf8(build::siteUrl),       QString::fromUtf8(build::shopUrl),
                QString::fromUtf8(build::telegramUrl),   QString::fromUtf8(build::telegramName),
                QString::fromUtf8(build::updateBaseUrl), QString::fromUtf8(build::contactEmail),
                QString::fromUtf8(build::contactPhone),  QString::fromUtf8(build::contactWeb),
                QString::fromUtf8(build::programmer),    QString::fromUtf8(build::creditLine)};
    }
};
