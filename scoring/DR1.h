#pragma once

#include "report/BandedReport.h"

// The single-subject chart report: the captured profile chart under the clinic's header band,
// over its address and text block. Printed once per settings record, that is once.
class DR1 final : public report::BandedReport {
public:
    DR1();

    static QString title();
};
