/*
 * Decodes the logo in a settings row only after its Check1 flag has proved non-zero.
 */
#include "scoring/ClinicRecord.h"

#include "settings/Logo.h"
#include "store/RecordSet.h"

namespace clinic {

QImage ShownLogo(const RecordSet& theme) {
    if (theme.value(QStringLiteral("Check1")).toInt() == 0) return {};
    return DecodeLogo(theme.value(QStringLiteral("logo")).toByteArray());
}

}  // namespace clinic
