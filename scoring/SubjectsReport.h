#pragma once

#include "report/BandedReport.h"

// The report of subjects: one ruled row per subject with its running row number, particulars and
// three scale scores, under the clinic's header and over its address and text block.
class SubjectsReport final : public report::BandedReport {
public:
    SubjectsReport();

    // The questionnaire's name as the title prints it.
    static QString title();
    // The closing line: the program's credit, and the maker's phone when the program has one.
    static QString CreditLine(const QString& phone);

protected:
    void initialize() override;

private:
    // Each formatting of a row's number field prints the next number, whatever the code is.
    void numberRow(QVariant& value);

    int m_counter = 0;
    report::DataFormat m_myf;
};
