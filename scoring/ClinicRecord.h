#pragma once

#include <QImage>

class RecordSet;

namespace clinic {

// The clinic logo of the settings record when its display flag Check1 is non-zero and a picture
// is stored; a null image otherwise.
QImage ShownLogo(const RecordSet& theme);

}  // namespace clinic
