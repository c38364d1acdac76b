#include <QFile>

#include "export/SubjectWriter.h"
#include "export/Writers.h"

namespace dataout {

namespace {

// A spreadsheet runs a cell that begins with one of these as a formula (or as a command, for
// tab and carriage return in some programs); such a text gets a leading apostrophe, which the
// spreadsheet shows as text and does not run.
bool looksLikeFormula(const QString& text) {
    if (text.isEmpty()) return false;
    switch (text.front().unicode()) {
        case u'=':
        case u'+':
        case u'-':
        case u'@':
        case u'\t':
        case u'\r':
            return true;
        default:
            return false;
    }
}

class CsvWriter final : public SubjectWriter, CellSink {
public:
    bool begin(const QString& path, const RowsOutline&, const ExportContext&) override {
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return fail(m_file.errorString());
        // The byte-order mark makes Excel read the file as UTF-8, so Persian shows as Persian.
        m_buffer = QByteArray("\xEF\xBB\xBF");
        bool first = true;
        for (const ExportColumn& column : ExportColumns()) {
            if (!first) m_buffer += ',';
            first = false;
            m_buffer += column.name;
        }
        m_buffer += "\r\n";
        return true;
    }

    bool write(const SubjectRow& row) override {
        WriteCells(row, *this);
        m_buffer += "\r\n";
        m_atRowStart = true;
        return m_buffer.size() < kFlushSize || flushBuffer();
    }

    bool finish() override {
        if (!flushBuffer()) return false;
        if (!m_file.flush()) return fail(m_file.errorString());
        m_file.close();
        return true;
    }

private:
    static constexpr int kFlushSize = 1 << 20;

    void separator() {
        if (!m_atRowStart) m_buffer += ',';
        m_atRowStart = false;
    }

    // Every text is quoted, a quote inside doubled: commas, quotes and line breaks stay in the
    // field (RFC 4180).
    void text(const QString& value) override {
        separator();
        m_buffer += '"';
        if (looksLikeFormula(value)) m_buffer += '\'';
        m_buffer += value.toUtf8().replace('"', "\"\"");
        m_buffer += '"';
    }

    // A stored number goes out as a bare number in ASCII digits; a text that holds none is kept
    // as a text rather than lost.
    void number(const QString& value) override {
        int n = 0;
        if (value.isEmpty()) {
            separator();
        } else if (ReadWholeNumber(value, &n)) {
            separator();
            m_buffer += QByteArray::number(n);
        } else {
            text(value);
        }
    }

    void wholeNumber(const QString& value) override {
        int n = 0;
        separator();
        if (ReadWholeNumber(value, &n)) m_buffer += QByteArray::number(n);
    }

    void count(int value) override {
        separator();
        m_buffer += QByteArray::number(value);
    }

    void date(const QDate& value) override {
        separator();
        if (value.isValid()) m_buffer += value.toString(Qt::ISODate).toLatin1();
    }

    bool flushBuffer() {
        if (m_file.write(m_buffer) != m_buffer.size()) return fail(m_file.errorString());
        m_buffer.clear();
        return true;
    }

    QFile m_file;
    QByteArray m_buffer;
    bool m_atRowStart = true;
};

}  // namespace

std::unique_ptr<SubjectWriter> MakeCsvWriter() { return std::make_unique<CsvWriter>(); }

}  // namespace dataout
