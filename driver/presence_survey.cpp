#include "driver/presence_survey.h"

namespace kovalix {

void SurveyPresence() {}

}  // namespace kovalix
