#pragma once

#include <QDate>
#include <QString>
#include <memory>

#include "export/SubjectRows.h"

namespace dataout {

enum class Format { Csv, Xlsx, Sav };

// What a file says about its own making, beside the rows.
struct ExportContext {
    QDate exportDate;
    // The list's restriction as a reader of the file should see it ("گروه = C"), or the words for
    // the whole list.
    QString restrictionText;
};

// Writes subject rows into one file of one format. begin() creates the file at path, write() adds
// one row, finish() completes it with every byte handed to the system; after a failure or when
// the export is cancelled the caller drops the writer and removes the file.
class SubjectWriter {
public:
    virtual ~SubjectWriter() = default;
    virtual bool begin(const QString& path, const RowsOutline& outline, const ExportContext& context) = 0;
    virtual bool write(const SubjectRow& row) = 0;
    virtual bool finish() = 0;
    QString error() const { return m_error; }

protected:
    bool fail(const QString& error) {
        m_error = error;
        return false;
    }

private:
    QString m_error;
};

std::unique_ptr<SubjectWriter> MakeWriter(Format format);

// Where the cells of one row go, one call per column in the order of ExportColumns().
class CellSink {
public:
    virtual ~CellSink() = default;
    virtual void text(const QString& value) = 0;
    // A stored number: a whole number, or a text kept as it is stored, or empty.
    virtual void number(const QString& value) = 0;
    // A column of numbers only: a stored text that is no whole number is an empty cell.
    virtual void wholeNumber(const QString& value) = 0;
    virtual void count(int value) = 0;
    // An invalid date is an empty cell.
    virtual void date(const QDate& value) = 0;
};
void WriteCells(const SubjectRow& row, CellSink& sink);

// The columns of every export, in order: the ASCII name of each (CSV header, SPSS variable) and
// its Persian title (workbook header, SPSS variable label).
struct ExportColumn {
    const char* name;
    QString title;
};
const QVector<ExportColumn>& ExportColumns();

// The ASCII name of an item's answer column: q01 … q30.
QString ItemColumnName(int item);

// Cuts UTF-8 text to at most maxBytes bytes without splitting a character.
QByteArray Utf8Cut(const QString& text, int maxBytes);

}  // namespace dataout
