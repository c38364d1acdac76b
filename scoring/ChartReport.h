#pragma once

#include "report/BandedReport.h"

// The single-subject chart report: the captured profile chart under the clinic's header band,
// over its address and text block. Printed once per settings record, that is once.
class ChartReport final : public report::BandedReport {
public:
    // The width of a single-subject page, in twips.
    static constexpr int kWidth = 10747;
    // The clinic's band that heads a single-subject page: background, logo (Image4), clinic name
    // (Label8), the report's heading under the given name, and the double rule beneath.
    static void AddClinicBand(report::Section& section, const QString& headingName, const QString& heading);
    // The page footer of a single-subject page: a double rule over the clinic's address (Label5)
    // and text block (Label10).
    static void AddClinicFooter(report::Section& footer);

public:
    ChartReport();

    static QString title();
};
