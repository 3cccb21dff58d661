#include "driver/fatal_reports.h"

namespace kovalix {
namespace {

ActiveReport activeReport = ActiveReport::None;

}  // namespace

void ResetReports() { activeReport = ActiveReport::None; }
void ArmReport(ActiveReport report) { activeReport = report; }
ActiveReport ArmedReport() { return activeReport; }
void AnswerRunError(const RunError&) {}

}  // namespace kovalix
