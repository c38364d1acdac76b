#pragma once

#include <QString>
#include <QStringList>

class RecordSet;

// The clinic text block printed in the report footers: the contact lines T1 … T6 in order, each
// non-empty one followed by CR LF, empty ones left out.
QString BuildClinicText(const QStringList& contactLines);
// The same block from the current record of a record set on the settings table (Theme).
QString BuildClinicText(const RecordSet& settings);
