#pragma once

#include "export/SubjectWriter.h"

#include <memory>

namespace dataout {

std::unique_ptr<SubjectWriter> MakeCsvWriter();
std::unique_ptr<SubjectWriter> MakeXlsxWriter();
std::unique_ptr<SubjectWriter> MakeSavWriter();

}  // namespace dataout
