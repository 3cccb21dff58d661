#pragma once

namespace kovalix {

// Marks every entry by where its file lies: INPUTDIR, OUTPUTDIR, or neither.
void SurveyPresence();

}  // namespace kovalix
