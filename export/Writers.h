/*
 * Declares one maker per file format, each returning a SubjectWriter its caller owns.
 */
#pragma once

#include <memory>

#include "export/SubjectWriter.h"

namespace dataout {

std::unique_ptr<SubjectWriter> MakeCsvWriter();
std::unique_ptr<SubjectWriter> MakeXlsxWriter();
std::unique_ptr<SubjectWriter> MakeSavWriter();

}  // namespace dataout
