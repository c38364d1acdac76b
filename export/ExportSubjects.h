#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "export/SubjectRows.h"
#include "export/SubjectWriter.h"

namespace dataout {

// The format a file name asks for by its extension (.xlsx, .sav, .csv, in any case).
std::optional<Format> FormatOfPath(const QString& path);

struct ExportOptions {
    ExportContext context;
    // Called every few hundred rows with the rows written so far and the whole count, once more
    // with every row written before the file is completed, and after it is in place.
    std::function<void(qint64 done, qint64 total)> progressed;
    // Asked as often; true stops the export.
    std::function<bool()> cancelled;
};

struct ExportOutcome {
    enum class Kind { Written, Cancelled, Failed };
    Kind kind = Kind::Failed;
    qint64 rows = 0;
    // What went wrong, in the words of the system or the library.
    QString description;
};

// Writes the subjects of the list to destination in the given format. The file is made under a
// temporary name in the destination's folder, flushed to the disk and only then renamed to its
// name, so a failed or cancelled export leaves no file (and an older file of that name as it was).
ExportOutcome ExportSubjects(const QString& subjectDatabase, const ListRestriction& restriction,
                             Format format, const QString& destination, const ExportOptions& options = {});

}  // namespace dataout
