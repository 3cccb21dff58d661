#pragma once

#include "driver/run_error.h"

namespace kovalix {

enum class ActiveReport { None, ReadingReport, WritingReport };

void ResetReports();
void ArmReport(ActiveReport report);
[[nodiscard]] ActiveReport ArmedReport();

// Answers a run error with the armed fatal report, or with the standard error report.
void AnswerRunError(const RunError& error);

}  // namespace kovalix
